#pragma once
#include "charging/amountformat.h"

#include <QList>
#include <QString>

// Rounds half away from zero to `decimals` places: scale, add 0.500000001
// (subtract it at zero and below) in extended precision, truncate through a
// signed 64-bit integer, divide in extended precision and round the quotient
// to a double once. The bias makes values whose decimal text
// ends in 5 round away from zero although their binary value lies just below
// the half (1.005 -> 1.01, 2.675 -> 2.68, -0.005 -> -0.01).
// decimals -1 returns the value unchanged; 0..6 round to that many places;
// any other number rounds to 2. A value that is not finite, or whose scaled
// form does not fit a signed 64-bit integer, is returned unchanged (a double
// that large has no digits at that decimal place to round).
double RoundToDecimals(int decimals, double value);

// Mode 2 rounds to 2 decimals; any other mode rounds to the value's own number
// of decimals as its general number text shows them (0..6), or to 2 when the
// text has more than 6 (1.3333333333 -> 1.33, 1.5 -> 1.5).
double RoundTo2OrOwnDecimals(int mode, double value);

// The amount rounded to fmt.pointAmt decimals, as its general number text.
QString RoundAmountText(double amount, const AmountFormat &fmt);

// The amount rounded to 2 decimals and written as "0.00": an optional "-", at
// least one integer digit, exactly two decimals. Empty for a value that is not
// finite.
QString AmountTextTwoDecimals(double amount);

// The sum of amounts in decimals, as a person adds them up: every amount is
// taken at the decimals of the amount setting (fmt.pointAmt) or at its own
// (as its general number text shows them, at most 6), whichever are more,
// and added as a whole number of that unit, so 0.1 + 0.2 - 0.3 is exactly 0
// in any order. An amount that is not finite, or a sum beyond what a signed
// 64-bit whole number of that unit holds, is added as a double instead.
double SumAmounts(const QList<double> &amounts, const AmountFormat &fmt);
