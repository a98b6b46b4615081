/*
 * Checks the number-format helpers against hand-built settings: the display format string for each
 * kind, how format tokens from layout rows are rewritten, the split of a formatted number into its
 * integer and decimal parts, and that the amount format comes from the settings both directly and
 * through the current settings. Settings() fills the six decimal and separator fields, and each
 * test passes the result to the function under test.
 */
#include "charging/amountformat.h"
#include "core/settings/systemsettings.h"

#include <gtest/gtest.h>

namespace {

// Only the decimals and comma fields of quantity, price and amount are set; every other field
// keeps its default, so the expectations depend on these six alone.
SystemSettings Settings(int pointQty, int commaQty, int pointPrice, int commaPrice, int pointAmt, int commaAmt)
{
    SystemSettings s;
    s.pointQty = pointQty;
    s.commaQty = commaQty;
    s.pointPrice = pointPrice;
    s.commaPrice = commaPrice;
    s.pointAmt = pointAmt;
    s.commaAmt = commaAmt;
    return s;
}

TEST(NumberDisplayFormat, ByDecimalsAndSeparators)
{
    // All three settings pairs get the same values, so the expected format follows from decimals
    // and comma alone. From 5 decimals up the expected text is not zero-padded: 5 and 6 give
    // "####", and 7 gives ten hashes.
    struct Case { int decimals; int comma; int kind; const char *format; };
    const Case cases[] = {
        {0, 1, 0, "#,##0"},      {0, 0, 0, "0"},          {1, 1, 2, "#,##0.0"},  {2, 1, 2, "#,##0.00"},
        {2, 0, 2, "0.00"},       {3, 1, 1, "#,##0.000"},  {4, 0, 1, "0.0000"},   {5, 1, 0, "#,##.####"},
        {6, 0, 2, "#.####"},     {7, 1, 1, "#,##.##########"}, {7, 0, 1, "#.##########"},
    };
    for (const Case &c : cases) {
        const SystemSettings s = Settings(c.decimals, c.comma, c.decimals, c.comma, c.decimals, c.comma);
        EXPECT_EQ(NumberDisplayFormat(c.kind, s), QString::fromLatin1(c.format)) << c.decimals << " " << c.comma;
    }
    // Kind 3 is not used by the table and is expected to give an empty format.
    EXPECT_EQ(NumberDisplayFormat(3, Settings(2, 1, 2, 1, 2, 1)), QString());
}

TEST(ColumnDisplayFormat, TokensOfTheLayoutRows)
{
    // Quantity has 3 decimals without comma, price 7 with comma, amount 2 with comma. By the
    // expectations, "#.##" takes the quantity pair, "#.##########" the price pair, "#.####" the
    // amount pair, and "#.#" gives a grouped integer under both settings shown.
    const SystemSettings s = Settings(3, 0, 7, 1, 2, 1);
    EXPECT_EQ(ColumnDisplayFormat("#.##", s), QStringLiteral("0.000"));
    EXPECT_EQ(ColumnDisplayFormat("#.##########", s), QStringLiteral("#,##.##########"));
    EXPECT_EQ(ColumnDisplayFormat("#.####", s), QStringLiteral("#,##0.00"));
    EXPECT_EQ(ColumnDisplayFormat("#.#", s), QStringLiteral("#,##0"));
    EXPECT_EQ(ColumnDisplayFormat("#.#", Settings(0, 0, 0, 0, 0, 0)), QStringLiteral("#,##0"));
    // Other tokens, including the percent and per-mille signs, are expected to give nothing, while
    // "0.0" passes through unchanged.
    for (const char *none : {"#.###", "%", "#.#####", "‰", "#.######", "x"})
        EXPECT_EQ(ColumnDisplayFormat(QString::fromUtf8(none), s), QString()) << none;
    EXPECT_EQ(ColumnDisplayFormat("0.0", s), QStringLiteral("0.0"));
}

TEST(FormattedNumberPart, IntegerAndDecimalParts)
{
    // Only the amount pair is set. The first argument picks the integer part (0) or the decimal
    // part (1): 1234.5 gives "1,234" and ".50". With 0 decimals it rounds to "1235" and the
    // decimal part is empty.
    const SystemSettings s = Settings(0, 0, 0, 0, 2, 1);
    EXPECT_EQ(FormattedNumberPart(0, 2, 1234.5, s), QStringLiteral("1,234"));
    EXPECT_EQ(FormattedNumberPart(1, 2, 1234.5, s), QStringLiteral(".50"));
    const SystemSettings noDecimals = Settings(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(FormattedNumberPart(0, 2, 1234.5, noDecimals), QStringLiteral("1235"));
    EXPECT_EQ(FormattedNumberPart(1, 2, 1234.5, noDecimals), QString());
}

// One decimals setting: the amount format starts where the settings start
// and follows them.
TEST(AmountFormat, ComesFromTheSettings)
{
    // A default AmountFormat must carry the default settings' decimals, so the two never start out
    // different.
    EXPECT_EQ(AmountFormat().pointAmt, SystemSettings().pointAmt);
    SystemSettings s;
    s.pointAmt = 3;
    s.amtUnit = QStringLiteral("¥");
    const AmountFormat fmt = AmountFormatOf(s);
    EXPECT_EQ(fmt.pointAmt, 3);
    EXPECT_EQ(fmt.amtUnit, QStringLiteral("¥"));
    // The global settings are saved and then put back, so the 3 decimals do not carry into other
    // tests. EXPECT does not stop the test, so the restore runs even after a failed check.
    const SystemSettings saved = CurrentSettings();
    ReplaceSettings(s);
    EXPECT_EQ(CurrentAmountFormat().pointAmt, 3);
    ReplaceSettings(saved);
}

} // namespace
