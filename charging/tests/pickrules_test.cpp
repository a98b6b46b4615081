// What a pick writes into a host's line table, without a window: the house's
// charge items carried forward, and a charge item picked into a line.
#include "charging/pickrules.h"
#include "core/db/dataaccess.h"
#include "testsupport/lookuprows.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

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
        fx.houseItem(5, 1, 12, QStringLiteral("2023-03-05"), QVariant(), 0, 3, 100); // the same item again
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

// One line per house row, each naming the row it pays: an item the house
// holds twice (停车费, rows 3 and 5) is two lines, each of its own quantity
// (a periodic line's quantity is a number of periods: the rows' quantities
// summed into one line were read as that many months of both rows).
TEST_F(HouseLines, CarriedForwardOneLinePerHouseRow)
{
    int posts = 0;
    lines.setBeforePost([&posts](MemTable &) { ++posts; });
    // A line typed before the pick goes.
    lines.append();
    lines.setFieldValue(QStringLiteral("chargeitemid"), 99);
    lines.post();
    posts = 0;
    // a row's own remark names it where the house holds its item twice
    fx.db().exec(QStringLiteral("update aa_housechargeitem set remark='西区车位' where housechargeitemid=5"));
    fx.db().exec(QStringLiteral("update aa_housechargeitem set remark='房屋备注' where housechargeitemid=1"));

    LoadHouseChargeItems(items, 1);
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 1});

    EXPECT_EQ(Column(lines, QStringLiteral("chargeitemid")), (QStringList{"10", "11", "12", "12", "13"}));
    EXPECT_EQ(Column(lines, QStringLiteral("d_remark")), (QStringList{"按月", "", "", "西区车位", ""}));
    EXPECT_EQ(Column(lines, QStringLiteral("housechargeitemid")), (QStringList{"1", "2", "3", "5", "4"}));
    EXPECT_EQ(posts, 5); // every row posts once

    EXPECT_EQ(text(10, "startdate"), QStringLiteral("2023-02-01")); // one period after the paid-up date
    EXPECT_EQ(text(10, "enddate"), QStringLiteral("2023-03-01")); // its quantity of months (no end-day offset)
    EXPECT_EQ(number(10, "price"), 2.5);
    EXPECT_EQ(text(10, "by_calcformula"), QStringLiteral("面积*单价"));
    EXPECT_EQ(text(10, "d_remark"), QStringLiteral("按月"));
    EXPECT_EQ(text(10, "by_chargeitemno"), QStringLiteral("S01"));
    EXPECT_EQ(number(10, "by_dfrate"), 10);
    EXPECT_EQ(number(10, "by_stepid"), 7);

    EXPECT_EQ(number(11, "startqty"), 1234.5); // end reading carried to the start reading
    EXPECT_EQ(number(11, "endqty"), 1234.5);
    EXPECT_EQ(number(11, "qty"), 2);

    // the two rows of 停车费: never charged, each from its own start, its own quantity
    for (const int row : {2, 3}) {
        EXPECT_EQ(lines.value(row, QStringLiteral("startdate")).toString(), QStringLiteral("2023-03-05"));
        EXPECT_TRUE(lines.value(row, QStringLiteral("enddate")).isNull());
    }
    EXPECT_EQ(lines.value(2, QStringLiteral("qty")).toDouble(), 1);
    EXPECT_EQ(lines.value(3, QStringLiteral("qty")).toDouble(), 3);

    EXPECT_TRUE(lines.value(lineOf(13), QStringLiteral("startdate")).isNull()); // neither date

    // The log holds the new lines only: the typed line was never saved.
    for (const MemTable::ChangedRow &c : lines.changes())
        EXPECT_EQ(c.status, MemTable::RowStatus::Inserted);
    EXPECT_FALSE(lines.controlsDisabled());
}

// Each row of an item the house holds twice is a line from its own next
// period, at its own price: due the same day (two parking spaces paid
// alike), taken on later, paid further, or paid up to a day before it
// began (the line starts at its own start: a line before it would charge
// months the row did not exist).
TEST_F(HouseLines, EachRowOfAnItemHeldTwiceIsALineFromItsOwnNextPeriod)
{
    struct Case {
        const char *name;
        QVariant secondStart, secondPaidUpTo;
        QStringList starts, ends; // of item 12's lines, in order
        QList<double> quantities;
    };
    const Case cases[] = {
        {"both due from one day", QStringLiteral("2023-03-05"), QVariant(), {"2023-03-05", "2023-03-05"}, {"", ""},
         {1, 3}},
        {"taken on later", QStringLiteral("2023-04-01"), QVariant(), {"2023-03-05", "2023-04-01"}, {"", ""}, {1, 3}},
        {"paid further", QStringLiteral("2023-03-05"), QStringLiteral("2023-05-31"), {"2023-03-05", "2023-06-01"},
         {"", "2023-09-01"}, {1, 3}},
        {"paid up to before its start", QStringLiteral("2023-04-01"), QStringLiteral("2023-01-31"),
         {"2023-03-05", "2023-04-01"}, {"", "2023-07-01"}, {1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx.db().exec(QStringLiteral("update aa_housechargeitem set startdate=?, enddate=?, price=120 "
                                    "where housechargeitemid=5"),
                     {c.secondStart, c.secondPaidUpTo});
        LoadHouseChargeItems(items, 1);
        ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 1});
        QStringList starts, ends;
        QList<double> quantities, prices;
        for (int row = 0; row < lines.rowCount(); ++row)
            if (lines.value(row, QStringLiteral("chargeitemid")).toInt() == 12) {
                starts << lines.value(row, QStringLiteral("startdate")).toString();
                ends << lines.value(row, QStringLiteral("enddate")).toString();
                quantities << lines.value(row, QStringLiteral("qty")).toDouble();
                prices << lines.value(row, QStringLiteral("price")).toDouble();
            }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(quantities, c.quantities);
        EXPECT_EQ(prices, (QList<double>{100, 120})); // each row's own price
    }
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

TEST_F(HouseLines, EachRowsLineKeepsWhatItsOwnPostLeft)
{
    // The before-post rule may rewrite the quantity (a metered line counts
    // its readings); no row's quantity is added to another's line.
    lines.setBeforePost([](MemTable &t) {
        if (t.fieldInt(QStringLiteral("chargeitemid")) == 12 && t.state() == MemTable::State::Insert)
            t.setFieldValue(QStringLiteral("qty"), 10.0);
    });
    LoadHouseChargeItems(items, 1);
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 1});
    EXPECT_EQ(lines.value(2, QStringLiteral("qty")).toDouble(), 10);
    EXPECT_EQ(lines.value(3, QStringLiteral("qty")).toDouble(), 10);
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

// A pick over a line that held another item leaves nothing of that item:
// the line is what a first pick into an empty line gives.
TEST_F(HouseLines, ChargeItemLineByKind)
{
    MemTable list; // the charge items as the charge-item pick lists them
    OpenQueryToMemTable(list, kQueryAll, QStringLiteral("aa_chargeitem"), QStringLiteral("*"),
                        QStringLiteral("chargeitemid asc"), 1, QStringLiteral("useflag=0"));
    ASSERT_EQ(list.rowCount(), 4);
    MemTable scratch;
    EXPECT_EQ(CalcFormulaName(3, scratch), QStringLiteral("面积*单价"));
    EXPECT_EQ(CalcFormulaName(0, scratch), QString());

    const QDate today(2024, 5, 6);
    struct Case {
        int row;
        const char *start; // expected start date after the pick
    } cases[] = {{0, "2024-05-06"}, {1, ""}, {2, "2024-05-06"}, {3, ""}}; // periodic, metered, periodic, deposit
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        for (bool earlier : {false, true}) {
            lines.append();
            if (earlier) { // a line of another item, carried forward and read
                lines.setFieldValue(QStringLiteral("chargeitemid"), 99);
                lines.setFieldValue(QStringLiteral("startdate"), QStringLiteral("2026-12-15"));
                lines.setFieldValue(QStringLiteral("enddate"), QStringLiteral("2027-01-14"));
                lines.setFieldValue(QStringLiteral("startqty"), 5.0);
                lines.setFieldValue(QStringLiteral("endqty"), 12.0);
                lines.setFieldValue(QStringLiteral("qty"), 9.0);
                lines.setFieldValue(QStringLiteral("price"), 77.0);
                lines.setFieldValue(QStringLiteral("d_remark"), QStringLiteral("手写"));
                lines.post();
                lines.edit();
            }
            FillLineWithChargeItem(lines, list, c.row, QStringLiteral("F"), today);
            lines.post();
            EXPECT_EQ(lines.fieldText(QStringLiteral("chargeitemid")), list.value(c.row, u"chargeitemid").toString());
            EXPECT_EQ(lines.fieldText(QStringLiteral("startdate")), QString::fromLatin1(c.start));
            EXPECT_TRUE(lines.fieldValue(QStringLiteral("enddate")).isNull());
            EXPECT_EQ(lines.fieldDouble(QStringLiteral("startqty")), 0);
            EXPECT_EQ(lines.fieldDouble(QStringLiteral("endqty")), 0);
            EXPECT_EQ(lines.fieldDouble(QStringLiteral("qty")), 1);
            EXPECT_EQ(lines.fieldDouble(QStringLiteral("price")), list.value(c.row, QStringLiteral("price")).toDouble());
            EXPECT_EQ(lines.fieldText(QStringLiteral("by_calcformula")), QStringLiteral("F"));
            // the remark is the clerk's, not the item's
            EXPECT_EQ(lines.fieldText(QStringLiteral("d_remark")), earlier ? QStringLiteral("手写") : QString());
        }
    }
}

// The period a line continuing a paid-up item proposes never ends before it
// starts: periodic lines their quantity of periods, other kinds one period of
// their cycle, none without a calendar cycle or without periods.
TEST(ContinuedPeriod, NeverEndsBeforeItStarts)
{
    const QDate paid(2024, 3, 31);
    struct Case {
        int kind, cycle;
        double qty;
        int endDays, startDays;
        const char *start, *end;
    } cases[] = {
        {0, 1, 3, -1, 1, "2024-04-01", "2024-06-30"}, // periodic, three months
        {0, 2, 1, -1, 1, "2024-04-01", "2024-06-30"}, // a quarter
        {0, 0, 30, -1, 1, "2024-04-01", "2024-04-30"}, // thirty days
        {0, 1, 0, -1, 1, "2024-04-01", ""},           // no periods: no end
        {0, 1, -1, -1, 1, "2024-04-01", ""},
        {0, 4, 1, -1, 1, "2024-04-01", ""},           // periodic by the ton: no calendar length
        {1, 1, 250, -1, 1, "2024-04-01", "2024-04-30"}, // a meter read monthly: the month (not its units)
        {1, 5, 250, -1, 1, "2024-04-01", ""},         // a meter by 度: the clerk gives the end with the reading
        {1, 1, 250, 0, 0, "2024-03-31", "2024-04-30"},
        {1, 0, 0, -1, 1, "2024-04-01", "2024-04-01"}, // one day
        {3, 1, 1, -1, 1, "2024-04-01", "2024-04-30"}, // a deposit paid to a date
        {4, 3, 2, -1, 1, "2024-04-01", "2025-03-31"}, // shared energy: one year, not two
        {1, 1, 1, -40, 1, "2024-04-01", ""},          // an end-day offset beyond the period
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.cycle << "/" << c.qty << "/" << c.endDays);
        const LinePeriod p = ContinuedPeriod(paid, c.kind, c.cycle, c.qty, PeriodOffsets{c.endDays, c.startDays});
        EXPECT_EQ(p.start, QString::fromLatin1(c.start));
        EXPECT_EQ(p.end, QString::fromLatin1(c.end));
    }
    const LinePeriod none = ContinuedPeriod(QDate(), 1, 1, 1, PeriodOffsets{-1, 1});
    EXPECT_TRUE(none.start.isEmpty());
    EXPECT_TRUE(none.end.isEmpty());
}

// The next period of a house row never starts before the row's own start,
// whatever its paid-up date, kind, cycle and the day settings: a line the
// pick proposes is never dated before its row began.
TEST(RowNextPeriod, NeverStartsBeforeTheRowBegan)
{
    const QString rowStart = QStringLiteral("2024-01-01");
    for (const char *paid : {"", "2023-06-30", "2023-12-30", "2023-12-31", "2024-01-01", "2024-03-31"})
        for (int kind : {0, 1, 4})
            for (int cycle : {0, 1, 2, 3, 5})
                for (int startDays : {-3, -1, 0, 1, 5}) {
                    SCOPED_TRACE(testing::Message() << paid << " " << kind << "/" << cycle << "/" << startDays);
                    const LinePeriod p = RowNextPeriod(QString::fromLatin1(paid), rowStart, kind, cycle, 1,
                                                       PeriodOffsets{-1, startDays});
                    ASSERT_FALSE(p.start.isEmpty());
                    EXPECT_GE(p.start, rowStart);
                }
}

} // namespace

// The pick writes each line as the carried-forward line of its row reads:
// every field, its value and its type, for rows of an item held once,
// twice, and of an item the charge items no longer hold (its fields null).
TEST_F(HouseLines, EveryLineIsTheCarriedForwardLineOfItsRow)
{
    fx.db().exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    fx.houseItem(6, 1, 77, QStringLiteral("2023-01-01"), QStringLiteral("2023-06-30"), 10, 2, 4.5); // no item 77
    fx.db().exec(QStringLiteral("update aa_housechargeitem set remark='西区车位' where housechargeitemid=5"));
    fx.db().exec(QStringLiteral("update aa_housechargeitem set remark='房屋备注' where housechargeitemid=1"));
    LoadHouseChargeItems(items, 1);
    ASSERT_EQ(items.rowCount(), 6);
    ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{0, 1});
    ASSERT_EQ(lines.rowCount(), items.rowCount());
    for (int row = 0; row < items.rowCount(); ++row)
        for (const auto &[field, value] : CarriedForwardLine(items, row, PeriodOffsets{0, 1})) {
            const int col = lines.fieldIndex(field);
            ASSERT_GE(col, 0) << field.toStdString();
            const QVariant expected = MemTable::coerce(lines.field(col).kind, value);
            const QVariant got = lines.cell(row, col);
            EXPECT_EQ(got, expected) << row << " " << field.toStdString();
            EXPECT_EQ(got.typeId(), expected.typeId()) << row << " " << field.toStdString();
            EXPECT_EQ(lines.cellIsNull(row, col), expected.isNull()) << row << " " << field.toStdString();
        }
}
