#pragma once
#include <QByteArray>
#include <QString>

// Percent-encodes a URL query value in code page 936: the text is converted
// to its code page 936 bytes (characters the code page lacks become "?") and
// every byte outside A-Z a-z 0-9 - . _ ~ is written as "%" and two upper-case
// hexadecimal digits. "&", "=", "?", "/", "+" and "%" are encoded too, so a
// value can never add or change a parameter of the query.
QString UrlEncodeAnsi(const QString &text);

// Writes every byte outside A-Z a-z 0-9 - . _ ~ (and the characters of
// `keep`) as "%" and two upper-case hexadecimal digits.
QByteArray PercentEncodeBytes(const QByteArray &bytes, const char *keep = "");
