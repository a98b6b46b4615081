#pragma once
#include <QDate>
#include <QString>

#include <optional>

struct sqlite3;

// The SQL functions of the office's old database engine that our statements
// use, registered on every connection:
//   date(), now()             local date "yyyy-mm-dd" / date-time text
//   format(x, pattern)        date patterns: yyyy yy mm m dd d hh h nn n ss s
//   datediff(unit, a, b)      calendar boundaries from a to b: d, ww (weeks
//                             starting on Sunday), w, m, q, yyyy, y, h, n, s
//   dateadd(unit, n, d)       adds; 29 Feb clamps to 28 Feb in other years;
//                             null for a result outside the years 1 to 9999
//   iif(c, a)                 the two-argument form (iif(c, a, b) is SQLite's)
//   len(x), acc_right(x, n), acc_left(x, n)   in characters
// and code_serial(code, width, prefix) for the bill numbering (the serial a
// stored code holds: everything after the prefix when it begins with it,
// else its last `width` characters; see numbering.h).
// A null or unreadable date gives null.
void RegisterAccessFunctions(sqlite3 *db);

// The same rules as plain functions (used by the SQL functions and tests).
struct DateParts {
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
    bool hasTime = false;
    QDate date() const { return QDate(y, m, d); }
};
std::optional<DateParts> ParseDateParts(const char *text, int len);
std::optional<qint64> AccessDateDiff(QStringView unit, const DateParts &a, const DateParts &b);
// nullopt for an unknown unit or a result outside the years 1 to 9999.
std::optional<DateParts> AccessDateAdd(QStringView unit, qint64 n, const DateParts &d);
bool IsAccessDateAddUnit(QStringView unit);
QString AccessFormatDate(const DateParts &d, QStringView pattern);
QString DatePartsText(const DateParts &d); // date, or date and time when it has one
