#pragma once
// The once-only repair of house state rows that the database upgrade runs
// (version 12): rows the earlier rule emptied when their only receipts were
// voided, which the upgrade's statements have marked (an entry in
// aa_housechargeitem_base with known 0 and no valid line of the item left),
// are recomputed by the receipt recompute, which returns them to the start
// of their item's first line.
class SqlConnection;

// The database version whose upgrade runs the repair.
inline constexpr int kHouseStateRepairVersion = 12;

// Recomputes every marked row, on the caller's connection inside its
// transaction. Raises SqlError.
void RepairEmptiedHouseItems(SqlConnection &conn);

// Makes the repair the upgrade step hook of its version.
void RegisterHouseStateRepair();
