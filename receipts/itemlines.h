#pragma once
// The receipt lines of one charge item of one house and what its valid ones
// give the house's row of the item: the one rule of the house state, shared
// by the recompute after every receipt change and by the upgrade's repair.
//
//  - Periodic (0) and shared-energy (4) items follow their latest valid line:
//    the line of the latest period end, then of the latest bill date, then
//    the line written last; a line without a period end comes after those
//    with one (it does not say how far the item is paid). The row takes its
//    period end (none when it has none), end reading, quantity and price.
//  - Metered items (1) take their reading and their paid-up date each on its
//    own. The reading is where the chain of valid lines ends: from the
//    latest line (by period end, or the bill date for a line without one,
//    then bill date, then the line written last) on to the line entered
//    after it that starts at the reading it ended, and so on. A replaced or
//    rolled-over meter starts at a reading no line ended at: its chain is
//    found by those dates alone. Quantity and price are those of the line
//    the chain ends with. The paid-up date is the latest period end among
//    the valid lines; lines without one say nothing of it, and without any
//    the row keeps the date it had before its first receipt.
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
    // the paid-up date: set when the lines decide it (nullopt inside: none)
    bool decidesDate = false;
    std::optional<QDate> date;
    // the reading, when a line gives one
    std::optional<double> reading;
    // the line whose quantity and price the row takes (none: kept)
    const ItemLine *chargeLine = nullptr;
};
LinesGive WhatTheLinesGive(const QList<ItemLine> &valid, int kind);
