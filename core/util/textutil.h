#pragma once
#include <QString>

// Small text helpers shared by every subsystem. None of them raises.

// Every "'" doubled, for a text put between quotes in SQL. (Values from users
// are bound parameters; this serves texts built from code and data.)
QString EscapeSqlQuotes(const QString &text);

// The text without the characters up to U+0020 (blanks, tabs, line breaks
// and other control characters) at both ends. Unlike QString::trimmed() it
// keeps other white space such as U+3000 and U+00A0. Editors test their
// required fields with it.
QString TrimBlanks(const QString &text);

// The text without its last character (a trailing separator of a built
// list); a character outside the BMP goes whole. Empty stays empty.
QString DropLastChar(const QString &text);

// At most `count` characters from the 1-based position `start`; positions
// beyond the end give the shorter or empty text, a start below 1 counts
// from 1, a count below 1 gives the empty text.
QString SubText(const QString &text, int start, int count);

// A new GUID in registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper-case hexadecimal, 38 characters.
QString NewGuidText();

// The number with exactly one decimal ("0.0"): 22.1 gives "22.1".
QString FormatOneDecimal(double value);

// An RFC 2047 encoded word for mail headers: "=?UTF-8?B?" + Base64 of the
// UTF-8 bytes + "?=". 备份 gives "=?UTF-8?B?5aSH5Lu9?=".
QString MimeEncodedWord(const QString &text);

// A copy of its argument.
QString CopyText(const QString &text);

// A name taken from outside the program (an archive entry, a file chosen,
// a sheet or part of a workbook) as a message quotes it: control characters
// shown escaped ("\n", "\t", "\x1b", "\u200e" for the invisible direction
// marks), then cut to its first 100 characters (or `shown`) followed by "…"
// when longer (never inside a character). Every message and list that
// quotes such a name uses it.
QString QuotedOutsideName(const QString &name, int shown = 100);
