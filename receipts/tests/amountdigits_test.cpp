// The fourteen digit columns a receipt and its lines store for printing.
#include "core/db/memtable.h"
#include "receipts/amountdigits.h"

#include <gtest/gtest.h>

namespace {

QString Joined(const AmountDigitRow &row)
{
    QStringList out;
    for (const QString &d : row)
        out << (d.isEmpty() ? QStringLiteral("_") : d);
    return out.join(u' '); // 分 first
}

} // namespace

TEST(AmountDigits, RowOfFourteenColumnsFromTheAmountAndTheSign)
{
    struct Case {
        double amount;
        const char *unit;
        const char *digits; // f1 j1 y1 s1 b1 q1 w1 sw1 bw1 qw1 yy1 sy1 by1 qy1
    };
    const Case cases[] = {
        {150, "￥", "0 0 0 5 1 ￥ _ _ _ _ _ _ _ _"},
        {0, "￥", "0 0 0 ￥ _ _ _ _ _ _ _ _ _ _"},
        {12345678901.23, "￥", "3 2 1 0 9 8 7 6 5 4 3 2 1 ￥"},  // 11 integer digits: the sign in qy1
        {123456789012.34, "￥", "4 3 2 1 0 9 8 7 6 5 4 3 2 ￥1"}, // 12: qy1 takes the sign and what is above 百亿
        {150, "", "0 0 0 5 1 _ _ _ _ _ _ _ _ _"},
        {-150, "￥", "0 0 0 5 1 - ￥ _ _ _ _ _ _ _"},
        {123.45, "¥", "5 4 3 2 1 ¥ _ _ _ _ _ _ _ _"},
        {0.005, "", "1 0 0 _ _ _ _ _ _ _ _ _ _ _"},
    };
    for (const Case &c : cases) {
        const AmountDigitRow row = AmountDigitsOf(c.amount, AmountFormat{2, QString::fromUtf8(c.unit)});
        EXPECT_EQ(Joined(row), QString::fromUtf8(c.digits)) << c.amount << " " << c.unit;
    }
    EXPECT_EQ(AmountDigitColumns().front(), QStringLiteral("f1"));
    EXPECT_EQ(AmountDigitColumns().back(), QStringLiteral("qy1"));
}

TEST(AmountDigits, WrittenIntoTheCurrentRowByColumnName)
{
    MemTable t;
    QList<MemField> fields{{QStringLiteral("amt"), FieldKind::Real}};
    for (const QString &c : AmountDigitColumns())
        if (c != QStringLiteral("qy1")) // a table without some columns takes the others
            fields.append({c, FieldKind::Text});
    t.open(fields);
    t.append();
    WriteAmountDigits(t, 1234.5, AmountFormat{2, QStringLiteral("￥")});
    t.post();
    EXPECT_EQ(t.value(0, u"f1").toString(), QStringLiteral("0"));
    EXPECT_EQ(t.value(0, u"j1").toString(), QStringLiteral("5"));
    EXPECT_EQ(t.value(0, u"q1").toString(), QStringLiteral("1"));
    EXPECT_EQ(t.value(0, u"w1").toString(), QStringLiteral("￥"));
    EXPECT_EQ(t.value(0, u"sw1").toString(), QString());
}
