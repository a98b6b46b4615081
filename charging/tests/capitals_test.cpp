/*
 * Table tests for the Chinese capital-amount writer and its helpers. AmountToChineseCapitals is
 * run over zero, jiao- and fen-only, inner-zero, 万 and 亿 groups, negative amounts, and values it
 * cannot write. DigitToChineseCapital is run on one-character and other texts. AmountDigitAt and
 * AmountDigitsAt split an amount into fixed columns counted leftward from the fen digit. Each
 * single-position result is compared with the all-columns list, so the two stay in step.
 */
#include "charging/capitals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct CapitalsCase
{
    double amount;
    const char *capitals;
};

class AmountToChineseCapitalsTable : public ::testing::TestWithParam<CapitalsCase>
{};

TEST_P(AmountToChineseCapitalsTable, Writes)
{
    const CapitalsCase c = GetParam();
    EXPECT_EQ(AmountToChineseCapitals(c.amount), QString::fromUtf8(c.capitals)) << c.amount;
}

// Amounts are rounded to fen before writing: 1.005 gives 壹分, 0.004 gives 零元整, and 12.50001 loses
// its tail. 整 appears only when jiao and fen are both zero. Past 万亿 the groups stack as 亿亿. A
// negative that rounds to zero drops 负 (-0.004), while -0.005 rounds to 负壹分.
INSTANTIATE_TEST_SUITE_P(
    Amounts, AmountToChineseCapitalsTable,
    ::testing::Values(
        // zero, jiao and fen only
        CapitalsCase{0, "零元整"}, CapitalsCase{0.5, "伍角"}, CapitalsCase{0.05, "伍分"},
        CapitalsCase{0.55, "伍角伍分"}, CapitalsCase{1.005, "壹元零壹分"}, CapitalsCase{0.004, "零元整"},
        // whole yuan
        CapitalsCase{1, "壹元整"}, CapitalsCase{10, "壹拾元整"}, CapitalsCase{10.05, "壹拾元零伍分"},
        CapitalsCase{12.5, "壹拾贰元伍角"}, CapitalsCase{12.50001, "壹拾贰元伍角"},
        // inner and trailing zeros
        CapitalsCase{101, "壹佰零壹元整"}, CapitalsCase{105.07, "壹佰零伍元零柒分"},
        CapitalsCase{1010, "壹仟零壹拾元整"}, CapitalsCase{1001, "壹仟零壹元整"},
        CapitalsCase{1000, "壹仟元整"}, CapitalsCase{1100, "壹仟壹佰元整"},
        // ten-thousands
        CapitalsCase{10001, "壹万零壹元整"}, CapitalsCase{100000, "壹拾万元整"},
        CapitalsCase{100010, "壹拾万零壹拾元整"}, CapitalsCase{10000001, "壹仟万零壹元整"},
        CapitalsCase{1234567.89, "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
        CapitalsCase{1010101.01, "壹佰零壹万零壹佰零壹元零壹分"},
        // hundred-millions and beyond
        CapitalsCase{100000001, "壹亿零壹元整"}, CapitalsCase{100010000, "壹亿零壹万元整"},
        CapitalsCase{1000000000, "壹拾亿元整"}, CapitalsCase{200000000.3, "贰亿元叁角"},
        CapitalsCase{12345678901234, "壹拾贰万亿叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆元整"},
        CapitalsCase{10000000000000, "壹拾万亿元整"},
        CapitalsCase{123456789012345.67, "壹佰贰拾叁万亿肆仟伍佰陆拾柒亿捌仟玖佰零壹万贰仟叁佰肆拾伍元陆角柒分"},
        CapitalsCase{10000000000000000, "壹亿亿元整"},
        // negatives
        CapitalsCase{-12.5, "负壹拾贰元伍角"}, CapitalsCase{-0.5, "负伍角"}, CapitalsCase{-0.004, "零元整"},
        CapitalsCase{-100, "负壹佰元整"}, CapitalsCase{-0.005, "负壹分"}));

// Infinity, NaN, and magnitudes such as 1e20 and -1e300 are expected to give empty text, although
// 1e16 is still written.
TEST(AmountToChineseCapitals, EmptyForWhatCannotBeWritten)
{
    EXPECT_EQ(AmountToChineseCapitals(std::numeric_limits<double>::infinity()), QString());
    EXPECT_EQ(AmountToChineseCapitals(-std::numeric_limits<double>::infinity()), QString());
    EXPECT_EQ(AmountToChineseCapitals(std::nan("")), QString());
    EXPECT_EQ(AmountToChineseCapitals(1e20), QString());
    EXPECT_EQ(AmountToChineseCapitals(-1e300), QString());
}

// Only a single digit and "-" are mapped. Empty, multi-character or other text is expected to give
// 零.
TEST(DigitToChineseCapital, OneCharacterTexts)
{
    const char *capitals[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(DigitToChineseCapital(QString::number(d)), QString::fromUtf8(capitals[d]));
    EXPECT_EQ(DigitToChineseCapital(QStringLiteral("-")), QStringLiteral("负"));
    EXPECT_EQ(DigitToChineseCapital(QString()), QStringLiteral("零"));
    EXPECT_EQ(DigitToChineseCapital(QStringLiteral("12")), QStringLiteral("零"));
    EXPECT_EQ(DigitToChineseCapital(QStringLiteral("a")), QStringLiteral("零"));
    EXPECT_EQ(DigitToChineseCapital(QStringLiteral("¥")), QStringLiteral("零"));
}

// Columns 0..13 with a currency sign, as stored on receipts.
TEST(AmountDigitAt, StoredColumnsWithCurrencySign)
{
    // Position 0 is the fen digit, 1 the jiao, 2 the units, and so on leftward. The minus sign
    // follows the last digit, then the unit, one character per column, so "RMB" comes out as B, M,
    // R. When digits reach column 13, the unit and the leading digits left over share it: "¥1",
    // "¥12".
    struct Case
    {
        double amount;
        const char *unit;
        std::vector<const char *> columns; // positions 0.. ; the rest empty
    } cases[] = {
        {1234.5, "¥", {"0", "5", "4", "3", "2", "1", "¥"}},
        {-12.5, "¥", {"0", "5", "2", "1", "-", "¥"}},
        {0, "¥", {"0", "0", "0", "¥"}},
        {12.5, "", {"0", "5", "2", "1"}},
        {2.675, "¥", {"8", "6", "2", "¥"}},
        {123456789012.34, "¥", {"4", "3", "2", "1", "0", "9", "8", "7", "6", "5", "4", "3", "2", "¥1"}},
        {12.5, "RMB", {"0", "5", "2", "1", "B", "M", "R"}},
        {1234567890123.45, "¥", {"5", "4", "3", "2", "1", "0", "9", "8", "7", "6", "5", "4", "3", "¥12"}},
    };
    for (const Case &c : cases) {
        AmountFormat fmt;
        fmt.amtUnit = QString::fromUtf8(c.unit);
        // Asks for 14 columns, matching positions 0 to 13.
        const QList<QString> all = AmountDigitsAt(c.amount, fmt, 14);
        for (int p = 0; p <= 13; ++p) {
            const QString expected = p < int(c.columns.size()) ? QString::fromUtf8(c.columns[p]) : QString();
            EXPECT_EQ(AmountDigitAt(p, c.amount, fmt), expected) << c.amount << " position " << p;
            EXPECT_EQ(all[p], expected) << c.amount << " all columns, position " << p;
        }
        // Positions outside 0 to 13 are empty.
        EXPECT_EQ(AmountDigitAt(-1, c.amount, fmt), QString());
        EXPECT_EQ(AmountDigitAt(14, c.amount, fmt), QString());
    }
}

// Columns 0..9 without a sign, as the report function AmtToNum gives them.
TEST(AmountDigitAt, ReportColumnsWithoutSign)
{
    // Without a unit, column 9 is the last. 123456789.5 has eleven digits with its fen, so "12" is
    // left for that column.
    const char *expected[] = {"0", "5", "9", "8", "7", "6", "5", "4", "3", "12"};
    for (int p = 0; p <= 9; ++p)
        EXPECT_EQ(AmountDigitAt(p, 123456789.5), QString::fromLatin1(expected[p])) << p;
    EXPECT_EQ(AmountDigitAt(10, 123456789.5), QString());
    EXPECT_EQ(AmountDigitAt(2, 1234.5), QStringLiteral("4"));
    EXPECT_EQ(AmountDigitAt(4, -12.5), QStringLiteral("-"));
    EXPECT_EQ(AmountDigitAt(5, -12.5), QString());
    EXPECT_EQ(AmountDigitAt(0, std::nan("")), QString());
}

} // namespace
