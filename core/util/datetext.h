#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// Dates travel as texts "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss" (process
// format). These helpers are the one place those forms are spelled.

// Turns a Delphi/Access format ("yyyy-mm-dd hh:mm:ss", "hh:nn", "yyyy-mm")
// into the Qt pattern that gives the same text.
QString DelphiToQtDateFormat(const QString &delphi);

QString DateText(const QDate &d);            // "yyyy-mm-dd"
QString DateTimeText(const QDateTime &dt);   // "yyyy-mm-dd hh:mm:ss"
QString TimeText(const QTime &t);            // "hh:mm:ss"
QString NowText();                           // DateTimeText(now)
QString TodayText();                         // DateText(today)

// Parses "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm" (also with
// "/" or "." separators and one-digit month or day). Invalid on failure.
QDateTime ParseDateTimeText(const QString &text);
QDate ParseDateText(const QString &text);
// Whether `text` is a valid date written exactly as DateText writes it.
bool IsCanonicalDateText(QStringView text);

// A date text of the Excel import: the date of `text` ("yyyy-mm-dd",
// "yyyy/m/d", "yyyy.m.d", "yyyy年m月d日", each with an optional time) as
// "yyyy-mm-dd", the time dropped. No date: mode 2 gives today, modes 0 and 3
// (and any other) give the empty text.
QString NormalizeDateText(int mode, const QString &text);
