#pragma once
// The once-per-folder repairs of house charge-item rows as the upgrade's
// step hooks (SetUpgradeStepHook, core/upgrade/upgradedatabase.h): which
// version's step runs which repair, each once, inside the upgrade's
// transaction, on the folder's own settings, every row it changes or lists
// a line of the upgrade log (NoteHouseRowRepair):
//   12  RepairEmptiedHouseItems (emptieditems.h)
//   13  nothing any more (step13order.h: what its earlier form did is judged
//       by 14 and 16)
//   14  RepairHouseRowsFromReceipts (rowsfromreceipts.h), on the earlier
//       step 13 the folder shows (EarlierStep13Of)
//   16  MarkChargedHouseRows (the row engine, housestate.h), then
//       ListWhatEarlierBuildsLeft (earlierbuildsleft.h)
//   17  NameRowsOfLinesOfItemsHeldOnce (lineswithoutrow.h)
//   19  MarkWhatEarlierUpgradesListed (earlierlistings.h)
//   20  StampWrittenOrder (writtenorder.h)
//   21  KeepMeterDecisions (keptmeterdecisions.h)
//   22  ListRowsOfReceiptsMadeAgain (remadereceipts.h), then
//       KeepWhatEveryRowHolds (heldvalues.h)

// Makes the repairs the upgrade step hooks of their versions (at start,
// before the login's upgrade).
void RegisterHouseStateRepair();
