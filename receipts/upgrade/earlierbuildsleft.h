#pragma once
// The step of version 16 (the upgrade step hook, once, inside the upgrade's
// transaction) on a folder an earlier build left at 15 or before: after the
// row engine marks every row with a kept base as its own lines charge it or
// not (MarkChargedHouseRows, housestate.h), what earlier builds left that no
// rule can decide is listed for the office to check once, and a row moves
// only where the folder proves it. Every row it moves or lists is a line of
// the upgrade log.
#include "receipts/upgrade/repairrows.h"

class SqlConnection;

// the rows their own lines charge are marked; what earlier builds left is listed
inline constexpr int kEarlierBuildsListedVersion = 16;

// On the caller's connection inside its transaction (raises SqlError), on a
// folder being upgraded from `fromVersion`:
//  - Every row of an item a house holds in several rows that valid lines
//    naming no row (saved before version 15) are given to by the rule of
//    such lines, where they are given to more than one row: the row with
//    its state and those lines (ListRowsOfUnnamedLines, unnamedlines.h).
//    Nothing is written.
//  - On a folder the previous build's step of version 14 took there from
//    the earlier step 13 (its entry in the upgrade log, with the rows it
//    changed and listed: earlierstep14.h), every row it moved or left where
//    this build's step 14 would not have: back where the folder proves it,
//    else listed with both values; where the log holds no entry of it, the
//    rows it would have covered are listed as a check that could not be
//    made (ListWhereTheEarlierStep14LeftNoEntry). Not on a folder from
//    before 14: this upgrade's own step 14 judged it.
HouseRowRepair ListWhatEarlierBuildsLeft(SqlConnection &conn, int fromVersion);
