/*
 * Writes a double as plain decimal text and reads such text back. The digits come from
 * std::to_chars in scientific form with 15 significant digits and are then placed around the point
 * by the exponent. GeneralNumberValue rounds a value by writing it and reading it back through
 * ReadNumberText, which checks the characters itself before std::from_chars converts them.
 */
#include "core/util/numbertext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

std::string GeneralNumberTextAscii(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";

    // 15 significant digits in scientific form: d.dddddddddddddde[+-]x
    char buf[64];
    // Precision 14 after the point plus the digit before it gives 15 digits; the sign is written
    // separately from value.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, 14);
    const std::string_view sci(buf, res.ptr - buf);
    const size_t ePos = sci.find('e');
    std::string digits;
    digits.reserve(15);
    for (size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    // "1.00000000000000e-07" gives digits "1" after trimming and exponent -7.
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    out.reserve(digits.size() + 24);
    if (value < 0)
        out.push_back('-');
    const int intDigits = exponent + 1; // digits before the point
    // 1e-7 has intDigits -6, giving "0.", six zeros and "1". 1e20 has 21 integer digits, so "1"
    // and twenty zeros. 123.45 splits after 3 digits.
    if (intDigits <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-intDigits), '0');
        out += digits;
    } else if (static_cast<size_t>(intDigits) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(intDigits) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(intDigits));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(intDigits), std::string::npos);
    }
    return out;
}

QString GeneralNumberText(double value)
{
    return QString::fromLatin1(GeneralNumberTextAscii(value));
}

double GeneralNumberValue(double value)
{
    if (!std::isfinite(value))
        return value;
    double out = value;
    // If the text cannot be read back, the value is returned as given.
    return ReadNumberText(GeneralNumberTextAscii(value), &out) ? out : value;
}

bool ReadNumberText(std::string_view text, double *value)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int points = 0, digits = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    // Rejects "", "+", "." and "1.2.3".
    if (digits == 0 || points > 1)
        return false;
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v,
                                     std::chars_format::fixed);
    // std::from_chars takes no leading '+', which is why the sign was stripped above; an
    // out-of-range number or a partly read text fails and leaves *value untouched.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    *value = negative ? -v : v;
    return true;
}

bool ReadNumberText(const QString &text, double *value)
{
    // Non-ASCII characters fail here, before toLatin1 could turn them into other bytes.
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    const QByteArray latin = text.toLatin1();
    return ReadNumberText(std::string_view(latin.constData(), static_cast<size_t>(latin.size())), value);
}

double ReadTypedNumber(const QString &text)
{
    double value = 0;
    // Blanks at both ends are trimmed first; anything unreadable becomes 0.
    return ReadNumberText(text.trimmed(), &value) ? value : 0.0;
}
