/*
 * Turns GB2312 text in code page 936 into one initial per character. Byte pairs whose bytes are
 * both at least 0xA1 are read as an area-position code, then looked up in kLevel1 by range or in
 * kLevel2 by index. Everything else is copied as it stands, and the result is converted back from
 * code page 936.
 */
#include "core/util/pinyin.h"

#include "core/util/codepage.h"

#include <iterator>

namespace {

// Level-1 GB2312 (area-position codes 1601-5589, ordered by reading): the
// first code of each initial.
struct Boundary {
    int code;
    char letter;
};
constexpr Boundary kLevel1[] = {
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'},
    {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'},
    {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
};

constexpr char kLevel2[] =
#include "core/util/pinyin_level2.inc"
    ;
static_assert(sizeof kLevel2 == 3008 + 1, "one initial per level-2 character");

// kLevel1 is in ascending code order, so the scan keeps the letter of the last boundary not above
// code.
char Level1Initial(int code)
{
    char letter = kLevel1[0].letter;
    for (const Boundary &b : kLevel1) {
        if (b.code > code)
            break;
        letter = b.letter;
    }
    return letter;
}

} // namespace

QString PinyinInitials(const QByteArray &cp936)
{
    QByteArray out;
    out.reserve(cp936.size());
    const qsizetype n = cp936.size();
    for (qsizetype i = 0; i < n;) {
        const int c1 = uchar(cp936[i]);
        const int c2 = i + 1 < n ? uchar(cp936[i + 1]) : 0;
        // A lead byte at the end of the text has c2 0 and is copied as a single byte.
        if (c1 < 0xA1 || c2 < 0xA1) {
            out.append(char(c1));
            i += 1;
            continue;
        }
        // Area and position each count from 0xA1 as 1: bytes 0xB0 0xA1 give 16 * 100 + 1 = 1601.
        const int code = (c1 - 160) * 100 + (c2 - 160);
        // k numbers the characters from lead 0xD8, trail 0xA1, 94 to a row; the static_assert ties
        // kLevel2's size to the 0-3007 range checked below.
        const int k = (c1 - 0xD8) * 94 + (c2 - 0xA1);
        if (c2 == 0xFF) { // no GB2312 trail byte
            out.append(char(c1));
            out.append(char(c2));
        } else if (code >= 1601 && code <= 5589) {
            out.append(Level1Initial(code));
        } else if (k >= 0 && k <= 3007) {
            out.append(kLevel2[k]);
        } else {
            out.append(char(c1));
            out.append(char(c2));
        }
        i += 2;
    }
    return FromCp936(out);
}

QString PinyinInitialsOf(const QString &text)
{
    return PinyinInitials(ToCp936(text));
}
