#include "core/save/changeset.h"

#include "core/util/datetext.h"

namespace {

bool Excluded(const MemTable &table, int col)
{
    return col == 0 || table.field(col).name.contains(QLatin1String("by_"), Qt::CaseInsensitive)
           || table.field(col).kind == FieldKind::Blob;
}

bool IsNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Highest n + 1 of the keys prefix<n> already in the change set.
int NextRowNumber(const QJsonObject &changeSet, QLatin1StringView prefix)
{
    int next = 0;
    for (auto it = changeSet.begin(); it != changeSet.end(); ++it) {
        const QString &key = it.key();
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const int n = QStringView(key).mid(prefix.size()).toInt(&ok);
        if (ok)
            next = std::max(next, n + 1);
    }
    return next;
}

void AddRows(QJsonObject &changeSet, const QString &countKey, QLatin1StringView rowPrefix,
             const QList<QJsonArray> &rows)
{
    changeSet.insert(countKey, int(rows.size()));
    int n = NextRowNumber(changeSet, rowPrefix);
    for (const QJsonArray &r : rows)
        changeSet.insert(rowPrefix + QString::number(n++), r);
}

} // namespace

QJsonValue ChangeSetValue(FieldKind kind, const QVariant &v)
{
    if (IsNullValue(v))
        return QJsonValue::Null;
    switch (kind) {
    case FieldKind::Integer: return QJsonValue(v.toLongLong());
    case FieldKind::Real: return QJsonValue(v.toDouble());
    case FieldKind::Boolean: return QJsonValue(v.toBool() ? 1 : 0);
    case FieldKind::Date: {
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : ParseDateText(v.toString());
        return d.isValid() ? QJsonValue(DateText(d)) : QJsonValue(QJsonValue::Null);
    }
    case FieldKind::DateTime: {
        const QDateTime dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : ParseDateTimeText(v.toString());
        return dt.isValid() ? QJsonValue(DateTimeText(dt)) : QJsonValue(QJsonValue::Null);
    }
    case FieldKind::Blob: return QJsonValue::Null;
    case FieldKind::Text: break;
    }
    return QJsonValue(v.toString());
}

QJsonValue ChangeSetValue(const QVariant &v)
{
    if (IsNullValue(v))
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::Bool: return ChangeSetValue(FieldKind::Boolean, v);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: return ChangeSetValue(FieldKind::Integer, v);
    case QMetaType::Double:
    case QMetaType::Float: return ChangeSetValue(FieldKind::Real, v);
    case QMetaType::QDate: return ChangeSetValue(FieldKind::Date, v);
    case QMetaType::QDateTime: return ChangeSetValue(FieldKind::DateTime, v);
    default: return ChangeSetValue(FieldKind::Text, v);
    }
}

void AddJsonPair(QJsonObject &changeSet, const QString &key, const QString &value) { changeSet.insert(key, value); }

DetailChanges CollectDetailChanges(const MemTable &table, const QString &keyColumn)
{
    DetailChanges out;
    if (!table.isActive() || !table.hasChanges())
        return out;
    const int keyCol = table.fieldIndex(keyColumn);
    const QString key = keyCol >= 0 ? table.field(keyCol).name : keyColumn;
    for (const MemTable::ChangedRow &row : table.changes()) {
        if (row.status == MemTable::RowStatus::Deleted) {
            const QVariant k = keyCol >= 0 ? (row.original.isEmpty() ? row.values : row.original)[keyCol] : QVariant();
            out.deletes.append(QJsonArray{key, ChangeSetValue(FieldKind::Integer, k)});
            continue;
        }
        QJsonArray columns, values;
        for (int c = 0; c < table.fieldCount(); ++c) {
            if (Excluded(table, c))
                continue;
            const QVariant &v = row.values[c];
            if (row.status == MemTable::RowStatus::Inserted && IsNullValue(v))
                continue; // the table's default applies
            columns.append(table.field(c).name);
            values.append(ChangeSetValue(table.field(c).kind, v));
        }
        if (row.status == MemTable::RowStatus::Inserted) {
            out.inserts.append(QJsonArray{columns, values, key});
        } else {
            const QVariant k = keyCol >= 0 ? row.original.value(keyCol, row.values[keyCol]) : QVariant();
            out.edits.append(QJsonArray{columns, values, key, ChangeSetValue(FieldKind::Integer, k)});
        }
    }
    return out;
}

void AddDetailTableToChangeSet(const MemTable &table, QJsonObject &changeSet, int index, const QString &tableName,
                               const QString &keyColumn)
{
    const DetailChanges ch = CollectDetailChanges(table, keyColumn);
    const QString i = QString::number(index);
    changeSet.insert(QStringLiteral("detailtbname") + i, tableName);
    AddRows(changeSet, QStringLiteral("insertcnt") + i, QLatin1StringView("insertdata"), ch.inserts);
    AddRows(changeSet, QStringLiteral("editcnt") + i, QLatin1StringView("editdata"), ch.edits);
    AddRows(changeSet, QStringLiteral("delcnt") + i, QLatin1StringView("deldata"), ch.deletes);
}

void ClearChangeLists() {}

QString CheckEmptyDetailRows(const QString &caption, const MemTable &table, const QString &column)
{
    const int col = table.isActive() ? table.fieldIndex(column) : -1;
    if (col < 0)
        return {};
    for (int r = 0; r < table.rowCount(); ++r) {
        const QVariant &v = table.cell(r, col);
        if (IsNullValue(v) || v.toString().isEmpty())
            return caption + QStringLiteral("：第(") + QString::number(r + 1) + QStringLiteral(")行为空，请删除！");
    }
    return {};
}

void SetFieldsReadOnly(MemTable &table, bool readOnly) { table.setFieldsReadOnly(readOnly); }
