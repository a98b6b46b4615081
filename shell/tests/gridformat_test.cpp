/*
 * Checks the pure formatting helpers the grid relies on: the editor-properties class name for each
 * editor kind, the colour and boldness a numeric cell gets from its field name and value, the text
 * a cell shows for its column's editor kind, and the text a summary footer shows. Each test passes
 * fixed values and compares the result with a literal, so no database or widget is involved. Only
 * the colour constants from the globals are read.
 */
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "shell/grid/gridformat.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

TEST(EditorPropertiesClassName, KindsZeroToNine)
{
    EXPECT_EQ(EditorPropertiesClassName(0), QStringLiteral("TcxTextEditProperties"));
    EXPECT_EQ(EditorPropertiesClassName(3), QStringLiteral("TcxImageComboBoxProperties"));
    EXPECT_EQ(EditorPropertiesClassName(9), QStringLiteral("TcxProgressBarProperties"));
    // Both values just outside 0..9 return an empty name, so a caller has to cope with an empty
    // result for a kind it does not know.
    EXPECT_EQ(EditorPropertiesClassName(10), QString());
    EXPECT_EQ(EditorPropertiesClassName(-1), QString());
}

TEST(NumericCellLook, ColoursByFieldAndValue)
{
    // A default QColor in a case means the look has no colour of its own. That is the case for
    // houseno, which is not a coloured field, and for a non-zero by_ss_amt.
    struct Case { const char *field; QVariant value; QColor color; bool bold; };
    const QColor grey(0x80, 0x80, 0x80);
    // A zero in a coloured field turns grey and not bold, whether it is an int, a double or the
    // string "0" (yjamt).
    const Case cases[] = {
        {"qty", 5, QColor::fromRgba(gQtyColor), true},
        {"qty", QVariant(), QColor::fromRgba(gQtyColor), true}, // empty is not "0"
        {"qty", 0, grey, false},
        {"price", 2.5, QColor::fromRgba(gPriceColor), true},
        {"costprice", 1.0, QColor(255, 53, 154), true},
        {"amt", 100.0, QColor(255, 140, 26), true},
        {"amt", 0.0, grey, false},
        {"by_ss_amt", 0.0, grey, false},
        {"by_ss_amt", 3.0, QColor(), false},
        {"dj_smsqty", 0, grey, false},
        {"houseno", 0, QColor(), false},
        {"yjamt", QStringLiteral("0"), grey, false},
    };
    for (const Case &c : cases) {
        const CellLook look = NumericCellLook(QString::fromLatin1(c.field), c.value);
        // Streaming the field name makes a failing case name itself in the test output.
        EXPECT_EQ(look.color, c.color) << c.field;
        EXPECT_EQ(look.bold, c.bold) << c.field;
    }
}

TEST(CellDisplayText, ByColumnKind)
{
    GridColumn amt;
    amt.kind = EditorKind::Currency;
    // "#,##0.00" groups thousands and pads to two decimals, so 1234.5 shows as 1,234.50.
    amt.displayFormat = "#,##0.00";
    EXPECT_EQ(CellDisplayText(amt, 1234.5), QStringLiteral("1,234.50"));
    EXPECT_EQ(CellDisplayText(amt, QVariant()), QString());
    amt.displayFormat.clear();
    // With no display format, the column's decimals decide: 2.0 with 3 decimals shows as 2.000.
    amt.decimals = 3;
    EXPECT_EQ(CellDisplayText(amt, 2.0), QStringLiteral("2.000"));

    GridColumn state;
    state.kind = EditorKind::ImageCombo;
    // valueNames maps a stored value to its caption. The double 2.0 below still finds the entry
    // stored under the int 2.
    state.valueNames = {{2, QStringLiteral("已作废")}};
    EXPECT_EQ(CellDisplayText(state, 2), QStringLiteral("已作废"));
    EXPECT_EQ(CellDisplayText(state, 2.0), QStringLiteral("已作废"));
    EXPECT_EQ(CellDisplayText(state, 0), QString()); // a state without an item is empty

    GridColumn text;
    // A column with no kind set prints a double without an exponent (1e6 as 1000000) and a date in
    // ISO form.
    EXPECT_EQ(CellDisplayText(text, 1e6), QStringLiteral("1000000"));
    EXPECT_EQ(CellDisplayText(text, QDate(2023, 8, 1)), QStringLiteral("2023-08-01"));
    GridColumn date;
    date.kind = EditorKind::Date;
    // A Date column drops the time part of a date-time.
    EXPECT_EQ(CellDisplayText(date, QDateTime(QDate(2023, 8, 1), QTime(9, 5))), QStringLiteral("2023-08-01"));
}

TEST(SummaryDisplayText, FixedTextCountsAndFormats)
{
    // The fixed text, the fourth initializer, wins over the value. Without it, a Count shows the
    // plain number, a Sum uses its format, and an empty value gives an empty footer.
    EXPECT_EQ(SummaryDisplayText({0, SummaryKind::Count, {}, QStringLiteral("合计")}, 12), QStringLiteral("合计"));
    EXPECT_EQ(SummaryDisplayText({0, SummaryKind::Count}, qlonglong(12)), QStringLiteral("12"));
    EXPECT_EQ(SummaryDisplayText({0, SummaryKind::Sum, "#,##0.00"}, 1234.5), QStringLiteral("1,234.50"));
    EXPECT_EQ(SummaryDisplayText({0, SummaryKind::Sum, "#,##0.00"}, QVariant()), QString());
}

} // namespace
