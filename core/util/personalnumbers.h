#pragma once
#include <QString>

// The 11-digit mobile number in `text`, or the empty text. Blanks are
// removed first; then at least 11 characters must remain, beginning with
// 13, 15, 16, 17, 18 or 19 but not 195, 193 or 162, and characters 3 to 11
// must be decimal digits. Characters after the eleventh are dropped.
QString NormalizeMobileNumber(const QString &text);

// The birth date in a Chinese ID-card number as "yyyy-mm-dd", or the empty
// text: 15 characters give 19 + characters 7-8, 9-10, 11-12; 18 characters
// give characters 7-10, 11-12, 13-14; the date must exist.
QString BirthDateFromIdCard(const QString &number);
