#pragma once
#include <QByteArray>
#include <QString>

// Code page 936 (GB2312/GBK) through iconv. Characters that the code page
// cannot hold become "?".
QByteArray ToCp936(const QString &text);
QString FromCp936(const QByteArray &bytes);
