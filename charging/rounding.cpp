#include "charging/rounding.h"

#include "charging/numbertext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<long double, 7> kPow10 = {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L, 100000.0L,
                                               1000000.0L};

// 2^63 as long double: the first magnitude a signed 64-bit integer cannot hold.
constexpr long double kInt64Limit = 9223372036854775808.0L;

// The number of decimals the general number text of `value` shows.
int OwnDecimals(double value)
{
    const std::string text = GeneralNumberTextAscii(value);
    const size_t point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// Whether the general number text of a finite `value` surely shows at most
// `decimals` (0 to 6) decimals, decided without writing the text: the value
// is a whole number of 10^-decimals (below 10^14 of them) nearer than
// 0.2e-15 of itself. Its fifteenth significant digit is worth more than
// 1e-15 of it, so rounding to fifteen digits gives that number. False when
// unsure: the text decides.
bool SurelyShowsAtMost(double value, int decimals)
{
    if (value == 0)
        return true;
    const long double scaled = static_cast<long double>(value) * kPow10[size_t(decimals)];
    const long double whole = std::roundl(scaled);
    if (whole == 0 || !(std::fabs(whole) < 1e14L))
        return false;
    return std::fabs(scaled - whole) < 0.2e-15L * std::fabs(scaled);
}

} // namespace

double RoundToDecimals(int decimals, double value)
{
    if (decimals == -1)
        return value;
    if (decimals < 0 || decimals > 6)
        decimals = 2;
    if (!std::isfinite(value))
        return value;
    long double scaled = static_cast<long double>(value) * kPow10[decimals];
    scaled += value > 0 ? 0.500000001L : -0.500000001L;
    if (!(std::fabs(scaled) < kInt64Limit))
        return value;
    const auto whole = static_cast<std::int64_t>(scaled); // truncates toward zero
    // The quotient is taken in extended precision and rounded to a double
    // once: an integer above 2^53 made a double first would already have
    // lost its last digits (12345678901234567 / 100 must stay ….67).
    return static_cast<double>(static_cast<long double>(whole) / kPow10[decimals]);
}

double RoundTo2OrOwnDecimals(int mode, double value)
{
    if (mode == 2)
        return RoundToDecimals(2, value);
    const int own = OwnDecimals(value);
    return RoundToDecimals(own <= 6 ? own : 2, value);
}

QString RoundAmountText(double amount, const AmountFormat &fmt)
{
    return GeneralNumberText(RoundToDecimals(fmt.pointAmt, amount));
}

QString AmountTextTwoDecimals(double amount)
{
    const double rounded = RoundTo2OrOwnDecimals(2, amount);
    if (!std::isfinite(rounded))
        return {};
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, 2);
    if (res.ec != std::errc())
        return {};
    return QString::fromLatin1(buf, res.ptr - buf);
}

double SumAmounts(const QList<double> &amounts, const AmountFormat &fmt)
{
    const auto plainSum = [&amounts] {
        double sum = 0;
        for (const double a : amounts)
            sum += a;
        return GeneralNumberValue(sum);
    };
    int decimals = std::clamp(fmt.pointAmt, 0, 6);
    for (const double a : amounts) {
        if (!std::isfinite(a))
            return plainSum();
        if (!SurelyShowsAtMost(a, decimals)) // an amount of the setting's decimals: its text not written
            decimals = std::max(decimals, std::min(OwnDecimals(a), 6));
    }
    std::int64_t units = 0;
    for (const double a : amounts) {
        const long double scaled = std::roundl(static_cast<long double>(a) * kPow10[size_t(decimals)]);
        if (!(std::fabs(scaled) < kInt64Limit))
            return plainSum();
        if (__builtin_add_overflow(units, static_cast<std::int64_t>(scaled), &units))
            return plainSum();
    }
    // The whole number of units written out with its decimal point and read
    // back: the double nearest to the decimal sum.
    std::string text = std::to_string(units);
    const bool negative = units < 0;
    if (negative)
        text.erase(0, 1);
    if (decimals > 0) {
        if (text.size() <= size_t(decimals))
            text.insert(0, size_t(decimals) + 1 - text.size(), '0');
        text.insert(text.size() - size_t(decimals), 1, '.');
    }
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return negative ? -value : value;
}
