/*
 * Formats a double as the header describes. The format is split at unquoted ';' into sections, and
 * the positive or negative section is scanned for its placeholder counts. |value| is turned into
 * 15 significant decimal digits, rounded to that section's decimal places, and the section is
 * walked again to write them. When the rounded value is zero, the zero section (or the first) is
 * scanned and written instead, without a sign. Decimal is the digit string every step shares, and
 * ScanSection must run before RoundTo, which needs its decimal count.
 */
#include "core/util/formatfloat.h"

#include <QStringList>
#include <cmath>
#include <cstdio>

namespace {

// |value| as decimal digits d1 d2 d3 ... with the point after `exponent`
// digits: digits "12345", exponent 3 is 123.45; digits "5", exponent -1 is
// 0.05. No trailing zeros; empty digits mean zero.
struct Decimal {
    QByteArray digits;
    int exponent = 0;
    bool isZero() const { return digits.isEmpty(); }
};

// "%.14e" writes one digit before the point and 14 after, so 15 digits are collected. printf's
// exponent counts from the first digit, hence the +1: 0.05 gives 5.00000000000000e-02, which
// becomes digits "5" after trimming and exponent -2 + 1 = -1.
Decimal ToDecimal15(double value)
{
    Decimal d;
    value = std::fabs(value);
    if (value == 0)
        return d;
    char buf[40];
    // d.dddddddddddddde+XX: 15 significant digits, correctly rounded.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const char *p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            d.digits.append(*p);
    }
    d.exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
    return d;
}

// Rounds half away from zero to `decimals` digits after the point.
void RoundTo(Decimal &d, int decimals)
{
    if (d.isZero())
        return;
    // keep is how many digits survive: 1.005 with 2 decimals is digits "1005", exponent 1, keep 3;
    // the digit '5' rounds up and "100" becomes "101", so 1.01.
    const int keep = d.exponent + decimals;
    if (keep >= d.digits.size())
        return;
    // A negative keep means the first digit lies at least two places below the last kept one, so
    // the value is under a tenth of a unit and rounds to zero; keep 0 still rounds, so 0.5 to 0
    // decimals gives 1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        // Carry through nines: 9.96 to one decimal truncates to "99", both digits become '0', and
        // a '1' is prepended with exponent 2; the trailing-zero trim then leaves digits "1", which
        // is 10.
        for (; i >= 0 && d.digits[i] == '9'; --i)
            d.digits[i] = '0';
        if (i >= 0) {
            d.digits[i] = char(d.digits[i] + 1);
        } else {
            d.digits.prepend('1');
            ++d.exponent;
        }
    }
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
}

// Splits at ";" outside quoted literals.
QStringList SplitSections(const QString &format)
{
    // Starts with one empty section, so a format without ';' gives one entry and sections[0]
    // always exists. Quote characters and quoted ';' stay in the section text, because ScanSection
    // and Render read the quotes again.
    QStringList out(QString{});
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            out.append(QString());
            continue;
        }
        out.last().append(c);
    }
    return out;
}

// What one section asks for.
struct SectionShape {
    int intPlaces = 0;   // placeholders before the point
    int fracPlaces = 0;  // placeholders after the point
    int forcedInt = 0;   // integer digits always written ("0" placeholders)
    int forcedFrac = 0;  // decimals always written
    bool thousands = false;
};

// Counts placeholders and notes where the first '0' and the last '0' fall. "#,##0.00" has the
// point after 4 placeholders, its first '0' at 3 and its last ending at 6, giving intPlaces 4,
// fracPlaces 2, forcedInt 1 and forcedFrac 2. Quoted text is skipped, and any unquoted ',' turns
// grouping on.
SectionShape ScanSection(const QString &section)
{
    SectionShape s;
    int digitCount = 0;
    int decimalIndex = -1;
    int firstZero = -1;
    int afterLastZero = 0;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#') {
            ++digitCount;
        } else if (c == '0') {
            if (firstZero < 0)
                firstZero = digitCount;
            ++digitCount;
            afterLastZero = digitCount;
        } else if (c == '.') {
            if (decimalIndex < 0)
                decimalIndex = digitCount;
        } else if (c == ',') {
            s.thousands = true;
        }
    }
    if (decimalIndex < 0)
        decimalIndex = digitCount;
    s.intPlaces = decimalIndex;
    s.fracPlaces = digitCount - decimalIndex;
    s.forcedInt = (firstZero >= 0 && firstZero < decimalIndex) ? decimalIndex - firstZero : 0;
    s.forcedFrac = afterLastZero > decimalIndex ? afterLastZero - decimalIndex : 0;
    return s;
}

// Writes the rounded |value| through one section.
QString Render(const QString &section, const SectionShape &shape, const Decimal &d)
{
    // Integer digits are the first exponent digits, padded with '0' where the digit string is
    // shorter (digits "12", exponent 4 gives "1200"), then given leading zeros up to forcedInt;
    // for a value under 1 they stay empty until that padding.
    QString intDigits;
    for (int i = 0; i < d.exponent; ++i)
        intDigits.append(QLatin1Char(i < d.digits.size() ? d.digits[i] : '0'));
    while (intDigits.size() < shape.forcedInt)
        intDigits.prepend(QLatin1Char('0'));
    QString fracDigits;
    // Decimal positions before the first digit read as '0': digits "5", exponent -1 and two places
    // give "05".
    for (int i = 0; i < shape.fracPlaces; ++i) {
        const int at = d.exponent + i;
        fracDigits.append(QLatin1Char(at >= 0 && at < d.digits.size() ? d.digits[at] : '0'));
    }
    // Zeros shown only by '#' are dropped: 1.5 with "#.####" gives "5", while "0.00" keeps "50".
    while (fracDigits.size() > shape.forcedFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);

    QString out;
    const int intLen = int(intDigits.size());
    // Writes the integer digit of place value q (0 = units), with its
    // thousands separator.
    auto putIntDigit = [&](int q) {
        out.append(intDigits[intLen - 1 - q]);
        // The separator follows each digit whose place is a nonzero multiple of three, so 1234567
        // becomes 1,234,567; the format's own ',' characters are never copied.
        if (shape.thousands && q > 0 && q % 3 == 0)
            out.append(QLatin1Char(','));
    };
    auto putAllIntDigitsFrom = [&](int lowestPlace) {
        for (int q = intLen - 1; q >= lowestPlace; --q)
            putIntDigit(q);
    };

    int intSeen = 0;
    int fracSeen = 0;
    bool pointSeen = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out.append(c);
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#' || c == '0') {
            if (!pointSeen) {
                const int place = shape.intPlaces - 1 - intSeen;
                // place counts down from intPlaces - 1. At the first placeholder every digit of
                // that place and higher is written, so 12345 with "#,##0" starts with "12,". Later
                // placeholders beyond the value's digits write nothing, because the '0' ones were
                // already padded into intDigits.
                if (intSeen == 0)
                    putAllIntDigitsFrom(place); // digits beyond the placeholders go first
                else if (place < intLen)
                    putIntDigit(place);
                ++intSeen;
            } else {
                if (fracSeen < fracDigits.size())
                    out.append(fracDigits[fracSeen]);
                ++fracSeen;
            }
        } else if (c == '.') {
            if (!pointSeen) {
                pointSeen = true;
                // With no integer placeholders (".00") the integer digits are written at the
                // point. The point itself appears only when a decimal digit remains, so 3 with
                // "#.##" gives "3".
                if (shape.intPlaces == 0)
                    putAllIntDigitsFrom(0);
                if (!fracDigits.isEmpty())
                    out.append(QLatin1Char('.'));
            }
        } else if (c != ',') {
            out.append(c);
        }
    }
    return out;
}

QString DefaultNumberText(double value)
{
    // -0 compares equal to 0, so negative zero also gives "0".
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

} // namespace

QString FormatFloat(const QString &format, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (format.isEmpty())
        return DefaultNumberText(value);

    const QStringList sections = SplitSections(format);
    // A missing section and an empty one both come back empty, so they are treated alike below.
    auto sectionAt = [&](int i) { return i < sections.size() ? sections[i] : QString(); };
    const QString positive = sections[0];
    const QString negative = sectionAt(1);
    const QString zero = sectionAt(2);

    const bool isNegative = value < 0;
    const bool ownNegative = isNegative && !negative.isEmpty();
    QString section = ownNegative ? negative : positive;
    SectionShape shape = ScanSection(section);
    Decimal d = ToDecimal15(value);
    // Rounding follows the chosen section's decimals; the zero section below is rendered from the
    // same zeroed digits.
    RoundTo(d, shape.fracPlaces);

    // -0.004 with "0.00" rounds to empty digits and lands here, giving "0.00" with no '-'.
    if (d.isZero()) {
        section = zero.isEmpty() ? positive : zero;
        shape = ScanSection(section);
        return Render(section, shape, d);
    }
    const QString text = Render(section, shape, d);
    // The '-' is added only when the positive section stands in for an empty negative one; an own
    // negative section writes its own text.
    return (isNegative && !ownNegative) ? QLatin1Char('-') + text : text;
}
