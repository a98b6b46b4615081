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

// Loads every charge item of the house, in use or stopped, in ascending
// charge-item code (mode 0, the house id bound). A failure leaves the table
// closed (logged by the loader).
void LoadHouseChargeItems(MemTable &items, qlonglong houseId);

// The line carried forward from row `row` of a house's charge items: start
// date one period after the paid-up end date (CalcPeriodEndDate mode -1,
// count 0, which adds autoAddStartDays), else the item's own start date,
// else none; the old end date as the provisional end date; the last reading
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
// keep the row's start date; readings 0, quantity 1, the item's list price,
// its step plan, apportion values, meter multiplier and `formulaName`.
LineValues ChargeItemLine(const MemTable &items, int row, const QString &formulaName, const QDate &today);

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
