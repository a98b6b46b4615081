#pragma once
#include "shell/grid/gridmodel.h"

#include <QTreeView>
#include <memory>

class ExportSource;
class GridCellDelegate;
class GridFooterBar;
class GridIndicatorBar;
class MemTable;
class MemTableModel;

// The list grid of every window: columns set up at run time (usually from a
// stored layout, see gridlayout.h), a "序号" indicator column at the left
// that numbers the rows and, when asked, carries the check boxes of a
// multi-selection, one level of grouping with group rows, group footers and
// their summaries ("小计"), a footer with the summaries of all rows ("合计"),
// editors by column kind, the colours of numeric cells, and a hint text when
// there is nothing to show.
//
// It shows any item model; with a MemTable it also keeps the table's cursor
// on the current row and follows the cursor when code moves it.
class DataGrid : public QTreeView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // --- data -----------------------------------------------------------------
    void setMemTable(MemTable *table); // not owned
    MemTable *memTable() const { return table_; }
    void setSourceModel(QAbstractItemModel *model); // not owned
    QAbstractItemModel *sourceModel() const { return model_->sourceModel(); }
    GridModel *gridModel() const { return model_; }

    // --- columns and summaries ---------------------------------------------------
    // Removes every column, summary and the grouping.
    void clearColumns();
    void setColumns(const QVector<GridColumn> &columns);
    // Columns, footer and group summaries and the grouping column at once.
    void setLayout(const QVector<GridColumn> &columns, const QVector<SummaryItem> &footer,
                   const QVector<SummaryItem> &groupItems, int groupColumn);
    int addColumn(const GridColumn &column); // returns its view column
    const QVector<GridColumn> &columns() const { return model_->columns(); }
    int columnOfField(const QString &field) const { return model_->columnOfField(field); }
    void addFooterSummary(const SummaryItem &item);
    void addGroupSummary(const SummaryItem &item);
    void clearSummaries();
    void setFooterVisible(bool visible);
    bool isFooterVisible() const { return footerVisible_; }

    // --- grouping and sorting ----------------------------------------------------
    void setGroupColumn(int viewColumn); // -1: flat list
    int groupColumn() const { return model_->groupColumn(); }
    bool isGrouped() const { return model_->isGrouped(); }
    void expandAllGroups();
    void collapseAllGroups();
    void setGroupsExpandedOnLoad(bool expanded) { expandOnLoad_ = expanded; }
    void sortByColumn(int viewColumn, Qt::SortOrder order);
    // Back to the source order; returns the number of columns.
    int clearSorting();

    // --- selection -----------------------------------------------------------------
    void setCheckBoxSelection(bool on);
    bool hasCheckBoxSelection() const { return checkBoxes_; }
    void setTicked(int sourceRow, bool ticked) { model_->setTicked(sourceRow, ticked); }
    bool isTicked(int sourceRow) const { return model_->isTicked(sourceRow); }
    void setAllTicked(bool ticked) { model_->setAllTicked(ticked); }
    std::vector<int> tickedSourceRows() const { return model_->tickedSourceRows(); }
    // The rows an action on "the selected rows" works on (a batch change,
    // a delete, a print, an SMS of a list), in view order: the ticked rows
    // when the grid shows check boxes, else the selected rows; with none of
    // them the current row alone (a clicked row is a selected row); nothing
    // without a current row. Export has its own rule (exportSource: no tick,
    // every row).
    std::vector<int> selectedSourceRows() const;
    int currentSourceRow() const;
    void setCurrentSourceRow(int sourceRow);
    // Focuses the grid and makes its first row current and visible.
    void focusFirstRow();
    int dataRowCount() const { return model_->dataRowCount(); }

    // --- look -------------------------------------------------------------------------
    // Fonts and colours of every list grid (set at construction).
    void applyLook();
    void setEditable(bool editable);
    // Enter while editing commits and opens the next editable cell.
    void setEnterMovesToNextCell(bool on) { enterMovesNext_ = on; }
    // Writes an open cell editor's value to the table and closes it.
    void commitOpenEditor();
    // Shares the view's width out over the columns in proportion to their
    // set widths, whatever the view's size (no horizontal scroll bar).
    void setAutoColumnWidth(bool on);
    bool autoColumnWidth() const { return autoWidth_; }
    void setIndicatorWidth(int pixels);
    int indicatorWidth() const; // 0 while the column is hidden
    // The width that shows every column whole without scrolling: the
    // indicator, the columns at their widths, the frame and room for a
    // vertical scroll bar.
    int fullWidth() const;
    // Shows or hides the "序号" column (and with it the check boxes of a
    // multi-selection); shown by default.
    void setIndicatorVisible(bool visible);
    bool isIndicatorVisible() const { return indicatorVisible_; }
    // Widens every column whose footer total is wider than the column, so
    // that the total shows whole (after each load and change of the
    // totals; never narrower, and not while the columns share the view's
    // width). What still does not fit shows the mark "…" and its tip.
    void fitFooterTotals();
    // The best fit (a double click on a column's edge) counts the footer too.
    int sizeHintForColumn(int column) const override;
    void setEmptyText(const QString &text);
    QString emptyText() const { return emptyText_; }
    void setCellLookHook(GridModel::CellLookHook hook) { model_->setCellLookHook(std::move(hook)); }

    // --- export -------------------------------------------------------------------------
    // What an export writes: the shown columns, every row with the groups
    // expanded (only the ticked rows when the grid shows check boxes and some
    // are ticked), the group footers and the footer.
    std::unique_ptr<ExportSource> exportSource(const QString &title) const;

signals:
    void currentSourceRowChanged(int sourceRow);
    void rowDoubleClicked(int sourceRow);
    // The button of a popup column (kind 5) was pressed while editing.
    void popupRequested(int viewColumn, int sourceRow);
    void tickedChanged();

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridIndicatorBar;
    friend class GridFooterBar;
    void onHeaderClicked(int section);
    void onArranged();
    void updateMargins();
    void followTableCursor(int row);
    void fitColumns();

    GridModel *model_;
    GridCellDelegate *delegate_;
    GridIndicatorBar *indicator_;
    GridFooterBar *footer_;
    MemTable *table_ = nullptr;
    MemTableModel *tableModel_ = nullptr; // owned, for setMemTable
    QString emptyText_;
    bool checkBoxes_ = false;
    bool footerVisible_ = true;
    bool indicatorVisible_ = true;
    bool expandOnLoad_ = true;
    bool followingCursor_ = false;
    bool enterMovesNext_ = false;
    bool autoWidth_ = false;
    bool fitting_ = false;
    int restoreSourceRow_ = -1;
};
