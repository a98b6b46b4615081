#pragma once
#include "charging/amountformat.h"

#include <QString>

#include <array>

class MemTable;

// The fourteen amount-digit columns that receipts (of totalamt) and receipt
// lines (of amt) store for printing, position 0 (分) first: f1 j1 y1 s1 b1
// q1 w1 sw1 bw1 qw1 yy1 sy1 by1 qy1.
inline constexpr int kAmountDigitCount = 14;
const std::array<QString, kAmountDigitCount> &AmountDigitColumns();

// The texts of the fourteen columns for an amount, in the order of
// AmountDigitColumns(): AmountDigitAt with the currency sign of `fmt`.
using AmountDigitRow = std::array<QString, kAmountDigitCount>;
AmountDigitRow AmountDigitsOf(double amount, const AmountFormat &fmt);

// Writes the digit columns of `amount` into the current row of `row` (which
// must be editing or inserting, or browsing a row: the edit begins then);
// columns the table lacks are skipped.
void WriteAmountDigits(MemTable &row, double amount, const AmountFormat &fmt);

