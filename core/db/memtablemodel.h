#pragma once
#include "core/db/memtable.h"

#include <QAbstractTableModel>

// Shows a MemTable in a Qt item view: one column per field, one row per row.
// The model follows the table through its observer calls; while the table's
// controls are disabled the model keeps the row count it last announced and
// is reset when they are enabled again.
//
// Edit role: dates as QDate, date-times as QDateTime, other kinds as stored.
// Writing goes through the table's edit/post (and so its before-post hook).
class MemTableModel : public QAbstractTableModel, private MemTableObserver {
    Q_OBJECT
public:
    enum Roles { FieldKindRole = Qt::UserRole + 1, FieldNameRole, StoredValueRole };

    explicit MemTableModel(QObject *parent = nullptr);
    explicit MemTableModel(MemTable *table, QObject *parent = nullptr);
    ~MemTableModel() override;

    void setTable(MemTable *table); // not owned; nullptr detaches
    MemTable *table() const { return table_; }
    void setReadOnly(bool ro) { readOnly_ = ro; }
    bool isReadOnly() const { return readOnly_; }
    // The message of the last refused setData (before-post hook or conversion).
    QString lastError() const { return lastError_; }
    int columnOf(QStringView fieldName) const { return table_ ? table_->fieldIndex(fieldName) : -1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);

private:
    void tableAboutToReset() override;
    void tableReset() override;
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved() override;
    void rowChanged(int row) override;
    void cursorMoved(int row) override { emit currentRowChanged(row); }
    void tableDestroyed() override;
    void syncShape();

    MemTable *table_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    bool readOnly_ = false;
    QString lastError_;
};
