#include "charging/rounding.h"

#include "charging/numbertext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<long double, 7> kPow10 = {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L, 100000.0L,
                                               1000000.0L};

// 2^63 as long double: the first magnitude a signed 64-bit integer cannot hold.
constexpr long double kInt64Limit = 9223372036854775808.0L;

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
    const std::string text = GeneralNumberTextAscii(value);
    const size_t point = text.find('.');
    const int own = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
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
