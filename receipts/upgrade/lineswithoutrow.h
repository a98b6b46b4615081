#pragma once
// The step of version 17 (the upgrade step hook, once, inside the upgrade's
// transaction): a receipt line that names no row (saved before lines named
// their rows) and pays an item its house holds in one row gets that row
// named, where the row takes it by the rule of lines naming no row (it was
// read at or after the row's start: receipts/itemlines.h). Nothing else
// moves: the row already took those lines, and a row added to the house
// afterwards takes none of them.
#include <QStringList>

class SqlConnection;

inline constexpr int kRowsSetByHandVersion = 17;

// Names the rows; returns how many lines were named. Raises SqlError.
int NameRowsOfLinesOfItemsHeldOnce(SqlConnection &conn);
// Its statements (for the query-plan check).
QStringList LinesWithoutRowStatements();
