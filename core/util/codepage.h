#pragma once
#include <QByteArray>
#include <QString>

// Code page 936 (GB2312/GBK) through iconv. Characters that the code page
// cannot hold become "?".
QByteArray ToCp936(const QString &text);
QString FromCp936(const QByteArray &bytes);

// Strict decoding from a code page iconv knows ("CP936", "CP1251"): false when
// the bytes are not valid in it, so that a caller can try another.
bool DecodeCodePage(const char *codepage, const QByteArray &bytes, QString *out);
