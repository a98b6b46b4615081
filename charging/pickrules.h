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

// The select of a picked house's charge items. Both tables have startdate
// and price: the house's own state (how far the item is paid, at which
// price this house pays it) is read under the hc_ names, the rest is the
// charge item's.
extern const QString kHouseChargeItemsFrom;
extern const QString kHouseChargeItemsColumns;

// The reading the next line of a house charge-item row starts from, as a
// column of a select over aa_housechargeitem a (the house pick and
// 转入开单 read it in place of the row's 止码). Once a receipt has charged
// the row it is the row's 止码 (endqty), where its receipts' readings end.
// Before that it is the reading the clerk set the row up with: its 止码
// where one was given (not empty, not 0: the meter was read since), else its
// 起码 (startqty): a new meter set up at 起码 1000 with 止码 left empty
// starts its first line at 1000. A row counts as charged while it has a
// kept base (aa_housechargeitem_base): the recompute keeps one from the
// first receipt that moves the row until no valid line of it is left.
QString ContinuedReadingColumn();

// Loads every charge item of the house, in use or stopped, in ascending
// charge-item code (mode 0, the house id bound). A failure leaves the table
// closed (logged by the loader).
void LoadHouseChargeItems(MemTable &items, qlonglong houseId);

// The period of a line continuing an item paid up to `paidUpTo`: it starts
// one period after (CalcPeriodEndDate mode -1, count 0, which adds
// autoAddStartDays) and ends where `qty` periods of a periodic item (kind 0)
// end, as the line rule computes it, or one period of the item's cycle for
// any other kind (a meter read monthly: the month from the start). No end
// where the cycle has no calendar length (吨, 度, …: the clerk gives it with
// the reading) or where it would lie before the start (a quantity of 0): a
// continued line never ends before it starts. Both empty for an invalid
// paid-up date.
struct LinePeriod {
    QString start, end; // "yyyy-mm-dd" or empty
};
LinePeriod ContinuedPeriod(const QDate &paidUpTo, int chargeFlag, int cycleFlag, double qty,
                           const PeriodOffsets &offsets);

// The line carried forward from row `row` of a house's charge items: the
// period continuing the paid-up end date (ContinuedPeriod with the house's
// quantity), else the item's own start date without an end, else neither;
// the last reading
// as both readings; the house's quantity and price; the charge item's code,
// name, remark, kind, cycle, step plan, apportion values, meter multiplier
// and formula text. Empty numbers read as 0.
LineValues CarriedForwardLine(const MemTable &items, int row, const PeriodOffsets &offsets);

// Deletes every line, from the first until none is left (a saved line
// becomes a deletion in the change log), with the controls disabled.
void DeleteAllLines(MemTable &lines);

// Replaces every line of `lines` with the house's charge items: the lines
// are deleted from the first until none is left, then each item row is
// posted as a carried-forward line, except that an item already among the
// new lines from the same start date (same chargeitemid, compared as text)
// adds its quantity to that line instead. The table's controls are disabled meanwhile. A before-post
// failure cancels that line and is passed on.
// An item the house holds in two rows due from one day is so charged on one
// line: the period and readings of its first row (as the loaded list holds
// them), the quantities of those rows summed; a row due from another day
// (taken on later, or paid further) is a line of its own. The receipt's line then belongs to
// every row of the item that had begun by the line's period end (a line
// without one: its bill date), and the recompute gives each of those rows
// its date and reading; a row begun after it keeps its own
// (receipts/itemlines.h).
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
