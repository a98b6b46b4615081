#pragma once
#include "shell/grid/gridarrangement.h"
#include "shell/grid/gridcolumn.h"
#include "shell/grid/gridformat.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <functional>
#include <vector>

// The model a DataGrid shows: the columns a window set up over the rows of a
// source model (usually a MemTableModel), sorted, grouped one level deep and
// summed. With grouping, each top-level row is a group row whose children are
// its data rows followed by a group footer row (when the group summaries have
// one); without, the data rows are the top level.
//
// The model also keeps the ticks of the check-box selection, by source row,
// and follows the source: edits repaint their cells and refresh the
// summaries, edits of the sort or group column re-arrange the rows, inserted
// and removed rows rebuild the arrangement.
class GridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum RowKind { DataRow, GroupRow, GroupFooterRow };
    enum Roles {
        RowKindRole = Qt::UserRole + 200,
        SourceRowRole,  // data rows: the source row
        RowNumberRole,  // data rows: 1-based position among the data rows in view order
        TickedRole,     // data rows: ticked in the check-box selection
        FieldRole,      // the column's bound field
        NumberRole      // data and group-footer cells: the text shown is a number
    };
    using CellLookHook = std::function<CellLook(const QString &field, const QVariant &value, int sourceRow)>;

    explicit GridModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return source_; }

    // --- set-up -------------------------------------------------------------
    void setColumns(const QVector<GridColumn> &columns);
    // Columns, summaries and grouping at once, with one arrangement.
    void setLayout(const QVector<GridColumn> &columns, const QVector<SummaryItem> &footer,
                   const QVector<SummaryItem> &groupItems, int groupColumn);
    const QVector<GridColumn> &columns() const { return columns_; }
    int columnOfField(const QString &field) const; // view column, -1 when absent
    int sourceColumnOf(int viewColumn) const;
    void setFooterSummaries(const QVector<SummaryItem> &items);
    void setGroupSummaries(const QVector<SummaryItem> &items);
    const QVector<SummaryItem> &footerSummaries() const { return footerItems_; }
    const QVector<SummaryItem> &groupSummaries() const { return groupItems_; }
    void setGroupColumn(int viewColumn); // -1: not grouped
    int groupColumn() const { return groupColumn_; }
    void setSorting(int viewColumn, Qt::SortOrder order); // -1: source order
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    void setCellLookHook(CellLookHook hook);
    // True while a value is being written to the source (the source's cursor
    // moves to the written row then; views must not react by moving theirs).
    bool isWriting() const { return writing_; }

    // --- rows ----------------------------------------------------------------
    RowKind rowKind(const QModelIndex &index) const;
    int sourceRow(const QModelIndex &index) const; // -1 unless a data row
    QModelIndex indexOfSourceRow(int sourceRow, int column = 0) const;
    int dataRowCount() const { return int(arrangement_.rows.size()); }
    const Arrangement &arrangement() const { return arrangement_; }
    bool isGrouped() const { return groupColumn_ >= 0 && groupColumn_ < columns_.size(); }
    bool hasGroupFooters() const;
    // The arrangement of some source rows with this model's columns, order,
    // groups and summaries (the export uses it for the ticked rows).
    Arrangement arrange(const std::vector<int> *subset = nullptr) const;
    QString groupRowText(const GridGroup &group) const;
    QString footerText(int viewColumn) const;
    QString groupFooterText(const GridGroup &group, int viewColumn) const;
    QVariant footerValue(int viewColumn) const; // the first footer summary of the column

    // --- check-box selection -------------------------------------------------
    bool isTicked(int sourceRow) const;
    void setTicked(int sourceRow, bool ticked);
    void setAllTicked(bool ticked); // every data row shown
    int tickedCount() const { return tickedCount_; }
    std::vector<int> tickedSourceRows() const; // in view order

    // --- QAbstractItemModel ----------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void summariesChanged();
    void tickedChanged();
    void arranged(); // after every rebuild of the rows

private:
    void rebuild();               // inside a reset or a layout change
    void resetArrangement();      // a full model reset
    void relayoutKeepingIndexes(); // a layout change that keeps persistent indexes
    void resolveSourceColumns();
    ArrangeSpec spec(const std::vector<int> *subset) const;
    void onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);
    void onSourceRowsInserted(const QModelIndex &parent, int first, int last);
    void onSourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void refreshSummaries();
    int groupOfPosition(int position) const;
    QVariant sourceValue(int sourceRow, int viewColumn) const;
    QVariant dataRowData(int sourceRow, int position, int column, int role) const;
    QVariant footerRowData(const GridGroup &group, int column, int role) const;

    QPointer<QAbstractItemModel> source_;
    QVector<QMetaObject::Connection> connections_;
    QVector<GridColumn> columns_;
    QVector<int> sourceColumns_;
    QVector<SummaryItem> footerItems_;
    QVector<SummaryItem> groupItems_;
    int groupColumn_ = -1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool editable_ = false;
    bool writing_ = false;
    CellLookHook lookHook_;

    Arrangement arrangement_;
    std::vector<int> positionOfSource_; // source row -> position in arrangement_.rows, -1 when not shown
    std::vector<char> ticked_;          // by source row
    int tickedCount_ = 0;
};
