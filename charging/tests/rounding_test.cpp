/*
 * Checks how amounts are rounded, written, read back and summed. The rounding cases pass a decimal
 * setting and a double and compare the result exactly, so each case fixes both the rule, half away
 * from zero, and the last bit of the double returned. The text cases pin the written form of
 * rounded and general numbers and the strict reading of plain decimals. The sum cases tie each
 * amount's decimals to its general text, and their last test draws pseudo-random values from a
 * fixed seed so that any failure reproduces.
 */
#include "charging/numbertext.h"
#include "charging/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

namespace {

// One table row: the decimal setting, the input and the exact double expected back.
struct RoundCase
{
    int decimals;
    double value;
    double expected;
};

class RoundToDecimalsTable : public ::testing::TestWithParam<RoundCase>
{};

// EXPECT_EQ compares doubles exactly, so 2.675, whose binary value lies just below the half, must
// still come back as the double nearest 2.68.
TEST_P(RoundToDecimalsTable, RoundsHalfAwayFromZero)
{
    const RoundCase c = GetParam();
    EXPECT_EQ(RoundToDecimals(c.decimals, c.value), c.expected)
        << "decimals " << c.decimals << " value " << c.value;
}

// The accepted settings run from -1 to 6: -1 leaves the value as it is, and 7, -2 and 100 all
// behave as 2.
INSTANTIATE_TEST_SUITE_P(
    EveryDecimalSetting, RoundToDecimalsTable,
    ::testing::Values(
        // decimals -1: unchanged
        RoundCase{-1, 1.23456789, 1.23456789}, RoundCase{-1, -2.675, -2.675},
        // 0 decimals
        RoundCase{0, 0.5, 1}, RoundCase{0, -0.5, -1}, RoundCase{0, 12.5, 13}, RoundCase{0, -12.5, -13},
        RoundCase{0, 0.49, 0}, RoundCase{0, 2.4999, 2},
        // 1 decimal
        RoundCase{1, 0.05, 0.1}, RoundCase{1, -0.05, -0.1}, RoundCase{1, 1.25, 1.3}, RoundCase{1, 1.24, 1.2},
        // 2 decimals: binary values just below the half still round away
        RoundCase{2, 2.675, 2.68}, RoundCase{2, -2.675, -2.68}, RoundCase{2, 1.005, 1.01},
        RoundCase{2, -0.005, -0.01}, RoundCase{2, 0.004, 0}, RoundCase{2, -0.004, 0}, RoundCase{2, 0, 0},
        RoundCase{2, 1.3333333333, 1.33}, RoundCase{2, 123456789012.345, 123456789012.35},
        // 3 to 6 decimals
        RoundCase{3, 1.0005, 1.001}, RoundCase{3, -1.0005, -1.001}, RoundCase{4, 0.00005, 0.0001},
        RoundCase{5, 3.141592653, 3.14159}, RoundCase{6, 2.7182818, 2.718282},
        RoundCase{6, -0.0000005, -0.000001},
        // out of range settings round to 2
        RoundCase{7, 1.23456789, 1.23}, RoundCase{-2, 1.23456789, 1.23}, RoundCase{100, 2.675, 2.68}));

// Scaled values above 2^53: the integer is divided in extended precision, so
// an amount that already has the wanted decimals comes back as the same
// double instead of a neighbour some cents away.
TEST(RoundToDecimals, LargeAmountsKeepTheirLastDigits)
{
    // Each expected value equals its input, so rounding must return the very same double for
    // amounts that already have the wanted decimals, at one, two, four and six decimals.
    const RoundCase cases[] = {
        {2, 123456789012345.67, 123456789012345.67}, {2, -123456789012345.67, -123456789012345.67},
        {2, 91234567890123.45, 91234567890123.45},   {2, 92233720368547.75, 92233720368547.75},
        {1, 922337203685477.5, 922337203685477.5},   {4, 912345678901.2345, 912345678901.2345},
        {6, 9123456789.123457, 9123456789.123457},
    };
    for (const RoundCase &c : cases)
        EXPECT_EQ(RoundToDecimals(c.decimals, c.value), c.expected)
            << "decimals " << c.decimals << " value " << std::setprecision(17) << c.value;
}

// At two decimals, -0.0 and -0.004 both give +0.0; signbit tells the zeros apart where == cannot.
TEST(RoundToDecimals, ZeroStaysPositiveZero)
{
    EXPECT_FALSE(std::signbit(RoundToDecimals(2, -0.0)));
    EXPECT_FALSE(std::signbit(RoundToDecimals(2, -0.004)));
}

// Infinities, NaN and amounts whose scaled value does not fit a signed 64-bit integer come back as
// given, not rounded.
TEST(RoundToDecimals, ValuesBeyondTheIntegerRangeAreReturnedUnchanged)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RoundToDecimals(2, inf), inf);
    EXPECT_EQ(RoundToDecimals(2, -inf), -inf);
    EXPECT_TRUE(std::isnan(RoundToDecimals(2, std::nan(""))));
    // 1e17 * 100 does not fit a signed 64-bit integer
    EXPECT_EQ(RoundToDecimals(2, 1e17), 1e17);
    // -9.3e12 times 10^6 is -9.3e18, past the signed 64-bit minimum of about -9.22e18.
    EXPECT_EQ(RoundToDecimals(6, -9.3e12), -9.3e12);
    EXPECT_EQ(RoundToDecimals(0, 1e300), 1e300);
    EXPECT_EQ(RoundToDecimals(2, -9.3e16), -9.3e16);
    // just inside the range still goes through the integer
    EXPECT_EQ(RoundToDecimals(2, 9e16), 9e16);
    // 12345678901.125 is exact in binary, so its scaled value 1234567890112.5 is a true half and
    // rounds away from zero to .13.
    EXPECT_EQ(RoundToDecimals(2, 12345678901.125), 12345678901.13);
}

// Mode 2 rounds 1.005 up to 1.01 and keeps 1.5. Mode 0 keeps 1.5, 7 and -2.25 and brings
// 1.3333333333 and 1/3 to 0.33. Mode 1 returns 0.123456 unrounded.
TEST(RoundTo2OrOwnDecimals, ModeTwoOrOwnDecimals)
{
    EXPECT_EQ(RoundTo2OrOwnDecimals(2, 1.005), 1.01);
    EXPECT_EQ(RoundTo2OrOwnDecimals(2, 1.5), 1.5);
    EXPECT_EQ(RoundTo2OrOwnDecimals(0, 1.5), 1.5);
    EXPECT_EQ(RoundTo2OrOwnDecimals(0, 1.3333333333), 1.33);
    EXPECT_EQ(RoundTo2OrOwnDecimals(0, 7), 7);
    EXPECT_EQ(RoundTo2OrOwnDecimals(1, 0.123456), 0.123456);
    EXPECT_EQ(RoundTo2OrOwnDecimals(0, -2.25), -2.25);
    EXPECT_EQ(RoundTo2OrOwnDecimals(0, 1.0 / 3), 0.33);
}

// The text drops trailing zeros, so 10.0 gives "10" and 0.1+0.2 gives "0.3". A setting of 9 writes
// two decimals, as an out-of-range setting does for RoundToDecimals; -1 keeps every digit, and
// -0.004 writes "0", not "-0".
TEST(RoundAmountText, UsesTheConfiguredDecimals)
{
    struct Case
    {
        int pointAmt;
        double amount;
        const char *text;
    } cases[] = {
        {0, 12.5, "13"},         {0, -12.5, "-13"},      {2, 2.675, "2.68"},  {2, 10.0, "10"},
        {2, 0.1 + 0.2, "0.3"},   {1, 12.25, "12.3"},     {3, 1.0005, "1.001"}, {2, -0.004, "0"},
        {2, 1234567.891, "1234567.89"}, {-1, 1.23456789, "1.23456789"}, {9, 2.675, "2.68"},
    };
    for (const Case &c : cases) {
        AmountFormat fmt;
        fmt.pointAmt = c.pointAmt;
        EXPECT_EQ(RoundAmountText(c.amount, fmt), QString::fromLatin1(c.text)) << c.pointAmt << " " << c.amount;
    }
}

// At most fifteen significant digits and never exponent form: 1/3 stops after fifteen 3s,
// 123456789012345678 is written 123456789012346000, and 1e-7 is spelled out with its zeros.
// Infinity and NaN have their own upper-case texts.
TEST(GeneralNumberText, FifteenSignificantDigitsPlainDecimal)
{
    struct Case
    {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-12.5, "-12.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345678.0, "123456789012346000"},
        {1e20, "100000000000000000000"},
        {1e-7, "0.0000001"},
        {-1.5e-10, "-0.00000000015"},
        {1234567.89, "1234567.89"},
        {100, "100"},
        {0.05, "0.05"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeneralNumberText(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(GeneralNumberText(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(GeneralNumberText(std::nan("")), "NAN");
}

// Only an optional sign, digits and at most one point, with at least one digit, are read: leading
// zeros and a bare leading or trailing point pass, while exponents, spaces, words and hex are
// refused.
TEST(ReadNumberText, AcceptsPlainDecimalsOnly)
{
    double v = 0;
    EXPECT_TRUE(ReadNumberText(QStringLiteral("05"), &v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(ReadNumberText(QStringLiteral("-0.25"), &v));
    EXPECT_EQ(v, -0.25);
    EXPECT_TRUE(ReadNumberText(QStringLiteral("+.5"), &v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(ReadNumberText(QStringLiteral("5."), &v));
    EXPECT_EQ(v, 5);
    for (const char *bad : {"", "-", ".", "1.5.5", "1e5", " 1", "1 ", "--5", "3)", "inf", "nan", "0x10"})
        EXPECT_FALSE(ReadNumberText(QString::fromLatin1(bad), &v)) << bad;
    EXPECT_FALSE(ReadNumberText(QStringLiteral("公式错误！"), &v));
}

} // namespace

// The sum is rounded to the larger of the setting's decimals and each amount's own, capped at 6,
// so 0.1+0.2-0.3 gives exactly 0.0 and 0.001+0.002 keeps its three decimals.
TEST(SumAmounts, AddsInDecimalsAtTheSettingOrTheAmountsOwn)
{
    struct Case {
        QList<double> amounts;
        int pointAmt;
        double expected; // compared exactly
    };
    const Case cases[] = {
        {{0.1, 0.2, -0.3}, 2, 0.0},
        {{0.3, -0.1, -0.2}, 2, 0.0},
        {{0.1, 0.2, 0.3}, 2, 0.6},
        {{0.001, 0.002}, 2, 0.003},   // an amount with more decimals keeps them
        {{0.1234567, 0.1}, 2, 0.223457}, // at most 6
        {{-1.5, -2.25}, 0, -3.75},
        {{}, 2, 0.0},
        {{1234567890.12, 0.01, 0.02}, 2, 1234567890.15},
        {{9e15, 9e15}, 2, 18e15}, // beyond the whole numbers of cents: added as doubles
    };
    for (const Case &c : cases) {
        const double sum = SumAmounts(c.amounts, AmountFormat{c.pointAmt, {}});
        EXPECT_EQ(sum, c.expected) << GeneralNumberTextAscii(sum);
        // A sum may be zero but never negative zero, as {0.3, -0.1, -0.2} would risk.
        EXPECT_FALSE(std::signbit(sum) && sum == 0);
    }
}

// The decimals an amount adds in are those its general number text shows
// (at most 6), however near a whole number of cents it lies: each amount,
// alone and beside one of the setting's decimals, sums as under a setting
// of its text's decimals.
TEST(SumAmounts, TakesEachAmountsDecimalsFromItsText)
{
    // Counts the digits after the point in the general text, 0 when there is none: 123.456 gives
    // 3.
    const auto textDecimals = [](double a) {
        const std::string text = GeneralNumberTextAscii(a);
        const size_t point = text.find('.');
        return point == std::string::npos ? 0 : int(text.size() - point - 1);
    };
    QList<double> values = {0.1 + 0.2, 0.1 + 0.7, 1.005, 2.675, 0.125, -0.125, 123.456, 999.999999999999,
                            999.9999999999999, 1000.00000000001, 99999999.995, 1e-7, 1e-6, 5e-7, 0.0000015,
                            12345678901.23, 1e13 + 0.01, 99999999999999.9, 1e14, 123456789012.345, -3.3333333,
                            1.0 / 3, 2.0 / 3, 0.07, 4.35, 1234.5678, 1e-3, 1 - 1e-15, 1 + 1e-14, 7.0};
    // numbers of a few decimals, exact and a few units of their last bit off
    quint64 seed = 12345;
    // A 64-bit linear congruential step from a fixed seed returns its top 31 bits, so every run
    // draws the same 3000 values.
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (int i = 0; i < 3000; ++i) {
        const int decimals = int(next() % 8);
        const double whole = double(next() % 100000000) * (next() % 2 ? 1 : -1);
        // A whole number below 10^8 given zero to seven decimals, and one time in three scaled by
        // a million to reach large amounts.
        double v = whole / std::pow(10.0, decimals) * (next() % 3 == 0 ? 1000000.0 : 1.0);
        // Then moved zero to four representable steps up or down, so the value lies just off its
        // decimal, as arithmetic leaves such values.
        for (int ulps = int(next() % 5); ulps > 0; --ulps)
            v = std::nextafter(v, next() % 2 ? 1e300 : -1e300);
        values << v;
    }
    for (const double v : values)
        for (const int pointAmt : {0, 2, 4}) {
            // The decimals the amount should add in: at least the setting, and its text's decimals
            // up to 6. 1.005 at setting 0 must sum as under setting 3.
            const int expected = std::max(pointAmt, std::min(textDecimals(v), 6));
            // Summed alone and beside a two-decimal amount, so the rule holds both for the amount
            // by itself and when it is mixed with another.
            const QList<double> alone = {v}, beside = {v, 0.01};
            EXPECT_EQ(SumAmounts(alone, AmountFormat{pointAmt, {}}), SumAmounts(alone, AmountFormat{expected, {}}))
                << GeneralNumberTextAscii(v) << " at " << pointAmt;
            EXPECT_EQ(SumAmounts(beside, AmountFormat{pointAmt, {}}), SumAmounts(beside, AmountFormat{expected, {}}))
                << GeneralNumberTextAscii(v) << " at " << pointAmt;
        }
}
