/*
 * Turns an amount into fourteen digit texts, one per amount position, and writes them into a table
 * row by column name. AmountDigitsOf copies AmountDigitsAt's list into a fixed array, and
 * WriteAmountDigits pairs that array with AmountDigitColumns by index.
 */
#include "receipts/amountdigits.h"

#include "charging/capitals.h"
#include "core/db/memtable.h"

const std::array<QString, kAmountDigitCount> &AmountDigitColumns()
{
    // Built once, on the first call; index p names the column for digit position p.
    static const std::array<QString, kAmountDigitCount> columns = {
        QStringLiteral("f1"),  QStringLiteral("j1"),  QStringLiteral("y1"),  QStringLiteral("s1"),
        QStringLiteral("b1"),  QStringLiteral("q1"),  QStringLiteral("w1"),  QStringLiteral("sw1"),
        QStringLiteral("bw1"), QStringLiteral("qw1"), QStringLiteral("yy1"), QStringLiteral("sy1"),
        QStringLiteral("by1"), QStringLiteral("qy1")};
    return columns;
}

AmountDigitRow AmountDigitsOf(double amount, const AmountFormat &fmt)
{
    AmountDigitRow row;
    // Asks for one text per position, which the loop copies by index.
    const QList<QString> digits = AmountDigitsAt(amount, fmt, kAmountDigitCount);
    for (int p = 0; p < kAmountDigitCount; ++p)
        row[size_t(p)] = digits[p];
    return row;
}

void WriteAmountDigits(MemTable &row, double amount, const AmountFormat &fmt)
{
    const AmountDigitRow digits = AmountDigitsOf(amount, fmt);
    const auto &names = AmountDigitColumns();
    for (int p = 0; p < kAmountDigitCount; ++p) {
        const int col = row.fieldIndex(names[size_t(p)]);
        // A missing column gives a negative index and is skipped, so partial tables still get
        // their other digits.
        if (col >= 0)
            row.setFieldValue(col, digits[size_t(p)]);
    }
}
