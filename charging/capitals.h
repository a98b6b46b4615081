#pragma once
#include "charging/amountformat.h"

#include <QList>
#include <QString>

// One digit column of an amount as printed on receipts, cut from the amount
// rounded to two decimals and written "0.00". Position 0 is 分, 1 角, 2 元,
// 3 十 and so on leftwards; the column just above the highest digit holds the
// first character left of the digits (a minus sign, else the currency sign),
// and the top column collects everything further left. Empty for a position
// outside 0..top or left of the text.
//
// Without a format: no currency sign, top column 9 (the report function
// AmtToNum). With a format: fmt.amtUnit in front, top column 13 (the stored
// columns f1 ... qy1 of receipts and receipt lines).
QString AmountDigitAt(int position, double amount);
QString AmountDigitAt(int position, double amount, const AmountFormat &fmt);
// The stored columns 0..count-1 at once, the amount written once: the same
// texts as AmountDigitAt(position, amount, fmt).
QList<QString> AmountDigitsAt(double amount, const AmountFormat &fmt, int count);

// The capital numeral of a one-character digit text: "0".."9" give 零..玖,
// "-" gives 负, anything else (the empty text, another character, several
// characters) gives 零.
QString DigitToChineseCapital(const QString &digit);

// The amount rounded to two decimals in Chinese capital numerals
// (壹佰零伍元零柒分, 壹拾元整, 负伍角). Empty for a value that is not finite or
// that has more integer digits than a receipt amount can have (17).
QString AmountToChineseCapitals(double amount);
