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

// The value its general number text reads back as: at most 15 significant
// digits, the form numbers are stored in, so that the binary noise of a sum
// (0.1 + 0.2 + 0.3 = 0.6000000000000001) is not written. NaN and the
// infinities come back unchanged.
double GeneralNumberValue(double value);

// Reads a plain decimal number: an optional "+" or "-", digits and at most
// one ".", with at least one digit. Anything else (blanks, exponents, a second
// point, letters) fails. On success stores the value and returns true.
bool ReadNumberText(std::string_view text, double *value);
bool ReadNumberText(const QString &text, double *value);

// A number typed into an editor field: the plain decimal ReadNumberText
// reads from the text without its blanks at both ends. Anything else
// ("inf", "nan", "1e3", "abc", a number beyond the range of a double, an
// empty text) cannot be read and is 0, so no infinity or NaN reaches the
// database.
double ReadTypedNumber(const QString &text);
