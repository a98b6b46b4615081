#pragma once
#include "shell/grid/gridcolumn.h"

#include <QAbstractItemModel>
#include <QVector>
#include <vector>

// The order, groups and summaries of the rows a grid shows, computed from a
// source model without any widget: rows sorted by one column (stable, the
// source order breaking ties), optionally gathered into groups by one column
// (groups in ascending order of their value, or descending when the grid is
// sorted descending by that same column), with the summaries of every group
// and of all rows.
//
// Values are read from the source's EditRole. Nulls sort first; numbers
// numerically; dates by date; texts by the Chinese collation (pinyin order).

struct ArrangeSpec {
    QVector<int> sourceColumns; // per view column, the source column (-1: none)
    int sortColumn = -1;        // view column
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    int groupColumn = -1; // view column
    QVector<SummaryItem> footerSummaries;
    QVector<SummaryItem> groupSummaries;
    // Only these source rows (in any order); null: every row.
    const std::vector<int> *subset = nullptr;
};

struct GridGroup {
    QVariant key;     // the group column's value
    int first = 0;    // index into Arrangement::rows
    int count = 0;
    QVector<QVariant> summaries; // per ArrangeSpec::groupSummaries
};

struct Arrangement {
    std::vector<int> rows;          // source rows in display order
    std::vector<GridGroup> groups;  // empty when not grouped
    QVector<QVariant> totals;       // per ArrangeSpec::footerSummaries
};

Arrangement ArrangeRows(const QAbstractItemModel &source, const ArrangeSpec &spec);

// One summary over the values of a column: Sum and Average over the numbers
// (null when there is none), Count of the non-null values, Max and Min by the
// sort order above, None null.
QVariant ComputeSummary(SummaryKind kind, const QVector<QVariant> &values);

// Summaries of one set of rows, per item.
QVector<QVariant> ComputeSummaries(const QAbstractItemModel &source, const QVector<int> &sourceColumns,
                                   const QVector<SummaryItem> &items, const int *rows, int count);
