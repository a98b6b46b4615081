#pragma once
#include <QString>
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

// The header of receipt `saleId`: its row of the receipt view (every
// column of ss_sale and the house's names under by_ names); none for an
// unknown receipt. A failed read leaves the table closed (logged).
void LoadReceiptHeader(MemTable &header, qint64 saleId);

// The remarks a receipt offers (aa_remark in use, column name, the default
// first): typeFlag 0 for the receipt's remark, 1 for a line's.
void LoadRemarkChoices(MemTable &remarks, int typeFlag);

// The number the next receipt of the operator's department would get
// (numbering scheme 4), shown before the save; empty on any failure.
QString NextReceiptNumber(const QString &department);
