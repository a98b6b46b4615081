// The lookups' rules without windows: the list select with its bound search
// text and the 新增 rules (the pick rules are tested with charging).
#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/infobox.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/lookup/lookupquery.h"
#include "testsupport/lookuprows.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class PageSize {
public:
    explicit PageSize(int rows) : saved_(CurrentSettings())
    {
        SystemSettings s = saved_;
        s.pageSize = rows;
        ReplaceSettings(s);
    }
    ~PageSize() { ReplaceSettings(saved_); }

private:
    SystemSettings saved_;
};

// Builds the lookup load for the given frame, table, key, columns, host filter and search text,
// and runs it into a fresh MemTable. The page size caps the rows returned, as the tests show: with
// 5, only five keys come back.
MemTable Load(LookupKind kind, const QString &table, const QString &key, const QString &columns,
              const QString &filter, const QString &text, int pageSize = 30)
{
    MemTable t;
    RunLookupLoad(t, BuildLookupLoad(kind, table, key, columns, filter, text, pageSize));
    return t;
}

} // namespace

// Each case gives how many columns that frame searches in that table. The condition must carry one
// bound parameter and one '?' per column, with every parameter being the search text wrapped in %
// signs. For example, the aa_house list in the TwoColumn frame searches 6 columns and so has 6
// parameters.
TEST(LookupSearch, SearchTextIsBoundOncePerColumnAndNeverInTheSql)
{
    struct Case {
        LookupKind kind;
        const char *table;
        int columns;
    } cases[] = {
        {LookupKind::TwoColumn, "aa_house", 6},     {LookupKind::TwoColumn, "aa_chargeitem", 4},
        {LookupKind::TwoColumn, "aa_staff", 6},     {LookupKind::TwoColumn, "aa_department", 2},
        {LookupKind::OneList, "aa_house", 2},       {LookupKind::OneList, "aa_chargetype", 2},
    };
    // A quote and an "or 1=1" tail: if the text were pasted into the SQL, the "1=1" check below
    // would find it.
    const QString text = QStringLiteral("x' or 1=1 --");
    for (const Case &c : cases) {
        const SqlCondition s = LookupSearchCondition(c.kind, QString::fromLatin1(c.table), text);
        EXPECT_EQ(s.params.size(), c.columns) << c.table;
        EXPECT_EQ(s.sql.count(u'?'), c.columns) << c.table;
        EXPECT_FALSE(s.sql.contains(QStringLiteral("1=1"))) << c.table;
        for (const QVariant &v : s.params)
            EXPECT_EQ(v.toString(), u'%' + text + u'%');
    }
    // Empty text gives only the " 1=1" placeholder. So for non-empty text the condition is not
    // built on that placeholder, which is why the "1=1" check above holds.
    EXPECT_EQ(LookupSearchCondition(LookupKind::TwoColumn, QStringLiteral("aa_house"), {}).sql, QStringLiteral(" 1=1"));
}

// With no filter, the in-use clause a.useflag=0 is added. "AllData" drops that clause. Any other
// filter is appended after it. A plain table name gets the alias "a", while a parenthesised join
// is passed through unchanged.
TEST(LookupSearch, WhereAddsInUseAndTheHostFilter)
{
    const SqlCondition search(QStringLiteral(" 1=1"));
    EXPECT_EQ(LookupWhere(search, {}).sql, QStringLiteral(" 1=1 and a.useflag=0"));
    EXPECT_EQ(LookupWhere(search, QStringLiteral("AllData")).sql, QStringLiteral(" 1=1"));
    EXPECT_EQ(LookupWhere(search, QStringLiteral("zg_flag=1")).sql, QStringLiteral(" 1=1 and a.useflag=0 and zg_flag=1"));
    EXPECT_EQ(LookupFrom(LookupKind::TwoColumn, QStringLiteral("aa_house")), QStringLiteral("aa_house a"));
    const QString join = QStringLiteral("(aa_house a left join aa_housetype b on a.housetypeid=b.housetypeid)");
    EXPECT_EQ(LookupFrom(LookupKind::TwoColumn, join), join);
    EXPECT_EQ(LookupFrom(LookupKind::OneList, QStringLiteral("aa_section")), QStringLiteral("aa_section a"));
}

// Houses are inserted from 40 down to 1, so any ascending order in the result comes from the
// query, not from insertion order. House 2 is the one marked stopped.
TEST(LookupSearch, LoadsFirstPageOfInUseMatchesInKeyOrder)
{
    LookupTestDb fx;
    for (int i = 40; i >= 1; --i)
        fx.house(i, QStringLiteral("A-%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("业主%1").arg(i),
                 QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')), i == 2 ? 1 : 0);
    fx.house(41, QStringLiteral("B-01"), QStringLiteral("O'Brien"), {}, 0, QStringLiteral("老王"));
    const QString all = QStringLiteral("*");

    // Page size 5 with the in-use clause skips house 2, giving 1, 3, 4, 5 and 6.
    MemTable t = Load(LookupKind::TwoColumn, QStringLiteral("aa_house"), QStringLiteral("houseid"), all, {}, {}, 5);
    EXPECT_EQ(Column(t, QStringLiteral("houseid")), (QStringList{"1", "3", "4", "5", "6"}));

    // "AllData" lifts the in-use clause, so house 2 comes back between 1 and 3.
    t = Load(LookupKind::TwoColumn, QStringLiteral("aa_house"), QStringLiteral("houseid"), all,
             QStringLiteral("AllData"), {}, 3);
    EXPECT_EQ(Column(t, QStringLiteral("houseid")), (QStringList{"1", "2", "3"}));

    struct Case {
        const char16_t *text;
        QStringList ids;
    } cases[] = {
        {u"00012", {"12"}},                 // phone
        {u"A-3", {"30", "31", "32", "33"}}, // house number (A-30 … A-33, …) limited to 4 below
        {u"O'B", {"41"}},                   // a quote matches itself
        {u"老王", {"41"}},                   // linkman
        {u"a-02", {}},                      // stopped house
        {u"%", {"1", "3", "4", "5"}},       // wildcard typed by the operator stays a LIKE pattern
    };
    // Each phone is 1380000 followed by the four-digit id. So "00012" occurs only in house 12's
    // number, 13800000012. "A-3" matches A-30 through A-39, and page size 4 keeps 30 to 33.
    for (const Case &c : cases) {
        t = Load(LookupKind::TwoColumn, QStringLiteral("aa_house"), QStringLiteral("houseid"), all, {},
                 QString::fromUtf16(c.text), 4);
        EXPECT_EQ(Column(t, QStringLiteral("houseid")), c.ids) << QString::fromUtf16(c.text).toStdString();
    }
    // The single-list frame looks in name and mnemonic code only.
    t = Load(LookupKind::OneList, QStringLiteral("aa_house"), QStringLiteral("houseid"), all, {},
             QStringLiteral("00012"));
    // The phone text matches nothing here, yet the query still ran: the table is active and simply
    // has no rows.
    EXPECT_TRUE(t.isActive());
    EXPECT_EQ(t.rowCount(), 0);
}

// Of the three staff, only the first is both in use and has zg_flag=1. The second fails the host
// filter, and the third is stopped.
TEST(LookupSearch, StaffFilterIsAddedToInUse)
{
    LookupTestDb fx;
    fx.staff(101, QStringLiteral("Y01"), QStringLiteral("张三"), 0, 1);
    fx.staff(102, QStringLiteral("Y02"), QStringLiteral("李四"), 0, 0);
    fx.staff(103, QStringLiteral("Y03"), QStringLiteral("王五"), 1, 1);
    const MemTable t = Load(LookupKind::TwoColumn, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                            QStringLiteral("staffid,tablecode,name,namecode,department_name"),
                            QStringLiteral("zg_flag=1"), {});
    EXPECT_EQ(Column(t, QStringLiteral("name")), QStringList{QStringLiteral("张三")});
}

// The columns depend on both the frame and the table. aa_house shows five columns in TwoColumn but
// only name and namecode in OneList. Only tables that have a dictionary list get one:
// aa_department yields null.
TEST(LookupColumns, ByTableAndFrame)
{
    auto fields = [](LookupKind k, const char *table) {
        QStringList out;
        for (const LookupColumn &c : LookupListColumns(k, QString::fromLatin1(table)))
            out << c.field;
        return out;
    };
    EXPECT_EQ(fields(LookupKind::TwoColumn, "aa_house"), (QStringList{"tablecode", "name", "linkman", "phone", "marea"}));
    EXPECT_EQ(fields(LookupKind::TwoColumn, "aa_chargeitem"),
              (QStringList{"tablecode", "name", "chargeflag", "cycleflag", "price"}));
    EXPECT_EQ(fields(LookupKind::TwoColumn, "aa_staff"), (QStringList{"tablecode", "name", "namecode"}));
    EXPECT_EQ(fields(LookupKind::OneList, "aa_house"), (QStringList{"name", "namecode"}));
    ASSERT_NE(FindDictionaryList(QStringLiteral("aa_housestatus")), nullptr);
    EXPECT_EQ(FindDictionaryList(QStringLiteral("aa_housestatus"))->listName, QStringLiteral("物业状态"));
    EXPECT_EQ(FindDictionaryList(QStringLiteral("aa_department")), nullptr);
}

// --- 新增 ------------------------------------------------------------------------

class AddRules : public ::testing::Test {
protected:
    // Collects every info box text in shown instead of displaying it, and keeps the earlier
    // handler so TearDown can restore it.
    void SetUp() override
    {
        previous = SetInfoBoxHandler([this](const QString &t) { shown << t; });
    }
    // Restores the handler, clears the House editor and publishes an empty operator, so no later
    // test inherits a registration or rights.
    void TearDown() override
    {
        SetInfoBoxHandler(previous);
        RegisterLookupEditor(LookupEditor::House, {});
        PublishOperator(OperatorInfo{});
    }
    InfoBoxHandler previous;
    QStringList shown;
};

// The same table can have an editor in one frame and none in the other, as aa_department does. The
// refusal text names the module, and it is checked only for rules that have an editor.
TEST_F(AddRules, RightsAndEditorsByTable)
{
    struct Case {
        LookupKind kind;
        const char *table;
        LookupEditor editor;
        const char *right;
        const char16_t *module;
    } cases[] = {
        {LookupKind::TwoColumn, "aa_staff", LookupEditor::Staff, "0100403", u"员工目录"},
        {LookupKind::TwoColumn, "aa_chargeitem", LookupEditor::ChargeItem, "0100603", u"收费项目"},
        {LookupKind::TwoColumn, "aa_house", LookupEditor::House, "0100803", u"业主目录"},
        {LookupKind::TwoColumn, "aa_department", LookupEditor::None, "", u""},
        {LookupKind::OneList, "aa_department", LookupEditor::Department, "0100303", u"部门目录"},
        {LookupKind::OneList, "aa_house", LookupEditor::None, "", u""},
        {LookupKind::OneList, "aa_housestatus", LookupEditor::Dictionary, "0100103", u"系统字典"},
    };
    for (const Case &c : cases) {
        const LookupAddRule r = LookupAddRuleFor(c.kind, QString::fromLatin1(c.table));
        EXPECT_EQ(r.editor, c.editor) << c.table;
        EXPECT_EQ(r.rightCode, QString::fromLatin1(c.right)) << c.table;
        if (r.editor != LookupEditor::None) {
            EXPECT_EQ(r.refusal, QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->")
                                     + QString::fromUtf16(c.module) + QStringLiteral("中添加【新增】权限！"));
        }
    }
}

// Three steps that share one request and one counter. First, a missing right is refused with
// exactly one box and the editor never runs. Then the right is granted and the editor runs with
// the preset. Last, the editor is unregistered and the add fails without any message.
TEST_F(AddRules, RefusedWithoutRightNothingWithoutEditorElseTheEditor)
{
    LookupAddRequest req;
    req.table = QStringLiteral("aa_house");
    req.presetName = QStringLiteral("1-1");
    int ran = 0;
    QString preset;
    // Counts calls and records the preset name, so the test can tell whether the editor ran and
    // what request it received.
    RegisterLookupEditor(LookupEditor::House, [&](QWidget *, const LookupAddRequest &r) {
        ++ran;
        preset = r.presetName;
    });

    OperatorInfo clerk;
    clerk.rights = QStringLiteral("0100802");
    PublishOperator(clerk);
    EXPECT_FALSE(RunLookupAdd(nullptr, LookupKind::TwoColumn, req));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("业主目录")));
    EXPECT_EQ(ran, 0);

    // Rights are codes joined by '-'. Adding 0100803, the House add right from the rule table,
    // lets the editor run.
    clerk.rights = QStringLiteral("0100802-0100803");
    PublishOperator(clerk);
    EXPECT_TRUE(RunLookupAdd(nullptr, LookupKind::TwoColumn, req));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(preset, QStringLiteral("1-1"));

    RegisterLookupEditor(LookupEditor::House, {});
    EXPECT_FALSE(RunLookupAdd(nullptr, LookupKind::TwoColumn, req));
    EXPECT_EQ(ran, 1);
    // Still one box, which means the add with no editor failed without showing anything.
    EXPECT_EQ(shown.size(), 1);
}
