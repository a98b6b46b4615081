#pragma once
// The rules of earlier versions that the upgrade's steps still decide rows
// by, on the folders those versions left. The row engine (itemlines.h,
// housestate.h) holds today's rule only; a step that must know what an
// earlier build would have made of a row asks here.
#include "receipts/housestate.h"

// The rule of the versions before 20: every row by the rule of lines naming
// no row (RowByItsLines: the latest period end, a meter's chain of
// readings, the clerk's marks as line keys), none replayed; no change by
// hand counts (those versions kept none), so a row without a valid line
// returns to its kept base.
ItemDecision DecideItemRowsBefore20(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows,
                                    int startDays);

// That rule with the folder read as those versions kept it: lines in key
// order, no change by hand (DecideHouseItemRows, DecideEveryHouseItem).
inline const RowRule kRuleBefore20{DecideItemRowsBefore20, false};
