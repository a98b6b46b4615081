#pragma once
// The receipt lines of one charge item of one house and what its valid ones
// give the house's row of the item: the one rule of the house state, shared
// by the recompute after every receipt change and by the upgrade's repair.
//
//  - The paid-up date, for every kind, is the latest period end among the
//    valid lines. A line without one says nothing of how far the item is
//    paid: it never empties the date nor moves it back, and without any
//    dated line the row keeps the date it had before its first receipt.
//  - Periodic (0) and shared-energy (4) items take the end reading,
//    quantity and price of their latest valid line: the line of the latest
//    period end, then of the latest bill date, then the line written last
//    (a line without a period end comes after those with one).
//  - Metered items (1) take the reading where the chain of valid lines
//    ends: from the latest line (by period end, or the bill date for a line
//    without one, then bill date, then the line written last) on to the line
//    that starts at the reading it ended and was read at the same time (the
//    same period end, or for a line without one the same bill date: the
//    order such lines were written in says nothing) or entered after it,
//    and so on; the chain ends at the line no valid line continues. A
//    replaced or rolled-over meter starts at a reading no line ended at: its
//    chain is found by those dates alone. Quantity and price are those of
//    the line the chain ends with.
//  - A row takes what the lines read at or after its own start give (its
//    start date; a line is read at its period end, or without one at its
//    bill date): the lines before it cannot belong to it, so it never gets
//    a paid-up date before its start. A meter row of an item the house holds
//    in more than one row never takes a reading below its own start reading
//    (that reading is another row's meter); a row held alone does (a
//    replaced or rolled-over meter).
//  - A stored value that is no real date (a period end "2024-13-45" or
//    "abc") or no reading the program can hold (not a number, not finite,
//    10^15 or more in size) never counts: such a line is a line without
//    that value.
#include "core/db/sqlconnection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One line of an item on one of the house's receipts, as stored.
struct ItemLine {
    qint64 lineId = 0; // saledetailid
    qint64 saleId = 0;
    QString billCode, billDate, voidDate;
    bool valid = false; // its receipt is valid (billstate 0)
    QVariant startDate, endDate, startQty, endQty, qty, price;
};

// The item's lines on the house's receipts, valid ones only or all, in the
// order they were written (bill date, receipt, line).
QList<ItemLine> LoadItemLines(SqlConnection &conn, qint64 houseId, qint64 chargeItemId, bool validOnly);
// Its statement (for the query-plan check).
QString ItemLinesStatement(bool validOnly);

// A stored value as a date, when it is a real one (null and "" are none).
std::optional<QDate> RealDate(const QVariant &stored);
// A stored reading, quantity or price as a number, when it is one the
// program can hold; null is 0 (the recompute's reading of a missing value).
std::optional<double> RealNumber(const QVariant &stored);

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
};
// What the valid lines give that row (the lines read before its start left
// out; nothing of the reading where it falls below a shared row's start).
// The pointers of the answer point into `valid`.
LinesGive WhatTheLinesGiveTheRow(const QList<ItemLine> &valid, int kind, const RowStart &row);
