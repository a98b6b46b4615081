#pragma once
#include "charging/period.h"

#include <QList>
#include <QPair>
#include <QString>

class MemTable;

// The requests to open a new receipt pre-filled: set by the window that asks
// (the reminder list's 转入开单, a receipt's copy) and consumed, then reset to
// 0, by the receipt entry when it opens. UI thread only; 0 = none.

extern int gCopySaleIdMaster;              // copy the master of this receipt
extern int gCopySaleIdDetail;              // copy the lines of this receipt
extern int gChargeRemindHouseId;           // the house of a due charge item
extern int gChargeRemindHouseChargeItemId; // that house charge item
extern int gContractRemindHouseIdMaster;   // a house whose contract ends
extern int gContractRemindHouseIdDetail;   // with all its charge items
extern int gOwnerRemindHouseIdMaster;      // a house that has not paid
extern int gOwnerRemindHouseIdDetail;      // with all its charge items

// 转入开单 of a reminder list (kinds of charging/reminderrules.h): stores the
// request: for the charge kind the house and that house charge item, for the
// contract and owner kinds the house with all its charge items. False (and
// nothing stored) for the other kinds or a row without a house.
bool StoreReminderPrefill(int kind, int houseId, int houseChargeItemId);

// ------------------------------------------------------------------ sources
// What a pre-filled receipt is built from: the sources the receipt entry's
// loaders read on their workers (into tables of their own) and the values
// the entry then takes over on the user-interface thread.

// Source kinds.
namespace PrefillSource {
inline constexpr int Copy = 0;         // a copy of a receipt
inline constexpr int ChargeDue = 1;    // a due charge item
inline constexpr int ContractEnd = 2;  // a house whose contract ends
inline constexpr int OwnerReminder = 3; // a house that has not paid
} // namespace PrefillSource

// The header source: kind 0 the receipt view row of receipt `id`, kinds
// 1-3 the house view row of house `id`. Another kind closes the table. A
// failed read is logged by the loader and leaves the table closed.
void LoadPrefillHeaderSource(MemTable &source, int kind, qint64 id);
// The line source: kind 0 the lines of receipt `id` (receipt line view, in
// charge-item code order); kind 1 the house charge item `id`; kinds 2 and 3
// every charge item of house `id` (charge-item code order, then row), each
// under the names of the receipt line view (d_remark the house charge item's
// remark, housechargeitemid its key).
void LoadPrefillLineSource(MemTable &source, int kind, qint64 id);

// The header values a pre-fill sets: the house key (all kinds) and the texts
// of the entry's controls by object name (numbers as general number texts).
// Kind 0 takes the house, its owner and details, the staff, department,
// payment kind, section and remark of the copied receipt (its date, number
// and operator stay those of the new receipt); kinds 1-3 the house, owner
// and details. Other kinds, and an empty or closed source, give no texts.
struct PrefillHeader {
    qint64 houseId = 0;
    QList<QPair<QString, QString>> texts; // control object name, text
};
PrefillHeader PrefillHeaderFromSource(const MemTable &source, int kind);

// Appends one posted line per source row (the line table's before-post rule
// computes each), every source field except saleid and saledetailid taken
// over by the kind of the line's field of that name:
//   - text: copied as text; boolean: copied;
//   - date, date and time: an empty source value clears the field; kind 0
//     copies the date ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss"); kinds 1-3 take
//     from enddate the row's next period (RowNextPeriod with the row's
//     start, kind, cycle and quantity: never before the row's start, never
//     ending before it starts), never take startdate, copy other dates;
//   - numbers: an empty source value gives 0; kinds 1-3 take endqty as both
//     readings and never take startqty; otherwise copied;
//   - the house row a line pays (housechargeitemid): kinds 1-3 name the
//     source row, so each row of an item held twice is its own line; a copy
//     names the rows the copied lines named (the same house's); none stays
//     none. The save makes sure each written line names a row of its
//     receipt's house (BindLinesToHouseRows).
// Lines already in the table stay; at the end the first line is current.
// A before-post failure cancels that line and is passed on (the lines
// appended before it stay).
void AppendLinesFromSource(MemTable &lines, const MemTable &source, int kind, const PeriodOffsets &offsets);

// The pending requests as a receipt entry takes them (on the user-interface
// thread, when it prepares a new receipt): each request value above 0, in
// the order copy, charge-due, contract, owner, as (source kind, key) of the
// header and of the lines; every request value is set back to 0.
struct PrefillRequests {
    QList<QPair<int, qint64>> header;
    QList<QPair<int, qint64>> lines;
    bool isEmpty() const { return header.isEmpty() && lines.isEmpty(); }
};
PrefillRequests TakePrefillRequests();
