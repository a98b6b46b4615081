#include "receipts/upgrade/earlierbuildsleft.h"

#include "receipts/upgrade/earlierstep14.h"
#include "receipts/upgrade/rowsfromreceipts.h"
#include "receipts/upgrade/unnamedlines.h"

// Always lists the rows of unnamed lines; only for a folder from a version between
// kHouseRowsFromReceiptsVersion and the listing version does it add what the earlier step 14 left.
HouseRowRepair ListWhatEarlierBuildsLeft(SqlConnection &conn, int fromVersion)
{
    HouseRowRepair out = ListRowsOfUnnamedLines(conn);
    if (fromVersion >= kHouseRowsFromReceiptsVersion && fromVersion < kEarlierBuildsListedVersion) {
        const EarlierStep14 step14 = EarlierStep14Of(conn);
        // When the earlier step 14 ran, its work is repaired; otherwise the rows it would have
        // covered are listed.
        out.add(step14.ran ? RepairWhatTheEarlierStep14Did(conn, step14) : ListWhereTheEarlierStep14LeftNoEntry(conn));
    }
    return out;
}
