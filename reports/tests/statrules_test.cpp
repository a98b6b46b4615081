// The rules of the statistics windows over a small database: the panel's
// condition, the receipt-line list, the totals of every dimension and the
// arrears list.
#include "statfixture.h"

#include "core/db/memtable.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "reports/statconditions.h"
#include "reports/statstatements.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridlayout.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

class StatRules : public ::testing::Test {
protected:
    void SetUp() override { StatFixture::fill(fx); }

    // The line keys the condition selects, in the list's order.
    QList<int> lines(const SqlCondition &condition)
    {
        MemTable t;
        const QueryCounts counts = SaleDetailStatement(condition, SaleDetailStatColumns({})).load(t);
        EXPECT_TRUE(counts.error.isEmpty()) << counts.error.toStdString();
        QList<int> ids;
        for (int r = 0; r < t.rowCount(); ++r)
            ids << t.value(r, u"saledetailid").toInt();
        return ids;
    }

    // The totals as by_name -> by_totalamt ("<null>" for a missing name).
    QMap<QString, double> totals(int dimension, const SqlCondition &condition, QStringList *order = nullptr)
    {
        MemTable t;
        const QueryCounts counts = SaleTotalStatement(dimension, false, condition).load(t);
        EXPECT_TRUE(counts.error.isEmpty()) << counts.error.toStdString();
        QMap<QString, double> out;
        for (int r = 0; r < t.rowCount(); ++r) {
            const QVariant name = t.value(r, u"by_name");
            const QString key = name.isNull() ? QStringLiteral("<null>") : name.toString();
            out.insert(key, t.value(r, u"by_totalamt").toDouble());
            if (order)
                *order << key;
        }
        return out;
    }

    QList<int> arrears(const ArrearsFilters &filters, const QDate &date = StatFixture::today())
    {
        MemTable t;
        const QueryCounts counts = ArrearsStatement(ArrearsCondition(filters), date).load(t);
        EXPECT_TRUE(counts.error.isEmpty()) << counts.error.toStdString();
        QList<int> ids;
        for (int r = 0; r < t.rowCount(); ++r)
            ids << t.value(r, u"housechargeitemid").toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static StatPanelValues cleared()
    {
        StatPanelValues v = DefaultStatPanelValues(StatFixture::today());
        for (StatConditionValue &c : v)
            c.ticked = false;
        return v;
    }

    FixtureDb fx;
};

const QList<int> kAllLines{11, 12, 21, 31, 41, 51, 61, 62, 71};

} // namespace

TEST_F(StatRules, DefaultConditionAndUntouchedPanelListTheMonthsValidReceipts)
{
    // receipts 1, 2, 6 by receipt number ("SK'002" first), then charge code
    // (62's item is gone: its empty code first)
    const QList<int> expected{21, 11, 12, 62, 61};
    const QDate today = StatFixture::today();
    EXPECT_EQ(lines(DefaultStatCondition(today)), expected);
    EXPECT_EQ(lines(StatPanelCondition(DefaultStatPanelValues(today))), expected);

    const SqlCondition none = StatPanelCondition(cleared());
    EXPECT_EQ(none.sql, QStringLiteral("1=1"));
    EXPECT_TRUE(none.params.isEmpty());
    QList<int> all = lines(none);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, kAllLines);
}

// Each condition alone, with the text the quoted receipt holds.
TEST_F(StatRules, EachConditionAloneMatchesBoundTexts)
{
    struct Case {
        StatCondition condition;
        const char *text;
        QList<int> expected;
    };
    const Case cases[] = {
        {kStatBillCode, "K'0", {21}},          {kStatBillMaker, "O'Neil", {21}},
        {kStatBillMaker, "O'Nei", {}},         {kStatOwner, "O'B", {21, 41}},
        {kStatLinkman, "'Brien", {21}},        {kStatPhone, "9'0", {21}},
        {kStatSupervisor, "主管乙'", {21}},    {kStatAccountant, "会计乙'", {21}},
        {kStatPayee, "收款乙'", {21}},         {kStatSalesman, "业务乙'", {21}},
        {kStatDepartment, "部门乙'", {21}},    {kStatPayKind, "方式乙'", {21}},
        {kStatSection, "区间乙'", {21}},       {kStatSection, "区间甲", {11, 12}},
        {kStatBillRemark, "'引", {21}},        {kStatChargeCode, "W'", {12, 51, 71}},
        {kStatChargeName, "'费", {12, 51, 71}}, {kStatLineRemark, "'说", {12}},
    };
    for (const Case &c : cases) {
        StatPanelValues v = cleared();
        v[c.condition].ticked = true;
        v[c.condition].text = QString::fromUtf8(c.text);
        QList<int> got = lines(StatPanelCondition(v));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << "condition " << c.condition << " text " << c.text;

        v[c.condition].text.clear(); // ticked but empty: adds nothing
        EXPECT_EQ(StatPanelCondition(v).sql, QStringLiteral("1=1")) << "condition " << c.condition;
    }
}

TEST_F(StatRules, DateRangesStateAndHouse)
{
    StatPanelValues v = cleared();
    v[kStatBillDate].ticked = true; // 03-01 .. 03-15: not 4 (February) nor 5 (tomorrow)
    QList<int> got = lines(StatPanelCondition(v));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QList<int>{11, 12, 21, 31, 61, 62, 71}));

    v = cleared();
    v[kStatVoidDate].ticked = true; // voided at 23:59:59 on the end day counts, the next morning not
    EXPECT_EQ(lines(StatPanelCondition(v)), QList<int>{31});

    const QList<int> byState[] = {kAllLines, {11, 12, 21, 41, 51, 61, 62}, {31, 71}};
    for (int choice = 0; choice < 3; ++choice) {
        v = cleared();
        v[kStatBillState].ticked = true;
        v[kStatBillState].choice = choice;
        got = lines(StatPanelCondition(v));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, byState[choice]) << kStatBillStateItems[choice].toStdString();
    }

    // 门牌号 by the picked house's key: still found after the house was renumbered
    v = cleared();
    v[kStatHouse].ticked = true;
    v[kStatHouse].text = QStringLiteral("A-102");
    v[kStatHouse].key = 2;
    fx.data().exec(QStringLiteral("update aa_house set tablecode='C-999' where houseid=2"));
    got = lines(StatPanelCondition(v));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QList<int>{21, 41}));
    v[kStatHouse].text.clear(); // no house picked: nothing added
    EXPECT_EQ(StatPanelCondition(v).sql, QStringLiteral("1=1"));
}

TEST_F(StatRules, DetailColumnsComeFromTheLayoutWithTheLinesValues)
{
    // Unknown names are left out; saleid and the digit columns are the line's.
    EXPECT_EQ(SaleDetailStatColumns({QStringLiteral("by_houseno"), QStringLiteral("F1"), QStringLiteral("saleid"),
                                     QStringLiteral("billcode"), QStringLiteral("no_such; drop"),
                                     QStringLiteral("by_houseno")}),
              QStringLiteral("a.saledetailid,bb.tablecode as by_houseno,a.f1,a.saleid,aa.billcode"));

    MemTable t;
    SaleDetailStatement(StatPanelCondition(cleared()), SaleDetailStatColumns(SaleDetailStatFields())).load(t);
    ASSERT_EQ(t.rowCount(), 9);
    const int first = t.findRow({QStringLiteral("saledetailid")}, {11});
    ASSERT_GE(first, 0);
    EXPECT_EQ(t.value(first, u"f1").toString(), QStringLiteral("1")); // not the receipt's "X"
    EXPECT_EQ(t.value(first, u"by_houseno").toString(), QStringLiteral("A-101"));
    EXPECT_EQ(t.value(first, u"billcode").toString(), QStringLiteral("SK001"));
    // a line of a deleted charge item, a line of a deleted house: empty columns
    const int noItem = t.findRow({QStringLiteral("saledetailid")}, {62});
    EXPECT_TRUE(t.value(noItem, u"by_chargeitemno").isNull());
    EXPECT_EQ(t.value(noItem, u"billcode").toString(), QStringLiteral("SK006"));
    EXPECT_TRUE(t.value(noItem, u"by_houseno").isNull());

    // every result name of the list is a column of the join
    for (const QString &f : SaleDetailStatFields())
        EXPECT_TRUE(t.hasField(f)) << f.toStdString();
    const QStringList groups = SaleDetailStatItems();
    ASSERT_EQ(groups.size(), 11);
    for (int i = 0; i < groups.size(); ++i)
        EXPECT_TRUE(SaleDetailStatFields().contains(SaleDetailStatGroupField(i))) << i;
}

// Every statistic groups the factory layout's lines by its column.
TEST_F(StatRules, DetailGroupsByEachStatistic)
{
    MemTable layout;
    LoadDefaultGridLayout(QStringLiteral("单据统计明细"), true, layout);
    const QVector<GridLayoutRow> rows = GridLayoutRows(layout);
    MemTable lines;
    SaleDetailStatement(SqlCondition(QStringLiteral("1=1")), SaleDetailStatColumns(SaleDetailStatFields())).load(lines);
    DataGrid grid;
    grid.setMemTable(&lines);
    const QString expected[] = {"by_chargeitemno", "by_chargeitemname", "by_houseno", "by_housename",
                                "zg_name",         "kj_name",           "skr_name",   "ywy_name",
                                "department_name", "skfs_name",         "section_name"};
    ASSERT_EQ(SaleDetailStatItems().size(), 11);
    for (int i = 0; i < 11; ++i) {
        GridSetupOptions options;
        options.grouping = true;
        options.groupField = SaleDetailStatGroupField(i);
        BuildGridColumns(grid, rows, options);
        ASSERT_TRUE(grid.isGrouped()) << i;
        EXPECT_EQ(grid.columns().at(grid.groupColumn()).field, expected[i]);
        EXPECT_EQ(grid.dataRowCount(), 9);
    }
}

TEST_F(StatRules, TotalsStatementOfHouseNumbersBindsTheCondition)
{
    const SqlCondition c = DefaultStatCondition(StatFixture::today());
    const StatStatement s = SaleTotalStatement(0, false, c);
    EXPECT_EQ(s.sql(), QStringLiteral("select IIF(x.amt is null,0,x.amt) as by_totalamt,x.by_name from (select "
                                      "bb.tablecode as by_name,sum(a.amt) as amt from ") +
                           kSaleLineJoin + QStringLiteral(" where ") + c.sql +
                           QStringLiteral(" group by bb.tablecode) x where 1=1 order by by_name asc"));
    EXPECT_EQ(s.params(), c.params);
    EXPECT_EQ(SaleTotalTitle(0, false), QStringLiteral("门牌号统计"));

    QStringList order;
    // receipt 6's house is gone: its lines form their own row with an empty name
    const QMap<QString, double> expected{{"<null>", 25}, {"A-101", 130.5}, {"A-102", 200}};
    EXPECT_EQ(totals(0, c, &order), expected);
    EXPECT_EQ(order, (QStringList{"<null>", "A-101", "A-102"}));
}

TEST_F(StatRules, TotalsOfEveryDimension)
{
    const SqlCondition all = StatPanelCondition(cleared());
    // receipt 1 carries the 甲 staff, 2 the 乙' staff, the others none
    auto staff = [](const char *role) {
        return QMap<QString, double>{{QString::fromUtf8(role) + QStringLiteral("甲"), 130.5},
                                     {QString::fromUtf8(role) + QStringLiteral("乙'"), 200},
                                     {"<null>", 163}};
    };
    const QMap<QString, double> expected[] = {
        {{"<null>", 25}, {"A-101", 190.5}, {"A-102", 270}, {"B-201", 8}},
        {{"<null>", 25}, {"张三", 190.5}, {"O'Brien", 270}, {"停用户", 8}},
        staff("主管"),
        staff("会计"),
        staff("收款"),
        staff("业务"),
        staff("部门"),
        staff("方式"),
        staff("区间"),
        {{"<null>", 5}, {"01", 440}, {"W'02", 48.5}},
        {{"<null>", 5}, {"物业费", 440}, {"水'费", 48.5}},
        {{"2026-02", 70}, {"2026-03", 423.5}},
    };
    ASSERT_EQ(SaleTotalStatItems().size(), 12);
    for (int d = 0; d < 12; ++d)
        EXPECT_EQ(totals(d, all), expected[d]) << SaleTotalStatItems()[d].toStdString();

    // a group whose amounts are all empty shows 0
    fx.data().exec(QStringLiteral("update ss_saledetail set amt=null where saleid=6"));
    EXPECT_EQ(totals(0, all).value(QStringLiteral("<null>"), -1), 0.0);
}

TEST_F(StatRules, TotalsSplitByMonthListTheNewestMonthFirst)
{
    MemTable t;
    SaleTotalStatement(0, true, StatPanelCondition(cleared())).load(t);
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r)
        rows << t.value(r, u"by_date").toString() + u' ' + t.value(r, u"by_name").toString() + u' ' +
                    QString::number(t.value(r, u"by_totalamt").toDouble());
    EXPECT_EQ(rows, (QStringList{"2026-03  25", "2026-03 A-101 190.5", "2026-03 A-102 200", "2026-03 B-201 8",
                                 "2026-02 A-102 70"}));
    EXPECT_EQ(SaleTotalTitle(0, true), QStringLiteral("门牌号统计【按年月分组小计】"));
    EXPECT_EQ(SaleTotalTitle(11, true), QStringLiteral("年月统计【按年月分组小计】"));
}

TEST_F(StatRules, ArrearsListsItemsPaidUpBeforeTheDate)
{
    // 101 is paid up to the day itself; 104 has no end date; 106's house is
    // stopped, 107's gone; 103 is a stopped item of a house in use.
    EXPECT_EQ(arrears({}), (QList<int>{102, 103, 105}));
    EXPECT_EQ(arrears({}, StatFixture::today().addDays(1)), (QList<int>{101, 102, 103, 105}));
    EXPECT_EQ(arrears({}, QDate(2026, 1, 31)), (QList<int>{105}));

    struct Case {
        ArrearsFilters filters;
        QList<int> expected;
    };
    const Case cases[] = {
        {{true, "A-101"}, {102, 103}},
        {{true, "A-10"}, {}}, // exact house number
        {{false, "A-101"}, {102, 103, 105}},
        {{false, {}, true, "张"}, {102, 103}},
        {{false, {}, true, "zs"}, {102, 103}},   // mnemonic
        {{false, {}, true, "李联"}, {102, 103}}, // contact
        {{false, {}, true, "0001"}, {102, 103}}, // phone
        {{false, {}, true, "O'B"}, {105}},
        {{false, {}, false, {}, true, "W'0"}, {102, 105}},
        {{false, {}, false, {}, false, {}, true, "水'"}, {102, 105}},
        {{false, {}, false, {}, false, {}, true, "tyx"}, {103}}, // charge mnemonic
        {{true, "", true, ""}, {102, 103, 105}},                 // ticked, empty: nothing added
    };
    for (const Case &c : cases)
        EXPECT_EQ(arrears(c.filters), c.expected)
            << c.filters.house.toStdString() << '|' << c.filters.owner.toStdString() << '|'
            << c.filters.chargeCode.toStdString() << '|' << c.filters.chargeName.toStdString();

    EXPECT_EQ(ArrearsCondition({true, "A'1"}).params, QList<QVariant>{QStringLiteral("A'1")});
    EXPECT_EQ(ArrearsGroupItems(), (QStringList{"收费编号", "收费名称", "门牌号"}));
}

// The statements find their rows through an index: the default condition by
// receipt date, 作废日期 alone by void date, 门牌号 by the receipt's house,
// the arrears of one house by its number; the whole arrears list reads each
// charge-item row once and its house by key (no walk over the houses).
TEST_F(StatRules, StatementsUseTheirIndexes)
{
    const auto plan = [this](const StatStatement &s) {
        SqlConnection db = fx.data();
        SqlQuery q = db.query(QStringLiteral("explain query plan ") + s.sql(), s.params());
        QStringList lines;
        while (q.next())
            lines << q.value(3).toString();
        return lines;
    };
    const QString columns = SaleDetailStatColumns(SaleDetailStatFields());
    StatPanelValues voided = cleared();
    voided[kStatVoidDate].ticked = true;
    StatPanelValues house = cleared();
    house[kStatHouse] = {true, QStringLiteral("A-101"), {}, {}, 1};
    struct Case {
        const char *name;
        StatStatement statement;
        QStringList indexes;
        QStringList never; // plan lines that must not appear
    };
    const Case cases[] = {
        {"default", SaleDetailStatement(DefaultStatCondition(StatFixture::today()), columns), {"ss_sale_date"}, {"SCAN a"}},
        {"default totals", SaleTotalStatement(0, true, DefaultStatCondition(StatFixture::today())), {"ss_sale_date"},
         {"SCAN a"}},
        {"void date", SaleDetailStatement(StatPanelCondition(voided), columns), {"ss_sale_zfdate"}, {"SCAN a"}},
        {"house", SaleDetailStatement(StatPanelCondition(house), columns), {"ss_sale_house"}, {"SCAN a"}},
        {"arrears", ArrearsStatement(ArrearsCondition({}), StatFixture::today()), {}, {"SCAN b"}},
        {"arrears of a house", ArrearsStatement(ArrearsCondition({true, "A-101"}), StatFixture::today()),
         {"aa_house_code", "aa_housechargeitem_house_item"}, {"SCAN a", "SCAN b"}},
    };
    for (const Case &c : cases) {
        const QStringList p = plan(c.statement);
        const QString text = p.join(u'\n');
        for (const QString &index : c.indexes)
            EXPECT_TRUE(text.contains(QStringLiteral("USING INDEX ") + index) ||
                        text.contains(QStringLiteral("USING COVERING INDEX ") + index))
                << c.name << ":\n" << text.toStdString();
        for (const QString &line : c.never)
            EXPECT_FALSE(p.contains(line)) << c.name << ":\n" << text.toStdString();
    }
}

// An older database gets the index of the void date from the upgrade.
TEST_F(StatRules, TheUpgradeAddsTheVoidDateIndex)
{
    SqlConnection db = fx.data();
    db.execScript(QStringLiteral("drop index ss_sale_zfdate"));
    // version 8: before the void-date index
    db.exec(QStringLiteral("update xt_accountset set cfgvalues=8 where cfgkey='dbver'"));
    ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sqlite_master where name='ss_sale_zfdate'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'")).toString(),
              QString::number(gDbSchemaVersion));
}
