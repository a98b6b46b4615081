// The decision for the rows of one item of one house by the rule of lines
// naming no row, every row by it (the rule before version 20, which the
// upgrade's steps still decide by: receipts/upgrade/earlierrules.h; today a
// row taking lines that name no row), on lines and rows as stored, without a
// database: each row from the lines that name it and those naming none,
// never behind what it held before its first receipt; what is written in
// which order. And the receipt import's choice
// of the row a line pays.
#include "core/db/memtable.h"
#include "core/util/datetext.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"
#include "receipts/linerows.h"
#include "receipts/upgrade/earlierrules.h"

#include <gtest/gtest.h>

namespace {

// A line: the bill date, the row it names (0 none), period, readings,
// quantity, price and whether its receipt is valid.
struct L {
    const char *billDate;
    qint64 row;
    const char *start, *end;
    double from, to, qty, price;
    bool valid = true;
};

// A row: key, start, paid-up date, start and end reading, quantity, price,
// kept base (-1 none; 1 known with its date, reading, quantity and price:
// -1 not kept).
struct R {
    qint64 id;
    const char *start, *paidUpTo;
    double startQty, endQty, qty, price;
    int known = -1;
    const char *baseDate = "";
    double baseQty = 0;
    double baseQuantity = -1, basePrice = -1;
};

QVariant Text(const char *t) { return *t ? QVariant(QString::fromLatin1(t)) : QVariant(); }

QList<ItemLine> Lines(const QList<L> &in)
{
    QList<ItemLine> out;
    for (const L &l : in) {
        ItemLine line;
        line.lineId = out.size() + 1;
        line.saleId = out.size() + 1;
        line.rowId = l.row;
        line.billDate = QString::fromLatin1(l.billDate);
        line.valid = l.valid;
        line.startDate = Text(l.start);
        line.endDate = Text(l.end);
        line.startQty = l.from;
        line.endQty = l.to;
        line.qty = l.qty;
        line.price = l.price;
        out << line;
    }
    return out;
}

QList<ItemRow> Rows(const QList<R> &in)
{
    QList<ItemRow> out;
    for (const R &r : in) {
        ItemRow row;
        row.id = r.id;
        row.startDate = Text(r.start);
        row.endDate = Text(r.paidUpTo);
        row.startQty = r.startQty;
        row.endQty = r.endQty;
        row.qty = r.qty;
        row.price = r.price;
        row.baseKnown = r.known;
        if (r.known == 1) {
            row.baseDate = Text(r.baseDate);
            row.baseQty = r.baseQty;
            if (r.baseQuantity >= 0)
                row.baseQuantity = r.baseQuantity;
            if (r.basePrice >= 0)
                row.basePrice = r.basePrice;
        }
        out << row;
    }
    return out;
}

// A written row as "id:enddate|endqty|qty|price".
QString Shown(const RowState &r)
{
    const auto n = [](const QVariant &v) { return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble()); };
    return QStringLiteral("%1:%2|%3|%4|%5")
        .arg(r.id)
        .arg(r.endDate.isNull() ? QStringLiteral("null") : r.endDate.toString(), n(r.endQty), n(r.qty), n(r.price));
}

} // namespace

TEST(ItemRows, EachRowIsPaidByItsOwnLines)
{
    const int periodic = ChargeKind::Periodic, metered = ChargeKind::Metered;
    struct Case {
        const char *name;
        int kind;
        QList<R> rows;
        QList<L> lines;
        QStringList written;
    };
    const R parkA{11, "2023-01-01", "2023-12-31", 0, 0, 1, 100}, parkB{12, "2023-01-01", "2023-12-31", 0, 0, 1, 100};
    const Case cases[] = {
        // two parking spaces due the same day: a line each, a month each
        {"two rows due one day, a line each", periodic, {parkA, parkB},
         {{"2024-01-05", 11, "2024-01-01", "2024-01-31", 0, 0, 1, 100},
          {"2024-01-05", 12, "2024-01-01", "2024-01-31", 0, 0, 1, 100}},
         {"11:2024-01-31|0|1|100", "12:2024-01-31|0|1|100"}},
        {"two rows, only the second paid further", periodic, {parkA, parkB},
         {{"2024-01-05", 12, "2024-01-01", "2024-03-31", 0, 0, 3, 100}},
         {"11:2023-12-31|0|1|100", "12:2024-03-31|0|3|100"}},
        // one taken on later: each from its own next period
        {"one row paid to January, one taken on in March", periodic,
         {{11, "2023-01-01", "2024-01-31", 0, 0, 1, 100}, {12, "2024-03-01", "", 0, 0, 1, 120}},
         {{"2024-02-05", 11, "2024-02-01", "2024-02-29", 0, 0, 1, 100},
          {"2024-02-05", 12, "2024-03-01", "2024-03-31", 0, 0, 1, 120}},
         {"11:2024-02-29|0|1|100", "12:2024-03-31|0|1|120"}},
        // two meters on one receipt, each at its own reading
        {"two meters", metered, {{13, "2023-01-01", "", 100, 100, 0, 3.2}, {14, "2024-01-01", "", 0, 0, 0, 3.2}},
         {{"2024-02-05", 13, "", "", 100, 130, 30, 3.2}, {"2024-02-05", 14, "", "", 0, 5, 5, 3.2}},
         {"13:null|130|30|3.2", "14:null|5|5|3.2"}},
        {"two meters, the first set up at 0", metered,
         {{13, "2023-01-01", "", 0, 100, 0, 3.2}, {14, "2024-01-01", "", 0, 0, 0, 3.2}},
         {{"2024-02-05", 13, "", "", 100, 130, 30, 3.2}, {"2024-02-05", 14, "", "", 0, 5, 5, 3.2}},
         {"13:null|130|30|3.2", "14:null|5|5|3.2"}},
        // lines written before the rows were named follow the item's rule:
        // every row begun by their time, without their summed quantity
        {"a line naming no row, two rows", periodic, {parkA, parkB},
         {{"2024-01-05", 0, "2024-01-01", "2024-02-29", 0, 0, 2, 100}},
         {"11:2024-02-29|0|1|100", "12:2024-02-29|0|1|100"}},
        {"a named line after an unnamed one", periodic, {parkA, parkB},
         {{"2024-01-05", 0, "2024-01-01", "2024-01-31", 0, 0, 2, 100},
          {"2024-02-05", 12, "2024-02-01", "2024-02-29", 0, 0, 1, 100}},
         {"11:2024-01-31|0|1|100", "12:2024-02-29|0|1|100"}},
        {"an unnamed meter line below a shared row's start", metered,
         {{13, "2023-01-01", "", 100, 100, 0, 3.2}, {14, "2023-01-01", "", 5000, 5000, 0, 3.2}},
         {{"2024-02-05", 0, "", "", 100, 150, 50, 3.2}}, {"13:null|150|0|3.2", "14:null|5000|0|3.2"}},
        // a line naming a row the house no longer holds pays no row
        {"a line of a row given up", periodic, {parkA},
         {{"2024-01-05", 12, "2024-01-01", "2024-06-30", 0, 0, 6, 100}}, {"11:2023-12-31|0|1|100"}},
        // a back payment never un-pays months
        {"a back payment before the kept base", periodic,
         {{15, "2023-01-01", "2023-12-31", 0, 0, 1, 2.5, 1, "2023-12-31", 0}},
         {{"2024-01-05", 15, "2023-06-01", "2023-06-30", 0, 0, 1, 2.5}}, {"15:2023-12-31|0|1|2.5"}},
        {"a back payment, unnamed, on a row without a base yet", periodic,
         {{15, "2023-01-01", "2023-12-31", 0, 0, 1, 2.5}},
         {{"2024-01-05", 0, "2023-06-01", "2023-06-30", 0, 0, 1, 2.5}}, {"15:2023-12-31|0|1|2.5"}},
        {"a back payment and a later month", periodic,
         {{15, "2023-01-01", "2023-12-31", 0, 0, 1, 2.5, 1, "2023-12-31", 0}},
         {{"2024-01-05", 15, "2023-06-01", "2023-06-30", 0, 0, 1, 2.5},
          {"2024-02-05", 15, "2024-01-01", "2024-01-31", 0, 0, 1, 2.6}},
         {"15:2024-01-31|0|1|2.6"}},
        // a back payment is a line ending on or before the kept date
        {"a back payment ending on the kept date", periodic,
         {{15, "2023-01-01", "2023-12-31", 0, 0, 1, 2.5, 1, "2023-12-31", 0}},
         {{"2024-01-05", 15, "2023-07-01", "2023-12-31", 0, 0, 6, 2.4}}, {"15:2023-12-31|0|1|2.5"}},
        {"a line ending the day after the kept date", periodic,
         {{15, "2023-01-01", "2023-12-31", 0, 0, 1, 2.5, 1, "2023-12-31", 0}},
         {{"2024-01-05", 15, "2023-08-02", "2024-01-01", 0, 0, 6, 2.4}}, {"15:2024-01-01|0|6|2.4"}},
        // nor a meter's reading: a back reading never moves it back
        {"a meter's back reading", metered,
         {{17, "2023-01-01", "2023-12-31", 100, 100, 0, 3.2, 1, "2023-12-31", 100}},
         {{"2024-01-05", 17, "2023-11-01", "2023-11-30", 80, 95, 15, 3.2}}, {"17:2023-12-31|100|0|3.2"}},
        {"a meter replaced after the kept date", metered,
         {{17, "2023-01-01", "2023-12-31", 100, 100, 0, 3.2, 1, "2023-12-31", 100}},
         {{"2024-02-05", 17, "2024-01-01", "2024-01-31", 100, 150, 50, 3.2},
          {"2024-02-05", 17, "2024-01-01", "2024-01-31", 0, 20, 20, 3.2}},
         {"17:2024-01-31|20|20|3.2"}},
        // a back payment gives the row neither quantity nor price: those of
        // its set-up, or where the base did not keep them, as they stand
        {"a back payment, its later month voided", periodic,
         {{15, "2023-01-01", "2024-01-31", 0, 0, 1, 2.6, 1, "2023-12-31", 0, 1, 2.4}},
         {{"2024-01-05", 15, "2023-06-01", "2023-06-30", 0, 0, 2, 2.5},
          {"2024-02-05", 15, "2024-01-01", "2024-01-31", 0, 0, 1, 2.6, false}},
         {"15:2023-12-31|0|1|2.4"}},
        {"a back payment, its later month voided, a base of unknown price", periodic,
         {{15, "2023-01-01", "2024-01-31", 0, 0, 1, 2.6, 1, "2023-12-31", 0}},
         {{"2024-01-05", 15, "2023-06-01", "2023-06-30", 0, 0, 2, 2.5},
          {"2024-02-05", 15, "2024-01-01", "2024-01-31", 0, 0, 1, 2.6, false}},
         {"15:2023-12-31|0|1|2.6"}},
        // a named line is the row's whatever its time; an unnamed one not
        // before the row's start
        {"a named meter line read before its row began", metered,
         {{16, "2024-01-01", "", 1000, 0, 0, 3.2}},
         {{"2023-12-31", 16, "2023-12-01", "2023-12-31", 1000, 1010, 10, 3.2}},
         {"16:2023-12-31|1010|10|3.2"}},
        {"an unnamed meter line read before its row began", metered,
         {{16, "2024-01-01", "", 1000, 0, 0, 3.2}},
         {{"2023-12-31", 0, "2023-12-01", "2023-12-31", 1000, 1010, 10, 3.2}},
         {"16:null|0|0|3.2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ItemDecision d = DecideItemRowsBefore20(c.kind, Lines(c.lines), Rows(c.rows), 1);
        QStringList written;
        for (const RowState &r : d.rows)
            written << Shown(r);
        EXPECT_EQ(written, c.written);
        EXPECT_TRUE(d.keepBases);
        EXPECT_FALSE(d.forgetBases);
        EXPECT_FALSE(d.newRow);
    }
}

// What the clerk set by hand: a row never takes a line saved before it was
// made, and a value set in the house editor is moved only by lines saved
// after it (each value by itself).
TEST(ItemRows, ALineSavedBeforeTheRowOrTheClerksValueDoesNotMoveIt)
{
    // lines 1 and 2 (keys) saved before, 3 after
    const QList<ItemLine> lines = Lines({{"2023-06-05", 0, "2023-05-01", "2023-05-31", 300, 350, 50, 3.2},
                                         {"2024-01-05", 11, "2024-01-01", "2024-03-31", 0, 0, 3, 100},
                                         {"2024-02-05", 11, "2024-04-01", "2024-04-30", 0, 0, 1, 105}});
    ItemRow meter = Rows({{13, "", "", 0, 0, 0, 3.2}})[0];
    const QList<ItemLine> oldMeterLine = lines.mid(0, 1);
    ItemDecision d = DecideItemRowsBefore20(ChargeKind::Metered, oldMeterLine, {meter}, 1);
    EXPECT_EQ(Shown(d.rows.value(0)), QStringLiteral("13:2023-05-31|350|50|3.2")); // a row of before: it is its
    meter.bornAfter = 1;
    d = DecideItemRowsBefore20(ChargeKind::Metered, oldMeterLine, {meter}, 1);
    EXPECT_EQ(Shown(d.rows.value(0)), QStringLiteral("13:null|0|0|3.2"));
    EXPECT_FALSE(d.rows.value(0).charged);

    ItemRow space = Rows({{11, "2023-01-01", "2024-01-31", 0, 0, 1, 110, 1, "2024-01-31", 0, 1, 110}})[0];
    space.dateSetAfter = 2;
    space.priceSetAfter = 2;
    const QList<ItemLine> spaceLines = lines.mid(1);
    d = DecideItemRowsBefore20(ChargeKind::Periodic, spaceLines.mid(0, 1), {space}, 1);
    EXPECT_EQ(Shown(d.rows.value(0)), QStringLiteral("11:2024-01-31|0|3|110")); // its quantity still the line's
    d = DecideItemRowsBefore20(ChargeKind::Periodic, spaceLines, {space}, 1);
    EXPECT_EQ(Shown(d.rows.value(0)), QStringLiteral("11:2024-04-30|0|1|105"));
}

// Whether a row is charged is read from its own lines: a valid line naming
// it, or lines naming no row that the rule gives it (not a reading it
// refuses as another meter's); a kept base says nothing of it.
TEST(ItemRows, ARowIsChargedByItsOwnLinesNeverByAKeptBase)
{
    const int periodic = ChargeKind::Periodic, metered = ChargeKind::Metered;
    struct Case {
        const char *name;
        int kind;
        QList<R> rows;
        QList<L> lines;
        QList<bool> charged;
    };
    const R parkA{11, "2023-01-01", "2023-12-31", 0, 0, 1, 100, 1, "2023-12-31", 0};
    const R parkB{12, "2023-01-01", "2023-12-31", 0, 0, 1, 100, 1, "2023-12-31", 0};
    const R meterA{13, "2023-01-01", "", 500, 545, 0, 3.2, 1, "", 500};
    const R meterB{14, "", "", 1000, 0, 0, 3.2, 1, "", 0};
    const Case cases[] = {
        {"a line naming one of two rows", periodic, {parkA, parkB},
         {{"2024-01-05", 12, "2024-01-01", "2024-01-31", 0, 0, 1, 100}}, {false, true}},
        {"an old line naming no row, two rows begun", periodic, {parkA, parkB},
         {{"2024-01-05", 0, "2024-01-01", "2024-02-29", 0, 0, 2, 100}}, {true, true}},
        {"an old meter line below the second meter's start", metered, {meterA, meterB},
         {{"2023-06-05", 0, "", "", 500, 545, 45, 3.2}}, {true, false}},
        {"an old meter line and a named one of the second meter", metered, {meterA, meterB},
         {{"2023-06-05", 0, "", "", 500, 545, 45, 3.2}, {"2024-02-05", 14, "", "", 1000, 1010, 10, 3.2}},
         {true, true}},
        {"an old line before the row began", periodic, {parkA, {12, "2024-03-01", "", 0, 0, 1, 120, 1, "", 0}},
         {{"2024-01-05", 0, "2024-01-01", "2024-01-31", 0, 0, 1, 100}}, {true, false}},
        {"a kept base beside a line of a row given up", periodic, {parkA},
         {{"2024-01-05", 12, "2024-01-01", "2024-01-31", 0, 0, 1, 100}}, {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ItemDecision d = DecideItemRowsBefore20(c.kind, Lines(c.lines), Rows(c.rows), 1);
        QList<bool> charged;
        for (const RowState &r : d.rows)
            charged << r.charged;
        EXPECT_EQ(charged, c.charged);
    }
    // without a valid line the bases go, and with them every row's charge
    const ItemDecision none = DecideItemRowsBefore20(
        periodic, Lines({{"2024-01-05", 11, "2024-01-01", "2024-01-31", 0, 0, 1, 100, false}}), Rows({parkA}), 1);
    EXPECT_TRUE(none.forgetBases);
    EXPECT_FALSE(none.rows.value(0).charged);
}

// Without a valid line the rows with a kept base return to it and the bases
// go; a house without a row of the item gets one only from lines that name
// no row.
TEST(ItemRows, ReturnsAndNewRows)
{
    const QList<L> voided = {{"2024-01-05", 11, "2024-01-01", "2024-01-31", 0, 0, 1, 100, false}};
    ItemDecision d = DecideItemRowsBefore20(ChargeKind::Periodic, Lines(voided),
                                    Rows({{11, "2023-01-01", "2024-01-31", 0, 0, 1, 100, 1, "2023-12-31", 0},
                                          {12, "2024-03-01", "", 0, 0, 1, 100}}),
                                    1);
    ASSERT_EQ(d.rows.size(), 1); // the row without a base is not written
    EXPECT_EQ(Shown(d.rows[0]), QStringLiteral("11:2023-12-31|0|1|100"));
    EXPECT_TRUE(d.forgetBases);
    EXPECT_FALSE(d.keepBases);

    // a base kept before the bases were known: the day before the item's
    // first line (void ones too) by the start-day setting
    ItemRow unknown = Rows({{11, "2023-01-01", "2024-01-31", 0, 7, 1, 100}})[0];
    unknown.baseKnown = 0;
    d = DecideItemRowsBefore20(ChargeKind::Periodic, Lines(voided), {unknown}, 1);
    ASSERT_EQ(d.rows.size(), 1);
    EXPECT_EQ(Shown(d.rows[0]), QStringLiteral("11:2023-12-31|0|1|100"));

    d = DecideItemRowsBefore20(ChargeKind::Metered, Lines({{"2024-01-05", 0, "", "", 10, 25, 15, 3}}), {}, 1);
    ASSERT_TRUE(d.newRow);
    EXPECT_EQ(d.newRow->endQty.toDouble(), 25);
    EXPECT_EQ(d.newRow->startQty.toDouble(), 10);
    EXPECT_EQ(d.newRow->qty.toDouble(), 15);
    // lines of a row given up make no new one
    d = DecideItemRowsBefore20(ChargeKind::Metered, Lines({{"2024-01-05", 12, "", "", 10, 25, 15, 3}}), {}, 1);
    EXPECT_FALSE(d.newRow);
    EXPECT_TRUE(d.rows.isEmpty());
}

// The receipt import's choice among the rows of an item held twice: the row
// whose state a line continues, the rows moving on with each line.
TEST(ImportedLineRows, EachLineContinuesTheRowWhoseStateItFollows)
{
    const PeriodOffsets offsets{-1, 1};
    const auto park = [](qint64 id, const char *start, const char *paid, double price) {
        HouseRowState r;
        r.id = id;
        r.itemId = 4;
        r.startDate = QString::fromLatin1(start);
        r.paidUpTo = QString::fromLatin1(paid);
        r.qty = 1;
        r.price = price;
        r.reading = 0.0;
        return r;
    };
    const auto line = [](int kind, const char *start, const char *end, double from, double to, double price) {
        return ImportedLineStart{kind, 1, QString::fromLatin1(start), QString::fromLatin1(end), from, to, 1, price};
    };
    const int periodic = ChargeKind::Periodic;
    struct Case {
        const char *name;
        QList<HouseRowState> rows;
        QList<ImportedLineStart> lines;
        QList<qint64> chosen; // 0: none continued
    };
    HouseRowState meterA = park(13, "2023-01-01", "", 3.2), meterB = park(14, "2023-12-01", "", 3.2);
    meterA.reading = 100.0;
    const int metered = ChargeKind::Metered;
    const Case cases[] = {
        {"two rows alike take a line each", {park(11, "2023-01-01", "2023-12-31", 100), park(12, "2023-01-01", "2023-12-31", 100)},
         {line(periodic, "2024-01-01", "2024-01-31", 0, 0, 100), line(periodic, "2024-01-01", "2024-01-31", 0, 0, 100)},
         {11, 12}},
        {"at the line's price", {park(11, "2023-01-01", "2023-12-31", 100), park(12, "2023-01-01", "2023-12-31", 120)},
         {line(periodic, "2024-01-01", "2024-01-31", 0, 0, 120)}, {12}},
        {"the row taken on later by its start", {park(11, "2023-01-01", "2024-01-31", 100), park(12, "2024-03-01", "", 120)},
         {line(periodic, "2024-03-01", "2024-03-31", 0, 0, 120), line(periodic, "2024-02-01", "2024-02-29", 0, 0, 100)},
         {12, 11}},
        {"a row moves on with its lines", {park(11, "2023-01-01", "2023-12-31", 100), park(12, "2023-01-01", "2024-02-29", 100)},
         {line(periodic, "2024-01-01", "2024-01-31", 0, 0, 100), line(periodic, "2024-02-01", "2024-02-29", 0, 0, 100),
          line(periodic, "2024-03-01", "2024-03-31", 0, 0, 100)},
         {11, 11, 11}},
        {"a line continuing neither", {park(11, "2023-01-01", "2023-12-31", 100), park(12, "2023-01-01", "2023-12-31", 100)},
         {line(periodic, "2024-05-01", "2024-05-31", 0, 0, 100)}, {0}},
        {"meters by their readings", {meterA, meterB},
         {line(metered, "", "", 0, 5, 3.2), line(metered, "", "", 100, 130, 3.2), line(metered, "", "", 130, 150, 3.2)},
         {14, 13, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<HouseRowState> rows = c.rows;
        QList<qint64> chosen;
        for (const ImportedLineStart &l : c.lines)
            chosen << RowTheLineContinues(rows, l, offsets).value_or(0);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// What the save names in the lines it writes: a line naming a row the house
// holds for its item keeps it; an item held once takes that row, one not held
// none; an unnamed line of an item held twice is refused, naming the line. A
// receipt whose house was changed has every line named for its new house.
TEST(LineRowsAtSave, EachWrittenLineNamesARowOfItsHouse)
{
    const auto row = [](qint64 id, qint64 item) {
        HouseRowState r;
        r.id = id;
        r.itemId = item;
        return r;
    };
    // the new house: 停车费 (4) in rows 11 and 12, 水费 (2) in row 13
    const QHash<qint64, QList<HouseRowState>> rows = {{4, {row(11, 4), row(12, 4)}}, {2, {row(13, 2)}}};
    MemTable lines;
    lines.open({{QStringLiteral("chargeitemid"), FieldKind::Integer},
                {QStringLiteral("housechargeitemid"), FieldKind::Integer},
                {QStringLiteral("by_chargeflag"), FieldKind::Integer},
                {QStringLiteral("by_chargeitemname"), FieldKind::Text}});
    lines.setCachedUpdates(true);
    const auto add = [&lines](qint64 item, const QVariant &named, int kind, const char *name) {
        lines.append();
        lines.setFieldValue(u"chargeitemid", item);
        lines.setFieldValue(u"housechargeitemid", named);
        lines.setFieldValue(u"by_chargeflag", kind);
        lines.setFieldValue(u"by_chargeitemname", QString::fromUtf8(name));
        lines.post();
    };
    // as loaded from a saved receipt of another house
    add(2, 93, ChargeKind::Metered, "水费"); // that house's meter
    add(4, 12, ChargeKind::Periodic, "停车费");
    lines.mergeChangeLog();
    // written now
    add(2, QVariant(), ChargeKind::Metered, "水费");
    add(7, QVariant(), ChargeKind::OneOff, "门禁卡费");
    add(4, 11, ChargeKind::Periodic, "停车费");
    add(3, QVariant(), ChargeKind::Deposit, "押金");
    const auto named = [&lines] {
        QStringList out;
        for (int r = 0; r < lines.rowCount(); ++r)
            out << (lines.cellIsNull(r, 1) ? QStringLiteral("none") : lines.cell(r, 1).toString());
        return out;
    };
    EXPECT_EQ(NameLineRows(lines, rows), QString());
    EXPECT_EQ(named(), QStringList({"93", "12", "13", "none", "11", "none"})); // the loaded lines as they were
    // the house changed: the loaded meter line names the new house's meter
    EXPECT_EQ(NameLineRows(lines, rows, true), QString());
    EXPECT_EQ(named(), QStringList({"13", "12", "13", "none", "11", "none"}));
    EXPECT_EQ(lines.rowStatus(0), MemTable::RowStatus::Modified);
    EXPECT_EQ(lines.rowStatus(1), MemTable::RowStatus::Unchanged); // it names a row of the new house

    // an unnamed 停车费 line: which of the two spaces is not known
    add(4, QVariant(), ChargeKind::Periodic, "停车费");
    EXPECT_EQ(NameLineRows(lines, rows),
              QStringLiteral("收费明细：第(7)行停车费：本户有 2 行停车费，请在收费编号的下拉列表里选出所缴的那一行！"));
}
