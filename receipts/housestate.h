#pragma once
#include "charging/amountformat.h"
#include "core/db/sqlconnection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

struct ItemDecision;
struct ItemLine;
struct ItemRow;
struct SystemSettings;

// A rule that decides the rows of an item of a house from all its lines
// (valid and void), its rows and the start-day setting: today's
// (DecideItemRows, itemlines.h), or an earlier version's the upgrade's steps
// supply (receipts/upgrade/earlierrules.h).
using ItemRule = ItemDecision (*)(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays);
ItemDecision DecideItemRows(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays);

// The house charge-item state recompute: after a receipt is saved, voided,
// un-voided or deleted, the state of its house (aa_housechargeitem: up to
// which end date and end reading each item is paid, the quantity and price
// of the last charge; aa_house: the deposit balance yjamt and the latest
// receipt date newchargedate) is recomputed from the house's valid receipts
// (billstate 0), for the charge items on that receipt.
//
// Per charge item of the receipt (and former item) that keeps a state
// (periodic 0, metered 1, shared energy 4; one-off 2, deposit 3 and other
// kinds keep none), the recompute reads the item's lines on the house's
// receipts, its rows and their kept bases once, lets the rule decide every
// row (DecideItemRows, itemlines.h: each row from the lines that name it and
// those naming no row; its paid-up date the latest period end, never before
// what it held before its first receipt; a meter the end of its chain of
// readings; lines without dates leave the date), then writes them:
//   - no state row: one is inserted from the lines naming no row (amt 0);
//     without such a valid line nothing is inserted;
//   - state rows: each row takes what its own lines give; what none gives
//     stays its set-up, kept in aa_housechargeitem_base (paid-up date,
//     reading, quantity and price) when the first receipt's recompute
//     updated it (a row the recompute inserts held nothing: enddate null,
//     endqty its startqty); the entry also says whether the row's own lines
//     charge it (charged: where its next line's reading starts,
//     ContinuedReadingColumn). Without a valid line of the item the rows
//     with a kept base return to it (one kept before that table existed,
//     known 0, to the start of the item's first line among the house's
//     receipts, void ones included: endqty that line's start reading,
//     enddate the day before its start as the start-day setting
//     (autoadd_startdays) made it, null where the row starts there; an entry
//     kept before it held quantity and price leaves those) and the entries
//     are dropped: the rows are as set up again. startdate and startqty
//     always stay.
// The house: yjamt is the sum of the deposit lines (kind 3) of its valid
// receipts, summed in decimals (SumAmounts; 0 when none), newchargedate its
// latest valid billdate (null).
//
// Runs on the caller's connection inside its open transaction; starts,
// commits and rolls back nothing. `formerItems` are charge items the
// receipt carried before a modification deleted or changed lines: they are
// recomputed too, so an item taken off a receipt goes back to its previous
// valid line. An unknown saleId changes nothing. Throws SqlError on any
// failure (the caller undoes the work and logs).
// A row returned to a kept base that holds no quantity and price (kept
// before version 16) keeps the quantity and price it stands at and keeps
// that base (no line's quantity and price becomes its set-up); `notices`
// gets "<item>：" + kSetUpUnknownNotice for the clerk.
void UpdateHouseChargeItemState(SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems = {},
                                QStringList *notices = nullptr);
inline const QString kSetUpUnknownNotice = QStringLiteral("此行原来的数量和单价不详，请在业主资料里核对");

// A house charge-item row as the house editor changed it: the end date
// (paid-up date), the end reading, the quantity and the price the clerk set,
// each only when changed (a null date clears it).
struct EditedHouseItem {
    qint64 rowId = 0; // housechargeitemid
    std::optional<QVariant> endDate{};
    std::optional<QVariant> endQty{};
    std::optional<QVariant> qty{};
    std::optional<QVariant> price{};
    // what the row held before the change (its 截止日期, 止码, 数量, 单价 as
    // loaded), when the editor gives it: a row no receipt changed yet keeps it
    // as its set-up
    bool beforeKnown = false;
    QVariant endDateBefore{}, endQtyBefore{}, qtyBefore{}, priceBefore{};
};
// Each value the clerk changes in the house editor is an event of the row's
// history (aa_housechargeitem_hand, version 20): stamped with the folder's
// written order, replayed among the row's lines (DecideItemRows), so the lines
// written before it no longer move that value and those written after meet
// it. A row no receipt changed yet first keeps what it held before the change
// as its base (its set-up; known 0 bases are made known from the start of the
// item's first line); a changed 止码 counts as read (the next line starts from
// it, also at 0). On the caller's connection, inside its transaction (the
// house save); throws SqlError.
void KeepEditedHouseItemBase(SqlConnection &conn, const QList<EditedHouseItem> &edits);
// Writes one change by hand of a row's field (HandChange::Date, Reading,
// Quantity, Price) into its history at the written order `order`.
void AddHandChange(SqlConnection &conn, qint64 rowId, const QVariant &order, int field, const QVariant &value);

// The settings the recompute follows: the start-day setting
// (autoadd_startdays) that made a paid-up date from a start date, and the
// amount decimals of the deposit balance. Receipt changes use the program's
// current ones; the database upgrade, which runs before they are loaded,
// passes the folder's own.
struct HouseStateSettings {
    int startDays = 0;
    AmountFormat amounts{};
};
HouseStateSettings CurrentHouseStateSettings();
// Those of the settings `s` (the program's, or a folder's own as read from
// its xt_accountset).
HouseStateSettings HouseStateSettingsOf(const SystemSettings &s);

// Writes a house row's state as the recompute writes it: its paid-up date,
// reading, quantity and price (its start date and start reading stay). On
// the caller's connection, inside its transaction; throws SqlError.
void SetHouseRowState(SqlConnection &conn, qint64 rowId, const QVariant &endDate, const QVariant &endQty,
                      const QVariant &qty, const QVariant &price);

// The rows of one charge item of one house, with no valid line of the item
// left, returned as a recompute returns them (to what they held before the
// first receipt that changed them; their kept bases dropped). Nothing else of
// the house changes. On the caller's connection, inside its transaction;
// the database may stand before version 15 (the upgrade's repair of 12): it
// is read as the version it stands at keeps it, and decided by `rule` (the
// upgrade's steps pass the rule of the version they repair); a base of
// unknown quantity and price goes as any other.
void ReturnHouseItemRowsToBase(SqlConnection &conn, qint64 houseId, qint64 chargeItemId,
                               const HouseStateSettings &settings, ItemRule rule);

// What the recompute sets the house itself to: the deposit balance (summed
// in decimals) and the latest valid bill date (null without one).
struct HouseTotals {
    double deposit = 0;
    QVariant latestBillDate;
};
HouseTotals HouseTotalsFromReceipts(SqlConnection &conn, qint64 houseId, const HouseStateSettings &settings);

// Marks, once, every row with a kept base as its own lines charge it or not
// (a folder of a build before the entries said so): only that flag is
// written, no date, reading, quantity or price; each item's rows decided by
// `rule` (the upgrade's step passes the rule of the version it repairs). On
// the caller's connection, inside its transaction (the upgrade); throws
// SqlError.
void MarkChargedHouseRows(SqlConnection &conn, const HouseStateSettings &settings, ItemRule rule);

// The rule an item's rows are decided by, and how the folder is read for
// it: today's (DecideItemRows, on the lines' written order, the kept meter
// decisions where the folder has them, and the clerk's changes by hand), or
// an earlier version's that the upgrade's steps supply
// (receipts/upgrade/earlierrules.h: the folder read as that version kept
// it, lines in key order and no change by hand).
struct RowRule {
    ItemRule decide = DecideItemRows;
    bool history = true; // reads the written order and the changes by hand
};
inline const RowRule kTodaysRule{};

// What the recompute decides for the rows of one item of one house, written
// nowhere, by `rule` (kTodaysRule: as a receipt change decides them, each
// row's history replayed). Every row of the item, in key order; a row the
// recompute would not write as it stands; under `settings` (the folder's own
// in the upgrade). On the caller's connection; throws SqlError.
// `leaveOut` takes lines out of the history before it is replayed (those a
// modification of their receipt is about to write anew).
// A row's four values and whether its reading was read (charged).
struct RowValues {
    QVariant endDate, endQty, qty, price;
    bool charged = false;
};
struct DecidedRow {
    qint64 id = 0;
    QVariant endDate, endQty, qty, price;
    // the reading the row's next line meets (ReadingMet)
    QVariant readingMet;
    bool charged = false;
    // what the row holds now (as stored, charged as last written), and the
    // reading its next line would meet from that
    RowValues held;
    QVariant heldReadingMet;
};
QList<DecidedRow> DecideHouseItemRows(SqlConnection &conn, qint64 houseId, qint64 chargeItemId, const RowRule &rule,
                                      const HouseStateSettings &settings,
                                      const std::function<bool(const ItemLine &)> &leaveOut = {});

// The same for every item of every house whose rows keep a state, decided in
// memory, items in house and item order: the rows and the changes by hand
// read in two statements, the lines in one statement per range of houses of
// about ItemsPerRead() items (the lines of a big folder are never held all
// at once). `each` gets the house, the item and what DecideHouseItemRows
// gives them once the item's lines are read; it may write the rows of its
// item, their changes by hand and its lines, and nothing else any later item
// reads (later ranges' lines are read after it).
void DecideEveryHouseItem(SqlConnection &conn, const RowRule &rule, const HouseStateSettings &settings,
                          const std::function<void(qint64 houseId, qint64 chargeItemId, const QList<DecidedRow> &)> &each);
// How many items' lines the reads of every item take at once (about: a
// house's items are read together); 1024 unless set (tests read small
// folders in ranges of one item). 0 sets it back.
qsizetype ItemsPerRead();
void SetItemsPerRead(qsizetype items);

// What each meter line of one item of one house does to the row it names
// where the row's history is replayed with every line judged where it meets
// the row (none decided yet): MeterPlacesAtReplay (itemlines.h), by line key.
// On the caller's connection (a database stamped at version 20); throws
// SqlError.
QHash<qint64, int> MeterPlacesOfHouseItem(SqlConnection &conn, qint64 houseId, qint64 chargeItemId,
                                          const HouseStateSettings &settings, qint64 guessedBelow = 0);

// The same for every meter item of every house whose rows keep a state,
// read as DecideEveryHouseItem reads them: `each` gets each item's places.
void MeterPlacesOfEveryHouseItem(SqlConnection &conn, const HouseStateSettings &settings, qint64 guessedBelow,
                                 const std::function<void(const QHash<qint64, int> &)> &each);

// Every item of every house decided by `before` and by `after` across
// `change`, in one read of the lines: the rows as they stand before `change`
// runs decided by `before` (a rule that replays no history: its lines as
// read without the written order's stamps), those after by `after`; `each`
// gets both of an item, row for row in the same order. `change` may write the rows' kept bases, marks and
// changes by hand and the lines' stamps (written order, new meter), and
// adds or removes no row (else SqlError); `each` as DecideEveryHouseItem's.
void DecideEveryHouseItemAcrossAChange(
    SqlConnection &conn, const RowRule &before, const RowRule &after, const HouseStateSettings &settings,
    const std::function<void()> &change,
    const std::function<void(qint64 houseId, qint64 chargeItemId, const QList<DecidedRow> &before,
                             const QList<DecidedRow> &after)> &each);

// Both at once, in one read of every item of every house: each meter item's
// places as MeterPlacesOfEveryHouseItem gives them (`places` gets them), then
// the item decided by `rule` as DecideEveryHouseItem decides it with those
// places kept (`each`), as it would be once `places` wrote them.
void DecideEveryHouseItemWithMeterPlaces(SqlConnection &conn, const RowRule &rule, const HouseStateSettings &settings,
                                         qint64 guessedBelow,
                                         const std::function<void(const QHash<qint64, int> &)> &places,
                                         const std::function<void(qint64, qint64, const QList<DecidedRow> &)> &each);

// Hands the recompute to the save engine (SetUpdateHouseChargeItemStateHandler):
// from then on every saved receipt recomputes its house.
void RegisterHouseStateRecompute();

// Every statement the recompute runs, for the query-plan check.
QStringList HouseStateStatements();
