#pragma once
// The step of version 12 (the upgrade step hook, once, inside the upgrade's
// transaction) on a folder an earlier build left at 11: the rows that the
// upgrade's statements of version 12 marked as emptied (an entry in
// aa_housechargeitem_base with known 0, no valid line of the item left)
// return to the start of their item's first line, as a void returns them:
// the row engine's own return (ReturnHouseItemRowsToBase, housestate.h), on
// the folder's own settings. Every row it moves is a line of the upgrade log.
#include "receipts/upgrade/repairrows.h"

class SqlConnection;

inline constexpr int kHouseStateRepairVersion = 12;

// Returns every marked row, on the caller's connection inside its
// transaction. Raises SqlError.
HouseRowRepair RepairEmptiedHouseItems(SqlConnection &conn);
