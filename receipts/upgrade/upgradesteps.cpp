/*
 * Binds each house-row repair to the upgrade step of its version through SetUpgradeStepHook, with
 * an empty hook for version 13. Hooks whose repair returns a HouseRowRepair pass it to
 * NoteHouseRowRepair under their version. A joint hook covers an upgrade that runs both 21 and 22
 * with one function.
 */
#include "receipts/upgrade/upgradesteps.h"

#include "core/db/sqlconnection.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/housestate.h"
#include "receipts/upgrade/earlierbuildsleft.h"
#include "receipts/upgrade/earlierrules.h"
#include "receipts/upgrade/earlierlistings.h"
#include "receipts/upgrade/emptieditems.h"
#include "receipts/upgrade/heldvalues.h"
#include "receipts/upgrade/keptmeterdecisions.h"
#include "receipts/upgrade/lineswithoutrow.h"
#include "receipts/upgrade/remadereceipts.h"
#include "receipts/upgrade/rowsfromreceipts.h"
#include "receipts/upgrade/step13order.h"
#include "receipts/upgrade/writtenorder.h"

void RegisterHouseStateRepair()
{
    SetUpgradeStepHook(kHouseStateRepairVersion, [](SqlConnection &conn) {
        NoteHouseRowRepair(conn, RepairEmptiedHouseItems(conn), kHouseStateRepairVersion);
    });
    // Version 13 gets an empty hook, so that step does nothing.
    SetUpgradeStepHook(kEarlierHouseRowsRepairVersion, {});
    SetUpgradeStepHook(kHouseRowsFromReceiptsVersion, [](SqlConnection &conn) {
        // the stored version is still the one the upgrade started from
        NoteHouseRowRepair(conn, RepairHouseRowsFromReceipts(conn, EarlierStep13Of(conn, StoredDatabaseVersion(conn))),
                           kHouseRowsFromReceiptsVersion);
    });
    SetUpgradeStepHook(kEarlierBuildsListedVersion, [](SqlConnection &conn) {
        // Rows are marked first, in the same hook, before the listing for version 16 is made.
        MarkChargedHouseRows(conn, FolderSettings(conn), DecideItemRowsBefore20);
        NoteHouseRowRepair(conn, ListWhatEarlierBuildsLeft(conn, StoredDatabaseVersion(conn)),
                           kEarlierBuildsListedVersion);
    });
    SetUpgradeStepHook(kRowsSetByHandVersion, [](SqlConnection &conn) { NameRowsOfLinesOfItemsHeldOnce(conn); });
    SetUpgradeStepHook(kEarlierListingsMarkedVersion, [](SqlConnection &conn) { MarkWhatEarlierUpgradesListed(conn); });
    SetUpgradeStepHook(kWrittenOrderVersion, [](SqlConnection &conn) {
        NoteHouseRowRepair(conn, StampWrittenOrder(conn), kWrittenOrderVersion);
    });
    SetUpgradeStepHook(kKeptMeterDecisionVersion, [](SqlConnection &conn) { KeepMeterDecisions(conn); });
    // rowsAsHeld wraps a keeping function: the remade receipts are listed first, then the
    // keeping's result is added, and both are noted under kRowsAsHeldVersion.
    const auto rowsAsHeld = [](HouseRowRepair (*keep)(SqlConnection &)) {
        return [keep](SqlConnection &conn) {
            // the log's evidence first: it reads the changes by hand kept before 20
            HouseRowRepair r = ListRowsOfReceiptsMadeAgain(conn);
            r.add(keep(conn));
            NoteHouseRowRepair(conn, r, kRowsAsHeldVersion);
        };
    };
    // Used alone for version 22; the joint hook for 21 and 22 uses the combined keeping function
    // instead, noted under 22 as well.
    SetUpgradeStepHook(kRowsAsHeldVersion, rowsAsHeld(KeepWhatEveryRowHolds));
    // one read of every item serves both where an upgrade runs both
    SetJointUpgradeStepHook(kKeptMeterDecisionVersion, kRowsAsHeldVersion,
                            rowsAsHeld(KeepMeterDecisionsAndWhatEveryRowHolds));
}
