/*
 * Shows the rows of a MemTable or of any item model through GridModel, which adds sorting,
 * grouping, ticks and summaries. The rows sit in a QTreeView whose viewport margins leave room for
 * an indicator bar on the left, the header on top and a summary footer below. The current row and
 * the table's record cursor follow each other, and followingCursor_ breaks the loop between them.
 * After each arrangement, the row that was current before a reset is found again by its source
 * row, group decoration is switched on or off, and footer totals are widened to fit. Columns can
 * also be stretched to the viewport width in proportion to their set widths.
 */
#include "shell/grid/datagrid.h"

#include "core/db/memtable.h"
#include "core/db/memtablemodel.h"
#include "core/globals.h"
#include "shell/grid/griddelegate.h"
#include "shell/grid/gridexportsource.h"
#include "shell/grid/gridfooterbar.h"
#include "shell/grid/gridindicatorbar.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

const QColor kGridLine(0xDC, 0xDC, 0xDC);
const QColor kGroupText(0x00, 0x00, 0xFF);
const QColor kGroupBack(0xF2, 0xF4, 0xF8);
const QColor kSelectionBack(0xFF, 0xFF, 0x00);
const QColor kSelectionText(0x80, 0x00, 0x00);
const QColor kOddRowBack(0xFF, 0xFF, 0xE1); // the info background
constexpr int kGroupIndent = 16;

// The families are tried in order, so a CJK family is used where Tahoma lacks glyphs; the size is
// a fixed 13 pixels whatever the application font's size.
QFont gridFont()
{
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("SimSun")});
    f.setPixelSize(13);
    return f;
}

} // namespace

DataGrid::DataGrid(QWidget *parent)
    : QTreeView(parent), model_(new GridModel(this)), delegate_(new GridCellDelegate(this)),
      indicator_(new GridIndicatorBar(this)), footer_(new GridFooterBar(this)), emptyText_(gEmptyGridText)
{
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    // Flat until onArranged finds the model grouped; then the tree gets branch signs and an
    // indentation.
    setIndentation(0);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QHeaderView *h = header();
    h->setSectionsMovable(false);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignCenter);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    // Section -1 shows no arrow until a column is sorted.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setHighlightSections(false);
    connect(h, &QHeaderView::sectionClicked, this, &DataGrid::onHeaderClicked);
    // The footer draws its totals at the header's section positions, so it repaints whenever a
    // section is resized.
    connect(h, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));

    connect(model_, &GridModel::arranged, this, &DataGrid::onArranged);
    connect(model_, &GridModel::summariesChanged, this, [this] {
        fitFooterTotals();
        footer_->update();
    });
    connect(model_, &GridModel::tickedChanged, this, [this] {
        indicator_->update();
        emit tickedChanged();
    });
    // The current row is kept as a source row, which survives a new sort or grouping, and
    // onArranged makes it current again.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { restoreSourceRow_ = currentSourceRow(); });
    connect(delegate_, &GridCellDelegate::popupRequested, this,
            [this](const QModelIndex &i) { emit popupRequested(i.column(), model_->sourceRow(i)); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        const int r = model_->sourceRow(i);
        if (r >= 0)
            emit rowDoubleClicked(r);
    });
    applyLook();
    updateMargins();
}

DataGrid::~DataGrid()
{
    // The grid model must let go of the table model before it is destroyed.
    model_->setSourceModel(nullptr);
}

void DataGrid::applyLook()
{
    setFont(gridFont());
    indicator_->setFont(gridFont());
    footer_->setFont(gridFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, kSelectionBack);
    pal.setColor(QPalette::HighlightedText, kSelectionText);
    pal.setColor(QPalette::AlternateBase, kOddRowBack);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, kSelectionBack);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, kSelectionText);
    setPalette(pal);
}

// ---------------------------------------------------------------- data

void DataGrid::setMemTable(MemTable *table)
{
    // The table model is created on first use and then reused for later tables; its cursor signal
    // drives followTableCursor.
    if (!tableModel_) {
        tableModel_ = new MemTableModel(this);
        connect(tableModel_, &MemTableModel::currentRowChanged, this, &DataGrid::followTableCursor);
    }
    table_ = table;
    tableModel_->setTable(table);
    model_->setSourceModel(tableModel_);
}

void DataGrid::setSourceModel(QAbstractItemModel *model)
{
    // Clearing table_ stops currentChanged from moving a table's cursor, and the table model lets
    // go of its table before the other model is shown.
    table_ = nullptr;
    if (tableModel_)
        tableModel_->setTable(nullptr);
    model_->setSourceModel(model);
}

void DataGrid::followTableCursor(int row)
{
    // Nothing happens when the grid itself is moving the cursor (the flag), while the model is
    // writing, or when the row is already current; the current column is kept, with -1 becoming 0.
    if (followingCursor_ || model_->isWriting() || row == currentSourceRow())
        return;
    followingCursor_ = true;
    const QModelIndex i = model_->indexOfSourceRow(row, qMax(0, currentIndex().column()));
    if (i.isValid())
        setCurrentIndex(i);
    followingCursor_ = false;
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    indicator_->update();
    const int row = model_->sourceRow(current);
    // A current index without a source row (below zero) emits nothing.
    if (row < 0)
        return;
    // The table cursor follows only a row the table has, and not while the table's own cursor is
    // moving the grid; if setRecNo throws, the grid still stays on the new row and the signal
    // below is still emitted.
    if (table_ && !followingCursor_ && table_->recNo() != row && row < table_->rowCount()) {
        followingCursor_ = true;
        try {
            table_->setRecNo(row);
        } catch (...) {
            // A refused post keeps the table where it was.
        }
        followingCursor_ = false;
    }
    emit currentSourceRowChanged(row);
}

// ---------------------------------------------------------------- columns

void DataGrid::clearColumns()
{
    // An empty layout with group column -1 removes the columns, both summary lists and the
    // grouping at once.
    setLayout({}, {}, {}, -1);
}

void DataGrid::setColumns(const QVector<GridColumn> &columns)
{
    model_->setColumns(columns);
    for (int c = 0; c < columns.size(); ++c)
        header()->resizeSection(c, qMax(8, columns.at(c).width));
    fitColumns();
    fitFooterTotals();
}

void DataGrid::setLayout(const QVector<GridColumn> &columns, const QVector<SummaryItem> &footer,
                         const QVector<SummaryItem> &groupItems, int groupColumn)
{
    model_->setLayout(columns, footer, groupItems, groupColumn);
    // The sort arrow is reset here with every new layout, unlike in setColumns.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    for (int c = 0; c < columns.size(); ++c)
        header()->resizeSection(c, qMax(8, columns.at(c).width));
    fitFooterTotals();
}

int DataGrid::addColumn(const GridColumn &column)
{
    QVector<GridColumn> cols = model_->columns();
    cols.append(column);
    setColumns(cols);
    // The new column's view index is the last one; with 4 columns before the call, it returns 3.
    return int(cols.size()) - 1;
}

void DataGrid::addFooterSummary(const SummaryItem &item)
{
    QVector<SummaryItem> items = model_->footerSummaries();
    items.append(item);
    model_->setFooterSummaries(items);
}

void DataGrid::addGroupSummary(const SummaryItem &item)
{
    QVector<SummaryItem> items = model_->groupSummaries();
    items.append(item);
    model_->setGroupSummaries(items);
}

void DataGrid::clearSummaries()
{
    model_->setFooterSummaries({});
    model_->setGroupSummaries({});
}

void DataGrid::setFooterVisible(bool visible)
{
    footerVisible_ = visible;
    updateMargins();
}

// ---------------------------------------------------------------- grouping and sorting

void DataGrid::setGroupColumn(int viewColumn)
{
    model_->setGroupColumn(viewColumn);
}

void DataGrid::expandAllGroups()
{
    expandAll();
}

void DataGrid::collapseAllGroups()
{
    collapseAll();
}

void DataGrid::onArranged()
{
    const bool grouped = model_->isGrouped();
    setRootIsDecorated(grouped);
    setIndentation(grouped ? kGroupIndent : 0);
    if (grouped && expandOnLoad_)
        expandAll();
    updateMargins();
    // The row saved at the model reset is looked up in the new arrangement and made current under
    // followingCursor_, so the restore does not move the table cursor; -1 means there is nothing
    // to restore.
    if (restoreSourceRow_ >= 0) {
        const QModelIndex i = model_->indexOfSourceRow(restoreSourceRow_);
        restoreSourceRow_ = -1;
        if (i.isValid()) {
            followingCursor_ = true;
            setCurrentIndex(i);
            followingCursor_ = false;
        }
    }
    indicator_->update();
    fitFooterTotals();
    footer_->update();
}

void DataGrid::sortByColumn(int viewColumn, Qt::SortOrder order)
{
    model_->setSorting(viewColumn, order);
    header()->setSortIndicator(viewColumn, order);
}

int DataGrid::clearSorting()
{
    sortByColumn(-1, Qt::AscendingOrder);
    return model_->columnCount();
}

void DataGrid::onHeaderClicked(int section)
{
    // Ctrl+click on any header removes sorting instead of sorting by that column.
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
        clearSorting();
        return;
    }
    // A click on the column already sorted ascending sorts it descending; every other click,
    // including one on a descending column, sorts ascending.
    const Qt::SortOrder order = (model_->sortColumn() == section && model_->sortOrder() == Qt::AscendingOrder)
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    sortByColumn(section, order);
}

// ---------------------------------------------------------------- selection

void DataGrid::setCheckBoxSelection(bool on)
{
    checkBoxes_ = on;
    updateMargins();
    indicator_->update();
}

std::vector<int> DataGrid::selectedSourceRows() const
{
    std::vector<int> rows;
    if (checkBoxes_) {
        // With check boxes, the ticked rows are the selection; when none is ticked, the current
        // row alone stands in, as it does below for an empty selection.
        rows = model_->tickedSourceRows(); // in view order
        if (rows.empty() && currentSourceRow() >= 0)
            rows.push_back(currentSourceRow());
        return rows;
    }
    const QModelIndexList selected = selectionModel()->selectedRows();
    for (const QModelIndex &i : selected) {
        const int r = model_->sourceRow(i);
        if (r >= 0)
            rows.push_back(r);
    }
    if (rows.empty() && currentSourceRow() >= 0)
        rows.push_back(currentSourceRow());
    // In view order.
    std::sort(rows.begin(), rows.end(), [this](int x, int y) {
        // Rows are ordered by the number RowNumberRole gives each in the view, so the result does
        // not depend on the order in which rows were selected.
        return model_->data(model_->indexOfSourceRow(x), GridModel::RowNumberRole).toInt() <
               model_->data(model_->indexOfSourceRow(y), GridModel::RowNumberRole).toInt();
    });
    return rows;
}

int DataGrid::currentSourceRow() const
{
    return model_->sourceRow(currentIndex());
}

void DataGrid::setCurrentSourceRow(int sourceRow)
{
    // An unknown source row leaves the current row as it is.
    const QModelIndex i = model_->indexOfSourceRow(sourceRow, qMax(0, currentIndex().column()));
    if (!i.isValid())
        return;
    setCurrentIndex(i);
    scrollTo(i);
}

void DataGrid::focusFirstRow()
{
    setFocus();
    const QModelIndex first = model_->index(0, 0);
    if (!first.isValid())
        return;
    scrollToTop();
    setCurrentIndex(first);
    // ClearAndSelect with Rows makes the first row the only selected row.
    selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---------------------------------------------------------------- look

void DataGrid::setEditable(bool editable)
{
    model_->setEditable(editable);
    // Editing opens on double-click, the edit key, any typed key, or a click on an already
    // selected cell.
    setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                             : QAbstractItemView::NoEditTriggers);
}

void DataGrid::commitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The editor is looked up at the current cell first, then as the viewport's focus widget.
    // commitData writes its value, and it then closes with NoHint, so editing does not move to
    // another cell.
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        editor = viewport()->focusWidget();
    if (editor && editor != viewport()) {
        commitData(editor);
        QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter ends an edit with SubmitModelCache; with enterMovesNext_ this becomes EditNextItem, so
    // editing goes on in the next cell.
    if (enterMovesNext_ && hint == QAbstractItemDelegate::SubmitModelCache)
        hint = QAbstractItemDelegate::EditNextItem;
    QTreeView::closeEditor(editor, hint);
}

void DataGrid::setIndicatorWidth(int pixels)
{
    indicator_->setPreferredWidth(pixels);
    updateMargins();
}

int DataGrid::indicatorWidth() const
{
    // A hidden indicator takes no width; a shown one gets from the bar a width for the current
    // data row count.
    return indicatorVisible_ ? indicator_->widthFor(model_->dataRowCount()) : 0;
}

int DataGrid::fullWidth() const
{
    // The indicator, all sections, both frame sides and room for a vertical scroll bar: for
    // example, 30 + 400 + 2×1 + 17 = 449 pixels.
    return indicatorWidth() + header()->length() + 2 * frameWidth()
           + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void DataGrid::setIndicatorVisible(bool visible)
{
    if (indicatorVisible_ == visible)
        return;
    indicatorVisible_ = visible;
    indicator_->setVisible(visible);
    updateMargins();
}

void DataGrid::fitFooterTotals()
{
    // With auto width, columns are fitted to the viewport instead, and with no footer there is
    // nothing to fit; only shown columns with a numeric footer value are widened, and none is
    // narrowed.
    if (autoWidth_ || !footerVisible_)
        return;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (header()->isSectionHidden(c) || !IsNumericValue(model_->footerValue(c)))
            continue;
        const int needed = footer_->neededWidth(c);
        if (header()->sectionSize(c) < needed)
            header()->resizeSection(c, needed);
    }
}

int DataGrid::sizeHintForColumn(int column) const
{
    const int cells = QTreeView::sizeHintForColumn(column);
    // While the footer shows, sizing a column to its contents also makes room for its footer
    // total.
    return footerVisible_ ? qMax(cells, footer_->neededWidth(column)) : cells;
}

void DataGrid::setEmptyText(const QString &text)
{
    emptyText_ = text;
    viewport()->update();
}

// ---------------------------------------------------------------- geometry and painting

void DataGrid::updateMargins()
{
    updateGeometries();
    indicator_->update();
    footer_->update();
}

void DataGrid::updateGeometries()
{
    QTreeView::updateGeometries();
    // The header takes the larger of its minimum height and its size hint, or no height while it
    // is hidden.
    const int hh = header()->isHidden() ? 0 : qMax(header()->minimumHeight(), header()->sizeHint().height());
    const int iw = indicatorWidth();
    const int fh = footerVisible_ ? footer_->barHeight() : 0;
    // The viewport is inset by the indicator width on the left, the header height on top and the
    // footer height below; margins are set only when they change.
    const QMargins wanted(iw, hh, 0, fh);
    if (viewportMargins() != wanted)
        setViewportMargins(wanted);
    const QRect vg = viewport()->geometry();
    // Header, indicator and footer are laid out around the viewport's new rectangle: the indicator
    // reaches up beside the header, and the footer runs under both the indicator and the cells.
    header()->setGeometry(vg.left(), vg.top() - hh, vg.width(), hh);
    indicator_->setGeometry(vg.left() - iw, vg.top() - hh, iw, vg.height() + hh);
    footer_->setVisible(footerVisible_);
    footer_->setGeometry(vg.left() - iw, vg.bottom() + 1, vg.width() + iw, fh);
    fitColumns();
}

void DataGrid::setAutoColumnWidth(bool on)
{
    autoWidth_ = on;
    // Auto width hides the horizontal scroll bar, since the sections are sized to the viewport.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    fitColumns();
}

void DataGrid::fitColumns()
{
    const QVector<GridColumn> &cols = model_->columns();
    // fitting_ keeps a call made while sections are being resized from starting a second pass.
    if (!autoWidth_ || fitting_ || cols.isEmpty())
        return;
    fitting_ = true;
    qint64 total = 0;
    for (const GridColumn &c : cols)
        total += qMax(1, c.width);
    const int available = viewport()->width();
    int left = available;
    for (int i = 0; i < cols.size(); ++i) {
        // Each column gets the viewport share of its set width, and the last one takes what is
        // left, so any rounding loss lands there. Widths 100, 100 and 200 in 500 pixels give 125,
        // 125, then 250; with the 8-pixel floor, a narrow viewport can end up with a larger total.
        const int share = i + 1 == cols.size() ? left : int(qint64(available) * qMax(1, cols.at(i).width) / total);
        const int width = qMax(8, share);
        if (header()->sectionSize(i) != width)
            header()->resizeSection(i, width);
        left -= width;
    }
    fitting_ = false;
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // The indicator's rows follow vertical scrolling and the footer's cells follow horizontal
    // scrolling, so each repaints only for its own direction.
    if (dy)
        indicator_->update();
    if (dx)
        footer_->update();
}

void DataGrid::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    indicator_->update();
    // The empty text is drawn only when the model has no rows at all and a text is set.
    if (model_->rowCount() > 0 || emptyText_.isEmpty())
        return;
    QPainter p(viewport());
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(viewport()->rect().adjusted(8, 12, -8, -8), Qt::AlignHCenter | Qt::AlignTop, emptyText_);
}

void DataGrid::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Data rows are drawn as usual and then lined: one line along the bottom and one at the right
    // edge of every column, at positions that follow horizontal scrolling.
    if (model_->rowKind(index) != GridModel::GroupRow) {
        QTreeView::drawRow(painter, option, index);
        // Grid lines: under the row and between the columns.
        painter->save();
        painter->setPen(kGridLine);
        painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
        const QHeaderView *h = header();
        for (int c = 0; c < model_->columnCount(); ++c) {
            const int x = h->sectionViewportPosition(c) + h->sectionSize(c) - 1;
            painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
        }
        painter->restore();
        return;
    }
    // A group row spans the grid: its expand sign, then its caption.
    painter->save();
    // A group row ignores the columns: it is filled across the whole viewport width, in the
    // highlight colour when selected.
    QRect row = option.rect;
    row.setLeft(0);
    row.setRight(viewport()->width());
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->fillRect(row, selected ? palette().color(QPalette::Highlight) : kGroupBack);
    // The branch sign sits at the first column's position and is one indentation wide; the bold
    // caption starts 4 pixels after it.
    const int x0 = header()->sectionViewportPosition(0);
    const QRect branch(x0, row.top(), indentation(), row.height());
    drawBranches(painter, branch, index);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(kGroupText);
    painter->drawText(row.adjusted(branch.right() + 4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->setPen(kGridLine);
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Space ticks the current row when the grid shows check boxes.
    if (checkBoxes_ && event->key() == Qt::Key_Space && state() != QAbstractItemView::EditingState) {
        // Space toggles only a row that has a source row; on any other row, or while editing,
        // Space goes to the tree view as usual.
        const int r = currentSourceRow();
        if (r >= 0) {
            model_->setTicked(r, !model_->isTicked(r));
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// ---------------------------------------------------------------- export

std::unique_ptr<ExportSource> DataGrid::exportSource(const QString &title) const
{
    std::vector<int> ticked;
    // The export gets only the ticked rows when check boxes show and at least one row is ticked;
    // otherwise it gets no row list.
    const bool onlyTicked = checkBoxes_ && model_->tickedCount() > 0;
    if (onlyTicked)
        ticked = model_->tickedSourceRows();
    return std::make_unique<GridExportSource>(*model_, title, onlyTicked ? &ticked : nullptr, footerVisible_);
}
