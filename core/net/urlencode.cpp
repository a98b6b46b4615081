/*
 * Percent-encodes query values: UrlEncodeAnsi converts text to code page 936 bytes with ToCp936
 * and hands them to PercentEncodeBytes.
 */
#include "core/net/urlencode.h"

#include "core/util/codepage.h"

#include <cstring>

QByteArray PercentEncodeBytes(const QByteArray &bytes, const char *keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~' || (b != 0 && std::strchr(keep, ch))) {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

QString UrlEncodeAnsi(const QString &text)
{
    return QString::fromLatin1(PercentEncodeBytes(ToCp936(text)));
}
