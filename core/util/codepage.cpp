/*
 * Converts between Qt strings and code page 936 bytes with iconv, and decodes any code page that
 * iconv names. ToCp936 and FromCp936 go through Convert, which puts "?" in place of each unit it
 * cannot convert and carries on. DecodeCodePage instead fails on the first unit it cannot convert
 * and leaves its output untouched.
 */
#include "core/util/codepage.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Converts with iconv; an unconvertible input unit is replaced by `bad` and
// skipped (inputUnit bytes).
QByteArray Convert(const char *to, const char *from, const QByteArray &in, const QByteArray &bad, size_t inputUnit)
{
    // If the converter cannot be opened, the result is an empty array, the same as for empty
    // input.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buf[4096];
    // Output goes through a 4096-byte buffer. E2BIG only means the buffer filled, so it is emptied
    // and the loop calls iconv again.
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, int(dst - buf));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: replace one unit and go on
            out.append(bad);
            // FromCp936 skips one byte per bad unit and ToCp936 skips four bytes, which is one
            // character. The min keeps a short tail from being overrun.
            const size_t skip = std::min(srcLeft, inputUnit);
            src += skip;
            srcLeft -= skip;
        }
    }
    char *dst = buf;
    size_t dstLeft = sizeof buf;
    // The final call with null input lets a stateful encoding write its reset sequence.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, int(dst - buf));
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray ToCp936(const QString &text)
{
    // UTF-32 input makes one unit per character, surrogate pairs included.
    const QList<uint> ucs4 = text.toUcs4();
    // Each UCS-4 value is four bytes, matching the "UTF-32LE" source read on a little-endian host.
    QByteArray in(reinterpret_cast<const char *>(ucs4.constData()), int(ucs4.size() * 4));
    return Convert("CP936", "UTF-32LE", in, "?", 4);
}

QString FromCp936(const QByteArray &bytes)
{
    const QByteArray utf8 = Convert("UTF-8", "CP936", bytes, "?", 1);
    return QString::fromUtf8(utf8);
}

bool DecodeCodePage(const char *codepage, const QByteArray &bytes, QString *out)
{
    iconv_t cd = iconv_open("UTF-8", codepage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // The buffer allows four UTF-8 bytes per input byte, plus 8 spare.
    QByteArray utf8(bytes.size() * 4 + 8, Qt::Uninitialized);
    char *src = const_cast<char *>(bytes.constData());
    size_t srcLeft = size_t(bytes.size());
    char *dst = utf8.data();
    size_t dstLeft = size_t(utf8.size());
    // Success needs the whole input converted in one call and the closing flush to succeed. Any
    // error, including a full buffer, gives false with *out unchanged.
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0
                    && iconv(cd, nullptr, nullptr, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return false;
    // The unused part at the end of the buffer is cut off before decoding.
    utf8.truncate(utf8.size() - qsizetype(dstLeft));
    *out = QString::fromUtf8(utf8);
    return true;
}
