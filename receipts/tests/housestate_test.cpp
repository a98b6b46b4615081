// The house charge-item state recompute, through receipts saved by the
// change-set engine (the recompute registered as the program registers it)
// and through the receipt state service.
#include "receipt_fixture.h"
#include "pickedlines.h"

#include "core/db/dataaccess.h"
#include "core/util/datetext.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"
#include "receipts/linerule.h"
#include "receipts/receiptstate.h"
#include "charging/pickrules.h"

namespace {

class HouseState : public ReceiptFixture {
protected:
    HouseState()
    {
        item(1, QStringLiteral("物业费"), 0);
        item(2, QStringLiteral("水费"), 1, 6, 3.2, 0, 0, 1);
        item(3, QStringLiteral("公摊电费"), 4);
        item(4, QStringLiteral("装修押金"), 3, 11);
        item(5, QStringLiteral("门禁卡费"), 2, 8);
        item(6, QStringLiteral("电梯费"), 0);
        house(7, QStringLiteral("1-101"), QStringLiteral("张三"));
        house(8, QStringLiteral("1-102"), QStringLiteral("李四"));
    }
    QString voidReceipt(qint64 saleId) { return ChangeReceiptState(0, ReceiptStateMode::Void, saleId, op); }
    QString unvoidReceipt(qint64 saleId) { return ChangeReceiptState(0, ReceiptStateMode::Unvoid, saleId, op); }

    // A receipt of one 水费 line of 1-101 from `from` to `to` (×1 at 3.2).
    struct MeterReceipt {
        const char *billDate;
        Line line;
    };
    static Line Meter(double from, double to, const char *start = "", const char *end = "")
    {
        return Line{2, QString::fromLatin1(start), QString::fromLatin1(end), from, to, to - from, 3.2};
    }
    // No receipt and no house row left.
    void startOver()
    {
        for (const char *table : {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base"})
            db.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
    }
    // 1-101 alone, its 水费 row set up at `start` reading `reading`, then the
    // receipts saved in order; answers their keys.
    QList<qint64> meterWithReceipts(const char *start, double reading, const QList<MeterReceipt> &receipts)
    {
        startOver();
        stateRow(1, 7, 2, QString::fromLatin1(start), QVariant(), 0, reading, 0, 3.2);
        QList<qint64> saleIds;
        for (const MeterReceipt &r : receipts)
            saleIds << saveReceipt(7, QString::fromLatin1(r.billDate), {r.line});
        return saleIds;
    }
};

QString State(const HouseState::Line &first, const HouseState::Line &latest)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|0.0")
        .arg(first.start, latest.end, QString::number(first.startQty, 'f', 1), QString::number(latest.endQty, 'f', 1),
             QString::number(latest.qty, 'f', 1), QString::number(latest.price, 'f', 1));
}

} // namespace

TEST_F(HouseState, ANewReceiptReadsBackValidUnprintedWithoutSms)
{
    const qint64 saleId = saveReceipt(7, QStringLiteral("2023-01-05"), {{1, "2023-01-01", "2023-01-31", 0, 0, 1, 2.5}});
    EXPECT_EQ(one(QStringLiteral("select billstate||printqty||dj_smsqty from ss_sale where saleid=?"), {saleId})
                  .toString(),
              QStringLiteral("000"));
    EXPECT_FALSE(one(QStringLiteral("select zfdate from ss_sale where saleid=?"), {saleId}).isValid());
}

// Three receipts of one item: the state follows the valid line with the
// latest end date (periodic, shared energy, metered), even when the receipt
// saved last is not that line; voiding the latest goes back
// to the next, un-voiding brings it back. The state row is inserted by the
// first receipt and keeps its start date and start reading.
TEST_F(HouseState, StateFollowsTheLatestValidLineByTheKindsOrder)
{
    struct Case {
        qlonglong item;
        Line r1, r2, r3; // r2 is the latest by the kind's order, r3 the next
    };
    const Case cases[] = {
        {1, {1, "2023-01-01", "2023-01-31", 0, 0, 1, 2.5}, {1, "2023-03-01", "2023-03-31", 0, 9, 3, 2.5},
         {1, "2023-02-01", "2023-02-28", 0, 99, 2, 2.0}},
        {3, {3, "2023-01-01", "2023-01-31", 0, 0, 1, 12.6}, {3, "2023-03-01", "2023-03-31", 0, 0, 1, 13.0},
         {3, "2023-02-01", "2023-02-28", 0, 50, 1, 12.8}},
        {2, {2, "2023-01-01", "2023-01-31", 100, 150, 50, 3.2}, {2, "2023-03-01", "2023-03-31", 150, 400, 250, 3.5},
         {2, "2023-02-01", "2023-02-28", 250, 300, 50, 3.3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_TRUE(states(7, c.item).isEmpty());
        const qint64 s1 = saveReceipt(7, QStringLiteral("2023-01-05"), {c.r1});
        EXPECT_EQ(states(7, c.item), QStringList{State(c.r1, c.r1)});
        const qint64 s2 = saveReceipt(7, QStringLiteral("2023-03-05"), {c.r2});
        saveReceipt(7, QStringLiteral("2023-03-06"), {c.r3});
        EXPECT_EQ(states(7, c.item), QStringList{State(c.r1, c.r2)});
        EXPECT_EQ(voidReceipt(s2), QString());
        EXPECT_EQ(states(7, c.item), QStringList{State(c.r1, c.r3)});
        EXPECT_EQ(unvoidReceipt(s2), QString());
        EXPECT_EQ(states(7, c.item), QStringList{State(c.r1, c.r2)});
        EXPECT_TRUE(states(8, c.item).isEmpty()); // another house is not touched
        Q_UNUSED(s1);
    }
}

// A metered item carries on from the end reading of its latest valid line
// (by period end, or bill date for a line without one, then bill date, then
// the line written last), not from
// its largest reading: a meter replaced or rolled over reads less than
// before. Each case saves its receipts in order, then voids the latest.
TEST_F(HouseState, AMeterCarriesOnFromItsLatestReading)
{
    struct Case {
        const char *name;
        QList<MeterReceipt> receipts;
        int latest;              // the receipt voided at the end
        double endQty, afterVoid; // the house's reading before and after
    };
    const Case cases[] = {
        {"growing", {{"2023-01-05", Meter(100, 120)}, {"2023-02-05", Meter(120, 140)}}, 1, 140, 120},
        {"replaced", {{"2023-01-05", Meter(9900, 9990)}, {"2023-02-05", Meter(0, 10)}}, 1, 10, 9990},
        {"rolled over", {{"2023-01-05", Meter(9950, 9990)}, {"2023-02-05", Meter(9990, 20)}}, 1, 20, 9990},
        {"entered late", {{"2023-02-05", Meter(0, 10)}, {"2023-01-05", Meter(9900, 9990)}}, 0, 10, 9990},
        {"one bill date", {{"2023-02-05", Meter(9950, 9990)}, {"2023-02-05", Meter(0, 10)}}, 1, 10, 9990},
        {"by period end", {{"2023-03-05", Meter(0, 10, "2023-02-01", "2023-02-28")},
                           {"2023-02-05", Meter(9950, 9990, "2023-01-01", "2023-01-31")}},
         0, 10, 9990},
        // a reading without dates is read at its bill date, after an
        // earlier period's end
        {"later without dates", {{"2024-02-01", Meter(100, 120, "", "2024-01-31")}, {"2024-03-01", Meter(120, 130)}}, 1, 130,
         120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> saleIds = meterWithReceipts("2023-01-01", 9900, c.receipts);
        EXPECT_EQ(states(7, 2).value(0).section(u'|', 3, 3).toDouble(), c.endQty);
        ASSERT_EQ(voidReceipt(saleIds[c.latest]), QString());
        EXPECT_EQ(states(7, 2).value(0).section(u'|', 3, 3).toDouble(), c.afterVoid);
    }
}

// A meter's reading and its paid-up date, each on its own: the reading is
// where the chain of valid lines ends (each line starting where the one
// before it ended, whatever their dates), the paid-up date the latest period
// end of a valid line (a line without dates leaves it: without any dated
// line the row keeps the date it had before its first receipt). The
// receipts are saved in order, then one is voided and un-voided.
TEST_F(HouseState, AMetersReadingFollowsItsChainAndItsDateTheLatestPeriodEnd)
{
    struct Case {
        const char *name;
        QList<MeterReceipt> receipts;
        int voided;
        QString saved, afterVoid; // "enddate|endqty"
    };
    const QList<MeterReceipt> h = {{"2024-04-02", Meter(100, 150, "2024-03-01", "2024-03-31")},
                              {"2024-05-10", Meter(150, 170)},
                              {"2024-05-20", Meter(170, 190, "2024-04-01", "2024-04-30")}};
    const Case cases[] = {
        {"a period billed after a reading without dates, the third voided", h, 2, "2024-04-30|190.0",
         "2024-03-31|170.0"},
        {"the same, the reading without dates voided", h, 1, "2024-04-30|190.0", "2024-04-30|190.0"},
        {"a reading without dates billed before an earlier period's end",
         {{"2024-01-10", Meter(100, 110, "2024-03-01", "2024-03-31")}, {"2024-02-05", Meter(110, 125)}}, 1,
         "2024-03-31|125.0", "2024-03-31|110.0"},
        {"a reading without dates after a period keeps its date",
         {{"2024-04-01", Meter(100, 150, "2024-03-01", "2024-03-31")}, {"2024-04-10", Meter(150, 170)}}, 0,
         "2024-03-31|170.0", "null|170.0"},
        // lines read at the same time continue each other whatever order
        // they were written in
        {"two readings of one bill date written out of order",
         {{"2024-05-06", Meter(150, 170)}, {"2024-05-06", Meter(100, 150)}}, 0, "null|170.0", "null|150.0"},
        {"a history written newest first on one bill date",
         {{"2024-05-06", Meter(170, 190)}, {"2024-05-06", Meter(150, 170)}, {"2024-05-06", Meter(100, 150)}}, 0,
         "null|190.0", "null|170.0"},
        {"the same, its first reading voided",
         {{"2024-05-06", Meter(170, 190)}, {"2024-05-06", Meter(150, 170)}, {"2024-05-06", Meter(100, 150)}}, 2,
         "null|190.0", "null|190.0"},
        {"two readings of one period billed out of order",
         {{"2024-04-02", Meter(150, 170, "2024-03-01", "2024-03-31")},
          {"2024-04-05", Meter(100, 150, "2024-03-01", "2024-03-31")}},
         0, "2024-03-31|170.0", "2024-03-31|150.0"},
        {"a replaced meter on one bill date ends with the line written last",
         {{"2024-05-06", Meter(9950, 9990)}, {"2024-05-06", Meter(0, 10)}}, 1, "null|10.0", "null|9990.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> saleIds = meterWithReceipts("2024-01-01", 100, c.receipts);
        const auto row = [this] { return states(7, 2).value(0).section(u'|', 1, 1) + u'|' + states(7, 2).value(0).section(u'|', 3, 3); };
        EXPECT_EQ(row(), c.saved);
        ASSERT_EQ(voidReceipt(saleIds[c.voided]), QString());
        EXPECT_EQ(row(), c.afterVoid);
        ASSERT_EQ(unvoidReceipt(saleIds[c.voided]), QString());
        EXPECT_EQ(row(), c.saved);
    }
}

TEST_F(HouseState, AnItemTwiceOnOneReceiptGivesOneStateRowFromItsLatestLine)
{
    saveReceipt(7, QStringLiteral("2023-03-05"),
                {{1, "2023-02-01", "2023-02-28", 0, 0, 1, 2.5}, {1, "2023-01-01", "2023-01-31", 0, 0, 1, 2.0}});
    EXPECT_EQ(states(7, 1), QStringList{QStringLiteral("2023-02-01|2023-02-28|0.0|0.0|1.0|2.5|0.0")});
}

TEST_F(HouseState, AModificationThatRemovesAnItemReturnsItToItsPreviousLine)
{
    saveReceipt(7, QStringLiteral("2023-01-05"), {{1, "2023-01-01", "2023-01-31", 0, 0, 1, 2.5}});
    const qint64 s2 = saveReceipt(7, QStringLiteral("2023-02-05"),
                                  {{1, "2023-02-01", "2023-02-28", 0, 0, 1, 2.5},
                                   {6, "2023-02-01", "2023-02-28", 0, 0, 1, 30}});
    EXPECT_EQ(states(7, 1).value(0).section(u'|', 1, 1), QStringLiteral("2023-02-28"));
    ASSERT_EQ(states(7, 6).size(), 1);

    // The line of item 1 deleted, the line of item 6 moved to item 3.
    const SaveReply reply = modify(s2, [](MemTable &lines) {
        ASSERT_EQ(lines.rowCount(), 2);
        lines.first();
        lines.deleteRow();
        lines.setFieldValue(u"chargeitemid", 3);
        lines.post();
    });
    ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
    EXPECT_EQ(states(7, 1), QStringList{QStringLiteral("2023-01-01|2023-01-31|0.0|0.0|1.0|2.5|0.0")});
    // No valid line of item 6 is left: not paid, quantity and price kept.
    EXPECT_EQ(states(7, 6), QStringList{QStringLiteral("2023-02-01|null|0.0|0.0|1.0|30.0|0.0")});
    EXPECT_EQ(states(7, 3), QStringList{QStringLiteral("2023-02-01|2023-02-28|0.0|0.0|1.0|30.0|0.0")});
}

TEST_F(HouseState, AVoidOfAReceiptWithoutStateRowsInsertsNone)
{
    SetUpdateHouseChargeItemStateHandler({}); // saved while nothing recomputed
    const qint64 s1 = saveReceipt(7, QStringLiteral("2023-01-05"), {{1, "2023-01-01", "2023-01-31", 0, 0, 1, 2.5}});
    EXPECT_TRUE(states(7, 1).isEmpty());
    EXPECT_EQ(voidReceipt(s1), QString());
    EXPECT_TRUE(states(7, 1).isEmpty());
}

TEST_F(HouseState, DepositBalanceAndLatestChargeDateCountValidReceiptsOnly)
{
    const qint64 s1 = saveReceipt(7, QStringLiteral("2023-01-05"),
                                  {{4, "", "", 0, 0, 1, 500}, {5, "", "", 0, 0, 2, 20}});
    const qint64 s2 = saveReceipt(7, QStringLiteral("2023-04-05"), {{4, "", "", 0, 0, 1, 300}});
    saveReceipt(8, QStringLiteral("2023-05-05"), {{4, "", "", 0, 0, 1, 1000}});
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 800);
    EXPECT_EQ(houseValue(7, "newchargedate").toString(), QStringLiteral("2023-04-05"));
    // One-off and deposit lines keep no state.
    EXPECT_TRUE(states(7, 4).isEmpty());
    EXPECT_TRUE(states(7, 5).isEmpty());

    EXPECT_EQ(voidReceipt(s2), QString());
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 500);
    EXPECT_EQ(houseValue(7, "newchargedate").toString(), QStringLiteral("2023-01-05"));
    EXPECT_EQ(voidReceipt(s1), QString());
    EXPECT_TRUE(houseValue(7, "yjamt").isValid()); // 0, not null
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 0);
    EXPECT_FALSE(houseValue(7, "newchargedate").isValid());
    EXPECT_EQ(houseValue(8, "yjamt").toDouble(), 1000);
}

// When no valid line of an item is left (its only receipt voided or
// deleted, or every receipt of it voided), the state row returns to what it
// held before the first receipt that changed it: the reading to the start
// reading of the item's first line, the paid-up date to the day before that
// line's start as the start-day setting gave it (none when the line started
// where the row itself starts); quantity and price to what the row was set
// up with, never those of a voided or deleted line. The house in the office: 水费 止码 100 typed in the house editor,
// 物业费 paid up to 2026-06-30.
TEST_F(HouseState, WithoutAValidLineTheRowReturnsToWhatItHeldBeforeTheFirstReceipt)
{
    enum Step { VoidFirst, VoidSecond, UnvoidFirst, DeleteFirst, DeleteSecond };
    struct Case {
        const char *name;
        int startDays;
        qlonglong item;
        QVariant rowStart, rowEnd;
        double rowEndQty;
        QList<Line> receipts; // one line each, saved in this order
        QList<Step> steps;
        QString expected;
    };
    const Line metered1{2, "", "", 100, 120, 20, 3.2}, metered2{2, "", "", 120, 130, 10, 3.5};
    const Line month1{1, "2026-07-01", "2026-09-30", 0, 0, 3, 2.5}, month2{1, "2026-10-01", "2026-10-31", 0, 0, 1, 2.6};
    const QVariant s0 = QStringLiteral("2026-01-01"), paid = QStringLiteral("2026-06-30");
    const Case cases[] = {
        {"metered, only receipt voided", 1, 2, s0, {}, 100, {metered1}, {VoidFirst},
         "2026-01-01|null|0.0|100.0|1.0|3.2|0.0"},
        {"metered, only receipt deleted", 1, 2, s0, {}, 100, {metered1}, {DeleteFirst},
         "2026-01-01|null|0.0|100.0|1.0|3.2|0.0"},
        {"metered, voided then un-voided", 1, 2, s0, {}, 100, {metered1}, {VoidFirst, UnvoidFirst},
         "2026-01-01|null|0.0|120.0|20.0|3.2|0.0"},
        {"metered, the earlier of two voided", 1, 2, s0, {}, 100, {metered1, metered2}, {VoidFirst},
         "2026-01-01|null|0.0|130.0|10.0|3.5|0.0"},
        {"metered, the earlier voided, then the later", 1, 2, s0, {}, 100, {metered1, metered2},
         {VoidFirst, VoidSecond}, "2026-01-01|null|0.0|100.0|1.0|3.2|0.0"},
        {"metered, the earlier voided, the later deleted", 1, 2, s0, {}, 100, {metered1, metered2},
         {VoidFirst, DeleteSecond}, "2026-01-01|null|0.0|100.0|1.0|3.2|0.0"},
        {"periodic, only receipt voided", 1, 1, s0, paid, 0, {month1}, {VoidFirst},
         "2026-01-01|2026-06-30|0.0|0.0|1.0|2.5|0.0"},
        {"periodic, only receipt deleted", 1, 1, s0, paid, 0, {month1}, {DeleteFirst},
         "2026-01-01|2026-06-30|0.0|0.0|1.0|2.5|0.0"},
        {"periodic, voided then un-voided", 1, 1, s0, paid, 0, {month1}, {VoidFirst, UnvoidFirst},
         "2026-01-01|2026-09-30|0.0|0.0|3.0|2.5|0.0"},
        {"periodic, the earlier of two voided", 1, 1, s0, paid, 0, {month1, month2}, {VoidFirst},
         "2026-01-01|2026-10-31|0.0|0.0|1.0|2.6|0.0"},
        {"periodic, both voided", 1, 1, s0, paid, 0, {month1, month2}, {VoidFirst, VoidSecond},
         "2026-01-01|2026-06-30|0.0|0.0|1.0|2.5|0.0"},
        {"periodic, start day 0", 0, 1, s0, paid, 0, {{1, "2026-06-30", "2026-09-29", 0, 0, 3, 2.5}}, {VoidFirst},
         "2026-01-01|2026-06-30|0.0|0.0|1.0|2.5|0.0"},
        {"periodic, never paid", 1, 1, QStringLiteral("2026-07-01"), {}, 0, {month1}, {DeleteFirst},
         "2026-07-01|null|0.0|0.0|1.0|2.5|0.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.exec(QStringLiteral("delete from aa_housechargeitem"));
        SystemSettings s = CurrentSettings();
        s.autoAddStartDays = c.startDays;
        ReplaceSettings(s);
        stateRow(1, 7, c.item, c.rowStart, c.rowEnd, 0, c.rowEndQty, 1, c.item == 2 ? 3.2 : 2.5);
        QList<qint64> saleIds;
        for (const Line &line : c.receipts)
            saleIds << saveReceipt(7, QStringLiteral("2026-07-0%1").arg(saleIds.size() + 1), {line});
        for (const Step step : c.steps) {
            const bool first = step == VoidFirst || step == UnvoidFirst || step == DeleteFirst;
            const int mode = step == UnvoidFirst ? ReceiptStateMode::Unvoid
                             : step == DeleteFirst || step == DeleteSecond ? ReceiptStateMode::Delete
                                                                           : ReceiptStateMode::Void;
            EXPECT_EQ(ChangeReceiptState(0, mode, saleIds.value(first ? 0 : 1), op), QString());
        }
        EXPECT_EQ(states(7, c.item), QStringList{c.expected});
        db.exec(QStringLiteral("delete from ss_saledetail"));
        db.exec(QStringLiteral("delete from ss_sale"));
    }
}

TEST_F(HouseState, AnUnknownReceiptChangesNothing)
{
    stateRow(1, 7, 1, QStringLiteral("2022-01-01"), QStringLiteral("2022-12-31"), 0, 0, 1, 2.5);
    db.exec(QStringLiteral("update aa_house set yjamt=77,newchargedate='2022-12-05' where houseid=7"));
    UpdateHouseChargeItemState(db, 999, {1});
    EXPECT_EQ(states(7, 1), QStringList{QStringLiteral("2022-01-01|2022-12-31|0.0|0.0|1.0|2.5|0.0")});
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 77);
    EXPECT_EQ(houseValue(7, "newchargedate").toString(), QStringLiteral("2022-12-05"));
}

TEST_F(HouseState, VoidingTheOnlyReceiptLeavesQuantityAndPriceForTheNextPick)
{
    SystemSettings s = CurrentSettings();
    s.autoAddEndDays = -1;
    s.autoAddStartDays = 1;
    s.pointAmt = 2;
    ReplaceSettings(s);
    stateRow(1, 7, 1, QStringLiteral("2023-01-01"), QVariant(), 0, 0, 1, 2.5);
    stateRow(2, 7, 2, QStringLiteral("2023-01-01"), QVariant(), 1000, 1000, 0, 3.2);

    PickedLines first(7);
    ASSERT_EQ(first.lines.rowCount(), 2);
    EXPECT_EQ(first.value(1, "startdate").toString(), QStringLiteral("2023-01-01"));
    EXPECT_EQ(first.value(1, "enddate").toString(), QStringLiteral("2023-01-31"));
    const int metered = first.lines.findRow({QStringLiteral("chargeitemid")}, {2});
    first.lines.setRecNo(metered);
    first.lines.setFieldValue(u"endqty", 1100.0);
    first.lines.post();
    EXPECT_EQ(first.value(2, "qty").toDouble(), 100);
    const qint64 saleId = saveLines(7, QStringLiteral("2023-01-05"), first.lines);
    EXPECT_EQ(states(7, 1), QStringList{QStringLiteral("2023-01-01|2023-01-31|0.0|0.0|1.0|2.5|0.0")});
    // A metered line has no end date of its own.
    EXPECT_EQ(states(7, 2), QStringList{QStringLiteral("2023-01-01|null|1000.0|1100.0|100.0|3.2|0.0")});

    EXPECT_EQ(voidReceipt(saleId), QString());
    EXPECT_EQ(states(7, 1), QStringList{QStringLiteral("2023-01-01|null|0.0|0.0|1.0|2.5|0.0")});
    EXPECT_EQ(states(7, 2), QStringList{QStringLiteral("2023-01-01|null|1000.0|1000.0|0.0|3.2|0.0")});

    // The next pick starts where the house started, at the kept price.
    PickedLines again(7);
    EXPECT_EQ(again.value(1, "startdate").toString(), QStringLiteral("2023-01-01"));
    EXPECT_EQ(again.value(1, "qty").toDouble(), 1);
    EXPECT_EQ(again.value(1, "amt").toDouble(), 2.5);
    EXPECT_EQ(again.value(2, "startqty").toDouble(), 1000);
    EXPECT_EQ(again.value(2, "endqty").toDouble(), 1000);
    EXPECT_EQ(again.value(2, "qty").toDouble(), 0);
    EXPECT_EQ(again.value(2, "price").toDouble(), 3.2);
}

// Two rows of one item (two parking spaces), never paid: each receipt of the
// house pick has a line per row, a month each, and each row moves on by its
// own month (the rows' quantities summed into one line were read as two
// months of both rows).
TEST_F(HouseState, AnItemHeldTwiceIsPaidRowByRowOverReceipts)
{
    SystemSettings s = CurrentSettings();
    s.autoAddEndDays = -1;
    s.autoAddStartDays = 1;
    ReplaceSettings(s);
    stateRow(1, 7, 1, QStringLiteral("2023-01-01"), QVariant(), 0, 0, 1, 2.5);
    stateRow(2, 7, 1, QStringLiteral("2023-01-01"), QVariant(), 0, 0, 1, 2.5);
    const char *ends[] = {"2023-01-31", "2023-02-28", "2023-03-31"};
    for (const char *end : ends) {
        PickedLines picked(7);
        ASSERT_EQ(picked.lines.rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(picked.lines.value(row, u"qty").toDouble(), 1) << end;
            EXPECT_EQ(picked.lines.value(row, u"enddate").toString(), QString::fromLatin1(end));
            EXPECT_EQ(picked.lines.value(row, u"housechargeitemid").toInt(), row + 1);
        }
        saveLines(7, QStringLiteral("2023-07-01"), picked.lines);
        for (const QString &row : states(7, 1))
            EXPECT_EQ(row, QStringLiteral("2023-01-01|%1|0.0|0.0|1.0|2.5|0.0").arg(QString::fromLatin1(end)));
    }
}

// A line without dates says nothing of how far an item is paid, for every
// kind: saved, voided, un-voided or deleted, it never empties the paid-up
// date nor moves it back; without a dated valid line the row is at the date
// it had before its first receipt. The house: each item paid up to
// 2023-12-31; the next pick then starts on 2024-01-01.
TEST_F(HouseState, ALineWithoutDatesNeverEmptiesOrMovesBackAPaidUpDate)
{
    SystemSettings s = CurrentSettings();
    s.autoAddEndDays = -1;
    s.autoAddStartDays = 1;
    ReplaceSettings(s);
    enum Op { Void, Unvoid, Delete };
    struct Step {
        Op op;
        int receipt;
        const char *paidUpTo; // after the step
    };
    struct Order {
        const char *name;
        bool datedFirst, undatedOnly;
        const char *saved;
        QList<Step> steps;
    };
    const Order orders[] = {
        {"a line without dates alone", false, true, "2023-12-31",
         {{Void, 0, "2023-12-31"}, {Unvoid, 0, "2023-12-31"}, {Delete, 0, "2023-12-31"}}},
        {"a dated receipt, then one without dates, the dated voided", true, false, "2024-12-31",
         {{Void, 0, "2023-12-31"}, {Unvoid, 0, "2024-12-31"}, {Void, 0, "2023-12-31"}, {Delete, 1, "2023-12-31"}}},
        {"one without dates, then a dated receipt, the dated voided", false, false, "2024-12-31",
         {{Void, 1, "2023-12-31"}, {Unvoid, 1, "2024-12-31"}, {Delete, 1, "2023-12-31"}}},
    };
    for (const qlonglong itemId : {1, 3, 6, 2}) {
        const bool metered = itemId == 2;
        const Line dated{itemId, "2024-01-01", "2024-12-31", 100, metered ? 120.0 : 0.0, 12, 2.5};
        const Line undated{itemId, "", "", metered ? 120.0 : 0.0, metered ? 130.0 : 0.0, 1, 2.5};
        for (const Order &o : orders) {
            SCOPED_TRACE(QStringLiteral("item %1, %2").arg(itemId).arg(QString::fromUtf8(o.name)).toStdString());
            startOver();
            stateRow(1, 7, itemId, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 100, 100, 1, 2.5);
            const auto paidUpTo = [&] { return states(7, itemId).value(0).section(u'|', 1, 1); };
            QList<qint64> saleIds;
            QList<Line> receipts = o.undatedOnly ? QList<Line>{undated}
                                   : o.datedFirst ? QList<Line>{dated, undated}
                                                  : QList<Line>{undated, dated};
            for (const Line &line : receipts)
                saleIds << saveReceipt(7, QStringLiteral("2024-01-0%1").arg(saleIds.size() + 5), {line});
            EXPECT_EQ(paidUpTo(), QString::fromLatin1(o.saved));
            for (const Step &step : o.steps) {
                const int mode = step.op == Void     ? ReceiptStateMode::Void
                                 : step.op == Unvoid ? ReceiptStateMode::Unvoid
                                                     : ReceiptStateMode::Delete;
                ASSERT_EQ(ChangeReceiptState(0, mode, saleIds[step.receipt], op), QString());
                EXPECT_EQ(paidUpTo(), QString::fromLatin1(step.paidUpTo)) << step.op << " " << step.receipt;
            }
            PickedLines next(7);
            EXPECT_EQ(next.value(itemId, "startdate").toString(), QStringLiteral("2024-01-01"));
        }
    }
}

// A house holding one item in two rows, the second taken on from
// 2024-03-01 after the January receipt: a line read before a row's start
// cannot belong to it, so the recompute never gives that row its date; a
// line of March belongs to both. A meter's second row never takes a reading
// below its own start (that is the other meter's).
TEST_F(HouseState, EachRowOfAnItemHeldTwiceStaysWithinItsOwnStart)
{
    stateRow(1, 7, 1, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 0, 0, 1, 2.5);
    const qint64 january = saveReceipt(7, QStringLiteral("2024-01-05"), {{1, "2024-01-01", "2024-01-31", 0, 0, 1, 2.5}});
    stateRow(2, 7, 1, QStringLiteral("2024-03-01"), QVariant(), 0, 0, 1, 2.5);
    const QStringList janOnly = {QStringLiteral("2023-01-01|2024-01-31|0.0|0.0|1.0|2.5|0.0"),
                                 QStringLiteral("2024-03-01|null|0.0|0.0|1.0|2.5|0.0")};
    ASSERT_EQ(voidReceipt(january), QString());
    EXPECT_EQ(states(7, 1), QStringList({QStringLiteral("2023-01-01|2023-12-31|0.0|0.0|1.0|2.5|0.0"), janOnly[1]}));
    ASSERT_EQ(unvoidReceipt(january), QString());
    EXPECT_EQ(states(7, 1), janOnly);
    const qint64 march = saveReceipt(7, QStringLiteral("2024-03-05"), {{1, "2024-03-01", "2024-03-31", 0, 0, 2, 2.5}});
    EXPECT_EQ(states(7, 1), QStringList({QStringLiteral("2023-01-01|2024-03-31|0.0|0.0|1.0|2.5|0.0"),
                                         QStringLiteral("2024-03-01|2024-03-31|0.0|0.0|1.0|2.5|0.0")}));
    ASSERT_EQ(voidReceipt(march), QString());
    EXPECT_EQ(states(7, 1), janOnly);

    struct MeterCase {
        const char *name;
        const char *secondStart;
        double secondReading;
    };
    const MeterCase meters[] = {
        {"a second meter taken on after the reading", "2024-03-01", 0},
        {"a second meter reading above the first", "2023-01-01", 5000},
    };
    for (const MeterCase &c : meters) {
        SCOPED_TRACE(c.name);
        startOver();
        stateRow(1, 7, 2, QStringLiteral("2023-01-01"), QVariant(), 100, 100, 1, 3.2);
        stateRow(2, 7, 2, QString::fromLatin1(c.secondStart), QVariant(), c.secondReading, c.secondReading, 1, 3.2);
        const qint64 reading = saveReceipt(7, QStringLiteral("2024-01-05"), {Meter(100, 150)});
        const QString second = QStringLiteral("%1|null|%2|%2|1.0|3.2|0.0")
                                   .arg(QString::fromLatin1(c.secondStart), QString::number(c.secondReading, 'f', 1));
        EXPECT_EQ(states(7, 2), QStringList({QStringLiteral("2023-01-01|null|100.0|150.0|1.0|3.2|0.0"), second}));
        ASSERT_EQ(voidReceipt(reading), QString());
        ASSERT_EQ(unvoidReceipt(reading), QString());
        EXPECT_EQ(states(7, 2), QStringList({QStringLiteral("2023-01-01|null|100.0|150.0|1.0|3.2|0.0"), second}));
    }
}

// The rule itself, on lines as stored: what the valid lines of an item give
// a row (its paid-up date, none meaning the row keeps its own, and its
// reading), for the whole item and for a row of its own start.
TEST(ItemLines, WhatTheLinesGiveARow)
{
    struct L {
        const char *billDate, *start, *end;
        QVariant from, to;
    };
    struct Case {
        const char *name;
        int kind;
        QList<L> lines; // in the order written
        const char *rowStart;
        QVariant rowStartQty;
        bool shared;
        QString date; // "" none
        QVariant reading;
    };
    const QVariant none;
    const Case cases[] = {
        {"periodic, without dates", ChargeKind::Periodic, {{"2024-01-05", "", "", 0.0, 0.0}}, "", none, false, "", 0.0},
        {"periodic, dated and without dates", ChargeKind::Periodic,
         {{"2024-01-05", "2024-01-01", "2024-12-31", 0.0, 0.0}, {"2024-01-06", "", "", 0.0, 0.0}}, "", none, false,
         "2024-12-31", 0.0},
        {"shared energy, without dates after a period", ChargeKind::SharedEnergy,
         {{"2024-01-05", "2024-01-01", "2024-01-31", 0.0, 7.0}, {"2024-02-06", "", "", 0.0, 9.0}}, "", none, false,
         "2024-01-31", 7.0},
        {"meter, one day out of order", ChargeKind::Metered,
         {{"2024-05-06", "", "", 150.0, 170.0}, {"2024-05-06", "", "", 100.0, 150.0}}, "", none, false, "", 170.0},
        {"meter, one day newest first", ChargeKind::Metered,
         {{"2024-05-06", "", "", 170.0, 190.0},
          {"2024-05-06", "", "", 150.0, 170.0},
          {"2024-05-06", "", "", 100.0, 150.0}},
         "", none, false, "", 190.0},
        {"meter, one period out of order", ChargeKind::Metered,
         {{"2024-04-02", "2024-03-01", "2024-03-31", 150.0, 170.0},
          {"2024-04-05", "2024-03-01", "2024-03-31", 100.0, 150.0}},
         "", none, false, "2024-03-31", 170.0},
        {"meter, an earlier day written later does not continue", ChargeKind::Metered,
         {{"2024-05-06", "", "", 150.0, 170.0}, {"2024-05-07", "", "", 100.0, 150.0}}, "", none, false, "", 150.0},
        {"meter, a chain through days", ChargeKind::Metered,
         {{"2024-05-06", "", "", 100.0, 150.0},
          {"2024-05-07", "", "", 150.0, 170.0},
          {"2024-05-07", "", "", 170.0, 180.0}},
         "", none, false, "", 180.0},
        {"a row begun after every line", ChargeKind::Periodic,
         {{"2024-01-05", "2024-01-01", "2024-01-31", 0.0, 0.0}}, "2024-03-01", 0.0, true, "", none},
        {"a row begun after the first line", ChargeKind::Periodic,
         {{"2024-01-05", "2024-01-01", "2024-01-31", 0.0, 0.0}, {"2024-03-05", "2024-03-01", "2024-03-31", 0.0, 0.0}},
         "2024-03-01", 0.0, true, "2024-03-31", 0.0},
        {"a meter row begun after its reading", ChargeKind::Metered, {{"2024-01-05", "", "", 100.0, 150.0}},
         "2024-03-01", 0.0, true, "", none},
        {"a shared meter row reading above the line", ChargeKind::Metered, {{"2024-01-05", "", "", 100.0, 150.0}},
         "2023-01-01", 5000.0, true, "", none},
        {"a meter held once, replaced below its start", ChargeKind::Metered,
         {{"2024-01-05", "", "", 9900.0, 9990.0}, {"2024-02-05", "", "", 0.0, 10.0}}, "2023-01-01", 9000.0, false, "",
         10.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<ItemLine> lines;
        for (const L &l : c.lines) {
            ItemLine line;
            line.lineId = lines.size() + 1;
            line.billDate = QString::fromLatin1(l.billDate);
            line.valid = true;
            line.startDate = *l.start ? QVariant(QString::fromLatin1(l.start)) : QVariant();
            line.endDate = *l.end ? QVariant(QString::fromLatin1(l.end)) : QVariant();
            line.startQty = l.from;
            line.endQty = l.to;
            lines << line;
        }
        const LinesGive give = WhatTheLinesGiveTheRow(
            lines, c.kind, {*c.rowStart ? QVariant(QString::fromLatin1(c.rowStart)) : QVariant(), c.rowStartQty, c.shared});
        EXPECT_EQ(give.date ? DateText(*give.date) : QString(), c.date);
        EXPECT_EQ(give.decidesDate, give.date.has_value());
        EXPECT_EQ(give.reading ? QVariant(*give.reading) : QVariant(), c.reading);
        if (!*c.rowStart) { // the whole item gives the same
            const LinesGive all = WhatTheLinesGive(lines, c.kind);
            EXPECT_EQ(all.date, give.date);
            EXPECT_EQ(all.reading, give.reading);
        }
    }
}

// A follow-up that fails (the table of kept bases gone, or the house row
// refusing its update) fails the whole save or state change: the receipt,
// its lines, its log row and the house state stay as they were, the clerk
// gets the failure message and the cause is logged.
TEST_F(HouseState, AFailingRecomputeFailsTheWholeSaveOrStateChange)
{
    enum Op { SaveNew, Modify, Void, Unvoid, Delete };
    struct Case {
        const char *name;
        Op op;
        const char *breakIt;
        QString message, logCode;
    };
    const char *dropBase = "drop table aa_housechargeitem_base";
    const QString baseTable =
        one(QStringLiteral("select sql from sqlite_master where name='aa_housechargeitem_base'")).toString() + u';';
    const char *lockHouse = "create trigger house_locked before update on aa_house "
                            "begin select raise(abort, 'house locked'); end;";
    const Case cases[] = {
        {"new receipt, kept bases gone", SaveNew, dropBase, QStringLiteral("保存失败！"), QStringLiteral("B_10002")},
        {"new receipt, house locked", SaveNew, lockHouse, QStringLiteral("保存失败！"), QStringLiteral("B_10002")},
        {"modified receipt, house locked", Modify, lockHouse, QStringLiteral("保存失败！"), QStringLiteral("B_10002")},
        {"void, kept bases gone", Void, dropBase, QStringLiteral("作废失败！"), QStringLiteral("B_10001")},
        {"un-void, house locked", Unvoid, lockHouse, QStringLiteral("反作废失败！"), QStringLiteral("B_10001")},
        {"delete, house locked", Delete, lockHouse, QStringLiteral("删除失败！"), QStringLiteral("B_10001")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SqlConnection &conn = db;
        const auto state = [&conn] {
            return conn.scalar(QStringLiteral(
                                   "select (select group_concat(enddate||'/'||endqty||'/'||qty) from aa_housechargeitem)"
                                   "||'|'||(select group_concat(saleid||'/'||billstate||'/'||totalamt) from ss_sale)"
                                   "||'|'||(select group_concat(saledetailid||'/'||amt) from ss_saledetail)"
                                   "||'|'||(select count(*) from xt_log)||'|'||(select yjamt||'/'||"
                                   "ifnull(newchargedate,'') from aa_house where houseid=7)"))
                .toString();
        };
        for (const char *table : {"ss_saledetail", "ss_sale", "xt_log", "aa_housechargeitem", "aa_housechargeitem_base"})
            conn.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        stateRow(1, 7, 2, QStringLiteral("2023-01-01"), QVariant(), 100, 100, 0, 3.2);
        const Line first{2, "", "", 100, 120, 20, 3.2};
        qint64 saleId = 0;
        if (c.op != SaveNew) {
            const SaveReply saved = trySaveReceipt(7, QStringLiteral("2023-01-05"), {first});
            ASSERT_TRUE(saved.ok()) << saved.msg.toStdString();
            saleId = saved.key;
            if (c.op == Unvoid) {
                ASSERT_EQ(voidReceipt(saleId), QString());
            }
        }
        const QString before = state();
        const int logsBefore = fx.errorLogEntries().size();
        conn.execScript(QString::fromLatin1(c.breakIt));
        QString answer;
        switch (c.op) {
        case SaveNew: answer = trySaveReceipt(7, QStringLiteral("2023-02-05"), {{2, "", "", 120, 140, 20, 3.2}}).msg; break;
        case Modify:
            answer = modify(saleId, [](MemTable &lines) {
                         lines.first();
                         lines.setFieldValue(u"endqty", 125.0);
                         lines.post();
                     }).msg;
            break;
        case Void: answer = voidReceipt(saleId); break;
        case Unvoid: answer = unvoidReceipt(saleId); break;
        case Delete: answer = ChangeReceiptState(0, ReceiptStateMode::Delete, saleId, op); break;
        }
        EXPECT_EQ(answer, c.message);
        EXPECT_EQ(state(), before);
        const QStringList log = fx.errorLogEntries();
        ASSERT_EQ(log.size(), logsBefore + 1);
        EXPECT_TRUE(log.last().contains(QStringLiteral("[%1]").arg(c.logCode))) << log.last().toStdString();
        conn.execScript(QStringLiteral("drop trigger if exists house_locked;"));
        if (one(QStringLiteral("select count(*) from sqlite_master where name='aa_housechargeitem_base'")).toInt() == 0)
            conn.execScript(baseTable);
    }
}

TEST_F(HouseState, AFailingRecomputeInAVoidLeavesTheReceiptValid)
{
    const qint64 saleId = saveReceipt(7, QStringLiteral("2023-01-05"), {{1, "2023-01-01", "2023-01-31", 0, 0, 1, 2.5}});
    db.execScript(QStringLiteral("create trigger house_locked before update on aa_house "
                                 "begin select raise(abort, 'house locked'); end;"));
    EXPECT_EQ(voidReceipt(saleId), QStringLiteral("作废失败！"));
    EXPECT_EQ(one(QStringLiteral("select billstate from ss_sale where saleid=?"), {saleId}).toInt(), 0);
    EXPECT_EQ(states(7, 1).value(0).section(u'|', 1, 1), QStringLiteral("2023-01-31"));
    EXPECT_EQ(count(QStringLiteral("xt_log")), 1); // the save's row only
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[B_10001]"))) << log[0].toStdString();
}

TEST_F(HouseState, EveryRecomputeStatementIsAnsweredThroughAnIndex)
{
    for (const QString &sql : HouseStateStatements()) {
        const QList<QVariant> params(sql.count(u'?'), QVariant(1));
        SqlQuery plan = db.query(QStringLiteral("explain query plan ") + sql, params);
        QStringList steps;
        while (plan.next())
            steps << plan.textValue(3);
        for (const QString &step : steps) {
            EXPECT_FALSE(step.startsWith(QStringLiteral("SCAN"))) << sql.toStdString() << "\n" << step.toStdString();
            // The item alone would walk every line of the item in the office.
            EXPECT_FALSE(step.contains(QStringLiteral("ss_saledetail_item")))
                << sql.toStdString() << "\n" << step.toStdString();
            EXPECT_FALSE(step.contains(QStringLiteral("aa_housechargeitem_item")))
                << sql.toStdString() << "\n" << step.toStdString();
        }
    }
}

// The statement of an item's lines names the columns each way of reading
// asks for, and only those, whichever was asked for before (each is made
// once and kept).
TEST(ItemLinesStatement, NamesTheColumnsOfEachWayOfReading)
{
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 16; ++k) {
            const bool validOnly = k & 1, rowsNamed = k & 2, stamped = k & 4, decided = k & 8;
            const QString sql = ItemLinesStatement(validOnly, rowsNamed, stamped, decided);
            const std::string what = std::to_string(k) + ": " + sql.toStdString();
            EXPECT_EQ(sql.contains(QStringLiteral("and b.billstate=0")), validOnly) << what;
            EXPECT_EQ(sql.contains(QStringLiteral(",a.housechargeitemid")), rowsNamed) << what;
            EXPECT_EQ(sql.contains(QStringLiteral(",a.writtenorder,a.newmeter")), rowsNamed && stamped) << what;
            EXPECT_EQ(sql.contains(QStringLiteral(",a.meterplace")), rowsNamed && stamped && decided) << what;
            EXPECT_FALSE(sql.contains(u'%')) << what;
        }
}
