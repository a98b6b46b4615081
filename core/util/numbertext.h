#pragma once
#include <QString>
#include <string>

// The general number text of a double: at most 15 significant digits, no
// thousands separators, trailing zeros dropped, "." as the decimal point and
// a leading "-" when negative. It is always plain decimal, never exponent
// form, so that amounts and partial results can be read back and scanned as
// operands (1e-7 is "0.0000001", 1e20 is "100000000000000000000").
// Negative zero is "0"; NaN and infinities give "NAN", "INF" and "-INF".
QString GeneralNumberText(double value);
std::string GeneralNumberTextAscii(double value);

// Reads a plain decimal number: an optional "+" or "-", digits and at most
// one ".", with at least one digit. Anything else (blanks, exponents, a second
// point, letters) fails. On success stores the value and returns true.
bool ReadNumberText(std::string_view text, double *value);
bool ReadNumberText(const QString &text, double *value);
