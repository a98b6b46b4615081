#pragma once
// What the previous build's step of version 14 did on a folder of the
// earlier step 13, judged again by this build's rule (step13order.h).
//
// That step returned a row standing where the earlier step 13 put it to the
// value kept for it (a clerk's, in the house editor) wherever no valid line
// started from that value and no receipt of the item was voided, without
// asking whether a receipt was written after step 13: a row that a receipt
// written after that step from the reading (or period) the entry proposed
// had moved on went back to the older value (530 back to 5: the next reading
// 540 then charged 5→540). It also returned the reading a row was set up at
// and left silently the rows where a line starts from the kept value. Its
// upgrade log entry ("… 数据升级到第 14 版：") names each row it changed
// ("4-107 水费：无 / 530 → 无 / 5（回到房屋资料里收据之后手工设定的值，第 13 版升级曾
// 按收据 SK0157 改掉它）") and each it listed.
#include "receipts/upgrade/repairrows.h"
#include "receipts/upgrade/step13order.h"

#include <QDate>
#include <QStringList>

// The entry of that step in the folder's upgrade log (and in an upgrade
// report still waiting in the database for the log), the newest entry of
// reaching version 14.
struct EarlierStep14 {
    bool ran = false;
    QDate on;             // the day of that upgrade
    EarlierStep13 step13; // the earlier step 13 as the folder stood before it
    QStringList changed, listed;
};
// From the folder's upgrade log and waiting report. The step 13 before it:
// the entry just older than it reaching version 13 (its day); with no older
// entry, kept bases of unknown state show a folder upgraded before (a step
// of 13 of unknown day), else the folder was made at 13; an older entry of
// another version: no step of 13 ran.
EarlierStep14 EarlierStep14Of(SqlConnection &conn);
// The same from the text of an upgrade log (the entries newest first).
EarlierStep14 EarlierStep14OfLog(const QString &logText, bool unknownBases);

// On the caller's connection inside its transaction (raises SqlError). For
// every row of a periodic, shared-energy or metered item with lines on its
// house's receipts, on a folder where that step ran after the earlier step
// 13:
//  - a row it returned to the kept value (its changed line, the row still
//    there, no receipt of the item worked after that upgrade) is judged as
//    this build's step 14 judges it, on the value it held before (the old
//    value of the line) and the receipts that upgrade saw:
//     - where that goes back too, the row stays;
//     - where a receipt written after step 13 had the row recomputed since,
//       the row goes back to what its valid lines give only where the folder
//       proves it: that receipt's operation log is whole and dated after
//       step 13, one of its lines starts where the item stood after step 13
//       (the reading or period the entry proposed, not the kept value), and
//       the valid lines give the row the value it held before; logged as
//       changed, naming that receipt. Otherwise listed with both values;
//     - where the folder cannot tell, listed with both values and why;
//  - a row it left without a line while this build's rule lists it (a line
//    starts from the kept value: the clerk's 110 typed back) is listed as
//    this build's step 14 lists it;
//  - a row that moved since (a receipt of the item worked after that
//    upgrade) is judged by its receipts only; where a line of such a receipt
//    starts from the value that step returned while this build's rule would
//    not have returned it, the row is listed with that receipt.
// Rows a receipt of the day of that upgrade may have moved, or whose day the
// operation log cannot tell, are listed rather than moved. On a folder made
// at version 13 (no step 13 ran) a row that step returned as the void rule
// of the builds before version 11 left it, still there, is listed with both
// values: that rule never ran on such a folder. A row that step set from its
// receipts is not judged again (the rules then and now agree on such rows).
HouseRowRepair RepairWhatTheEarlierStep14Did(SqlConnection &conn, const EarlierStep14 &step14);

// A folder at 14 or 15 whose upgrade log (file, waiting report, the entries
// kept in the database) has no entry of reaching version 14: what that step
// did cannot be checked (RepairWhatTheEarlierStep14Did). One line lists it
// with the rows it would have covered: those holding the value kept for them
// in the house editor while their valid lines give another (where that step
// put a row it returned); each such row is marked with the line. Nothing is
// written to a row. On the caller's connection (raises SqlError).
HouseRowRepair ListWhereTheEarlierStep14LeftNoEntry(SqlConnection &conn);
