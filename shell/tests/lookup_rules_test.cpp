// The lookups' rules without windows: the list select with its bound search
// text, the house pick's carried-forward lines, the charge-item line and the
// 新增 rules.
#include "lookup_testdata.h"

#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/infobox.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/lookup/lookupquery.h"
#include "shell/lookup/pickrules.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QStringList Column(const MemTable &t, const QString &field)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, field).toString();
    return out;
}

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

MemTable Load(LookupKind kind, const QString &table, const QString &key, const QString &columns,
              const QString &filter, const QString &text, int pageSize = 30)
{
    MemTable t;
    RunLookupLoad(t, BuildLookupLoad(kind, table, key, columns, filter, text, pageSize));
    return t;
}

} // namespace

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
    const QString text = QStringLiteral("x' or 1=1 --");
    for (const Case &c : cases) {
        const SqlCondition s = LookupSearchCondition(c.kind, QString::fromLatin1(c.table), text);
        EXPECT_EQ(s.params.size(), c.columns) << c.table;
        EXPECT_EQ(s.sql.count(u'?'), c.columns) << c.table;
        EXPECT_FALSE(s.sql.contains(QStringLiteral("1=1"))) << c.table;
        for (const QVariant &v : s.params)
            EXPECT_EQ(v.toString(), u'%' + text + u'%');
    }
    EXPECT_EQ(LookupSearchCondition(LookupKind::TwoColumn, QStringLiteral("aa_house"), {}).sql, QStringLiteral(" 1=1"));
}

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

TEST(LookupSearch, LoadsFirstPageOfInUseMatchesInKeyOrder)
{
    LookupTestDb fx;
    for (int i = 40; i >= 1; --i)
        fx.house(i, QStringLiteral("A-%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("业主%1").arg(i),
                 QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')), i == 2 ? 1 : 0);
    fx.house(41, QStringLiteral("B-01"), QStringLiteral("O'Brien"), {}, 0, QStringLiteral("老王"));
    const QString all = QStringLiteral("*");

    MemTable t = Load(LookupKind::TwoColumn, QStringLiteral("aa_house"), QStringLiteral("houseid"), all, {}, {}, 5);
    EXPECT_EQ(Column(t, QStringLiteral("houseid")), (QStringList{"1", "3", "4", "5", "6"}));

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
    for (const Case &c : cases) {
        t = Load(LookupKind::TwoColumn, QStringLiteral("aa_house"), QStringLiteral("houseid"), all, {},
                 QString::fromUtf16(c.text), 4);
        EXPECT_EQ(Column(t, QStringLiteral("houseid")), c.ids) << QString::fromUtf16(c.text).toStdString();
    }
    // The single-list frame looks in name and mnemonic code only.
    t = Load(LookupKind::OneList, QStringLiteral("aa_house"), QStringLiteral("houseid"), all, {},
             QStringLiteral("00012"));
    EXPECT_TRUE(t.isActive());
    EXPECT_EQ(t.rowCount(), 0);
}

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

// --- the house pick's lines ----------------------------------------------------

class HouseLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx.formula(3, QStringLiteral("面积*单价"));
        fx.item(10, QStringLiteral("S01"), QStringLiteral("物业费"), 0, 9.99, 3, QStringLiteral("按月"));
        fx.item(11, QStringLiteral("S02"), QStringLiteral("水费"), 1, 8.88);
        fx.item(12, QStringLiteral("S03"), QStringLiteral("停车费"), 0, 7.77);
        fx.item(13, QStringLiteral("S04"), QStringLiteral("押金"), 3, 6.66);
        fx.house(1, QStringLiteral("1-101"), QStringLiteral("张三"));
        fx.houseItem(1, 1, 10, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 0, 1, 2.5);
        fx.houseItem(2, 1, 11, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 1234.5, 2, 3.2);
        fx.houseItem(3, 1, 12, QStringLiteral("2023-03-05"), QVariant(), 0, 1, 100);
        fx.houseItem(4, 1, 13, QVariant(), QVariant(), 0, 1, 500);
        fx.houseItem(5, 1, 12, QStringLiteral("2023-04-01"), QVariant(), 0, 3, 100); // the same item again
        OpenReceiptLines(lines);
        ASSERT_TRUE(lines.isActive());
    }
    int lineOf(int itemId) const { return lines.findRow({QStringLiteral("chargeitemid")}, {itemId}); }
    QString text(int itemId, const char *field) const
    {
        return lines.value(lineOf(itemId), QString::fromLatin1(field)).toString();
    }
    double number(int itemId, const char *field) const
    {
        return lines.value(lineOf(itemId), QString::fromLatin1(field)).toDouble();
    }

    LookupTestDb fx;
    MemTable lines;
    MemTable items;
};

TEST_F(HouseLines, QueryReadsTheHouseStateNotTheItemsListValues)
{
    LoadHouseChargeItems(items, 1);
    ASSERT_TRUE(items.isActive());
    ASSERT_EQ(items.rowCount(), 5);
    EXPECT_EQ(Column(items, QStringLiteral("tablecode")), (QStringList{"S01", "S02", "S03", "S03", "S04"}));
    EXPECT_EQ(items.value(0, QStringLiteral("hc_price")).toDouble(), 2.5);
    EXPECT_EQ(items.value(0, QStringLiteral("price")).toDouble(), 9.99);
    EXPECT_EQ(items.value(0, QStringLiteral("hc_startdate")).toString(), QStringLiteral("2022-02-01"));
    EXPECT_EQ(items.value(0, QStringLiteral("startdate")).toString(), QStringLiteral("1999-09-09"));
    EXPECT_EQ(items.field(items.fieldIndex(QStringLiteral("hc_enddate"))).kind, FieldKind::Date);
}

TEST_F(HouseLines, CarriedForwardOneLinePerItemWithSummedQuantity)
{
    int posts = 0;
    lines.setBeforePost([&posts](MemTable &) { ++posts; });
    // A line typed before the pick goes.
    lines.append();
    lines.setFieldValue(QStringLiteral("chargeitemid"), 99);
    lines.post();
    posts = 0;

    LoadHouseChargeItems(items, 1);
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 1});

    EXPECT_EQ(Column(lines, QStringLiteral("chargeitemid")), (QStringList{"10", "11", "12", "13"}));
    EXPECT_EQ(posts, 5); // every item row posts once, the merge too

    EXPECT_EQ(text(10, "startdate"), QStringLiteral("2023-02-01")); // one period after the paid-up date
    EXPECT_EQ(text(10, "enddate"), QStringLiteral("2023-01-31"));
    EXPECT_EQ(number(10, "price"), 2.5);
    EXPECT_EQ(text(10, "by_calcformula"), QStringLiteral("面积*单价"));
    EXPECT_EQ(text(10, "d_remark"), QStringLiteral("按月"));
    EXPECT_EQ(text(10, "by_chargeitemno"), QStringLiteral("S01"));
    EXPECT_EQ(number(10, "by_dfrate"), 10);
    EXPECT_EQ(number(10, "by_stepid"), 7);

    EXPECT_EQ(number(11, "startqty"), 1234.5); // end reading carried to the start reading
    EXPECT_EQ(number(11, "endqty"), 1234.5);
    EXPECT_EQ(number(11, "qty"), 2);

    EXPECT_EQ(text(12, "startdate"), QStringLiteral("2023-03-05")); // never charged: its own start
    EXPECT_TRUE(lines.value(lineOf(12), QStringLiteral("enddate")).isNull());
    EXPECT_EQ(number(12, "qty"), 4); // 1 + 3

    EXPECT_TRUE(lines.value(lineOf(13), QStringLiteral("startdate")).isNull()); // neither date

    // The log holds the new lines only: the typed line was never saved.
    for (const MemTable::ChangedRow &c : lines.changes())
        EXPECT_EQ(c.status, MemTable::RowStatus::Inserted);
    EXPECT_FALSE(lines.controlsDisabled());
}

TEST_F(HouseLines, StartDaysOffsetAndUnreadableEndDate)
{
    LoadHouseChargeItems(items, 1);
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 0});
    EXPECT_EQ(text(10, "startdate"), QStringLiteral("2023-01-31"));

    fx.db().exec(QStringLiteral("update aa_housechargeitem set enddate='not a date' where housechargeitemid=1"));
    LoadHouseChargeItems(items, 1);
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 1});
    EXPECT_TRUE(lines.value(lineOf(10), QStringLiteral("startdate")).isNull());
}

TEST_F(HouseLines, MergeAddsToThePostedQuantity)
{
    // The before-post rule may rewrite the quantity (a metered line counts
    // its readings); the second row adds to what the first post left.
    lines.setBeforePost([](MemTable &t) {
        if (t.fieldInt(QStringLiteral("chargeitemid")) == 12 && t.state() == MemTable::State::Insert)
            t.setFieldValue(QStringLiteral("qty"), 10.0);
    });
    LoadHouseChargeItems(items, 1);
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 1});
    EXPECT_EQ(number(12, "qty"), 13);
}

TEST_F(HouseLines, HouseWithoutItemsOrFailedQueryLeavesNoLines)
{
    lines.append();
    lines.post();
    items.close(); // a failed query leaves the table closed
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{});
    EXPECT_EQ(lines.rowCount(), 0);

    LoadHouseChargeItems(items, 42);
    EXPECT_TRUE(items.isActive());
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{});
    EXPECT_EQ(lines.rowCount(), 0);
}

TEST_F(HouseLines, BeforePostFailureCancelsThatLineAndIsPassedOn)
{
    lines.setBeforePost([](MemTable &t) {
        if (t.fieldInt(QStringLiteral("chargeitemid")) == 11)
            throw std::runtime_error("refused");
    });
    LoadHouseChargeItems(items, 1);
    EXPECT_THROW(ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{}), std::runtime_error);
    EXPECT_EQ(Column(lines, QStringLiteral("chargeitemid")), QStringList{QStringLiteral("10")});
    EXPECT_EQ(lines.state(), MemTable::State::Browse);
    EXPECT_FALSE(lines.controlsDisabled());
}

TEST_F(HouseLines, ChargeItemLineByKind)
{
    MemTable list;
    RunLookupLoad(list, BuildLookupLoad(LookupKind::TwoColumn, QStringLiteral("aa_chargeitem"),
                                        QStringLiteral("chargeitemid"), QStringLiteral("*"), {}, {}, 30));
    ASSERT_EQ(list.rowCount(), 4);
    MemTable scratch;
    EXPECT_EQ(CalcFormulaName(3, scratch), QStringLiteral("面积*单价"));
    EXPECT_EQ(CalcFormulaName(0, scratch), QString());

    const QDate today(2024, 5, 6);
    struct Case {
        int row;
        const char *start; // expected start date after the pick
    } cases[] = {{0, "2024-05-06"}, {1, "2020-01-01"}};
    for (const Case &c : cases) {
        lines.append();
        lines.setFieldValue(QStringLiteral("startdate"), QStringLiteral("2020-01-01"));
        lines.setFieldValue(QStringLiteral("startqty"), 5.0);
        lines.setFieldValue(QStringLiteral("qty"), 9.0);
        WriteLineValues(lines, ChargeItemLine(list, c.row, QStringLiteral("F"), today));
        lines.post();
        EXPECT_EQ(lines.fieldText(QStringLiteral("startdate")), QString::fromLatin1(c.start));
        EXPECT_EQ(lines.fieldDouble(QStringLiteral("startqty")), 0);
        EXPECT_EQ(lines.fieldDouble(QStringLiteral("qty")), 1);
        EXPECT_EQ(lines.fieldDouble(QStringLiteral("price")), list.value(c.row, QStringLiteral("price")).toDouble());
        EXPECT_EQ(lines.fieldText(QStringLiteral("by_calcformula")), QStringLiteral("F"));
    }
}

// --- 新增 ------------------------------------------------------------------------

class AddRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SetInfoBoxHandler([this](const QString &t) { shown << t; });
    }
    void TearDown() override
    {
        SetInfoBoxHandler(previous);
        RegisterLookupEditor(LookupEditor::House, {});
        PublishOperator(OperatorInfo{});
    }
    InfoBoxHandler previous;
    QStringList shown;
};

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

TEST_F(AddRules, RefusedWithoutRightNothingWithoutEditorElseTheEditor)
{
    LookupAddRequest req;
    req.table = QStringLiteral("aa_house");
    req.presetName = QStringLiteral("1-1");
    int ran = 0;
    QString preset;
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

    clerk.rights = QStringLiteral("0100802-0100803");
    PublishOperator(clerk);
    EXPECT_TRUE(RunLookupAdd(nullptr, LookupKind::TwoColumn, req));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(preset, QStringLiteral("1-1"));

    RegisterLookupEditor(LookupEditor::House, {});
    EXPECT_FALSE(RunLookupAdd(nullptr, LookupKind::TwoColumn, req));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(shown.size(), 1);
}
