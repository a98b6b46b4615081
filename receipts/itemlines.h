#pragma once
// The receipt lines of one charge item of one house and what its valid ones
// give the house's rows of the item: today's rule of the house state, and
// only today's, shared by the recompute after every receipt change and the
// receipt import. The rules of earlier versions that the upgrade's steps
// still decide by are theirs (receipts/upgrade/earlierrules.h).
//
//  - A line names the row it pays (ss_saledetail.housechargeitemid): the
//    house pick, 转入开单, a row chosen on a typed line and the receipt
//    import name it. A row takes the lines that name it, and the lines that
//    name none (written before the rows were named, or of an item the house
//    did not hold) by the rule below; a line that names another row, or a
//    row the house no longer holds, pays no row of it.
//  - A row that takes no line naming no row is its history replayed (the
//    replay, below).
//  - A row that takes lines naming no row follows the rule of such lines
//    (RowByItsLines; before version 20 the rule of every row):
//    - the paid-up date, for every kind, is the latest period end among a
//      row's valid lines, never before what the row held before its first
//      receipt (its kept base): a back payment for months before that leaves
//      it there. A line without a period end says nothing of how far the item
//      is paid: it never empties the date nor moves it back, and without any
//      dated line the row keeps the date it had before its first receipt.
//    - Periodic (0) and shared-energy (4) items take the end reading,
//      quantity and price of their latest valid line: the line of the latest
//      period end, then of the latest bill date, then the line written last
//      (a line without a period end comes after those with one: it ranks
//      as the latest, whatever its bill date). A back payment (a line ending
//      on or before that kept date) gives neither: the row keeps those of its
//      latest other line, or of its set-up.
//    - Metered items (1) take the reading where the chain of valid lines
//      ends: from the latest line (by period end, or the bill date for a line
//      without one, then bill date, then the line written last) on to the line
//      that starts at the reading it ended and was read at the same time (the
//      same period end, or for a line without one the same bill date: the
//      order such lines were written in says nothing) or entered after it,
//      and so on; the chain ends at the line no valid line continues. A
//      replaced or rolled-over meter starts at a reading no line ended at: its
//      chain is found by those dates alone. Quantity and price are those of
//      the line the chain ends with. A back payment (a line ending on or
//      before the kept date) is no part of the chain: a reading of it never
//      moves the meter, back or forward.
//  - A line that names the row is the row's, whatever its time. A line
//    naming no row is the row's when it was read at or after the row's own
//    start (its start date; a line is read at its period end, or without one
//    at its bill date): a line before it cannot belong to it. Of an item the house holds in more
//    than one row, a line that names no row never gives a meter row a
//    reading below its own start reading (that reading is another row's
//    meter) nor any row its quantity and price (such a line carried the
//    rows' summed quantity); a line that names the row, or a row held
//    alone, does (a replaced or rolled-over meter).
//  - What the clerk set by hand in the house editor is the row's set-up
//    from that moment, per value: a line saved before the row was made is
//    never its own, and a line saved before the clerk set its 截止日期, 止码,
//    数量 or 单价 no longer moves that value (ItemRow::...SetAfter).
//  - A stored value that is no real date (a period end "2024-13-45" or
//    "abc") or no reading the program can hold (not a number, not finite,
//    10^15 or more in size) never counts: such a line is a line without
//    that value.
#include "core/db/sqlconnection.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// One line of an item on one of the house's receipts, as stored.
struct ItemLine {
    qint64 lineId = 0; // saledetailid
    qint64 saleId = 0;
    qint64 rowId = 0; // the house row it pays (housechargeitemid); 0: none named
    QString billCode, billDate, voidDate;
    bool valid = false; // its receipt is valid (billstate 0)
    QVariant startDate, endDate, startQty, endQty, qty, price;
    // when it was written (ss_saledetail.writtenorder, version 20): a row's
    // history replays its lines and the clerk's changes in this order; read
    // without the stamps (the repairs of earlier versions), its key
    qint64 order = 0;
    // the clerk confirmed at the save that this meter line starts a new meter
    bool newMeter = false;
    // what this meter line does to its row, decided once when it was written
    // (ss_saledetail.meterplace, version 21): 0 a back payment, k >= 1 it
    // moves the meter, k-th among its receipt's lines of the row; -1 none
    // decided (judged by its readings where it meets the row)
    int meterPlace = -1;
};
// Moved as bytes where a list of them grows (every line of a big folder is
// read at once by the upgrade's steps).
Q_DECLARE_TYPEINFO(ItemLine, Q_RELOCATABLE_TYPE);
// A line's place in the written order: its stamp, or its key where it has none.
qint64 LineOrder(const ItemLine &line);

// The item's lines on the house's receipts, valid ones only or all, in the
// order they were written (bill date, receipt, line), with the row each
// names; `rowsNamed` false reads a database from before version 15, whose
// lines name no row (the upgrade's repairs of earlier versions).
// `stamped` reads the written order and the new-meter confirmation (a
// database at version 20); without it a line's order is its key.
// `decided` reads the kept decision of the meter lines too (a database at
// version 21).
QList<ItemLine> LoadItemLines(SqlConnection &conn, qint64 houseId, qint64 chargeItemId, bool validOnly,
                              bool rowsNamed = true, bool stamped = false, bool decided = false);
// Its statement (for the query-plan check).
QString ItemLinesStatement(bool validOnly, bool rowsNamed = true, bool stamped = false, bool decided = false);
// A line as those statements read it, its columns from `at` on; the texts
// of its receipt taken from `before` where that is a line of the same
// receipt (read just before it).
ItemLine ItemLineOf(const SqlQuery &q, int at, bool rowsNamed, bool stamped, bool decided,
                    const ItemLine *before = nullptr);
// The lines of the receipts of the houses numbered from the first value up
// to below the second (a number, or a text for no end: numbers sort below
// texts), valid and void, naming their rows: the house (ifnull 0) and the
// item first, then the columns ItemLineOf reads (from 2), in no order:
// SortedAsWritten puts an item's lines in the order LoadItemLines gives them
// (bill date, receipt, line). `stamped` and `decided` as for LoadItemLines.
QString HousesItemLineStatement(bool stamped, bool decided);
// The same of the receipts whose house is no number (none, a text or bytes),
// without values: with the one above for every range of numbers, every line.
QString UnnumberedHousesItemLineStatement(bool stamped, bool decided);
void SortedAsWritten(QList<ItemLine> &lines);

// A stored date as a row keeps it: an empty text is null.
QVariant DateOrNull(const QVariant &v);
// A stored number as a row keeps it: null is 0.
QVariant NumberOrZero(const QVariant &v);

// A stored value as a date, when it is a real one (null and "" are none).
std::optional<QDate> RealDate(const QVariant &stored);
// A stored reading, quantity or price as a number, when it is one the
// program can hold; null is 0 (the recompute's reading of a missing value).
std::optional<double> RealNumber(const QVariant &stored);
// A stored number as that number, when it is one (RealNumber); else `otherwise`.
QVariant NumberOr(const QVariant &stored, const QVariant &otherwise);

// The day a line was read: its period end, or without one its receipt's
// bill date; none where neither is a real date.
std::optional<QDate> LineReadOn(const ItemLine &line);
// Whether a line that names no row can be the row's that starts on
// `rowStart` (its start date, none where it has no real one): it was read
// at or after that start, or on no day the folder tells.
bool ReadSinceRowStart(const ItemLine &line, const std::optional<QDate> &rowStart);

// What the valid lines of an item give its rows.
struct LinesGive {
    // the paid-up date, when a dated line gives one (decidesDate says the
    // same: without one the row keeps its own)
    bool decidesDate = false;
    std::optional<QDate> date;
    // the reading, when a line gives one
    std::optional<double> reading;
    // the line whose quantity and price the row takes (none: kept)
    const ItemLine *chargeLine = nullptr;
};
LinesGive WhatTheLinesGive(const QList<ItemLine> &valid, int kind);

// A house row of the item, as far as the lines that can belong to it go.
struct RowStart {
    QVariant startDate, startQty; // as stored
    bool sharesItsItem = false;   // the house holds the item in more rows
    qint64 id = 0;                // housechargeitemid: the lines naming it are its own
    // the paid-up date the row held before its first receipt (its kept
    // base, or what the clerk set in the house editor), when it had one: a
    // line ending on or before it is a back payment, which gives the row
    // neither its quantity and price nor its reading (a meter's too)
    std::optional<QDate> paidUpBefore{};
    // lines up to this order (written before the row was made, or before
    // the clerk set the value asked for by hand) are not the row's; 0: none
    qint64 linesAfter = 0;
};
// What the valid lines give that row: the lines that name it, whatever
// their time, and those naming no row read at or after its start (nothing
// of the reading where a line naming no row falls below a shared row's
// start). The pointers of the answer point into `valid`.
struct RowGive : LinesGive {
    // the row's own lines charge it: a line names it, or lines naming no row
    // give it what they give (not a reading the row refused as another
    // meter's); a kept base says nothing of it
    bool charged = false;
};
RowGive WhatTheLinesGiveTheRow(const QList<ItemLine> &valid, int kind, const RowStart &row);
// Whether the row takes the quantity and price of `line` (the line that
// gives its reading): a line naming it, or any line where the house holds
// the item in one row.
bool RowTakesQuantityAndPrice(const ItemLine &line, const RowStart &row);
// The line whose quantity and price the row takes of what `give` gives it:
// the line that gives the reading, where the row takes its quantity and
// price (RowTakesQuantityAndPrice); none otherwise.
const ItemLine *RowChargeLine(const LinesGive &give, const RowStart &row);

// ------------------------------------------------------------- the decision
// The recompute of one item of one house reads the item's lines (valid and
// void), its rows and their kept bases once, decides every row here (no
// database), then writes what it decided.

// A change the clerk made by hand to one value of a row in the house editor.
struct HandChange {
    enum Field { Date = 0, Reading = 1, Quantity = 2, Price = 3 };
    qint64 order = 0; // when, in the written order
    int field = Date;
    QVariant value;
};

// A house row of the item as stored, with its kept base
// (aa_housechargeitem_base: what it held before the first receipt that
// changed it).
struct ItemRow {
    qint64 id = 0; // housechargeitemid
    QVariant startDate, endDate, startQty, endQty, qty, price;
    int baseKnown = -1;         // -1 no kept base; 0 kept before the bases were known; 1 known
    QVariant baseDate, baseQty; // the kept values (known 1)
    // the kept quantity and price (null: kept before the base held them,
    // not known)
    QVariant baseQuantity, basePrice;
    bool charged = false; // as last written
    // the kept bases of the folder hold quantity and price (version 16 on):
    // a null one is a base kept before they did, not known
    bool baseHoldsSetUp = true;
    // what the clerk set by hand (aa_housechargeitem_set): the key of the
    // last receipt line saved when the row was made (lines up to it are not
    // its own) and when each of its 截止日期, 止码, 数量 and 单价 was last set
    // in the house editor (lines up to it no longer move that value); 0 none
    qint64 bornAfter = 0, dateSetAfter = 0, readingSetAfter = 0, qtySetAfter = 0, priceSetAfter = 0;
    // every change the clerk made by hand, in the written order
    // (aa_housechargeitem_hand, version 20; none read before it)
    QList<HandChange> hand;
};
Q_DECLARE_TYPEINFO(HandChange, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ItemRow, Q_RELOCATABLE_TYPE);


// ---------------------------------------------------------------- the replay
// A row's state is one history replayed: its set-up, then the clerk's
// changes by hand and the valid lines that name it, each applied in the
// order it was written (ItemLine::order, HandChange::order):
//  - a periodic or shared-energy line that ends on or before the paid-up
//    date it meets is a back payment;
//  - a meter line does what was decided when it was written
//    (ItemLine::meterPlace): a back payment, or it moves the meter, whatever
//    the reading it meets now; the lines of one receipt standing together
//    read in the meter's order fixed at the save. A dated meter line whose
//    period ends on or before the paid-up date its receipt's lines meet is a
//    back payment, whatever was decided;
//  - a meter line without a kept decision (none is left after the upgrade
//    to 21) is judged where it meets the row: starting below the reading it
//    meets, a back payment unless the clerk confirmed it as a new meter
//    (ItemLine::newMeter); starting at it or above, it goes on; a confirmed
//    new meter's line stands after the other lines of its receipt for the
//    row, and the lines of one receipt read in the meter's order from where
//    the row stands (MeterChain);
//  - a back payment changes nothing; any other line sets the reading,
//    quantity and price it carries, and its period end where it has one
//    (a paid-up date only moves forward);
//  - a change by hand sets its value; a 止码 set by hand counts as read;
//  - the reading a line meets is the row's 止码 once a line or the clerk set
//    it, before that its set-up 止码 where one was given (not 0), else its
//    起码.
struct ReplayState {
    QVariant endDate, endQty, qty, price; // as the row stores them
    bool read = false;                    // a line or the clerk set the reading (charged)
};
// One event of the history: a line (its pointer) or a change by hand.
struct RowEvent {
    qint64 order = 0;
    const ItemLine *line = nullptr;
    const HandChange *hand = nullptr;
};
// The history applied to `setUp` (`startQty`: the row's 起码). `decided`,
// where given, gets for each event (in the order given) what its line did:
// 0 a back payment, k >= 1 it moved the row, k-th among its receipt's lines
// standing together; -1 for a change by hand.
ReplayState ReplayRowHistory(int kind, const ReplayState &setUp, const QVariant &startQty,
                             QList<RowEvent> events, QList<int> *decided = nullptr);
// A meter line's start and end readings.
struct MeterReads {
    double from = 0, to = 0;
};
// The order in which a row's meter lines of one receipt read: from the
// reading `standsAt` the row stands at (none: from the lowest start), the
// line starting at it, else the one starting nearest above it (a reading
// missed), takes the row on to its end reading (a roll-over too), then the
// next. Returns the places in `readings` of the lines so taken, in that
// order; the others (none: no readings; or starting below where the row
// stands) are left out. `standsAfter`: where the chain leaves the row.
QList<int> MeterChain(std::optional<double> standsAt, const QList<std::optional<MeterReads>> &readings,
                      std::optional<double> *standsAfter = nullptr);
// Whether `line` is a back payment on a row standing at `state`.
bool IsBackPayment(int kind, const ItemLine &line, const ReplayState &state, const QVariant &startQty);
// The reading the next line of a row standing at `state` starts from.
QVariant ReadingMet(const ReplayState &state, const QVariant &startQty);

// A row as the recompute writes it.
struct RowState {
    qint64 id = 0;
    QVariant endDate, endQty, qty, price;
    bool charged = false;
    bool chargedChanged = false; // written only where it differs from what was kept
    // without a valid line: the row's kept base holds no quantity and price
    // (kept before version 16): the base stays (nothing makes a line's
    // quantity and price its set-up) and the clerk is told
    bool setUpUnknown = false;
    // the row keeps its base although no valid line is left (its history
    // holds changes by hand: the base is its set-up)
    bool keepsBase = false;
};

// A row the house does not hold yet, made from the item's lines.
struct NewRowState {
    QVariant startDate, endDate, startQty, endQty, qty, price;
};

// What the recompute writes for the item, in this order: the new row (with
// its kept base: unpaid at its start reading, charged by the lines it was
// made from); the kept base of every row without one (its whole set-up: what
// it holds now, before it is written); the rows, each with whether its own
// lines charge it; the kept bases dropped (the rows are as set up again).
struct ItemDecision {
    std::optional<NewRowState> newRow;
    bool keepBases = false;
    QList<RowState> rows;
    bool forgetBases = false;
};

// Where a row kept before the bases were known returns (the recompute, and
// the house editor's edit of such a row): the start of the item's first line
// among `lines` (all its lines on the house's receipts, void ones included,
// as LoadItemLines gives them): its paid-up date the day before that start by
// the start-day setting (null when the line has no start), its reading the
// line's start reading; unknown without a line.
struct FirstLineStart {
    bool known = false;
    QString start;     // the line's start date ("" when it has none)
    QVariant paidUpTo; // null when the line has no start
    QVariant startQty;
};
FirstLineStart FirstLineOf(const QList<ItemLine> &lines, int startDays);

// Decides the rows of an item of kind `kind` from all its lines on the
// house's receipts (valid and void, in the order written: LoadItemLines
// with validOnly false), the rows the house holds (in key order, with the
// clerk's changes by hand) and the start-day setting (the paid-up date
// before a line's start):
//  - no row: a new one from the valid lines naming no row (their start, the
//    date and reading they give, the quantity and price of the line that
//    gives the reading), none without such a line;
//  - valid lines: a row that takes no line naming no row is its history
//    replayed (ReplayRowHistory); a row taking lines that name no row
//    follows the rule of such lines (RowByItsLines), with what the clerk
//    last set by hand as its kept values;
//  - no valid line: a row with changes by hand keeps its base (its set-up)
//    and is replayed from it; every other row with a kept base returns to
//    it, date, reading, quantity and price (a base kept before the bases
//    were known: the start of the item's first line, its paid-up date the
//    day before that start by the start-day setting, none where the row
//    itself starts there, or unpaid at its start reading without any line;
//    quantity and price as they stand), and the bases are dropped (no row is
//    charged); rows without a kept base are not written.
ItemDecision DecideItemRows(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays);

// A row by the rule of lines naming no row: each row from the valid lines
// that are its own (WhatTheLinesGiveTheRow: the lines naming it, whatever
// their time, and those naming no row read at or after its start), each
// value from the lines saved after the row was made and after the clerk
// last set that value (ItemRow::...SetAfter): its paid-up date the latest
// period end of its lines, never before its kept date; its reading,
// quantity and price those of its latest line (a meter: where its chain
// ends) that is no back payment; what no line gives stays its set-up (the
// kept base: a base kept before it held quantity and price leaves those as
// they stand); charged where its own lines give it anything. `shared`: the
// house holds the item in more rows.
RowState RowByItsLines(int kind, const QList<ItemLine> &valid, const ItemRow &row, bool shared,
                       const FirstLineStart &first);
// DecideItemRows with another decision of a row whose item has valid lines
// (`valid`: those lines): the upgrade's steps decide with the rules of the
// versions they repair (receipts/upgrade/earlierrules.h).
using RowOfLines = std::function<RowState(int kind, const QList<ItemLine> &valid, const ItemRow &row, bool shared,
                                          const FirstLineStart &first)>;
ItemDecision DecideItemRowsBy(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays,
                              const RowOfLines &rowOfLines);
// What each meter line of the item does to the row it names where the row's
// history is replayed (ReplayRowHistory, the rows as DecideItemRows takes
// them): by line key, 0 a back payment, k >= 1 it moves the meter, k-th among
// its receipt's lines of the row. A voided receipt's lines get what they
// would do at their place were the receipt valid. Lines of no replayed
// history (naming no row, or a row following the rule of lines naming no
// row) are left out. A voided line written before the written order (its
// place twice its key, below `guessedBelow`: the first place given since)
// counts as confirmed a new meter by no one: the step of 20 took every old
// line starting where no line ended for one, voided lines too, while only
// the lines that stood valid had moved the office's meter so; such a line
// starting below the reading it meets is a back payment.
QHash<qint64, int> MeterPlacesAtReplay(const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays,
                                       qint64 guessedBelow = 0);
