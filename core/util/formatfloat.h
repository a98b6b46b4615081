#pragma once
#include <QString>

// Number display formats as the grids, editors and reports write them
// ("#,##0.00", "0.000", "#.####", "#,##.####", "0", "#"), with the
// Delphi FormatFloat meaning:
//   0   a digit, written even when it is a leading or trailing zero
//   #   a digit, left out when it would be a leading or trailing zero
//   .   the decimal point (the first one counts; it is left out when no
//       decimal digit follows)
//   ,   anywhere before the point: group the integer digits by thousands
//   'x' "x"  literal text; any other character is copied as it stands
//   ;   separates sections: positive;negative;zero. An empty or missing
//       negative section uses the first one with a leading "-"; an empty or
//       missing zero section uses the first one.
// The value is taken to 15 significant digits and rounded half away from
// zero to the decimals the section shows, so 1.005 with "0.00" gives "1.01"
// and -2.5 with "0" gives "-3". A value that rounds to zero is written as
// zero (no "-"), with the zero section when there is one; with only "#"
// placeholders zero gives the empty text. An empty format gives the general
// number text (at most 15 significant digits, trailing zeros dropped).
// NaN and infinities give "NAN", "INF" and "-INF".
QString FormatFloat(const QString &format, double value);
