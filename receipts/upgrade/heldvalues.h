#pragma once
// The step of version 22 (the upgrade step hook, once, inside the upgrade's
// transaction, after every earlier step): after it, the replay of every row's
// history (receipts/itemlines.h: its set-up, the clerk's changes by hand and
// its valid lines in the written order) gives exactly what the row holds: its
// paid-up date, reading, quantity and price, and the reading its next line
// starts from. What a row holds is what the office worked from before the
// upgrade (the next receipt proposed it), whatever rule or repair put it
// there; the next receipt change of its item replays the history, so a row
// whose history would give another value would lose the held one silently
// (a meter typed at 610 put at 8 by a void).
//
// Where the replay would not give what the row holds, each value it would
// change becomes a change by hand after every line (the row's history keeps
// it from then on, as a value set in 业主资料 would be); a row that takes
// lines naming no row keeps it as the clerk's value too (its marks and kept
// base, as the house editor sets them). The row is listed for the office to
// check, and marked where it is charged, where it has valid lines: what it
// holds contradicts what its receipts give. A row without a valid line keeps
// its values without a word (no receipt says otherwise).
//
// The step checks its own work: every row is replayed again afterwards, and a
// row it could not make replay to what it holds is listed with why.
// Runs also on a folder the previous build took to version 20.
#include "receipts/upgrade/repairrows.h"

#include <QStringList>

class SqlConnection;

inline constexpr int kRowsAsHeldVersion = 22;

// Keeps what every row holds as its replayed state; raises SqlError.
HouseRowRepair KeepWhatEveryRowHolds(SqlConnection &conn);
// The same with the step of version 21 (keptmeterdecisions.h) done in the
// same read of every item, where one upgrade runs both: the meter lines'
// decisions kept, then every row kept as the replay with them decides it.
HouseRowRepair KeepMeterDecisionsAndWhatEveryRowHolds(SqlConnection &conn);
