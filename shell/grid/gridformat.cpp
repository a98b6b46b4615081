/*
 * Turns grid values into the texts and colours that both the screen and exports use. Cell texts
 * depend on the column's editor kind first, then on the value's type, then on the column's number
 * format. Summary texts feed the group row captions and the per-column footer texts. The width
 * helpers decide whether a number is shown whole or replaced by a single mark, and NumericCellLook
 * picks colour and weight from the bound field name and the value's plain text.
 */
#include "shell/grid/gridformat.h"

#include "core/export/exportsource.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/formatfloat.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>

QString EditorPropertiesClassName(int kind)
{
    static const char *const names[] = {"TcxTextEditProperties",      "TcxImageProperties",
                                        "TcxCheckBoxProperties",      "TcxImageComboBoxProperties",
                                        "TcxCurrencyEditProperties",  "TcxPopupEditProperties",
                                        "TcxDateEditProperties",      "TcxCalcEditProperties",
                                        "TcxComboBoxProperties",      "TcxProgressBarProperties"};
    // Kinds outside 0–9 give an empty name rather than indexing past the table.
    return (kind >= 0 && kind <= 9) ? QString::fromLatin1(names[kind]) : QString();
}

bool IsNumericValue(const QVariant &v)
{
    // Uses the same number test as the export, so grid and file agree on what counts as a number.
    return IsExportNumber(v);
}

QString PlainValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (IsNumericValue(value))
        return FormatFloat(QString(), value.toDouble());
    return value.toString();
}

bool IsNumericColumn(const GridColumn &column)
{
    return column.kind == EditorKind::Currency || column.kind == EditorKind::Calc;
}

namespace {

// An image-combo item's code and a stored value name the same code.
bool IsSameCode(const QVariant &code, const QVariant &value)
{
    // A null or invalid stored value never matches any code.
    if (!value.isValid() || value.isNull())
        return false;
    // When both sides are numbers they compare as doubles, so 1 and 1.0 match. Otherwise they
    // compare as text, so the code "1" matches the stored integer 1.
    return IsNumericValue(value) && IsNumericValue(code) ? code.toDouble() == value.toDouble()
                                                         : code.toString() == value.toString();
}

} // namespace

QVariant ValueIcon(const GridColumn &column, const QVariant &value)
{
    // The first code that matches wins.
    for (const auto &[code, icon] : column.valueIcons)
        if (IsSameCode(code, value))
            return icon;
    return {};
}

QString CellDisplayText(const GridColumn &column, const QVariant &value)
{
    // The editor kind is checked before null, so a null image-combo value still reaches the name
    // lookup and comes back empty.
    switch (column.kind) {
    case EditorKind::CheckBox:
    case EditorKind::Image:
        return {};
    case EditorKind::ImageCombo: {
        for (const auto &[code, name] : column.valueNames)
            if (IsSameCode(code, value))
                return name;
        return {};
    }
    default:
        break;
    }
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // A date-kind column bound to a date-time value shows only the date.
        if (column.kind == EditorKind::Date)
            return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    if (IsNumericValue(value)) {
        // Only currency and calculator columns use their own format. A display format beats
        // decimals: decimals 2 builds "0.00", decimals 0 builds "0", and negative decimals fall
        // through to the general text that every other column uses.
        if (IsNumericColumn(column)) {
            if (!column.displayFormat.isEmpty())
                return FormatFloat(column.displayFormat, value.toDouble());
            if (column.decimals >= 0)
                return FormatFloat(column.decimals == 0 ? QStringLiteral("0")
                                                        : QStringLiteral("0.") + QString(column.decimals, QLatin1Char('0')),
                                   value.toDouble());
        }
        return FormatFloat(QString(), value.toDouble());
    }
    return value.toString();
}

QString GroupRowText(const QVector<GridColumn> &columns, int groupColumn, const QVector<SummaryItem> &groupItems,
                     const GridGroup &group)
{
    // A group column out of range gives an empty caption.
    if (groupColumn < 0 || groupColumn >= columns.size())
        return {};
    const GridColumn &col = columns.at(groupColumn);
    QString text = col.caption + QStringLiteral("：") + CellDisplayText(col, group.key);
    QStringList parts;
    for (int i = 0; i < groupItems.size(); ++i) {
        const SummaryItem &item = groupItems.at(i);
        // Summary i pairs with group.summaries[i]; a missing entry reads as null and drops out
        // unless the item has fixed text.
        if (item.position != SummaryPosition::GroupRow)
            continue;
        const QString value = SummaryDisplayText(item, group.summaries.value(i));
        if (value.isEmpty())
            continue;
        // Only computed items bound to a real column get the column caption in front; fixed texts
        // stand alone.
        if (item.fixedText.isEmpty() && item.column >= 0 && item.column < columns.size())
            parts << columns.at(item.column).caption + QStringLiteral("：") + value;
        else
            parts << value;
    }
    if (!parts.isEmpty())
        text += QStringLiteral("  （") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
    return text;
}

QString SummaryDisplayText(const SummaryItem &item, const QVariant &value)
{
    // Fixed text is shown even when the value is null.
    if (!item.fixedText.isEmpty())
        return item.fixedText;
    if (!value.isValid() || value.isNull())
        return {};
    // Counts ignore the item's format and print as whole numbers.
    if (item.kind == SummaryKind::Count)
        return QString::number(value.toLongLong());
    if (IsNumericValue(value))
        return FormatFloat(item.format, value.toDouble());
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

QString ColumnSummaryText(const QVector<SummaryItem> &items, const QVector<QVariant> &values, int column,
                          bool groupFooterOnly)
{
    QStringList parts;
    for (int i = 0; i < items.size(); ++i) {
        const SummaryItem &item = items.at(i);
        // Values pair with items by index, not by column.
        if (item.column != column || (groupFooterOnly && item.position != SummaryPosition::GroupFooter))
            continue;
        const QString text = SummaryDisplayText(item, values.value(i));
        // Empty texts are skipped, so no doubled spaces appear in the joined text.
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QLatin1Char(' '));
}

QString CutNumberMark()
{
    return QString(QChar(0x2026));
}

bool TextFitsWidth(const QString &text, const QFont &font, int width)
{
    // the widest line; a style lays text out with the same advances, and a
    // pixel of slack keeps its rounding from cutting a text measured to fit
    qreal widest = 0;
    const QFontMetricsF fm(font);
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    // Example: a widest line of 49.6 in a width of 50 gives 50.6 > 50, so it does not fit.
    return widest + 1 <= width;
}

QString FittedNumberText(const QString &text, const QFont &font, int width)
{
    // An empty text stays empty rather than turning into the mark.
    return text.isEmpty() || TextFitsWidth(text, font, width) ? text : CutNumberMark();
}

CellLook NumericCellLook(const QString &field, const QVariant &value)
{
    static const QStringList zeroGrey = {
        QStringLiteral("qty"),        QStringLiteral("price"),       QStringLiteral("costprice"),
        QStringLiteral("amt"),        QStringLiteral("costamt"),     QStringLiteral("profit"),
        QStringLiteral("barcodecnt"), QStringLiteral("startqty"),    QStringLiteral("endqty"),
        QStringLiteral("gtrate"),     QStringLiteral("dfrate"),      QStringLiteral("by_t_amt"),
        QStringLiteral("by_xm_amt"),  QStringLiteral("by_bj_amt"),   QStringLiteral("by_zn_amt"),
        QStringLiteral("by_dk_amt"),  QStringLiteral("by_yh_amt"),   QStringLiteral("by_ys_amt"),
        QStringLiteral("by_ss_amt"),  QStringLiteral("yjamt"),       QStringLiteral("ysamt"),
        QStringLiteral("qkamt"),      QStringLiteral("marea"),       QStringLiteral("by_marea"),
        QStringLiteral("by_yjamt"),   QStringLiteral("by_totalamt"), QStringLiteral("fuserdef1"),
        QStringLiteral("fuserdef2"),  QStringLiteral("fuserdef3"),   QStringLiteral("fuserdef4"),
        QStringLiteral("fuserdef5"),  QStringLiteral("fuserdef6"),   QStringLiteral("d_t_fuserdef1"),
        QStringLiteral("d_t_fuserdef2"), QStringLiteral("d_t_fuserdef3")};
    CellLook look;
    const QString text = PlainValueText(value);
    // Zero is tested on the general number text, so 0 and 0.0 both count, while null gives "" and
    // goes through the colour branch.
    const bool zero = text == QLatin1String("0");
    if (!zero) {
        ColorRgb rgb = 0;
        if (field == QLatin1String("qty"))
            rgb = gQtyColor;
        else if (field == QLatin1String("price"))
            rgb = gPriceColor;
        else if (field == QLatin1String("costprice"))
            rgb = gCostPriceColor;
        else if (field == QLatin1String("amt"))
            rgb = gAmtColor;
        // An rgb of 0 stands for no colour, so a field outside the four names, or a colour setting
        // of 0, leaves the cell plain.
        if (rgb) {
            look.color = QColor::fromRgba(rgb);
            look.bold = true;
        }
        return look;
    }
    // Zeros turn grey only in the listed fields or in any field whose name contains "_smsqty";
    // other zeros keep the grid's colour.
    if (zeroGrey.contains(field) || field.contains(QLatin1String("_smsqty")))
        look.color = QColor(0x80, 0x80, 0x80);
    return look;
}
