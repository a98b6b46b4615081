#pragma once
// The step of version 14 (the upgrade step hook, once, inside the upgrade's
// transaction) on a folder upgraded from before version 14: the rows
// an earlier build's fault left behind their own receipts are set from
// them by the row engine's rule (WhatTheLinesGiveTheRow, itemlines.h), and
// what cannot be decided is listed. It follows the folder's own settings
// (read from its xt_accountset: the upgrade runs before the program loads
// them). Every row it changes and every row it lists is a line of the
// upgrade log; nothing else of a house changes.
#include "receipts/upgrade/repairrows.h"
#include "receipts/upgrade/step13order.h"

class SqlConnection;

inline constexpr int kHouseRowsFromReceiptsVersion = 14;

// On the caller's connection inside its transaction (raises
// SqlError). Each row of a periodic, shared-energy or metered item with
// lines on its house's receipts is judged on its own; rows without such
// lines, other kinds and the receipts themselves are not touched, no row and
// no kept base is made, and nothing of the house itself is written.
//
// With valid lines, the row is set toward what they give (the rule of the
// house state, itemlines.h) only where it still stands where an earlier
// valid line put it, or where it stood before one of them: its paid-up date
// (none; a line's period end or a "2024-13-45" an old build copied from one;
// the day before a line's start by the start-day setting) or its reading (a
// line's start or end reading) is such a value while the receipts give
// another. A row also stands before its lines when it is empty as the void
// rule of the builds before version 11 left it (no paid-up date, its start
// reading) and voided lines are there. Its date moves only forward and never
// before the row's own start; a row started after all its lines is left. A
// later date, or a value no receipt gives, is a clerk's and stays. Quantity
// and price follow the line that gives the reading (the latest line), where
// the house holds the item in one row.
//
// With void lines only, the row is left as it is, unless the folder shows
// that the void rule of the builds before version 11 emptied it: that rule
// set a meter's reading to the row's start reading, where a void since
// returns it to the reading its first voided receipt started from; a meter
// row of the house emptied so (no paid-up date, its start reading, which
// that receipt did not start from) shows it for the receipt voided last
// among its item's, and for every row of the house in the same shape whose
// item's last void was that receipt. Such a row returns to where its first
// voided receipt started (the day before its start, or none where the row
// starts there; its start reading); quantity and price stay. Any other row
// that looks emptied (no paid-up date with its start reading or 0, or
// quantity and price 0) is listed with where its first voided receipt
// started.
//
// A start-day setting beyond a month either way is refused: no paid-up date
// is made or judged from it (a note says so).
//
// A folder that the earlier form of the step of version 13 took there
// (`step13.ran`, see EarlierStep13Of) gets the same repair, and besides:
//  - that step set every row of an item with valid lines to its latest line
//    (latest by period end, a meter's undated line at its bill date, then
//    bill date, then the line written last) wherever the row looked behind
//    it, also where the row held a value a clerk had typed in the house
//    editor after the receipts; the house editor kept that value in the
//    row's kept base (known 1), which the step left. A row standing where
//    the step put it whose kept base holds a value the step would have
//    moved is judged by what the folder holds of the order of that value,
//    the item's receipts and the step:
//     - a receipt of the item saved, changed, voided or un-voided after the
//       day of that step (its operation log, else its bill and void dates)
//       had the row recomputed by that build since: the row is where that
//       receipt put it and is judged as any row, and no line names the step;
//     - the operation log proves that order only where it is whole (see
//       OperationLog, step13order.h): where its days do not rise with its
//       keys (the clock went back) no receipt counts as before or after the
//       step, and where a receipt has no log rows while others have, that
//       receipt is not taken for one before the step by its bill date; the
//       row is listed, not moved;
//     - the value goes back (date and reading; quantity and price stay) only
//       where every receipt of the item came before the step's day and the
//       value can only have been typed after the receipts: a date within or
//       after their periods, or a reading above where the first line
//       started (a meter runs forward from the reading it was set up at);
//     - otherwise the folder cannot tell whether the value came before or
//       after a line, and the row is listed with both values, not moved: a
//       receipt of the step's day or a step of unknown day, voided receipts
//       (a void or un-void after the edit set the row the same way), a line
//       that starts from the value (written after it, or the line the clerk
//       undid), a reading below where the first line started (a new meter's,
//       or the reading the row was set up at before its first receipt).
//    A value equal to where the first line started (the day before its
//    start, its start reading) or a date before the first line's start is
//    the row's state before its receipts: the row is judged as any row;
//  - the step set every row of voided receipts to where its first receipt
//    started (with that line's quantity and price) and forgot its kept
//    base, and set rows of a second item row to dates before their own
//    start: such rows are listed, the latter with its kept value where it
//    has one, the former with the day of that upgrade (a backup made after
//    it holds the overwritten row).
// A folder created at version 13 (`step13.madeAt13`) never ran the rules of
// the builds before it: no row is judged by the shapes their void rule left
// (returned or listed as emptied at a void), and no line speaks of a step of
// 13; its rows are judged as any folder's otherwise.
//
// The houses of changed rows whose deposit balance or latest charge date
// differ from what their valid receipts give are listed (not written).
// (EarlierStep13, EarlierStep13Of and the judgment of a kept value:
// step13order.h.)
HouseRowRepair RepairHouseRowsFromReceipts(SqlConnection &conn, const EarlierStep13 &step13 = {});
