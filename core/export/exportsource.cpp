#include "core/export/exportsource.h"

#include <QDate>
#include <QDateTime>

bool IsExportNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

void ExportTable::addRow(ExportRowKind kind, QVector<QVariant> values, QVector<QString> texts)
{
    rows_.append(Row{kind, std::move(values), std::move(texts)});
}

QVariant ExportTable::value(int r, int c) const
{
    const Row &row = rows_.at(r);
    return c < row.values.size() ? row.values.at(c) : QVariant();
}

QString ExportTable::displayText(int r, int c) const
{
    const Row &row = rows_.at(r);
    if (c < row.texts.size() && !row.texts.at(c).isNull())
        return row.texts.at(c);
    const QVariant v = value(r, c);
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}
