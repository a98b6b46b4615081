/*
 * Turns report values into printed text. defaultValueText covers values without a format.
 * formatValue applies a memo's display format first: a Delphi Format spec through
 * formatDelphiSpec, then a FormatFloat pattern, then a date pattern. It falls back to the default
 * text whenever the format does not fit the value.
 */
#include "receipts/report/valuetext.h"

#include "core/util/datetext.h"
#include "charging/numbertext.h"
#include "core/util/formatfloat.h"

#include <cmath>

namespace report {

namespace {

QString generalNumberText(double v)
{
    // Infinite and NaN reals print as empty text instead of going to GeneralNumberText.
    return std::isfinite(v) ? GeneralNumberText(v) : QString();
}

bool valueAsNumber(const Value &v, double *out)
{
    if (v.isNumber()) {
        *out = v.number();
        return true;
    }
    // A text counts as a number when its trimmed form parses as a double, so " 12.5 " gives 12.5.
    if (v.type == Value::Text) {
        bool ok = false;
        const double d = v.s.trimmed().toDouble(&ok);
        if (ok) {
            *out = d;
            return true;
        }
    }
    return false;
}

} // namespace

QString defaultValueText(const Value &v)
{
    switch (v.type) {
    case Value::Null: return QString();
    case Value::Bool: return v.i ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Int: return QString::number(v.i);
    case Value::Real: return generalNumberText(v.d);
    case Value::Text: return v.s;
    }
    return QString();
}

bool formatDelphiSpec(const QString &spec, double value, QString *out)
{
    // Only the first % starts a spec; text before it and after the conversion letter is copied
    // around the formatted number.
    const qsizetype pct = spec.indexOf(QLatin1Char('%'));
    if (pct < 0)
        return false;
    qsizetype i = pct + 1;
    int width = -1, prec = -1;
    auto readInt = [&](int &target) {
        const qsizetype start = i;
        while (i < spec.size() && spec[i].isDigit())
            ++i;
        // Widths and precisions above 64 are cut to 64.
        if (i > start)
            target = std::min(spec.mid(start, i - start).toInt(), 64);
    };
    // A '-' flag is skipped, so any width pads on the left.
    if (i < spec.size() && spec[i] == QLatin1Char('-'))
        ++i;
    readInt(width);
    if (i < spec.size() && spec[i] == QLatin1Char('.')) {
        ++i;
        // A bare point gives precision 0: "%.f" reads no digits after it, so the pattern is "0"
        // with no decimals.
        prec = 0;
        readInt(prec);
    }
    if (i >= spec.size())
        return false;
    const QChar conv = spec[i].toLower();
    QString body;
    const QString zeros = prec > 0 ? QStringLiteral(".") + QString(prec, QLatin1Char('0')) : QString();
    // For "%2.2n" the width is 2, the precision 2 and the pattern "#,##0.00". Without a point, f,
    // n and m take two decimals, and e takes 14 digits after the point.
    if (conv == QLatin1Char('f'))
        body = FormatFloat(QStringLiteral("0") + (prec < 0 ? QStringLiteral(".00") : zeros), value);
    else if (conv == QLatin1Char('n') || conv == QLatin1Char('m'))
        body = FormatFloat(QStringLiteral("#,##0") + (prec < 0 ? QStringLiteral(".00") : zeros), value);
    else if (conv == QLatin1Char('d'))
        body = QString::number(std::llround(value));
    else if (conv == QLatin1Char('g'))
        body = generalNumberText(value);
    else if (conv == QLatin1Char('e'))
        body = QString::number(value, 'E', prec < 0 ? 14 : std::max(prec - 1, 0));
    else
        return false;
    if (width > body.size())
        body = QString(width - body.size(), QLatin1Char(' ')) + body;
    *out = spec.left(pct) + body + spec.mid(i + 1);
    return true;
}

QString formatValue(const Value &v, const DisplayFormat &fmt, bool hideZeros)
{
    double number = 0;
    // Only non-text values take part in this first zero check; a text such as "0" is checked again
    // in the Numeric case.
    const bool numeric = valueAsNumber(v, &number) && v.type != Value::Text ? true : false;
    if (hideZeros && numeric && number == 0)
        return QString();
    if (v.isNull())
        return QString();
    switch (fmt.kind) {
    case FormatKind::Numeric: {
        if (fmt.formatStr.isEmpty() || !valueAsNumber(v, &number))
            break;
        if (hideZeros && number == 0)
            return QString();
        QString out;
        if (formatDelphiSpec(fmt.formatStr, number, &out))
            return out;
        return FormatFloat(fmt.formatStr, number);
    }
    case FormatKind::DateTime: {
        // Only text values are parsed as dates; a text that does not parse falls back to its
        // default text.
        if (fmt.formatStr.isEmpty() || v.type != Value::Text)
            break;
        const QDateTime dt = ParseDateTimeText(v.s);
        if (!dt.isValid())
            break;
        return dt.toString(DelphiToQtDateFormat(fmt.formatStr));
    }
    case FormatKind::Text:
    case FormatKind::None:
        break;
    }
    return defaultValueText(v);
}

} // namespace report
