#pragma once
#include "core/db/memtable.h"
#include "core/export/exportsource.h"
#include "shell/grid/gridmodel.h"

#include <vector>

// A DataGrid's rows as an export writes them: the grid's columns, then with
// grouping each group's caption, its rows and its footer, and at the end the
// footer of all rows. Groups are written expanded whatever the screen shows.
// Built over a set of source rows (all, or the ticked ones), with summaries
// over exactly those rows.
//
// The constructor takes everything it needs from the model on the UI thread
// (a copy of its rows, its columns, order, groups and summaries); afterwards
// the source depends on nothing the window shows, so a worker writes it
// while the window goes on, and the copy goes with the source.
class GridExportSource : public ExportSource {
public:
    GridExportSource(const GridModel &model, QString title, const std::vector<int> *subset, bool withFooter);

    QString title() const override { return title_; }
    int columnCount() const override { return int(columns_.size()); }
    ExportColumn column(int c) const override;
    int rowCount() const override { return int(rows_.size()); }
    ExportRowKind rowKind(int r) const override { return rows_[size_t(r)].kind; }
    QVariant value(int r, int c) const override;
    QString displayText(int r, int c) const override;
    void readCell(int r, int c, ExportCell &cell) const override;

private:
    struct Row {
        ExportRowKind kind;
        int group;     // index into arrangement_.groups, -1 when none
        int sourceRow; // data rows
    };
    // How the cells of a column are read for readCell: straight from the
    // copied table where its values allow, else through value() and
    // displayText().
    enum class Read { Generic, Number, Check, Text, Date, DateTime };
    struct ColumnRead {
        Read read = Read::Generic;
        bool textDates = false; // Text: texts in the stored date forms are dates
        bool dateOnly = false;  // DateTime: the column shows the date alone
        // Per text number of the column: 0 not looked at yet, 1 no date,
        // 2 a date, 3 a date and time; the day number beside it.
        mutable std::vector<quint8> kinds;
        mutable std::vector<double> days;
    };
    void copyRows(const QAbstractItemModel *source);
    void planReads();
    QVariant firstValue(int tableColumn) const;
    QVariant sourceValue(const Row &row, int column) const;
    QVariant summaryValue(const QVector<SummaryItem> &items, const QVector<QVariant> &values, int column,
                          bool groupFooter) const;
    const ColumnRead &dateKindOf(int column, int tableColumn, quint32 id) const;

    QString title_;
    MemTable table_;   // the grid's rows as they were when the export began
    int editRow_ = -1; // the row the table was editing then (its values in the edit buffer)
    QVector<GridColumn> columns_;
    QVector<int> sourceColumns_;
    QVector<SummaryItem> footerItems_;
    QVector<SummaryItem> groupItems_;
    int groupColumn_ = -1;
    Arrangement arrangement_;
    std::vector<Row> rows_;
    std::vector<ColumnRead> reads_;
};
