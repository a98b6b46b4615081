#pragma once
#include "receipts/report/prepared.h"

#include <QList>

// A prepared report laid onto one spreadsheet grid, as the spreadsheet
// exports write it: pages one below the other, column edges from the left and
// right edges of all text objects and row edges from their tops and bottoms
// (edges closer than 2 px merged), each text its top-left cell merged over
// the cells it spans.
namespace report {

struct SheetBorders {
    bool left = false, right = false, top = false, bottom = false;
    double width = 1;
    qint64 color = kColorBlack;
};

struct SheetCell {
    int row = 0, col = 0, lastRow = 0, lastCol = 0;
    const ReportObject *object = nullptr;
    FontSpec font;
    QString text;
    bool numeric = false;
    double number = 0;
    QString numberFormat; // Excel format code for numbers
    SheetBorders borders;
};

struct SheetPicture {
    int row = 0, col = 0;
    double xOffset = 0, yOffset = 0; // px inside the cell
    double xScale = 1, yScale = 1;
    QByteArray data;
};

struct SheetGrid {
    QList<double> columnWidths; // px
    QList<double> rowHeights;   // px
    QList<SheetCell> cells;
    QList<SheetPicture> pictures;
    QList<int> pageStartRows;   // first row of every page after the first
};

SheetGrid buildSheetGrid(const PreparedReport &report);

// The Excel number format of a memo's display format ("%2.2n" -> "#,##0.00").
QString excelNumberFormat(const DisplayFormat &f);

} // namespace report
