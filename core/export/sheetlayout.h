#pragma once
#include "core/export/exportsource.h"

#include <functional>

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

// Told how many of the source's rows are written, now and then while a
// writer goes (every few hundred rows and at the end); answers false to stop
// the writer.
using ExportProgress = std::function<bool(int rowsWritten, int rowCount)>;

class SheetSink {
public:
    virtual ~SheetSink() = default;
    // The number of a cell style, asked once per style; writes name it.
    virtual int addStyle(const SheetCellStyle &style) = 0;
    virtual void setColumnWidth(int col, double characters) = 0;
    virtual void writeText(int row, int col, const QString &text, int style) = 0;
    // A text the source holds as UTF-8.
    virtual void writeUtf8(int row, int col, QByteArrayView utf8, int style)
    {
        writeText(row, col, QString::fromUtf8(utf8), style);
    }
    virtual void writeNumber(int row, int col, double value, int style) = 0;
    virtual void writeBlank(int row, int col, int style) = 0;
    virtual void mergeAcross(int row, int firstCol, int lastCol, const QString &text, int style) = 0;
};

// False when `progress` stopped it.
bool LayOutSheet(const ExportSource &source, SheetSink &sink, const ExportProgress &progress = {});

// Calls an ExportProgress every few hundred rows; `stopped` once it said
// stop.
class ExportProgressTicker {
public:
    ExportProgressTicker(const ExportProgress &progress, int rowCount) : progress_(progress), rows_(rowCount) {}
    // Before row r is written: false to stop.
    bool atRow(int r)
    {
        if (!progress_ || (r & 511) != 0)
            return !stopped_;
        stopped_ = stopped_ || !progress_(r, rows_);
        return !stopped_;
    }
    // After the last row.
    bool atEnd()
    {
        if (progress_ && !stopped_)
            stopped_ = !progress_(rows_, rows_);
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    const ExportProgress &progress_;
    int rows_;
    bool stopped_ = false;
};
