#pragma once
#include <QtGlobal>

class MemTable;

// The receipt line table as the receipt entry and the receipt import hold
// it: every column of the receipt line view (the stored line columns, then
// the charge item's code, name, kind, cycle, apportion values, meter
// multiplier, step plan and formula text under by_ names), editable, with
// cached updates so that the save reads its inserted, modified and deleted
// lines. Holds the lines of receipt `saleId`, in the order they were
// written; 0 gives an empty table. Runs on any thread (a connection of its
// own); a failed read leaves the table closed.
void LoadReceiptLines(MemTable &lines, qint64 saleId);
