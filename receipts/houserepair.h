#pragma once
// The once-only repairs of house charge-item rows that the database upgrade
// runs, each the upgrade step hook of its version (registered at start):
//  - version 12: rows the earlier rule emptied when their only receipts were
//    voided, which the upgrade's statements have marked (an entry in
//    aa_housechargeitem_base with known 0 and no valid line of the item
//    left), are recomputed by the receipt recompute, which returns them to
//    the start of their item's first line;
//  - version 13: every row of a periodic, shared-energy or metered item with
//    lines on the house's receipts is set from those receipts where it does
//    not agree with them (see RepairHouseRowsFromReceipts).
// Both follow the folder's own settings (read from its xt_accountset: the
// upgrade runs before the program loads them).
#include <QList>
#include <QString>

class SqlConnection;

// The database versions whose upgrades run the repairs.
inline constexpr int kHouseStateRepairVersion = 12;
inline constexpr int kHouseRowsFromReceiptsVersion = 13;

// Recomputes every marked row, on the caller's connection inside its
// transaction. Raises SqlError.
void RepairEmptiedHouseItems(SqlConnection &conn);

// How many rows of one charge item a repair of version 13 set.
struct HouseRowRepairCount {
    qint64 itemId = 0;
    QString itemName;
    int fromLatestLine = 0; // rows behind their latest valid line
    int toFirstLine = 0;    // rows of items whose receipts are all void
};

// Version 13, per house and item, on the caller's connection inside its
// transaction (raises SqlError):
//  - With a valid line: the rows are set by the receipt recompute from the
//    latest valid line (in the recompute's order) when they are behind it.
//    A row is behind when its paid-up date is empty or earlier than the
//    line's period end (any kind, when the line has one), and, for a metered
//    item, when its reading is below the line's end reading, or differs from
//    it and is a reading of another valid line of the item (a meter replaced
//    or rolled over while the row stayed at the old meter). A row ahead (a
//    later paid-up date, a reading no receipt gives) is left as it is.
//  - Without a valid line but with void lines: the rows return to where the
//    item's first line started (FirstLineStart: paid-up date, reading,
//    quantity and price), unless their paid-up date is later than that
//    start's (a date a clerk set after the voids).
// Rows without any line on the house's receipts, rows of one-off, deposit
// and other kinds, and lines without a row (no row is made) are not
// touched. Answers the rows set per item that had any, by item code.
QList<HouseRowRepairCount> RepairHouseRowsFromReceipts(SqlConnection &conn);

// The upgrade log's lines of the counts ("按收据重算：物业费 2 行，水费 3 行").
QStringList HouseRowRepairNotes(const QList<HouseRowRepairCount> &counts);

// Makes the repairs the upgrade step hooks of their versions.
void RegisterHouseStateRepair();
