#pragma once
// The build of database version 14 (ef5d5d5): the statements its receipt
// recompute ran (receipts/housestate.cpp) and what its upgrade from version
// 13 did on the office of OldFolder::UpgradedByTheEarlierStep13
// (testsupport/oldfolder.h), as that build's own step of version 14 ran it
// there (receipts/houserepair.cpp: the rows it set, its report, its entry of
// the upgrade log), for the fixtures of folders it left.
#include <QString>

class SqlConnection;

namespace atef5d5d5 {

// Its recompute: a row's kept base, a row, the house.
extern const char kKeepBase[];
extern const char kUpdateRow[];
extern const char kUpdateHouse[];

// The day that build took the office to version 14 (its upgrade log entry's
// day), and the day the clerk then read 4-101 on.
inline constexpr char kStep14Day[] = "2024-07-01";

// Its upgrade of the office at version 13 (the folder `folder`) to 14: the
// rows its step set, its report row (removed again at the login that showed
// it), the stored version. Returns its upgrade log entry (written after the
// commit). Throws SqlError where a row is not where that build found it.
QString UpgradeTo14(SqlConnection &c, const QString &folder);

// Worked by that build after it: 4-101's receipt read from what its 收据开单
// proposed (the new meter's 5 the step had put back) to 540, 3,745.00, and
// its recompute.
void WorkAfterStep14(SqlConnection &c);

} // namespace atef5d5d5
