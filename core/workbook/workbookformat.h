#pragma once
// Internals of WorkbookReader: the interface of one file format and the
// collector that turns the cells a format finds into the reader's table.
#include "core/workbook/workbookreader.h"

#include <QString>

#include <memory>
#include <vector>

class WorkbookReader::Format {
public:
    virtual ~Format() = default;
    virtual QStringList sheetNames() const = 0;
    // Feeds every non-empty cell of the sheet to `cells`; false with *error
    // set when the sheet cannot be read.
    virtual bool readSheet(int index, class WorkbookCells &cells, QString *error) = 0;
};

// Collects the non-empty cells of one sheet (0-based row and column) and
// builds the table: used range, header names, trailing blank rows dropped.
class WorkbookCells {
public:
    explicit WorkbookCells(qint64 maxCells) : maxCells_(maxCells) {}
    void reserve(size_t cells) { cells_.reserve(cells); }
    void add(int row, int col, QString text);
    // False with *error set when the used range is larger than the limit.
    bool build(WorkbookTable *out, QString *error);
    qint64 maxCells() const { return maxCells_; }

private:
    struct Cell {
        int row;
        int col;
        QString text;
    };
    std::vector<Cell> cells_;
    bool sorted_ = true;
    qint64 maxCells_;
};

// "工作表太大（超过 N 个单元格的上限）" and the like: the refusal of a sheet
// over the cell limit.
QString CellLimitText(qint64 maxCells, const QString &size = {});

std::unique_ptr<WorkbookReader::Format> OpenXlsxFormat(const QString &path, const WorkbookReader::Limits &limits,
                                                       QString *error);
std::unique_ptr<WorkbookReader::Format> OpenXlsFormat(const QString &path, QString *error);
