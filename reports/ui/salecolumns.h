#pragma once
// The look of receipt lists (the receipt query, the house receipt history,
// the statistics lists): the status marks of the receipt-state and
// print-count columns and the colours of their cells.

#include "shell/grid/gridcolumn.h"
#include "shell/grid/gridformat.h"

#include <QIcon>

class MemTable;

// The pictures of the two status marks, drawn here: the void stamp and the
// not-yet-printed printer.
QIcon VoidMarkIcon();
QIcon NotPrintedIcon();

// The status marks of an image-combo column bound to billstate (the void
// mark and "已作废" for 2) or printqty (the printer and "待打印" for 0); any
// other column is left as it is (the statistics keep the names of the charge
// kinds and cycles the layout gave).
void AddReceiptStatusMarks(GridColumn &column);

// An image-combo column of a receipt list: the status marks above; any other
// image-combo column of the list shows nothing.
void AddSaleStatusItems(GridColumn &column);

// How void receipts are drawn besides their grey background.
enum class VoidAmountLook {
    Red,  // the receipt query: the total amount in red
    Kept, // the house history: the total amount keeps its colours (and its background)
};

// The look of one cell of a receipt list: a non-zero totalqty bold in the
// quantity colour, a non-zero totalamt bold white on the amount colour, a
// valid billstate bold pink, a zero total grey; then every cell of a void
// row (billstate 2 in `rows`) on the button-face grey.
CellLook SaleCellLook(const MemTable &rows, VoidAmountLook voidAmount, const QString &field, const QVariant &value,
                      int sourceRow);
