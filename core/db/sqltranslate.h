#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Our SQL is written in the dialect of the office's old database engine
// where it differs from SQLite in small ways. One pass turns it into SQLite:
//   - "select [distinct] top N …" loses "top N" and gets "LIMIT N" at the end
//     of its own select (inside its parentheses for a sub-select);
//   - a date literal #yyyy-mm-dd# (or #yyyy-mm-dd hh:mm:ss#) becomes a bound
//     text value;
//   - calls Right( and Left( become acc_right( and acc_left( (SQLite reads
//     RIGHT and LEFT as join keywords);
//   - every "?" takes the next of the caller's values, in order.
// Quoted texts and quoted names are left alone.
struct TranslatedSql {
    QString sql;
    QList<QVariant> params;
};

// Throws SqlError when the number of "?" differs from the number of values
// or a #…# literal is not a date.
TranslatedSql TranslateSql(const QString &sql, const QList<QVariant> &params = {});

// Escapes % _ and \ in a text for "like ? escape '\'" and wraps it in %…%.
QString LikeContains(const QString &text);

// True when the UTF-8 text from `from` to `to` holds nothing but blanks,
// semicolons and comments (-- to the end of the line, /* … */).
bool IsBlankSql(const char *from, const char *to);

// The statements of a text of several, in order, each without its closing
// semicolon; pieces that are only blanks and comments are left out. A
// semicolon inside quotes, a comment or a trigger's body does not end a
// statement.
QStringList SplitSqlStatements(const QString &sql);
