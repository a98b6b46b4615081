#pragma once
#include "charging/amountformat.h"
#include "core/db/memtable.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// What a pick writes into a host's line table (the receipt lines, or a
// house's charge items): the house's charge items carried forward from where
// they were last paid, and a charge item chosen for one line. No window here;
// every line is posted through the table's own before-post rule.

// Field/value pairs of one line, in the order they are written.
using LineValues = QList<QPair<QString, QVariant>>;

// The select of a picked house's charge items, one row per house row (an
// item the house holds twice, two parking spaces or two meters, is two
// rows). Both tables have startdate and price: the house's own state (its
// key, how far the row is paid, at which price this house pays it) is read
// under the hc_ names, the rest is the charge item's.
extern const QString kHouseChargeItemsFrom;
extern const QString kHouseChargeItemsColumns;
extern const QString kHouseChargeItemsOrder; // charge-item code, then the row's key

// The reading the next line of a house charge-item row starts from, as a
// column of a select over aa_housechargeitem a (the house pick,
// 转入开单 and the receipt import read it in place of the row's 止码). Once
// the row's own lines charge it, it is the row's 止码 (endqty), where those
// lines' readings end. Before that it is the reading the clerk set the row
// up with: its 止码 where one was given (not empty, not 0: the meter was read
// since), else its 起码 (startqty): a new meter set up at 起码 1000 with 止码
// left empty starts its first line at 1000. Whether the row's own lines
// charge it (a valid line names it, or lines naming no row give it their
// reading by the house state's rule) the recompute decides from the lines
// and marks in the row's kept base (aa_housechargeitem_base.charged); a kept
// base alone never makes a row charged. So a second meter taken on beside a
// charged one still starts at its own 起码.
QString ContinuedReadingColumn();

// Loads every charge item of the house, in use or stopped, in ascending
// charge-item code and row key (mode 0, the house id bound). A failure
// leaves the table closed (logged by the loader).
void LoadHouseChargeItems(MemTable &items, qlonglong houseId);

// The period of a line from `start` ("yyyy-mm-dd"): it ends where `qty`
// periods of a periodic item (kind 0) end, as the line rule computes it, or
// one period of the item's cycle for any other kind (a meter read monthly:
// the month from the start). No end where the cycle has no calendar length
// (吨, 度, …: the clerk gives it with the reading) or where it would lie
// before the start (a quantity of 0): a proposed line never ends before it
// starts. Both empty for an empty start.
struct LinePeriod {
    QString start, end; // "yyyy-mm-dd" or empty
};
LinePeriod PeriodFrom(const QString &start, int chargeFlag, int cycleFlag, double qty, const PeriodOffsets &offsets);
// The period of a line continuing an item paid up to `paidUpTo`: it starts
// on the paid-up day moved by the start-day setting (CalcPeriodEndDate mode
// -1, count 0, which adds autoAddStartDays: 0, a new folder's setting,
// starts it ON the paid-up day) and runs as PeriodFrom. Both empty for an
// invalid paid-up date.
LinePeriod ContinuedPeriod(const QDate &paidUpTo, int chargeFlag, int cycleFlag, double qty,
                           const PeriodOffsets &offsets);
// The next period of a house row: the period continuing its paid-up date
// ("" none), never before the row's own start (`rowStart`, as stored): a
// row paid up to a day before it began starts where it began. A row never
// paid starts at its start, without an end (the line rule gives a periodic
// line its end).
LinePeriod RowNextPeriod(const QString &paidUpTo, const QString &rowStart, int chargeFlag, int cycleFlag, double qty,
                         const PeriodOffsets &offsets);

// The line carried forward from row `row` of a house's charge items: the
// key of the house row it pays (housechargeitemid, from hc_housechargeitemid),
// the row's next period (RowNextPeriod with the row's quantity); the last
// reading as both readings; the row's quantity and price; the charge item's
// code, name, remark, kind, cycle, step plan, apportion values, meter
// multiplier and formula text. Of an item `items` holds in more rows the
// remark is the row's own where it has one (东区车位, 厨房水表: what tells
// the lines apart on the receipt). Empty numbers read as 0.
LineValues CarriedForwardLine(const MemTable &items, int row, const PeriodOffsets &offsets);

// Deletes every line, from the first until none is left (a saved line
// becomes a deletion in the change log), with the controls disabled.
void DeleteAllLines(MemTable &lines);

// Replaces every line of `lines` with the house's charge items: the lines
// are deleted from the first until none is left, then each row of the
// house's charge items is posted as its own carried-forward line, naming the
// row it pays: an item the house holds in two rows gets two lines, each from
// that row's own next period, at its own price and quantity (a periodic
// line's quantity is a number of periods, never a count of rows). The
// recompute then gives each row the lines that name it (receipts/itemlines.h).
// The table's controls are disabled meanwhile. A before-post failure cancels
// that line and is passed on.
void ReplaceLinesWithHouseItems(MemTable &lines, const MemTable &items, const PeriodOffsets &offsets);

// The line of a charge item picked into a grid row, from row `row` of an
// aa_chargeitem select: periodic items (kind 0) start `today`, other kinds
// have no start date; no end date, readings 0, quantity 1, the item's list
// price, its step plan, apportion values, meter multiplier and
// `formulaName`. It names every field of a line that depends on its item,
// so written over a line that held another item it leaves nothing of that
// item behind (only the line's remark stays, which the clerk chooses).
LineValues ChargeItemLine(const MemTable &items, int row, const QString &formulaName, const QDate &today);

// (Re)fills the current line of `lines` (in edit or insert state) with
// charge item `row` of an aa_chargeitem select, exactly as a first pick of
// that item into an empty line does (ChargeItemLine): the grid cell's pick
// of the receipt entry and of the house editor, the batch picker.
void FillLineWithChargeItem(MemTable &lines, const MemTable &items, int row, const QString &formulaName,
                            const QDate &today);
// A code typed into the current line's code cell (by_chargeitemno; the line
// in edit or insert state): the code of the item the line holds keeps it
// (Kept, as an empty code does); the code of another item fills the line
// with that item exactly as the list's pick of it does
// (FillLineWithChargeItem: Filled); a code no item has is Unknown, the line
// untouched. Reads aa_chargeitem on the calling thread.
enum class TypedCode { Kept, Filled, Unknown };
TypedCode FillLineWithTypedItemCode(MemTable &lines, const QDate &today);

// How many rows of `items` (a house's charge items, or a list of them with
// items the house does not hold) name the house row's item of row `row`
// (the house holds it that many times; 0 for an item it does not hold), and
// whether that is more than one: a pick of that item must say which row.
int RowsOfItemIn(const MemTable &items, int row);
bool ItemHeldInMoreRows(const MemTable &items, int row);

// The receipt entry's pick of a code cell whose drop-down lists the house's
// rows (one entry per row of an item the house holds, one per item it does
// not): a row's entry makes the current line that row's carried-forward line
// (CarriedForwardLine of a list that has the hc_ columns, the formula text
// `formulaName`; a remark the line has stays), naming the row; an item the house
// does not hold fills it as FillLineWithChargeItem and names no row. A saved
// line (one a receipt being changed holds: not inserted) of the row's own
// item only takes the row: its period, readings, quantity and price are what
// was paid, not the row's next proposal.
void FillLineWithHouseRow(MemTable &lines, const MemTable &items, int row, const QString &formulaName,
                          const PeriodOffsets &offsets);
void FillLineWithUnheldItem(MemTable &lines, const MemTable &items, int row, const QString &formulaName,
                            const QDate &today);

// The text of a formula by its key (the data module's FDM_Calcformula, or
// `scratch` when there is none); empty when there is no such formula.
QString CalcFormulaName(qlonglong calcFormulaId, MemTable &scratch);

// Writes the values whose fields the table has into its current row (which
// must be in edit or insert state or browsing a row); others are skipped,
// so one line shape serves line tables with fewer columns.
void WriteLineValues(MemTable &lines, const LineValues &values);

// A cell as the text a host control shows: numbers in the general number
// text ("88.5", "3"), anything else as stored (null as "").
QString CellDisplayText(const MemTable &table, int row, QStringView field);

// The offsets of the current system settings.
PeriodOffsets CurrentPeriodOffsets();
