#include "core/util/formatfloat.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct FormatCase {
    const char *format;
    double value;
    const char *expected;
};

class FormatFloatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFloatTable, WritesLikeTheDisplayFormat)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
        << "format " << c.format << " value " << c.value;
}

const FormatCase kCases[] = {
    // amounts with thousands
    {"#,##0.00", 0, "0.00"},
    {"#,##0.00", 1234.5, "1,234.50"},
    {"#,##0.00", -1234.567, "-1,234.57"},
    {"#,##0.00", 1234567.891, "1,234,567.89"},
    {"#,##0.00", 999.995, "1,000.00"},
    {"#,##0.00", 100, "100.00"},
    {"#,##0.00", 100000, "100,000.00"},
    {"#,##0", 1e15, "1,000,000,000,000,000"},
    // half away from zero on the 15-digit decimal value
    {"0.00", 1.005, "1.01"},
    {"0.00", -1.005, "-1.01"},
    {"0.00", 0.125, "0.13"},
    {"0.00", 2.675, "2.68"},
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"0", 0.4, "0"},
    {"0.00", 123456789012.345, "123456789012.35"},
    // a value that rounds to zero carries no sign
    {"0", -0.4, "0"},
    {"#,##0.00", -0.004, "0.00"},
    {"0.00", 1e-10, "0.00"},
    // quantities and prices
    {"0.000", 2.0005, "2.001"},
    {"0.000", -0.0005, "-0.001"},
    {"0.000", 3, "3.000"},
    {"0.0", 22.1, "22.1"},
    // "#" placeholders drop leading and trailing zeros; zero is empty
    {"#.####", 0, ""},
    {"#.####", 0.5, ".5"},
    {"#.####", 3, "3"},
    {"#.####", 12.34565, "12.3457"},
    {"#.####", -0.25, "-.25"},
    {"#,##.####", 1234567.5, "1,234,567.5"},
    {"#,##.####", 0, ""},
    {"#,##.####", 1000, "1,000"},
    {"#", 0, ""},
    {"#", 7.5, "8"},
    {"#0.0#", 0.05, "0.05"},
    {"#0.0#", 5, "5.0"},
    // padding, literals and integer digits beyond the placeholders
    {"000", 5, "005"},
    {"000", 12345, "12345"},
    {".00", 12.5, "12.50"},
    {"'$'#,##0", 1234, "$1,234"},
    {"\"共\"0\"元\"", -12, "-共12元"},
    // sections: positive;negative;zero
    {"0.00;(0.00);零", -5, "(5.00)"},
    {"0.00;(0.00);零", 0, "零"},
    {"0.00;(0.00);零", 5, "5.00"},
    {"0.00;(0.00);零", -0.001, "零"},
    {"0.00;;zero", -5, "-5.00"},
    {"0.00;;zero", 0, "zero"},
    {"0.00;(0.00)", 0, "0.00"},
    // empty format: general number text
    {"", 1234.5, "1234.5"},
    {"", 0.1 + 0.2, "0.3"},
    {"", -3, "-3"},
    {"", 0, "0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormatFloatTable, ::testing::ValuesIn(kCases));

TEST(FormatFloat, NonFiniteValuesAreNamed)
{
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

} // namespace
