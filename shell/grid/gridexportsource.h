#pragma once
#include "core/export/exportsource.h"
#include "shell/grid/gridmodel.h"

#include <vector>

// A DataGrid's rows as an export writes them: the grid's columns, then with
// grouping each group's caption, its rows and its footer, and at the end the
// footer of all rows. Groups are written expanded whatever the screen shows.
// Built over a set of source rows (all, or the ticked ones), with summaries
// over exactly those rows.
class GridExportSource : public ExportSource {
public:
    GridExportSource(const GridModel &model, QString title, const std::vector<int> *subset, bool withFooter);

    QString title() const override { return title_; }
    int columnCount() const override { return int(model_.columns().size()); }
    ExportColumn column(int c) const override;
    int rowCount() const override { return int(rows_.size()); }
    ExportRowKind rowKind(int r) const override { return rows_[size_t(r)].kind; }
    QVariant value(int r, int c) const override;
    QString displayText(int r, int c) const override;

private:
    struct Row {
        ExportRowKind kind;
        int group;     // index into arrangement_.groups, -1 when none
        int sourceRow; // data rows
    };
    QVariant sourceValue(const Row &row, int column) const;
    QVariant summaryValue(const QVector<SummaryItem> &items, const QVector<QVariant> &values, int column,
                          bool groupFooter) const;

    const GridModel &model_;
    QString title_;
    Arrangement arrangement_;
    std::vector<Row> rows_;
};
