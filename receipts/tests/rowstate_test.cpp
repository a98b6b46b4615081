// A house row's whole state is a function of its own set-up and the valid
// lines that are its own: receipts saved, voided, un-voided and deleted
// through the change-set engine and the receipt state service, with rows
// taken on and given up in between; each row's state, whether its lines
// charge it, and what the next house pick proposes for it.
#include "receipt_fixture.h"
#include "pickedlines.h"
#include "randomoffice.h"

#include "core/maintenance/keyrefresh.h"
#include "receipts/receiptstate.h"
#include "receipts/upgrade/earlierrules.h"

#include <variant>

namespace {

// A row of 1-101 as the house editor sets it up.
struct RowSetUp {
    qlonglong id, item;
    const char *start, *paidUpTo;
    double startQty, endQty, qty, price;
};

struct SaveStep {
    const char *billDate;
    QList<ReceiptFixture::Line> lines;
};
struct VoidStep {
    int receipt; // the n-th receipt saved
};
struct UnvoidStep {
    int receipt;
};
struct DeleteStep {
    int receipt;
};
struct TakeOnStep {
    RowSetUp row;
};
struct GiveUpStep {
    qlonglong row;
};
// The clerk sets a row's 截止日期 (enddate), 止码 (endqty), 数量 (qty) or
// 单价 (price) in the house editor (its save: the row and its set-up).
struct EditStep {
    qlonglong row;
    const char *column;
    QVariant value;
};
// The row's kept base as a build before version 16 kept it: no quantity
// and price.
struct Pre16BaseStep {
    qlonglong row;
};
// 修改单据: the line `line` of the n-th receipt saved gets `value` in `column`.
struct ModifyStep {
    int receipt, line;
    const char *column;
    QVariant value;
};
// 工具 → 刷新主键值.
struct RefreshKeysStep {};
using RowStep = std::variant<SaveStep, VoidStep, UnvoidStep, DeleteStep, TakeOnStep, GiveUpStep, EditStep, Pre16BaseStep,
                             ModifyStep, RefreshKeysStep>;

struct RowStateCase {
    const char *name;
    QList<RowSetUp> rows;
    QList<RowStep> steps;
    QStringList state;    // "row:enddate|endqty|qty|price|charged"
    QStringList proposal; // "row:start..end|startqty|qty|price|amt"
};

constexpr qlonglong kFee = 1, kWater = 2;

class RowState : public ReceiptFixture {
protected:
    RowState()
    {
        item(kFee, QStringLiteral("物业费"), ChargeKind::Periodic);
        item(kWater, QStringLiteral("水费"), ChargeKind::Metered, 6, 3.2, 0, 0, 1);
        house(7, QStringLiteral("1-101"), QStringLiteral("张三"));
        SystemSettings s = CurrentSettings();
        s.autoAddEndDays = -1;
        s.autoAddStartDays = 1;
        s.pointAmt = 2;
        ReplaceSettings(s);
    }

    void setUp(const RowSetUp &r)
    {
        stateRow(r.id, 7, r.item, QString::fromLatin1(r.start),
                 *r.paidUpTo ? QVariant(QString::fromLatin1(r.paidUpTo)) : QVariant(), r.startQty, r.endQty, r.qty,
                 r.price);
    }

    void run(const RowStateCase &c)
    {
        for (const RowSetUp &r : c.rows)
            setUp(r);
        QList<qint64> receipts;
        for (const RowStep &step : c.steps) {
            if (const auto *save = std::get_if<SaveStep>(&step)) {
                receipts << saveReceipt(7, QString::fromLatin1(save->billDate), save->lines);
            } else if (const auto *v = std::get_if<VoidStep>(&step)) {
                ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, receipts.value(v->receipt), op), QString());
            } else if (const auto *u = std::get_if<UnvoidStep>(&step)) {
                ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Unvoid, receipts.value(u->receipt), op), QString());
            } else if (const auto *d = std::get_if<DeleteStep>(&step)) {
                ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Delete, receipts.value(d->receipt), op), QString());
            } else if (const auto *t = std::get_if<TakeOnStep>(&step)) {
                setUp(t->row);
            } else if (const auto *g = std::get_if<GiveUpStep>(&step)) {
                db.exec(QStringLiteral("delete from aa_housechargeitem where housechargeitemid=?"), {g->row});
            } else if (const auto *e = std::get_if<EditStep>(&step)) {
                edit(*e);
            } else if (const auto *m = std::get_if<ModifyStep>(&step)) {
                const SaveReply reply = modify(receipts.value(m->receipt), [&](MemTable &lines) {
                    lines.setRecNo(m->line);
                    lines.setFieldValue(QString::fromLatin1(m->column), m->value);
                    lines.post();
                });
                ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
            } else if (std::holds_alternative<RefreshKeysStep>(step)) {
                ASSERT_EQ(RefreshKeysOrNameCodes(KeyRefreshMode::TableKeys), QString());
            } else if (const auto *b = std::get_if<Pre16BaseStep>(&step)) {
                db.exec(QStringLiteral("update aa_housechargeitem_base set qty=null,price=null where housechargeitemid=?"),
                        {b->row});
            }
        }
    }

    // What the house editor's save does with a changed cell.
    void edit(const EditStep &e) { editHouseRow(e.row, QString::fromLatin1(e.column), e.value); }

    QStringList state() { return StoredRowStates(db, 7); }

    static QStringList proposal()
    {
        PickedLines picked(7);
        QStringList out;
        const MemTable &l = picked.lines;
        for (int r = 0; r < l.rowCount(); ++r)
            out << QStringLiteral("%1:%2..%3|%4|%5|%6|%7")
                       .arg(l.value(r, u"housechargeitemid").toLongLong())
                       .arg(l.value(r, u"startdate").toString(), l.value(r, u"enddate").toString())
                       .arg(l.value(r, u"startqty").toDouble())
                       .arg(l.value(r, u"qty").toDouble())
                       .arg(l.value(r, u"price").toDouble())
                       .arg(l.value(r, u"amt").toDouble());
        return out;
    }
};

using RowLine = ReceiptFixture::Line;

// A line of 物业费 naming row `row` (0: none).
RowLine FeeLine(qlonglong row, const char *start, const char *end, double qty, double price)
{
    return RowLine{kFee, QString::fromLatin1(start), QString::fromLatin1(end), 0, 0, qty, price, row};
}
// A line of 水费 naming row `row` (0: none), without dates unless given.
RowLine WaterLine(qlonglong row, double from, double to, const char *start = "", const char *end = "")
{
    return RowLine{kWater, QString::fromLatin1(start), QString::fromLatin1(end), from, to, to - from, 3.2, row};
}

// The line as a confirmed new meter (the clerk said so at the save).
RowLine NewMeter(RowLine line)
{
    line.newMeter = true;
    return line;
}

const RowSetUp kFeeRow{1, kFee, "2023-01-01", "2023-12-31", 0, 0, 1, 100};
const RowSetUp kFeeRow2{2, kFee, "2023-01-01", "2023-12-31", 0, 0, 1, 100};
const RowSetUp kMeterAt100{1, kWater, "2023-01-01", "2023-12-31", 100, 100, 0, 3.2};

} // namespace

TEST_F(RowState, EachRowFromItsSetUpAndItsOwnLines)
{
    const RowSetUp meterA{1, kWater, "2023-01-01", "", 500, 500, 0, 3.2};
    const RowSetUp newMeter{2, kWater, "2024-01-01", "", 1000, 0, 0, 3.2};
    RowSetUp newMeterUndated = newMeter;
    newMeterUndated.start = "";
    const QStringList newMeterBeside = {"1:null|560|15|3.2|1", "2:null|0|0|3.2|0"};
    const QStringList newMeterProposal = {"1:2023-01-01..|560|0|3.2|0", "2:2024-01-01..|1000|0|3.2|0"};
    const QStringList feeAsSetUp = {"1:2023-12-31|0|1|100|0"};
    const QStringList feeNextMonth = {"1:2024-01-01..2024-01-31|0|1|100|100"};
    const RowStateCase cases[] = {
        // a second meter taken on beside one that receipts from before the
        // rows were named charged: it starts at its own 起码
        {"a new meter beside one charged by old lines",
         {meterA},
         {SaveStep{"2023-06-05", {WaterLine(0, 500, 545)}}, TakeOnStep{newMeter}, SaveStep{"2024-02-05", {WaterLine(1, 545, 560)}}},
         newMeterBeside,
         newMeterProposal},
        {"a new meter without a start beside one charged by old lines",
         {meterA},
         {SaveStep{"2023-06-05", {WaterLine(0, 500, 545)}}, TakeOnStep{newMeterUndated}, SaveStep{"2024-02-05", {WaterLine(1, 545, 560)}}},
         newMeterBeside,
         {"1:2023-01-01..|560|0|3.2|0", "2:..|1000|0|3.2|0"}},
        // a line naming the row is the row's, read before its start or not
        {"a named line read before its row began",
         {newMeter},
         {SaveStep{"2023-12-31", {WaterLine(2, 1000, 1010, "2023-12-01", "2023-12-31")}}},
         {"2:2023-12-31|1010|10|3.2|1"},
         {"2:2024-01-01..|1010|0|3.2|0"}},
        {"a named line without dates billed before its row began",
         {newMeter},
         {SaveStep{"2023-12-20", {WaterLine(2, 1000, 1010)}}, SaveStep{"2024-02-05", {WaterLine(2, 1010, 1025)}}},
         {"2:null|1025|15|3.2|1"},
         {"2:2024-01-01..|1025|0|3.2|0"}},
        // void it and write it again: the row is as set up, not at the
        // voided line's months and price
        {"a voided quarter at another price",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)}}, VoidStep{0}},
         feeAsSetUp,
         feeNextMonth},
        {"a deleted quarter at another price",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)}}, DeleteStep{0}},
         feeAsSetUp,
         feeNextMonth},
        {"a voided quarter un-voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)}}, VoidStep{0}, UnvoidStep{0}},
         {"1:2024-03-31|0|3|110|1"},
         {"1:2024-04-01..2024-06-30|0|3|110|330"}},
        // a back payment at last year's price changes nothing of the row,
        // not even whether its lines charge it (where its next line starts)
        {"a back payment",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2023-01-01", "2023-06-30", 6, 90)}}},
         {"1:2023-12-31|0|1|100|0"},
         feeNextMonth},
        {"a back payment voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2023-01-01", "2023-06-30", 6, 90)}}, VoidStep{0}},
         feeAsSetUp,
         feeNextMonth},
        {"a month, a back payment, the month voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}},
          SaveStep{"2024-01-06", {FeeLine(1, "2023-01-01", "2023-06-30", 6, 90)}}, VoidStep{0}},
         {"1:2023-12-31|0|1|100|0"},
         feeNextMonth},
        {"a back payment after a month at a new price",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 105)}},
          SaveStep{"2024-01-06", {FeeLine(1, "2023-01-01", "2023-06-30", 6, 90)}}},
         {"1:2024-01-31|0|1|105|1"},
         {"1:2024-02-01..2024-02-29|0|1|105|105"}},
        // a back payment is one ending on or before the kept paid-up date:
        // the last half of the year a row is paid to, at last year's price
        {"a back payment ending on the kept date",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2023-07-01", "2023-12-31", 6, 90)}}},
         {"1:2023-12-31|0|1|100|0"},
         feeNextMonth},
        {"a back payment ending on the kept date, voided and un-voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2023-07-01", "2023-12-31", 6, 90)}}, VoidStep{0}, UnvoidStep{0}},
         {"1:2023-12-31|0|1|100|0"},
         feeNextMonth},
        {"a line ending the day after the kept date is current",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2023-08-02", "2024-01-01", 6, 90)}}},
         {"1:2024-01-01|0|6|90|1"},
         {"1:2024-01-02..2024-07-01|0|6|90|540"}},
        // a meter's back reading (it starts below the reading the row stands
        // at) never moves it back, nor marks it read
        {"a meter's back reading of November",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 80, 95, "2023-11-01", "2023-11-30")}}},
         {"1:2023-12-31|100|0|3.2|0"},
         {"1:2024-01-01..|100|0|3.2|0"}},
        {"a meter's back reading ending on the kept date",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 80, 95, "2023-12-01", "2023-12-31")}}},
         {"1:2023-12-31|100|0|3.2|0"},
         {"1:2024-01-01..|100|0|3.2|0"}},
        {"a meter's back reading, then January",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 80, 95, "2023-11-01", "2023-11-30")}},
          SaveStep{"2024-02-05", {WaterLine(1, 100, 130, "2024-01-01", "2024-01-31")}}},
         {"1:2024-01-31|130|30|3.2|1"},
         {"1:2024-02-01..|130|0|3.2|0"}},
        // the price the clerk set in the house editor holds through the
        // recompute of another row's receipt and the void of an old one
        {"the editor's price, then a receipt of the other space",
         {kFeeRow, kFeeRow2},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "price", 110.0},
          SaveStep{"2024-01-06", {FeeLine(2, "2024-01-01", "2024-01-31", 1, 100)}}},
         {"1:2024-01-31|0|1|110|1", "2:2024-01-31|0|1|100|1"},
         {"1:2024-02-01..2024-02-29|0|1|110|110", "2:2024-02-01..2024-02-29|0|1|100|100"}},
        {"the editor's price, then the old receipt voided",
         {kFeeRow, kFeeRow2},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}},
          SaveStep{"2024-01-05", {FeeLine(2, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "price", 110.0},
          VoidStep{0}},
         {"1:2023-12-31|0|1|110|0", "2:2024-01-31|0|1|100|1"},
         {"1:2024-01-01..2024-01-31|0|1|110|110", "2:2024-02-01..2024-02-29|0|1|100|100"}},
        {"the editor's price, then a line saved after it at another",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "price", 110.0},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 105)}}},
         {"1:2024-02-29|0|1|105|1"},
         {"1:2024-03-01..2024-03-31|0|1|105|105"}},
        {"the editor's price, a line saved after it voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "price", 110.0},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 105)}}, VoidStep{1}},
         {"1:2024-01-31|0|1|110|1"},
         {"1:2024-02-01..2024-02-29|0|1|110|110"}},
        {"the editor's quantity, then the only receipt voided and un-voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 100)}}, EditStep{1, "qty", 1.0},
          VoidStep{0}, UnvoidStep{0}},
         {"1:2024-03-31|0|1|100|1"},
         {"1:2024-04-01..2024-04-30|0|1|100|100"}},
        // the paid-up date the clerk set is where the row stands: the lines
        // saved before and their voids no longer move it; later lines go on
        {"the editor's date set back, then another space's receipt",
         {kFeeRow, kFeeRow2},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 100)}}, EditStep{1, "enddate", "2024-01-31"},
          SaveStep{"2024-01-06", {FeeLine(2, "2024-01-01", "2024-01-31", 1, 100)}}},
         {"1:2024-01-31|0|3|100|1", "2:2024-01-31|0|1|100|1"},
         {"1:2024-02-01..2024-04-30|0|3|100|300", "2:2024-02-01..2024-02-29|0|1|100|100"}},
        {"the editor's date set back, the old receipt voided and un-voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 100)}}, EditStep{1, "enddate", "2024-01-31"},
          VoidStep{0}, UnvoidStep{0}},
         {"1:2024-01-31|0|3|100|1"},
         {"1:2024-02-01..2024-04-30|0|3|100|300"}},
        {"the editor's date set back, a month after it voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 100)}}, EditStep{1, "enddate", "2024-01-31"},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 100)}}, VoidStep{1}},
         {"1:2024-01-31|0|3|100|1"},
         {"1:2024-02-01..2024-04-30|0|3|100|300"}},
        {"the editor's reading, then the old receipt voided",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 100, 130, "2024-01-01", "2024-01-31")}}, EditStep{1, "endqty", 125.0},
          VoidStep{0}},
         {"1:2023-12-31|125|0|3.2|1"},
         {"1:2024-01-01..|125|0|3.2|0"}},
        // a base kept before version 16: a void keeps the quantity and price
        // the row stands at and its base; nothing makes them its set-up
        {"a pre-16 base, its only receipt voided and un-voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)}}, Pre16BaseStep{1}, VoidStep{0},
          UnvoidStep{0}},
         {"1:2024-03-31|0|3|110|1"},
         {"1:2024-04-01..2024-06-30|0|3|110|330"}},
        {"a pre-16 base, its only receipt voided, un-voided and voided again",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)}}, Pre16BaseStep{1}, VoidStep{0},
          UnvoidStep{0}, VoidStep{0}},
         {"1:2023-12-31|0|3|110|0"},
         {"1:2024-01-01..2024-03-31|0|3|110|330"}},
        // the lines of a row given up pay no other row of the item
        {"a row given up",
         {kFeeRow, {2, kFee, "2023-01-01", "2023-12-31", 0, 0, 1, 120}},
         {SaveStep{"2024-01-05", {FeeLine(2, "2024-01-01", "2024-03-31", 3, 120)}}, GiveUpStep{2}, VoidStep{0}, UnvoidStep{0}},
         feeAsSetUp,
         feeNextMonth},
    };
    for (const RowStateCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table :
             {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base", "aa_housechargeitem_set",
              "aa_housechargeitem_hand"})
            db.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        run(c);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(proposal(), c.proposal);
    }
}

// A row's state is one history replayed in the order it was written: the
// rows of the cases, each with its whole state and the next proposal.
TEST_F(RowState, EachRowIsItsHistoryReplayedInTheOrderItWasWritten)
{
    const RowSetUp meterAt500{1, kWater, "2023-01-01", "2023-12-31", 500, 500, 0, 3.2};
    const RowSetUp spaceTakenOn{2, kFee, "2024-01-01", "2023-12-31", 0, 0, 1, 100};
    const RowStateCase cases[] = {
        // the clerk's date, the newest receipt deleted, the keys refreshed:
        // the next receipt is still written after the clerk's date
        {"the editor's date, the newest receipt deleted after it, the keys refreshed",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 100)}}, EditStep{1, "enddate", "2024-03-31"},
          DeleteStep{1}, RefreshKeysStep{}, SaveStep{"2024-04-05", {FeeLine(1, "2024-04-01", "2024-04-30", 1, 110)}}},
         {"1:2024-04-30|0|1|110|1"},
         {"1:2024-05-01..2024-05-31|0|1|110|110"}},
        {"the newest receipt deleted, the editor's date, the keys refreshed",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 100)}}, DeleteStep{1},
          EditStep{1, "enddate", "2024-02-29"}, RefreshKeysStep{},
          SaveStep{"2024-03-05", {FeeLine(1, "2024-03-01", "2024-03-31", 1, 110)}}},
         {"1:2024-03-31|0|1|110|1"},
         {"1:2024-04-01..2024-04-30|0|1|110|110"}},
        {"the editor's price, the newest receipt deleted, the keys refreshed",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 100)}}, EditStep{1, "price", 120.0},
          DeleteStep{1}, RefreshKeysStep{}, SaveStep{"2024-02-06", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 130)}}},
         {"1:2024-02-29|0|1|130|1"},
         {"1:2024-03-01..2024-03-31|0|1|130|130"}},
        // a row added in 业主资料 takes its own receipt, whatever the keys
        {"a row taken on, the newest receipt deleted, the keys refreshed",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 100)}}, TakeOnStep{spaceTakenOn},
          DeleteStep{1}, RefreshKeysStep{}, SaveStep{"2024-02-06", {FeeLine(2, "2024-01-01", "2024-01-31", 1, 100)}}},
         {"1:2024-01-31|0|1|100|1", "2:2024-01-31|0|1|100|1"},
         {"1:2024-02-01..2024-02-29|0|1|100|100", "2:2024-02-01..2024-02-29|0|1|100|100"}},
        // 修改单据 rewrites the line now: it meets the clerk's date and moves
        // the row on from there, quantity and all
        {"修改单据 of a receipt saved before the editor's date pays three more months",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "enddate", "2024-01-31"},
          ModifyStep{0, 0, "enddate", "2024-04-30"}, ModifyStep{0, 0, "qty", 4.0}},
         {"1:2024-04-30|0|4|100|1"},
         {"1:2024-05-01..2024-08-31|0|4|100|400"}},
        // a changed 说明 alone does not rewrite the line: it stays before
        // the clerk's price
        {"修改单据 of a remark only",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "price", 120.0},
          ModifyStep{0, 0, "d_remark", QStringLiteral("补开")}},
         {"1:2024-01-31|0|1|120|1"},
         {"1:2024-02-01..2024-02-29|0|1|120|120"}},
        // a void takes the line out, 取消作废 puts it back at its place
        {"a receipt before the editor's price voided and un-voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "price", 120.0},
          VoidStep{0}, UnvoidStep{0}},
         {"1:2024-01-31|0|1|120|1"},
         {"1:2024-02-01..2024-02-29|0|1|120|120"}},
        // the lines before the clerk's date are no back payments after a void
        {"a meter read on, the editor's date moved forward, the older receipt voided",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 100, 150, "2024-01-01", "2024-01-31")}},
          SaveStep{"2024-02-05", {WaterLine(1, 150, 170, "2024-02-01", "2024-02-29")}},
          EditStep{1, "enddate", "2024-06-30"}, VoidStep{0}},
         {"1:2024-06-30|170|20|3.2|1"},
         {"1:2024-07-01..|170|0|3.2|0"}},
        {"quarters at 110, the editor's date moved forward, the older receipt voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)}},
          SaveStep{"2024-04-05", {FeeLine(1, "2024-04-01", "2024-06-30", 3, 110)}}, EditStep{1, "enddate", "2024-09-30"},
          VoidStep{0}},
         {"1:2024-09-30|0|3|110|1"},
         {"1:2024-10-01..2024-12-31|0|3|110|330"}},
        // a 止码 set by hand counts as read: the new meter goes on from 0
        {"a meter replaced: 止码 0 by hand, then an older receipt voided",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 100, 150, "2024-01-01", "2024-01-31")}},
          SaveStep{"2024-02-05", {WaterLine(1, 150, 170, "2024-02-01", "2024-02-29")}}, EditStep{1, "endqty", 0.0},
          VoidStep{0}},
         {"1:2024-02-29|0|20|3.2|1"},
         {"1:2024-03-01..|0|0|3.2|0"}},
        // a meter line starting below the reading it meets is a back payment
        // (without the clerk's word that the meter was replaced), whichever
        // line of the receipt stands first
        {"one receipt: 100→150, then 90→130",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 100, 150, "2024-01-01", "2024-01-31"),
                                  WaterLine(1, 90, 130, "2024-01-01", "2024-01-31")}}},
         {"1:2024-01-31|150|50|3.2|1"},
         {"1:2024-02-01..|150|0|3.2|0"}},
        {"one receipt: 90→130, then 100→150",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 90, 130, "2024-01-01", "2024-01-31"),
                                  WaterLine(1, 100, 150, "2024-01-01", "2024-01-31")}}},
         {"1:2024-01-31|150|50|3.2|1"},
         {"1:2024-02-01..|150|0|3.2|0"}},
        {"one receipt: 100→150, then 99→150",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 100, 150, "2024-01-01", "2024-01-31"),
                                  WaterLine(1, 99, 150, "2024-01-01", "2024-01-31")}}},
         {"1:2024-01-31|150|50|3.2|1"},
         {"1:2024-02-01..|150|0|3.2|0"}},
        // a back reading without 结束日期 never moves the meter back
        {"a back reading 480→495 without dates on a meter at 500",
         {meterAt500},
         {SaveStep{"2024-01-05", {WaterLine(1, 480, 495)}}},
         {"1:2023-12-31|500|0|3.2|0"},
         {"1:2024-01-01..|500|0|3.2|0"}},
        // a new meter the clerk confirmed goes on from its own reading
        {"a replaced meter confirmed",
         {kMeterAt100},
         {SaveStep{"2024-01-05", {WaterLine(1, 100, 150, "2024-01-01", "2024-01-31")}},
          SaveStep{"2024-02-05", {NewMeter(WaterLine(1, 0, 20, "2024-02-01", "2024-02-29"))}}},
         {"1:2024-02-29|20|20|3.2|1"},
         {"1:2024-03-01..|20|0|3.2|0"}},
        // the last round's: a back payment ending on the paid-up day leaves
        // the row; the editor's price holds through a later receipt and a void
        {"a back payment ending on the paid-up date it meets",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-03-31", 3, 100)}},
          SaveStep{"2024-01-06", {FeeLine(1, "2024-03-01", "2024-03-31", 1, 90)}}},
         {"1:2024-03-31|0|3|100|1"},
         {"1:2024-04-01..2024-06-30|0|3|100|300"}},
        {"the editor's price, a later receipt of the same row, the older voided",
         {kFeeRow},
         {SaveStep{"2024-01-05", {FeeLine(1, "2024-01-01", "2024-01-31", 1, 100)}}, EditStep{1, "price", 110.0},
          SaveStep{"2024-02-05", {FeeLine(1, "2024-02-01", "2024-02-29", 1, 110)}}, VoidStep{0}},
         {"1:2024-02-29|0|1|110|1"},
         {"1:2024-03-01..2024-03-31|0|1|110|110"}},
    };
    for (const RowStateCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base",
                                  "aa_housechargeitem_set", "aa_housechargeitem_hand"})
            db.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        run(c);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(proposal(), c.proposal);
    }
}

// What a kept base held before it kept quantity and price is not known: a
// void leaves the row's quantity and price as they stand.
TEST_F(RowState, ABaseKeptBeforeItHeldQuantityAndPriceLeavesThem)
{
    setUp(kFeeRow);
    const qint64 saleId = saveReceipt(7, QStringLiteral("2024-01-05"), {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)});
    db.exec(QStringLiteral("update aa_housechargeitem_base set qty=null,price=null"));
    QStringList told;
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, saleId, op, &told), QString());
    EXPECT_EQ(state(), QStringList{"1:2023-12-31|0|3|110|0"});
    // the clerk is told, and the base stays unknown through an un-void: the
    // voided line's 3 × 110 never becomes the row's set-up
    const QString billCode = one(QStringLiteral("select billcode from ss_sale where saleid=%1").arg(saleId)).toString();
    EXPECT_EQ(told, QStringList{QStringLiteral("单据 %1 物业费：此行原来的数量和单价不详，请在业主资料里核对").arg(billCode)});
    const auto base = [this] {
        return one(QStringLiteral("select ifnull(enddate,'-')||'|'||ifnull(qty,'null')||'|'||ifnull(price,'null') "
                                  "from aa_housechargeitem_base where housechargeitemid=1"))
            .toString();
    };
    EXPECT_EQ(base(), QStringLiteral("2023-12-31|null|null"));
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Unvoid, saleId, op), QString());
    EXPECT_EQ(base(), QStringLiteral("2023-12-31|null|null"));
    // set in the house editor, it is what a void returns to, without a word
    edit({1, "qty", 1.0});
    edit({1, "price", 100.0});
    told.clear();
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, saleId, op, &told), QString());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(state(), QStringList{"1:2023-12-31|0|1|100|0"});
    EXPECT_EQ(proposal(), QStringList{"1:2024-01-01..2024-01-31|0|1|100|100"});
}

// A clerk's quantity or price set in the house editor after a receipt is
// what the row returns to.
TEST_F(RowState, AQuantityAndPriceSetInTheHouseEditorAreWhatAVoidReturnsTo)
{
    setUp(kFeeRow);
    const qint64 saleId = saveReceipt(7, QStringLiteral("2024-01-05"), {FeeLine(1, "2024-01-01", "2024-03-31", 3, 110)});
    db.exec(QStringLiteral("update aa_housechargeitem set price=120 where housechargeitemid=1"));
    KeepEditedHouseItemBase(db, {EditedHouseItem{1, std::nullopt, std::nullopt, std::nullopt, QVariant(120.0)}});
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, saleId, op), QString());
    EXPECT_EQ(state(), QStringList{"1:2023-12-31|0|1|120|0"});
}

// A folder of a build before rows were marked: the upgrade marks each row
// with a kept base from its own lines, writing nothing else.
TEST_F(RowState, TheUpgradeMarksTheRowsTheirLinesChargeAndNothingElse)
{
    const RowStateCase c{"two meters, one charged by old lines",
                         {{1, kWater, "2023-01-01", "", 500, 500, 0, 3.2}, {2, kWater, "", "", 1000, 0, 0, 3.2}},
                         {SaveStep{"2023-06-05", {WaterLine(0, 500, 545)}}},
                         {},
                         {}};
    run(c);
    setUp({3, kFee, "2023-01-01", "2023-12-31", 0, 0, 1, 100});
    saveReceipt(7, QStringLiteral("2024-01-05"), {FeeLine(3, "2024-01-01", "2024-01-31", 1, 100)});
    const QStringList marked = state();
    ASSERT_EQ(marked, QStringList({"1:null|545|0|3.2|1", "2:null|0|0|3.2|0", "3:2024-01-31|0|1|100|1"}));
    db.exec(QStringLiteral("update aa_housechargeitem_base set charged=0"));
    const auto dump = [this] {
        return one(QStringLiteral("select group_concat(housechargeitemid||ifnull(enddate,'-')||ifnull(endqty,'-')||known||ifnull(qty,'-')||"
                                  "ifnull(price,'-'),';') from aa_housechargeitem_base"))
            .toString();
    };
    const QString before = dump();
    MarkChargedHouseRows(db, CurrentHouseStateSettings(), DecideItemRowsBefore20);
    EXPECT_EQ(state(), marked);
    EXPECT_EQ(dump(), before);
}
