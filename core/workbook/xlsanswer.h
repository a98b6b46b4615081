#pragma once
// What the .xls reading program (xlsread/) writes to its standard output and
// the reader reads back: a status, then the sheet names or the cells of one
// sheet. Both sides are built from this tree, so the layout is private to it.
#include <QtGlobal>

namespace xlsanswer {

// Status of our own beside freexl's codes: rows x columns above the limit,
// followed by the two counts.
constexpr qint32 kTooLarge = -1000;

// The kind of value that follows a cell's row and column.
enum CellKind : qint8 {
    kText = 0,   // a QString as freexl gave it
    kInt = 1,    // a qint32
    kDouble = 2, // a double
    kDateTime = 3, // a QString "yyyy-MM-dd hh:mm:ss"
};

} // namespace xlsanswer
