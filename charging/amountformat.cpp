/*
 * Turns the decimals and separator settings into display-format patterns and splits formatted
 * numbers at the point. Each public function comes in a pair: one takes the settings, and the
 * other passes CurrentSettings() to it.
 */
#include "charging/amountformat.h"

#include "core/util/formatfloat.h"

namespace {

// Decimals 0 to 4 give patterns whose zeros always print, so 2 with separators gives "#,##0.00".
// Any other count, negative included, falls to the optional-digit patterns: ten places for a price
// and four otherwise.
QString formatFor(int decimals, bool separators, bool price)
{
    switch (decimals) {
    case 0: return separators ? QStringLiteral("#,##0") : QStringLiteral("0");
    case 1: return separators ? QStringLiteral("#,##0.0") : QStringLiteral("0.0");
    case 2: return separators ? QStringLiteral("#,##0.00") : QStringLiteral("0.00");
    case 3: return separators ? QStringLiteral("#,##0.000") : QStringLiteral("0.000");
    case 4: return separators ? QStringLiteral("#,##0.0000") : QStringLiteral("0.0000");
    default:
        if (price)
            return separators ? QStringLiteral("#,##.##########") : QStringLiteral("#.##########");
        return separators ? QStringLiteral("#,##.####") : QStringLiteral("#.####");
    }
}

} // namespace

AmountFormat AmountFormatOf(const SystemSettings &settings)
{
    return AmountFormat{settings.pointAmt, settings.amtUnit};
}

AmountFormat CurrentAmountFormat()
{
    return AmountFormatOf(CurrentSettings());
}

QString NumberDisplayFormat(int kind, const SystemSettings &s)
{
    // A separator setting counts only when it equals 1; any other stored value gives the pattern
    // without commas.
    switch (kind) {
    case 0: return formatFor(s.pointQty, s.commaQty == 1, false);
    case 1: return formatFor(s.pointPrice, s.commaPrice == 1, true);
    case 2: return formatFor(s.pointAmt, s.commaAmt == 1, false);
    // A kind outside 0 to 2 gives the empty format.
    default: return {};
    }
}

QString NumberDisplayFormat(int kind)
{
    return NumberDisplayFormat(kind, CurrentSettings());
}

QString ColumnDisplayFormat(const QString &token, const SystemSettings &settings)
{
    if (token == QLatin1String("#.##"))
        return NumberDisplayFormat(0, settings);
    if (token == QLatin1String("#.##########"))
        return NumberDisplayFormat(1, settings);
    if (token == QLatin1String("#.####"))
        return NumberDisplayFormat(2, settings);
    // This token ignores the settings and always shows a whole number with separators.
    if (token == QLatin1String("#.#"))
        return QStringLiteral("#,##0");
    static const QStringList none = {QStringLiteral("#.###"), QStringLiteral("%"), QStringLiteral("#.#####"),
                                     QStringLiteral("‰"), QStringLiteral("#.######"), QStringLiteral("x")};
    // These tokens give the empty format, and a token not listed here is passed back unchanged.
    if (none.contains(token))
        return {};
    return token;
}

QString ColumnDisplayFormat(const QString &token)
{
    return ColumnDisplayFormat(token, CurrentSettings());
}

QString FormattedNumberPart(int part, int kind, double value, const SystemSettings &settings)
{
    const QString format = NumberDisplayFormat(kind, settings);
    const QString text = format.isEmpty() ? FormatFloat(QString(), value) : FormatFloat(format, value);
    // Only the first point splits the text, and part 1 keeps the point itself: "1,234.50" gives
    // "1,234" for part 0 and ".50" for part 1. Any part other than 0 is read as part 1, and a text
    // with no point gives the whole text or the empty text.
    const int dot = int(text.indexOf(QLatin1Char('.')));
    if (part == 0)
        return dot < 0 ? text : text.left(dot);
    return dot < 0 ? QString() : text.mid(dot);
}

QString FormattedNumberPart(int part, int kind, double value)
{
    return FormattedNumberPart(part, kind, value, CurrentSettings());
}
