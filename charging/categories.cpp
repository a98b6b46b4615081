/*
 * Keeps category trees whose rows carry a parent id and a level code made of two-character base-36
 * groups, one group per level. InsertCategoryNode derives the next code from the greatest sibling
 * through NextLevelCode and inserts the row inside one transaction. The other calls are single
 * reads, updates and deletes through the shared record helpers. CategoryRightsFor names the right
 * codes of two guarded tables, and MayChangeCategories and CategoryRefusalText build on it,
 * leaving every other table unguarded.
 */
#include "charging/categories.h"

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/records.h"
#include "core/globals.h"
#include "core/util/errorlog.h"

#include <stdexcept>

namespace {

const QString kAlphabet = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");

// Upper-case letters read like lower-case ones. A character outside the alphabet throws, and
// InsertCategoryNode catches, logs and answers that.
int DigitOf(QChar c)
{
    const int i = int(kAlphabet.indexOf(c.toLower()));
    if (i < 0)
        throw std::invalid_argument("a level code character outside the alphabet");
    return i;
}

bool Is(const QString &table, const char16_t *name)
{
    return table.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> NextLevelCode(const QString &parentCode, const QString &greatestSibling)
{
    // The first child gets group "01", not "00".
    if (greatestSibling.isEmpty())
        return parentCode + QStringLiteral("01");
    if (greatestSibling.size() < 2)
        throw std::invalid_argument("a level code shorter than one group");
    // Only the last two characters are read, so "01a9" gives 10*36+9 = 369, and the next code ends
    // in "aa" (370 = 10*36+10). Group "zz" (1295) is the last, with no code after it. The new code
    // is built on parentCode, not on the sibling's prefix.
    const int group = DigitOf(greatestSibling.at(greatestSibling.size() - 2)) * 36
                      + DigitOf(greatestSibling.at(greatestSibling.size() - 1));
    if (group >= 36 * 36 - 1)
        return std::nullopt;
    const int next = group + 1;
    return parentCode + kAlphabet.at(next / 36) + kAlphabet.at(next % 36);
}

QString InsertCategoryNode(const NewCategoryNode &n)
{
    try {
        SqlConnection conn(gDbConnDefName);
        // This runs before the transaction opens; if it throws, the catch below logs the error and
        // answers 保存失败！.
        RequireColumns(conn, n.table, {n.keyField, QStringLiteral("parentid"), QStringLiteral("levelcode")});
        // The level code, the checks and the insert in one transaction: a
        // second adder under the same parent waits and then sees this node.
        SqlTransaction tx(conn);
        QString parentCode;
        QVariant greatest;
        if (n.parentId == -1) {
            // Roots are the rows with parentid -1, and they have no parent code to build on.
            greatest = conn.scalar(QStringLiteral("select max(levelcode) from %1 where parentid=-1").arg(n.table));
        } else {
            parentCode = conn.scalar(QStringLiteral("select levelcode from %1 where %2=?").arg(n.table, n.keyField),
                                     {n.parentId})
                             .toString();
            // each "_" matches one character: only the parent's own children
            greatest = conn.scalar(QStringLiteral("select max(levelcode) from %1 where levelcode like ?").arg(n.table),
                                   {parentCode + QStringLiteral("__")});
        }
        const std::optional<QString> levelCode = NextLevelCode(parentCode, greatest.toString());
        if (!levelCode)
            return kCategoryNodeOverflowText;
        // An empty code is no duplicate of anything (the key is never below 0).
        const SqlCondition duplicate = n.code.isEmpty()
                                           ? SqlCondition(n.keyField + QStringLiteral("<0"))
                                           : SqlCondition(QStringLiteral("tablecode=?"), {n.code});
        const QString count = QStringLiteral("select count(%1) from %2 where ").arg(n.keyField, n.table);
        // The same duplicate condition is checked here and is also handed to InsertRecord through
        // r.duplicate.
        if (conn.scalar(count + duplicate.sql, duplicate.params).toLongLong() > 0)
            return kCategoryCodeInUseText;
        // Only a positive parent id is checked for a surviving parent row; -1 marks a root.
        if (n.parentId > 0
            && conn.scalar(count + n.keyField + QStringLiteral("=?"), {n.parentId}).toLongLong() == 0)
            return kCategoryParentGoneText;
        InsertRecordRequest r;
        r.table = n.table;
        r.columns = {QStringLiteral("name"), QStringLiteral("namecode"), QStringLiteral("parentid"),
                     QStringLiteral("tablecode"), QStringLiteral("levelcode")};
        // With no code given, tablecode takes the new level code.
        r.values = {n.name, MakeNameCode(n.name), n.parentId, n.code.isEmpty() ? *levelCode : n.code, *levelCode};
        r.keyColumn = n.keyField;
        r.duplicate = duplicate;
        const QString result = InsertRecord(conn, r);
        // The transaction is committed only when InsertRecord answers the empty text.
        if (result.isEmpty())
            tx.commit();
        return result;
    } catch (const std::exception &e) {
        // Any std::exception, the invalid_argument of NextLevelCode included, is logged under
        // A_10001, and the caller gets only 保存失败！.
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), ExceptionText(e));
        return QStringLiteral("保存失败！");
    }
}

bool IsUnchanged(const CategoryNodeChange &c)
{
    // Both comparisons are case-sensitive, so a change of letter case alone counts as a change.
    return c.name == c.loadedName && c.code == c.loadedCode;
}

void LoadCategoryRows(MemTable &rows, const QString &table)
{
    // Reads every column, ordered by tablecode.
    OpenQueryToMemTable(rows, kQueryAll, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, {});
}

QString DeleteCategoryNode(const QString &table, const QString &keyField, int nodeId)
{
    return DeleteRecords(table, SqlCondition(keyField + QStringLiteral("=?"), {nodeId}));
}

QString DeleteAllCategoryNodes(const QString &table) { return DeleteRecords(table, {}); }

QString UpdateCategoryNode(const CategoryNodeChange &c)
{
    UpdateRecordRequest r;
    r.table = c.table;
    r.keyColumn = c.keyField;
    // name and namecode are written only when the name changed, while tablecode is always written.
    if (c.name != c.loadedName) {
        r.columns << QStringLiteral("name") << QStringLiteral("namecode");
        r.values << c.name << MakeNameCode(c.name);
    }
    r.columns << QStringLiteral("tablecode");
    r.values << c.code;
    const SqlCondition self(c.keyField + QStringLiteral("=?"), {c.nodeId});
    // One condition both checks that the row still exists and picks the row to update.
    r.existence = self;
    r.where = self;
    // another node with the new code (the node itself, recoded only in
    // letter case, is none)
    r.duplicate = c.code != c.loadedCode
                      ? SqlCondition(QStringLiteral("tablecode=? and %1<>?").arg(c.keyField), {c.code, c.nodeId})
                      : SqlCondition(c.keyField + QStringLiteral("<0"));
    return UpdateRecord(r);
}

std::optional<CategoryRights> CategoryRightsFor(const QString &table)
{
    // Table names match regardless of letter case. The rights are listed as add, edit and delete,
    // followed by the module name used in refusal texts.
    if (Is(table, u"aa_chargeitemtype"))
        return CategoryRights{QStringLiteral("0100503"), QStringLiteral("0100504"), QStringLiteral("0100505"),
                              QStringLiteral("收费分类")};
    if (Is(table, u"aa_housetype"))
        return CategoryRights{QStringLiteral("0100703"), QStringLiteral("0100704"), QStringLiteral("0100705"),
                              QStringLiteral("房间分类")};
    return std::nullopt;
}

namespace {

QString RightOf(const CategoryRights &r, CategoryAction action)
{
    switch (action) {
    case CategoryAction::Add:
        return r.add;
    case CategoryAction::Edit:
        return r.edit;
    case CategoryAction::Delete:
        return r.remove;
    }
    // This is reached only for an action value outside the three cases, and it gives the empty
    // right.
    return {};
}

} // namespace

bool MayChangeCategories(const QString &table, CategoryAction action)
{
    const std::optional<CategoryRights> r = CategoryRightsFor(table);
    // A table with no rights entry may always be changed.
    return !r || HasRight(RightOf(*r, action));
}

QString CategoryRefusalText(const QString &table, CategoryAction action)
{
    const std::optional<CategoryRights> r = CategoryRightsFor(table);
    if (!r)
        return {};
    // words[int(action)] gives 新增, 修改 and 删除 for action values 0, 1 and 2.
    static const char16_t *const words[] = {u"新增", u"修改", u"删除"};
    return RightRefusalText(QStringLiteral("员工目录->员工资料->") + r->module,
                            QString::fromUtf16(words[int(action)]));
}
