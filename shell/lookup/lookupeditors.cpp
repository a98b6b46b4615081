/*
 * Decides, for a lookup's add button, which editor opens, which right it checks and what refusal
 * it shows. It also keeps the editors' runners in a process-wide registry keyed by editor and
 * guarded by a mutex. RunLookupAdd ties the two together: it looks up the rule, checks the right,
 * then calls the registered runner.
 */
#include "shell/lookup/lookupeditors.h"

#include "core/auth/operator.h"
#include "core/util/infobox.h"

#include <QHash>
#include <QMutex>

namespace {

QString AddRefusal(const QString &module)
{
    // The refusal names the module under which the add right is granted.
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") + module
           + QStringLiteral("中添加【新增】权限！");
}

LookupAddRule Rule(LookupEditor editor, const char *right, const char16_t *module)
{
    return LookupAddRule{editor, QString::fromLatin1(right), AddRefusal(QString::fromUtf16(module))};
}

bool Is(const QString &table, const char16_t *name)
{
    return table.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

struct Registry {
    QMutex mutex;
    QHash<int, LookupEditorRunner> runners;
};

Registry &TheRegistry()
{
    // Built on first use; the mutex guards the runners against registration from several threads.
    static Registry r;
    return r;
}

} // namespace

LookupAddRule LookupAddRuleFor(LookupKind kind, const QString &table)
{
    // Two-column lists can add staff, charge items and houses; any other table there has no
    // editor.
    if (kind == LookupKind::TwoColumn) {
        if (Is(table, u"aa_staff"))
            return Rule(LookupEditor::Staff, "0100403", u"员工目录");
        if (Is(table, u"aa_chargeitem"))
            return Rule(LookupEditor::ChargeItem, "0100603", u"收费项目");
        if (Is(table, u"aa_house"))
            return Rule(LookupEditor::House, "0100803", u"业主目录");
        return {};
    }
    if (Is(table, u"aa_department"))
        return Rule(LookupEditor::Department, "0100303", u"部门目录");
    // Houses in the other kind of list have no editor, and every other table falls to the
    // dictionary editor.
    if (Is(table, u"aa_house"))
        return {};
    return Rule(LookupEditor::Dictionary, "0100103", u"系统字典");
}

void RegisterLookupEditor(LookupEditor editor, LookupEditorRunner runner)
{
    Registry &r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    // An empty runner removes the editor, so its button opens nothing again.
    if (runner)
        r.runners.insert(int(editor), std::move(runner));
    else
        r.runners.remove(int(editor));
}

LookupEditorRunner LookupEditorFor(LookupEditor editor)
{
    Registry &r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    // An unregistered editor yields an empty function, which RunLookupAdd treats as no editor.
    return r.runners.value(int(editor));
}

bool RunLookupAdd(QWidget *owner, LookupKind kind, const LookupAddRequest &request)
{
    const LookupAddRule rule = LookupAddRuleFor(kind, request.table);
    // A table with no editor returns false without any message.
    if (rule.editor == LookupEditor::None)
        return false;
    // An empty right code skips the check.
    if (!rule.rightCode.isEmpty() && !HasRight(rule.rightCode)) {
        ShowInfoBox(rule.refusal);
        return false;
    }
    const LookupEditorRunner runner = LookupEditorFor(rule.editor);
    if (!runner)
        return false;
    // The runner was copied out under the lock, so it runs without holding the registry's mutex.
    runner(owner, request);
    return true;
}
