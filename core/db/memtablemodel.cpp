/*
 * Presents a MemTable as a flat Qt table model and keeps Qt views in step with it through the
 * table's observer calls. setTable registers the model as an observer and the destructor
 * unregisters it, unless tableDestroyed has already cleared the pointer. Row and column counts are
 * cached and refreshed only between each begin/end notification pair, so a view always sees the
 * shape that was last announced. Reads show the edit buffer for the row being edited. Writes move
 * the cursor, set one converted field, post it, and cancel if anything throws.
 */
#include "core/db/memtablemodel.h"

#include "core/util/numbertext.h"

#include <cmath>
#include <exception>

namespace {

// A text typed into a number cell, read by the one strict reader: a blank
// cell is empty, a text that is no plain decimal ("inf", "nan", "1e3", "abc")
// is 0; an integer cell takes the whole part.
QVariant TypedCellValue(const QVariant &value, FieldKind kind)
{
    // Only a string typed into a Real or Integer cell is converted; any other kind, or a value
    // that already has a type, passes through unchanged.
    if ((kind != FieldKind::Real && kind != FieldKind::Integer) || value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    const double number = ReadTypedNumber(text);
    if (kind == FieldKind::Real)
        return number;
    // Truncation goes toward zero, so "12.9" becomes 12 and "-3.7" becomes -3; a magnitude of
    // 9.0e18 or more becomes 0, which keeps the cast inside qlonglong range.
    return std::fabs(number) < 9.0e18 ? QVariant(qlonglong(std::trunc(number))) : QVariant(qlonglong(0));
}

} // namespace

MemTableModel::MemTableModel(QObject *parent) : QAbstractTableModel(parent) {}

MemTableModel::MemTableModel(MemTable *table, QObject *parent) : QAbstractTableModel(parent)
{
    setTable(table);
}

MemTableModel::~MemTableModel()
{
    if (table_)
        table_->removeObserver(this);
}

// These cached counts answer rowCount and columnCount, so they must change only after the table
// has changed and before the matching end call.
void MemTableModel::syncShape()
{
    rows_ = table_ ? table_->rowCount() : 0;
    cols_ = table_ ? table_->fieldCount() : 0;
}

void MemTableModel::setTable(MemTable *table)
{
    // The reset begins before the observer is swapped, so views drop their indexes into the old
    // table first.
    beginResetModel();
    if (table_)
        table_->removeObserver(this);
    table_ = table;
    if (table_)
        table_->addObserver(this);
    syncShape();
    endResetModel();
}

int MemTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

int MemTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : cols_; }

QVariant MemTableModel::data(const QModelIndex &index, int role) const
{
    // Bounds are checked against the live table, not the cached counts, because the cache can lag
    // during a notification.
    if (!table_ || !index.isValid() || index.row() >= table_->rowCount() || index.column() >= table_->fieldCount())
        return {};
    const int r = index.row(), c = index.column();
    const MemField &f = table_->field(c);
    switch (role) {
    case Qt::DisplayRole:
    case StoredValueRole: {
        // the row being edited shows its edit buffer
        if (r == table_->recNo() && table_->state() != MemTable::State::Browse)
            return table_->fieldValue(c);
        return table_->cell(r, c);
    }
    case Qt::EditRole: {
        const QVariant v = (r == table_->recNo() && table_->state() != MemTable::State::Browse)
                               ? table_->fieldValue(c)
                               : table_->cell(r, c);
        // An empty cell stays invalid in the edit role instead of becoming a null date.
        if (!v.isValid())
            return v;
        if (f.kind == FieldKind::Date)
            return table_->dateValue(r, c);
        if (f.kind == FieldKind::DateTime)
            return table_->dateTimeValue(r, c);
        return v;
    }
    case FieldKindRole:
        return int(f.kind);
    case FieldNameRole:
        return f.name;
    default:
        return {};
    }
}

bool MemTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // A write is refused for a read-only model, any role other than the edit role, or a row past
    // the table's end.
    if (!table_ || readOnly_ || role != Qt::EditRole || !index.isValid() || index.row() >= table_->rowCount())
        return false;
    if (table_->field(index.column()).readOnly)
        return false;
    // Cleared here, so lastError reports only the outcome of this call.
    lastError_.clear();
    try {
        // setFieldValue acts on the current record, so the cursor is moved first, and only when it
        // is not already on the row.
        if (table_->recNo() != index.row())
            table_->setRecNo(index.row());
        table_->setFieldValue(index.column(), TypedCellValue(value, table_->field(index.column()).kind));
        table_->post();
        return true;
    } catch (const std::exception &e) {
        lastError_ = QString::fromUtf8(e.what());
        // Cancelling drops the half-made edit, so the row shows its stored value again.
        table_->cancel();
        return false;
    }
}

Qt::ItemFlags MemTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !table_)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!readOnly_ && index.column() < table_->fieldCount() && !table_->field(index.column()).readOnly)
        fl |= Qt::ItemIsEditable;
    return fl;
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !table_)
        return {};
    if (orientation == Qt::Horizontal)
        return section < table_->fieldCount() ? QVariant(table_->field(section).name) : QVariant();
    // Vertical headers number the rows from 1.
    return section + 1;
}

void MemTableModel::tableAboutToReset() { beginResetModel(); }

void MemTableModel::tableReset()
{
    syncShape();
    endResetModel();
}

// The rows are announced with the old count still cached; rowsInserted refreshes the count and
// then ends the insert.
void MemTableModel::rowsAboutToBeInserted(int first, int last) { beginInsertRows({}, first, last); }

void MemTableModel::rowsInserted()
{
    syncShape();
    endInsertRows();
}

void MemTableModel::rowsAboutToBeRemoved(int first, int last) { beginRemoveRows({}, first, last); }

void MemTableModel::rowsRemoved()
{
    syncShape();
    endRemoveRows();
}

void MemTableModel::rowChanged(int row)
{
    // Rows beyond the announced count are ignored; std::max keeps the last column at 0 when the
    // table has no fields.
    if (row < rows_)
        emit dataChanged(index(row, 0), index(row, std::max(0, cols_ - 1)));
}

void MemTableModel::tableDestroyed()
{
    // The pointer is cleared without removeObserver, so neither the destructor nor setTable
    // touches the table that is going away.
    beginResetModel();
    table_ = nullptr;
    syncShape();
    endResetModel();
}
