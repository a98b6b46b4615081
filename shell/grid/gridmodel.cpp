/*
 * Presents a flat source model as the rows a DataGrid shows. View columns are found in the source
 * by field name, and rows are sorted and, when a grouping column is set, split into a two-level
 * tree. ArrangeRows builds an Arrangement of ordered source rows, groups and footer totals, and
 * positionOfSource_ maps each source row back to its place. Top-level indexes carry internal id 0,
 * while a child of group g carries g + 1; under a group the data rows come first, then one footer
 * row when group footers are on. Source signals re-emit rows, relayout with persistent indexes
 * kept, or reset; tick flags stay per source row.
 */
#include "shell/grid/gridmodel.h"

#include "core/db/memtablemodel.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <algorithm>

namespace {

// Internal id of top-level indexes. Children use group index + 1, so 0 never names a group.
constexpr quintptr kTopLevel = 0;

// Group footers: light yellow with fuchsia bold text.
const QColor kGroupFooterBack(255, 255, 128);
const QColor kGroupFooterText(255, 0, 255);

// Prefers the source's FieldNameRole header and falls back to the displayed caption when that is
// empty, so a plain model whose captions are field names also matches.
QString fieldNameOf(const QAbstractItemModel &m, int column)
{
    const QVariant named = m.headerData(column, Qt::Horizontal, MemTableModel::FieldNameRole);
    if (named.isValid() && !named.toString().isEmpty())
        return named.toString();
    return m.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

GridModel::GridModel(QObject *parent) : QAbstractItemModel(parent) {}

// ---------------------------------------------------------------- set-up

void GridModel::setSourceModel(QAbstractItemModel *source)
{
    // The reset spans the whole swap. Old connections are dropped before the new source is stored,
    // so no signal from the old model arrives mid-change.
    beginResetModel();
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
    if (source_) {
        // The source's about-to-reset and reset are mirrored as one reset here. Ticks are cleared
        // on a source reset, since its rows may all be new.
        connections_ << connect(source_, &QAbstractItemModel::modelAboutToBeReset, this,
                                [this] { beginResetModel(); });
        connections_ << connect(source_, &QAbstractItemModel::modelReset, this, [this] {
            resolveSourceColumns();
            ticked_.assign(size_t(source_->rowCount()), 0);
            tickedCount_ = 0;
            rebuild();
            endResetModel();
            emit tickedChanged();
            emit arranged();
        });
        connections_ << connect(source_, &QAbstractItemModel::dataChanged, this, &GridModel::onSourceDataChanged);
        connections_ << connect(source_, &QAbstractItemModel::rowsInserted, this, &GridModel::onSourceRowsInserted);
        connections_ << connect(source_, &QAbstractItemModel::rowsRemoved, this, &GridModel::onSourceRowsRemoved);
        // Reordered, added or removed source columns invalidate both sourceColumns_ and the
        // arrangement, so they take a full reset. Ticks stay attached by source row number.
        connections_ << connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { resetArrangement(); });
        connections_ << connect(source_, &QAbstractItemModel::columnsInserted, this, [this] { resetArrangement(); });
        connections_ << connect(source_, &QAbstractItemModel::columnsRemoved, this, [this] { resetArrangement(); });
        // When the source is destroyed, the model detaches itself, leaving zero rows and every
        // column unresolved.
        connections_ << connect(source_, &QObject::destroyed, this, [this] { setSourceModel(nullptr); });
    }
    resolveSourceColumns();
    ticked_.assign(source_ ? size_t(source_->rowCount()) : 0, 0);
    tickedCount_ = 0;
    rebuild();
    endResetModel();
    emit tickedChanged();
    emit arranged();
}

void GridModel::setColumns(const QVector<GridColumn> &columns)
{
    beginResetModel();
    columns_ = columns;
    // Grouping and sorting survive a column change while their index is still in range. Summaries
    // are kept as they are.
    if (groupColumn_ >= columns_.size())
        groupColumn_ = -1;
    if (sortColumn_ >= columns_.size())
        sortColumn_ = -1;
    resolveSourceColumns();
    rebuild();
    endResetModel();
    emit arranged();
}

void GridModel::setLayout(const QVector<GridColumn> &columns, const QVector<SummaryItem> &footer,
                          const QVector<SummaryItem> &groupItems, int groupColumn)
{
    beginResetModel();
    columns_ = columns;
    footerItems_ = footer;
    groupItems_ = groupItems;
    groupColumn_ = groupColumn < columns_.size() ? groupColumn : -1;
    sortColumn_ = -1; // a new set of columns starts in the source order
    resolveSourceColumns();
    rebuild();
    endResetModel();
    emit summariesChanged();
    emit arranged();
}

int GridModel::columnOfField(const QString &field) const
{
    // Returns the first case-insensitive match, or -1.
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int GridModel::sourceColumnOf(int viewColumn) const
{
    return (viewColumn >= 0 && viewColumn < sourceColumns_.size()) ? sourceColumns_.at(viewColumn) : -1;
}

void GridModel::resolveSourceColumns()
{
    sourceColumns_.clear();
    if (!source_) {
        sourceColumns_.fill(-1, columns_.size());
        return;
    }
    QHash<QString, int> byName;
    // Walking from the last source column down lets the first of several duplicate names win. With
    // source headers ID, Name and id, field "id" maps to column 0.
    for (int c = source_->columnCount() - 1; c >= 0; --c)
        byName.insert(fieldNameOf(*source_, c).toLower(), c);
    for (const GridColumn &col : columns_)
        sourceColumns_.append(byName.value(col.field.toLower(), -1));
}

void GridModel::setFooterSummaries(const QVector<SummaryItem> &items)
{
    // Footer totals live outside the rows, so only the values are recomputed, without a reset.
    footerItems_ = items;
    refreshSummaries();
}

void GridModel::setGroupSummaries(const QVector<SummaryItem> &items)
{
    if (!isGrouped()) {
        groupItems_ = items; // used once the rows are grouped
        return;
    }
    // Group footer rows come and go with the items: rebuild the tree.
    beginResetModel();
    groupItems_ = items;
    rebuild();
    endResetModel();
    emit arranged();
}

void GridModel::setGroupColumn(int viewColumn)
{
    // An index past the last column turns grouping off.
    if (viewColumn >= columns_.size())
        viewColumn = -1;
    if (viewColumn == groupColumn_)
        return;
    beginResetModel();
    groupColumn_ = viewColumn;
    rebuild();
    endResetModel();
    emit arranged();
}

void GridModel::setSorting(int viewColumn, Qt::SortOrder order)
{
    if (viewColumn >= columns_.size())
        viewColumn = -1;
    // Nothing happens when the column is unchanged and either sorting is off or the order is also
    // the same. A sort change reorders rows without a reset, so the selection and current index
    // follow their rows.
    if (viewColumn == sortColumn_ && (viewColumn < 0 || order == sortOrder_))
        return;
    sortColumn_ = viewColumn;
    sortOrder_ = order;
    relayoutKeepingIndexes();
}

void GridModel::setCellLookHook(CellLookHook hook)
{
    lookHook_ = std::move(hook);
    // Views are asked to re-read the top-level rows, whose looks came from the previous hook.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, qMax(0, columnCount() - 1)));
}

// ---------------------------------------------------------------- arranging

ArrangeSpec GridModel::spec(const std::vector<int> *subset) const
{
    ArrangeSpec s;
    s.sourceColumns = sourceColumns_;
    s.sortColumn = sortColumn_;
    s.sortOrder = sortOrder_;
    // The group column and group summaries are passed only while grouped, so ArrangeRows builds
    // groups only then.
    s.groupColumn = isGrouped() ? groupColumn_ : -1;
    s.footerSummaries = footerItems_;
    s.groupSummaries = isGrouped() ? groupItems_ : QVector<SummaryItem>();
    s.subset = subset;
    return s;
}

Arrangement GridModel::arrange(const std::vector<int> *subset) const
{
    // Without a source, the arrangement is empty: no rows, groups or totals.
    if (!source_)
        return {};
    return ArrangeRows(*source_, spec(subset));
}

void GridModel::rebuild()
{
    arrangement_ = arrange();
    // Every source row starts at -1. Rows that ArrangeRows leaves out stay -1, and
    // indexOfSourceRow answers an invalid index for them.
    positionOfSource_.assign(source_ ? size_t(source_->rowCount()) : 0, -1);
    for (size_t p = 0; p < arrangement_.rows.size(); ++p)
        positionOfSource_[size_t(arrangement_.rows[p])] = int(p);
}

void GridModel::resetArrangement()
{
    beginResetModel();
    resolveSourceColumns();
    // resize keeps the flags of existing rows and adds unticked ones. The count is recomputed
    // because rows may have been dropped from the end.
    ticked_.resize(source_ ? size_t(source_->rowCount()) : 0, 0);
    tickedCount_ = int(std::count(ticked_.begin(), ticked_.end(), 1));
    rebuild();
    endResetModel();
    emit arranged();
}

void GridModel::relayoutKeepingIndexes()
{
    // Unlike a reset, this keeps persistent indexes, such as the selection and current cell, on
    // the same data row or group. Each index is recorded by source row or group key, then the
    // model is rebuilt and the indexes are moved.
    emit layoutAboutToBeChanged();
    // Where every persistent index pointed, in terms that survive the new
    // order: the source row of a data row, the key of a group.
    struct Place {
        RowKind kind;
        int sourceRow;
        QVariant groupKey;
        int column;
    };
    const QModelIndexList before = persistentIndexList();
    QVector<Place> places;
    places.reserve(before.size());
    for (const QModelIndex &i : before) {
        const RowKind kind = rowKind(i);
        Place p{kind, -1, {}, i.column()};
        if (kind == DataRow)
            p.sourceRow = sourceRow(i);
        else if (kind == GroupRow)
            p.groupKey = arrangement_.groups[size_t(i.row())].key;
        else
            p.groupKey = arrangement_.groups[size_t(i.internalId() - 1)].key;
        places.append(p);
    }
    rebuild();
    auto groupByKey = [this](const QVariant &key) {
        for (size_t g = 0; g < arrangement_.groups.size(); ++g)
            if (arrangement_.groups[g].key == key)
                return int(g);
        return -1;
    };
    QModelIndexList after;
    after.reserve(before.size());
    for (const Place &p : places) {
        QModelIndex to;
        if (p.kind == DataRow) {
            // A data row that the new arrangement leaves out maps to an invalid index.
            to = indexOfSourceRow(p.sourceRow, p.column);
        } else {
            const int g = groupByKey(p.groupKey);
            // A group row moves to its key's new position. A footer moves to the last child of
            // that group, at row count, which exists only while group footers are on. A key that
            // no longer exists gives an invalid index.
            if (g >= 0 && p.kind == GroupRow)
                to = index(g, p.column);
            else if (g >= 0 && hasGroupFooters())
                to = createIndex(arrangement_.groups[size_t(g)].count, p.column, quintptr(g + 1));
        }
        after.append(to);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    emit summariesChanged();
    emit arranged();
}

void GridModel::refreshSummaries()
{
    if (!source_)
        return;
    // Totals run over all arranged rows, and each group's summaries run over its slice rows[first,
    // first + count). Results are indexed in step with the summary items.
    arrangement_.totals = ComputeSummaries(*source_, sourceColumns_, footerItems_, arrangement_.rows.data(),
                                           int(arrangement_.rows.size()));
    if (isGrouped()) {
        for (GridGroup &g : arrangement_.groups)
            g.summaries = ComputeSummaries(*source_, sourceColumns_, groupItems_, arrangement_.rows.data() + g.first,
                                           g.count);
        if (!arrangement_.groups.empty()) {
            // Group rows show their text in column 0 only, so only that column of each group row
            // is refreshed; footer rows are refreshed across all columns.
            emit dataChanged(index(0, 0), index(int(arrangement_.groups.size()) - 1, 0));
            if (hasGroupFooters()) {
                for (size_t g = 0; g < arrangement_.groups.size(); ++g) {
                    const QModelIndex f = createIndex(arrangement_.groups[g].count, 0, quintptr(g + 1));
                    emit dataChanged(f, f.siblingAtColumn(columnCount() - 1));
                }
            }
        }
    }
    emit summariesChanged();
}

void GridModel::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &)
{
    // Only top-level source changes are followed, since the source is treated as flat.
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    const int firstCol = topLeft.column();
    const int lastCol = bottomRight.column();
    auto touches = [&](int viewColumn) {
        const int sc = sourceColumnOf(viewColumn);
        return sc >= 0 && sc >= firstCol && sc <= lastCol;
    };
    // A change in the sort or grouping column may move rows to new positions or groups, so the
    // whole order is rebuilt. Other changes leave every row where it is.
    if ((sortColumn_ >= 0 && touches(sortColumn_)) || (isGrouped() && touches(groupColumn_))) {
        relayoutKeepingIndexes();
        return;
    }
    // Each changed source row is re-emitted across all view columns, since view columns need not
    // map to a contiguous source range. Rows that are not arranged are skipped.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const QModelIndex first = indexOfSourceRow(r, 0);
        if (first.isValid())
            emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    }
    // Any changed value may feed a summary, so summaries are recomputed after every change.
    refreshSummaries();
}

void GridModel::onSourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Inserted rows get unticked flags at their place, so later flags shift with their rows:
    // [1,0,1] with one row inserted at 1 becomes [1,0,0,1]. first is clamped to the vector's end.
    ticked_.insert(ticked_.begin() + qMin<qsizetype>(first, qsizetype(ticked_.size())), size_t(last - first + 1), 0);
    resetArrangement();
}

void GridModel::onSourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Flags are erased only when the removed range lies inside the vector. resetArrangement then
    // recounts them, and tickedChanged follows because the count may have dropped.
    if (size_t(last) < ticked_.size())
        ticked_.erase(ticked_.begin() + first, ticked_.begin() + last + 1);
    resetArrangement();
    emit tickedChanged();
}

// ---------------------------------------------------------------- rows

GridModel::RowKind GridModel::rowKind(const QModelIndex &index) const
{
    // When ungrouped, every index is a data row, and so is an invalid one.
    if (!index.isValid() || !isGrouped())
        return DataRow;
    if (index.internalId() == kTopLevel)
        return GroupRow;
    const GridGroup &g = arrangement_.groups[size_t(index.internalId() - 1)];
    // Under a group, rows below count are data rows, and the row at count is the footer.
    return index.row() < g.count ? DataRow : GroupFooterRow;
}

int GridModel::sourceRow(const QModelIndex &index) const
{
    // Group rows, footer rows and indexes of another model have no source row, so they give -1.
    if (!index.isValid() || index.model() != this)
        return -1;
    if (!isGrouped())
        return (index.row() < int(arrangement_.rows.size())) ? arrangement_.rows[size_t(index.row())] : -1;
    if (index.internalId() == kTopLevel)
        return -1;
    const GridGroup &g = arrangement_.groups[size_t(index.internalId() - 1)];
    return index.row() < g.count ? arrangement_.rows[size_t(g.first + index.row())] : -1;
}

int GridModel::groupOfPosition(int position) const
{
    // Relies on groups being in ascending order of first. upper_bound finds the first group that
    // starts after position, and the group before it holds the position. With groups starting at
    // 0, 3 and 7 and position 5, upper_bound stops at the third group, so the answer is 1. A
    // position before the first group gives -1.
    auto it = std::upper_bound(arrangement_.groups.begin(), arrangement_.groups.end(), position,
                               [](int p, const GridGroup &g) { return p < g.first; });
    return int(it - arrangement_.groups.begin()) - 1;
}

QModelIndex GridModel::indexOfSourceRow(int sourceRow, int column) const
{
    if (sourceRow < 0 || size_t(sourceRow) >= positionOfSource_.size())
        return {};
    const int p = positionOfSource_[size_t(sourceRow)];
    if (p < 0)
        return {};
    if (!isGrouped())
        return createIndex(p, column, kTopLevel);
    const int g = groupOfPosition(p);
    if (g < 0)
        return {};
    // The row within the group is the position minus the group's first position, and internal id g
    // + 1 ties the index to group g.
    return createIndex(p - arrangement_.groups[size_t(g)].first, column, quintptr(g + 1));
}

bool GridModel::hasGroupFooters() const
{
    if (!isGrouped())
        return false;
    // Footer rows exist only while grouped and while at least one group item is placed in the
    // group footer.
    return std::any_of(groupItems_.begin(), groupItems_.end(),
                       [](const SummaryItem &s) { return s.position == SummaryPosition::GroupFooter; });
}

QVariant GridModel::sourceValue(int sourceRow, int viewColumn) const
{
    const int sc = sourceColumnOf(viewColumn);
    if (!source_ || sc < 0)
        return {};
    // The edit value is the raw source value; display text, look and alignment are derived from it
    // per column.
    return source_->index(sourceRow, sc).data(Qt::EditRole);
}

QString GridModel::groupRowText(const GridGroup &group) const
{
    return isGrouped() ? GroupRowText(columns_, groupColumn_, groupItems_, group) : QString();
}

QString GridModel::footerText(int viewColumn) const
{
    return ColumnSummaryText(footerItems_, arrangement_.totals, viewColumn, false);
}

QVariant GridModel::footerValue(int viewColumn) const
{
    // Only the first item on a column counts. Fixed text wins over the computed total, which is
    // looked up at the item's own index and is empty when out of range.
    for (int i = 0; i < footerItems_.size(); ++i)
        if (footerItems_.at(i).column == viewColumn)
            return footerItems_.at(i).fixedText.isEmpty() ? arrangement_.totals.value(i)
                                                           : QVariant(footerItems_.at(i).fixedText);
    return {};
}

QString GridModel::groupFooterText(const GridGroup &group, int viewColumn) const
{
    return ColumnSummaryText(groupItems_, group.summaries, viewColumn, true);
}

// ---------------------------------------------------------------- ticks

bool GridModel::isTicked(int sourceRow) const
{
    // Out-of-range rows read as unticked.
    return sourceRow >= 0 && size_t(sourceRow) < ticked_.size() && ticked_[size_t(sourceRow)];
}

void GridModel::setTicked(int sourceRow, bool ticked)
{
    // Out-of-range rows and calls that change nothing emit no signals.
    if (sourceRow < 0 || size_t(sourceRow) >= ticked_.size() || bool(ticked_[size_t(sourceRow)]) == ticked)
        return;
    ticked_[size_t(sourceRow)] = ticked ? 1 : 0;
    tickedCount_ += ticked ? 1 : -1;
    const QModelIndex i = indexOfSourceRow(sourceRow, 0);
    if (i.isValid())
        emit dataChanged(i, i, {TickedRole});
    emit tickedChanged();
}

void GridModel::setAllTicked(bool ticked)
{
    // Clearing resets every flag, but ticking sets only the arranged rows, so rows that
    // ArrangeRows left out stay unticked. Only tickedChanged is emitted here, with no dataChanged.
    std::fill(ticked_.begin(), ticked_.end(), 0);
    tickedCount_ = 0;
    if (ticked) {
        for (int r : arrangement_.rows)
            ticked_[size_t(r)] = 1;
        tickedCount_ = int(arrangement_.rows.size());
    }
    emit tickedChanged();
}

std::vector<int> GridModel::tickedSourceRows() const
{
    std::vector<int> out;
    out.reserve(size_t(tickedCount_));
    // Results follow the displayed order, not the source order, and omit ticked rows that are not
    // arranged.
    for (int r : arrangement_.rows)
        if (ticked_[size_t(r)])
            out.push_back(r);
    return out;
}

// ---------------------------------------------------------------- model

QModelIndex GridModel::index(int row, int column, const QModelIndex &parent) const
{
    // Top-level rows are data rows when ungrouped and group rows when grouped.
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, column, kTopLevel) : QModelIndex();
    // Children exist only under a top-level group row, and their internal id records that group.
    if (!isGrouped() || parent.internalId() != kTopLevel || parent.row() >= int(arrangement_.groups.size()))
        return {};
    if (row >= rowCount(parent))
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex GridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    // A child's parent is its group row in column 0, the only column that rowCount gives children
    // to.
    return createIndex(int(child.internalId() - 1), 0, kTopLevel);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return isGrouped() ? int(arrangement_.groups.size()) : int(arrangement_.rows.size());
    // Only column 0 of a group row has children: its data rows plus one footer row when footers
    // are on.
    if (!isGrouped() || parent.internalId() != kTopLevel || parent.column() != 0)
        return 0;
    const GridGroup &g = arrangement_.groups[size_t(parent.row())];
    return g.count + (hasGroupFooters() ? 1 : 0);
}

int GridModel::columnCount(const QModelIndex &) const
{
    return int(columns_.size());
}

bool GridModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant GridModel::dataRowData(int srcRow, int position, int column, int role) const
{
    const GridColumn &col = columns_.at(column);
    switch (role) {
    case Qt::DisplayRole:
        return CellDisplayText(col, sourceValue(srcRow, column));
    case Qt::EditRole:
        return sourceValue(srcRow, column);
    case Qt::CheckStateRole: {
        if (col.kind != EditorKind::CheckBox)
            return {};
        const QVariant v = sourceValue(srcRow, column);
        // A string counts as on when it is "true" in any case or a non-zero number: "TRUE" and "1"
        // are checked, while "abc" and "0" are not. Other types are on when non-zero as numbers.
        const bool on = v.typeId() == QMetaType::QString
                            ? (v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                               v.toString().toDouble() != 0)
                            : v.toDouble() != 0;
        return on ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: {
        if (col.kind == EditorKind::CheckBox || col.kind == EditorKind::Image)
            return int(Qt::AlignCenter);
        // Text columns right-align cell by cell when the value looks numeric, so one text column
        // can mix alignments.
        const bool numeric = IsNumericColumn(col) ||
                             (col.kind == EditorKind::Text && IsNumericValue(sourceValue(srcRow, column)));
        return int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole: {
        const QVariant v = sourceValue(srcRow, column);
        // When the hook is set, it decides the look and also receives the source row; otherwise
        // NumericCellLook decides from field and value. A font is returned only for bold, so the
        // view's own font applies otherwise.
        const CellLook look = lookHook_ ? lookHook_(col.field, v, srcRow) : NumericCellLook(col.field, v);
        if (role == Qt::ForegroundRole)
            return look.color.isValid() ? QVariant(QBrush(look.color)) : QVariant();
        if (role == Qt::BackgroundRole)
            return look.background.isValid() ? QVariant(QBrush(look.background)) : QVariant();
        if (!look.bold)
            return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    case Qt::DecorationRole: {
        if (col.kind == EditorKind::ImageCombo)
            return ValueIcon(col, sourceValue(srcRow, column));
        if (col.kind != EditorKind::Image)
            return {};
        const QVariant v = sourceValue(srcRow, column);
        // Images are decoded only from byte arrays; a byte array that is not an image yields a
        // null QImage.
        if (v.typeId() != QMetaType::QByteArray)
            return {};
        return QImage::fromData(v.toByteArray());
    }
    case SourceRowRole:
        return srcRow;
    case RowNumberRole:
        // position is the place in the whole arrangement, so numbering runs on across groups. The
        // second row of a group starting at 3 gets number 5.
        return position + 1;
    case TickedRole:
        return isTicked(srcRow);
    case RowKindRole:
        return int(DataRow);
    case FieldRole:
        return col.field;
    case NumberRole:
        // True only for numeric-looking values in columns that show them as text, not as icons,
        // check boxes, images or bars.
        return col.kind != EditorKind::ImageCombo && col.kind != EditorKind::CheckBox && col.kind != EditorKind::Image &&
               col.kind != EditorKind::ProgressBar && IsNumericValue(sourceValue(srcRow, column));
    default:
        return {};
    }
}

QVariant GridModel::footerRowData(const GridGroup &group, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return groupFooterText(group, column);
    case Qt::TextAlignmentRole:
    case NumberRole: {
        bool number = false;
        // A footer cell is numeric when an item on its column has no fixed text and a numeric
        // summary value; such cells right-align.
        for (int i = 0; i < groupItems_.size() && !number; ++i)
            number = groupItems_.at(i).column == column && groupItems_.at(i).fixedText.isEmpty() &&
                     IsNumericValue(group.summaries.value(i));
        if (role == NumberRole)
            return number;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        return QBrush(kGroupFooterBack);
    case Qt::ForegroundRole:
        return QBrush(kGroupFooterText);
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    case RowKindRole:
        return int(GroupFooterRow);
    default:
        return {};
    }
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    if (!isGrouped()) {
        if (size_t(index.row()) >= arrangement_.rows.size())
            return {};
        return dataRowData(arrangement_.rows[size_t(index.row())], index.row(), index.column(), role);
    }
    if (index.internalId() == kTopLevel) {
        if (size_t(index.row()) >= arrangement_.groups.size())
            return {};
        const GridGroup &g = arrangement_.groups[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            // Group rows carry their text in column 0 only, and the other columns are blank.
            return index.column() == 0 ? groupRowText(g) : QString();
        case RowKindRole:
            return int(GroupRow);
        default:
            return {};
        }
    }
    const size_t gi = size_t(index.internalId() - 1);
    if (gi >= arrangement_.groups.size())
        return {};
    const GridGroup &g = arrangement_.groups[gi];
    // Data rows pass their position in the whole arrangement; the row past the last data row is
    // the footer.
    if (index.row() < g.count)
        return dataRowData(arrangement_.rows[size_t(g.first + index.row())], g.first + index.row(), index.column(),
                           role);
    return footerRowData(g, index.column(), role);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int srcRow = sourceRow(index);
    const int sc = sourceColumnOf(index.column());
    // Only data rows of resolved columns that flags() marks editable or checkable can be written.
    if (srcRow < 0 || sc < 0 || !source_ || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        // Views hand the state over as the enum itself or as its number.
        const Qt::CheckState state = value.metaType() == QMetaType::fromType<Qt::CheckState>()
                                         ? value.value<Qt::CheckState>()
                                         : Qt::CheckState(value.toInt());
        // The check state reaches the source as a bool that is true only for Checked, so a partial
        // state counts as unchecked.
        v = (state == Qt::Checked);
    }
    else if (role != Qt::EditRole)
        return false;
    // writing_ is true only while the source handles this write.
    writing_ = true;
    // The source is always written with EditRole, whatever role came in.
    const bool written = source_->setData(source_->index(srcRow, sc), v, Qt::EditRole);
    writing_ = false;
    return written;
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const RowKind kind = rowKind(index);
    if (kind == GroupFooterRow)
        return Qt::ItemIsEnabled;
    if (kind == GroupRow)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const GridColumn &col = columns_.at(index.column());
    const int sc = sourceColumnOf(index.column());
    // A cell opens for editing only when editable_ is set, the column is not read-only and the
    // source cell itself is editable. Check-box columns then become checkable instead, while image
    // and progress-bar columns get neither flag.
    const bool sourceEditable =
        source_ && sc >= 0 && (source_->flags(source_->index(sourceRow(index), sc)) & Qt::ItemIsEditable);
    if (editable_ && !col.readOnly && sourceEditable) {
        if (col.kind == EditorKind::CheckBox)
            f |= Qt::ItemIsUserCheckable;
        else if (col.kind != EditorKind::Image && col.kind != EditorKind::ProgressBar)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers are given; vertical requests get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return columns_.at(section).caption;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case FieldRole:
        return columns_.at(section).field;
    default:
        return {};
    }
}
