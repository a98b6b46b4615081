/*
 * Sorts cell values for export: numeric types become rounded numbers, valid dates and date-times
 * become spreadsheet serial numbers, and anything else falls back to display text.
 * ExportSource::readCell applies this to each cell through value() and displayText(). ExportTable
 * implements both over rows stored by addRow.
 */
#include "core/export/exportsource.h"

#include "core/util/datetext.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

bool IsExportNumber(const QVariant &v)
{
    // Only integer and floating types count, so numeric strings and bools export as text.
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

bool IsExportDate(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().isValid();
    return false;
}

double SpreadsheetDateNumber(const QVariant &v)
{
    // With this epoch, serials match Excel's day numbers for dates after February 1900, e.g.
    // 2000-01-01 gives 36526.
    static const QDate epoch(1899, 12, 30);
    if (v.typeId() == QMetaType::QDate)
        return double(epoch.daysTo(v.toDate()));
    const QDateTime t = v.toDateTime();
    // The time adds a day fraction, e.g. 12:00:00 adds 0.5.
    return double(epoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QVariant ExportDateOfText(const QString &text)
{
    // Only the exact 10- and 19-character lengths are tried. A date-time is accepted only when
    // formatting the parsed value gives back the same text.
    if (text.size() == 10)
        return IsCanonicalDateText(text) ? QVariant(ParseDateText(text)) : QVariant();
    if (text.size() != 19)
        return {};
    const QDateTime t = ParseDateTimeText(text);
    return t.isValid() && DateTimeText(t) == text ? QVariant(t) : QVariant();
}

QString SpreadsheetDateFormat(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate ? QStringLiteral("yyyy-mm-dd") : QStringLiteral("yyyy-mm-dd hh:mm:ss");
}

double ExportDecimal(double v)
{
    // Zero and non-finite values are returned as they are, since log10 is undefined for zero.
    if (!std::isfinite(v) || v == 0)
        return v;
    // scaled to an integer of 15 digits, which a double holds exactly, and
    // divided by a power of ten that it holds exactly too: the quotient is
    // the double nearest to that decimal
    const int exponent = int(std::floor(std::log10(std::fabs(v))));
    // Example: 0.1 + 0.2 = 0.30000000000000004 has exponent -1, so shift is 15.
    // round(300000000000000.04) / 1e15 then gives 0.3.
    const int shift = 14 - exponent;
    // shift <= 0 means |v| >= 1e14. shift > 22 means |v| < 1e-8, where 10^shift would no longer be
    // exact in a double.
    if (shift <= 0 || shift > 22)
        return v; // an integer already, or too small for an amount
    const double scale = std::pow(10.0, shift);
    return std::round(v * scale) / scale;
}

void ExportSource::readCell(int r, int c, ExportCell &cell) const
{
    cell.utf8 = {};
    const QVariant v = value(r, c);
    if (IsExportNumber(v)) {
        cell.kind = ExportCell::Kind::Number;
        cell.number = ExportDecimal(v.toDouble());
        return;
    }
    if (IsExportDate(v)) {
        cell.kind = v.typeId() == QMetaType::QDate ? ExportCell::Kind::Date : ExportCell::Kind::DateTime;
        cell.number = SpreadsheetDateNumber(v);
        return;
    }
    // An empty display text makes the cell Empty rather than Text.
    cell.text = displayText(r, c);
    cell.kind = cell.text.isEmpty() ? ExportCell::Kind::Empty : ExportCell::Kind::Text;
}

void ExportTable::addRow(ExportRowKind kind, QVector<QVariant> values, QVector<QString> texts)
{
    rows_.append(Row{kind, std::move(values), std::move(texts)});
}

QVariant ExportTable::value(int r, int c) const
{
    // r must be a valid row. A column past the end of a short row reads as an invalid QVariant.
    const Row &row = rows_.at(r);
    return c < row.values.size() ? row.values.at(c) : QVariant();
}

QString ExportTable::displayText(int r, int c) const
{
    const Row &row = rows_.at(r);
    // A null text falls back to formatting the value. An empty but non-null text is kept, which
    // makes the cell Empty.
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
        // 15 significant digits hide binary noise, e.g. 0.30000000000000004 shows as "0.3".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}
