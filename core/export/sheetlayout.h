#pragma once
#include "core/export/exportsource.h"

// The workbook formats (XLSX and XLS) lay a grid out the same way: captions
// in row 0, then one sheet row per source row, group captions merged across
// the columns, numbers as numbers in their column's format, dates as date
// cells, and the look of each kind of row. LayOutSheet drives a sink that
// speaks one file format.

enum class SheetCellRole { Header, Data, Group, GroupFooter, Footer };

struct SheetCellStyle {
    SheetCellRole role = SheetCellRole::Data;
    QString numberFormat; // Excel format code, empty for General
    ExportAlign align = ExportAlign::Left;
    bool operator==(const SheetCellStyle &o) const = default;
};

// How each role looks; the same in both workbook formats.
struct SheetLook {
    bool bold = false;
    int textColor = -1; // 0xRRGGBB, -1 automatic
    int fillColor = -1;
    bool centered = false;
};
SheetLook LookOf(SheetCellRole role);

class SheetSink {
public:
    virtual ~SheetSink() = default;
    virtual void setColumnWidth(int col, double characters) = 0;
    virtual void writeText(int row, int col, const QString &text, const SheetCellStyle &style) = 0;
    virtual void writeNumber(int row, int col, double value, const SheetCellStyle &style) = 0;
    virtual void writeBlank(int row, int col, const SheetCellStyle &style) = 0;
    virtual void mergeAcross(int row, int firstCol, int lastCol, const QString &text, const SheetCellStyle &style) = 0;
};

void LayOutSheet(const ExportSource &source, SheetSink &sink);
