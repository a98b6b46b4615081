#include "receipts/report/textdecoding.h"

#include "core/util/codepage.h"

#include <pugixml.hpp>

#include <QRegularExpression>
#include <QStringDecoder>
#include <cstring>

namespace report {

namespace {

constexpr char16_t kKeptByteBase = 0xF700;
// Above this share of odd characters a code page does not read a file cleanly.
constexpr double kMostOdd = 0.3;

bool isAscii(const QByteArray &bytes)
{
    for (char ch : bytes)
        if (uchar(ch) >= 0x80)
            return false;
    return true;
}

bool decodeUtf8(const QByteArray &bytes, QString *out)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = d(bytes);
    if (d.hasError())
        return false;
    *out = std::move(s);
    return true;
}

QString keepBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = uchar(ch);
        out += c < 0x80 ? QChar(c) : QChar(char16_t(kKeptByteBase + c));
    }
    return out;
}

const char *iconvName(TextDecoding::CodePage cp)
{
    switch (cp) {
    case TextDecoding::Cp936: return "CP936";
    case TextDecoding::Cp1251: return "CP1251";
    case TextDecoding::Cp1252: return "CP1252";
    case TextDecoding::Utf8:
    case TextDecoding::Kept: break;
    }
    return nullptr;
}

// How a code page reads a text: the characters above ASCII and how many of
// them are odd for a text of its script.
struct Reading {
    int units = 0;
    int odd = 0;
};

// Chinese text is mostly the common characters of GB2312 (lead bytes B0-D7)
// and its punctuation and full-width forms (A1-A9). European letters read
// as GBK fall on the rare characters, the GBK extensions (a trail byte
// below A1) or on nothing at all.
void readAsGbk(const QByteArray &b, Reading &r)
{
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = uchar(b[i]);
        if (c < 0x80)
            continue;
        ++r.units;
        if (c == 0x80 || i + 1 >= n) {
            ++r.odd;
            continue;
        }
        const auto c2 = uchar(b[++i]);
        const bool common = ((c >= 0xB0 && c <= 0xD7) || (c >= 0xA1 && c <= 0xA9)) && c2 >= 0xA1 && c2 <= 0xFE;
        if (!common)
            ++r.odd;
    }
}

// Punctuation the single-byte code pages hold that real texts use.
bool isCommonPunctuation(QChar c)
{
    static const QString marks = QStringLiteral("\u00A0‚„…€‘’“”•–—™«»°§©®±·¡¿£¥¢²³½¼¾‹›†‡‰№");
    return marks.contains(c);
}

bool isAsciiLetter(QChar c)
{
    return c.unicode() < 0x80 && c.isLetter();
}

// One word of a single-byte reading. Cyrillic words are Cyrillic letters
// alone; Latin words are ASCII letters with a few accented ones, rarely
// three in a row. In both, an upper-case letter after a lower-case one is
// odd (GBK bytes read as cp1251 give "ІЖОсКТ").
void readWord(QStringView word, bool cyrillic, Reading &r)
{
    int wide = 0;
    bool ascii = false, lower = false, caseBreak = false, foreign = false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const QChar ch = word[k];
        if (isAsciiLetter(ch)) {
            ascii = true;
        } else {
            ++wide;
            const char16_t u = ch.unicode();
            const bool own = cyrillic ? (u >= 0x0400 && u <= 0x04FF)
                                      : ((u >= 0x00C0 && u <= 0x024F) || u == 0x00AA || u == 0x00BA);
            foreign = foreign || !own;
        }
        if (k > 0 && ch.isUpper() && lower)
            caseBreak = true;
        if (ch.isLower())
            lower = true;
    }
    if (!wide)
        return;
    r.units += wide;
    if (foreign || caseBreak || (cyrillic && ascii)) {
        r.odd += wide;
        return;
    }
    if (cyrillic)
        return;
    int run = 0;
    for (qsizetype k = 0; k <= word.size(); ++k) {
        if (k < word.size() && !isAsciiLetter(word[k])) {
            ++run;
            continue;
        }
        if (run >= 3)
            r.odd += run;
        run = 0;
    }
}

void readAsSingleByte(const QString &s, bool cyrillic, Reading &r)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        if (!s[i].isLetter()) {
            if (s[i].unicode() >= 0x80) {
                ++r.units;
                if (!isCommonPunctuation(s[i]))
                    ++r.odd;
            }
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && s[j].isLetter())
            ++j;
        readWord(QStringView(s).mid(i, j - i), cyrillic, r);
        i = j;
    }
}

// Reads `bytes` in a code page: false when it does not hold them.
bool readIn(TextDecoding::CodePage cp, const QByteArray &bytes, QString *text, Reading &r)
{
    if (!DecodeCodePage(iconvName(cp), bytes, text))
        return false;
    if (cp == TextDecoding::Cp936)
        readAsGbk(bytes, r);
    else
        readAsSingleByte(*text, cp == TextDecoding::Cp1251, r);
    return true;
}

// Whether a value's UTF-8 reading is clean text of a single-byte code
// page's script. Each multi-byte UTF-8 sequence read in 1252 is an accented
// capital followed by a symbol ("COMISSÕES" becomes "COMISSÃ•ES"), which the
// code page's own reading may not count odd; when the UTF-8 reading is a
// clean Latin (or Cyrillic) text, it is the one meant. A short 1251 word
// whose bytes happen to be valid UTF-8 ("Ні" as U+0373) reads as a foreign
// letter and stays in the code page.
bool cleanInScriptOf(TextDecoding::CodePage cp, const QString &utf8)
{
    if (cp != TextDecoding::Cp1251 && cp != TextDecoding::Cp1252)
        return false;
    Reading r;
    readAsSingleByte(utf8, cp == TextDecoding::Cp1251, r);
    return r.units > 0 && r.odd == 0;
}

} // namespace

TextDecoding TextDecoding::forTexts(const QList<QByteArray> &texts, CodePage declared)
{
    TextDecoding d;
    QList<QByteArray> notUtf8;
    bool any = false;
    for (const QByteArray &t : texts) {
        if (isAscii(t))
            continue;
        any = true;
        QString s;
        if (!decodeUtf8(t, &s))
            notUtf8.append(t);
    }
    if (!any || notUtf8.isEmpty()) {
        d.codePage_ = Utf8;
        return d;
    }
    const auto readsAll = [&notUtf8](CodePage cp, Reading &r) {
        QString s;
        for (const QByteArray &t : notUtf8)
            if (!readIn(cp, t, &s, r))
                return false;
        return true;
    };
    if (declared != Utf8 && declared != Kept) {
        Reading r;
        if (readsAll(declared, r)) {
            d.codePage_ = declared;
            return d;
        }
    }
    d.codePage_ = Kept;
    double best = kMostOdd;
    for (CodePage cp : {Cp936, Cp1251, Cp1252}) {
        Reading r;
        if (!readsAll(cp, r) || r.units == 0)
            continue;
        const double share = double(r.odd) / r.units;
        if (share <= best && (d.codePage_ == Kept || share < best)) {
            best = share;
            d.codePage_ = cp;
        }
    }
    // One program writes one code page. A text the chosen one reads mostly
    // as odd characters while another reads it cleanly was written in that
    // other code page (Chinese beside Cyrillic): the file mixes them, and no
    // single reading is right, so its bytes are kept.
    if (d.codePage_ != Kept) {
        for (const QByteArray &t : notUtf8) {
            QString s;
            Reading chosen;
            readIn(d.codePage_, t, &s, chosen);
            if (chosen.units == 0 || double(chosen.odd) / chosen.units <= kMostOdd)
                continue;
            for (CodePage other : {Cp936, Cp1251, Cp1252}) {
                Reading r;
                if (other != d.codePage_ && readIn(other, t, &s, r) && r.units > 0 && r.odd == 0) {
                    d.codePage_ = Kept;
                    return d;
                }
            }
        }
    }
    return d;
}

TextDecoding TextDecoding::forDocument(const pugi::xml_node &root, const QByteArray &head)
{
    QList<QByteArray> texts;
    auto add = [&texts](const char *s) {
        const size_t len = std::strlen(s);
        for (size_t i = 0; i < len; ++i)
            if (uchar(s[i]) >= 0x80) {
                texts.append(QByteArray(s, qsizetype(len)));
                return;
            }
    };
    // walked without recursion: the depth limit is checked later
    for (pugi::xml_node n = root; n;) {
        add(n.name());
        add(n.value());
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            add(a.name());
            add(a.value());
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
    return forTexts(texts, declaredIn(head));
}

TextDecoding::CodePage TextDecoding::declaredIn(const QByteArray &head)
{
    static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9_.:-]+)[\"']"));
    const QRegularExpressionMatch m = decl.match(QString::fromLatin1(head.left(200)));
    if (!m.hasMatch())
        return Utf8;
    const QString e = m.captured(1).toLower();
    if (e == QLatin1String("gbk") || e == QLatin1String("gb2312") || e == QLatin1String("gb18030")
        || e == QLatin1String("cp936") || e == QLatin1String("windows-936"))
        return Cp936;
    if (e == QLatin1String("windows-1251") || e == QLatin1String("cp1251"))
        return Cp1251;
    if (e == QLatin1String("windows-1252") || e == QLatin1String("cp1252") || e == QLatin1String("iso-8859-1")
        || e == QLatin1String("latin1"))
        return Cp1252;
    return Utf8;
}

QString TextDecoding::decode(const char *bytes, size_t length) const
{
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = uchar(bytes[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes, qsizetype(length));
    const QByteArray b = QByteArray::fromRawData(bytes, qsizetype(length));
    QString utf8;
    const bool validUtf8 = decodeUtf8(b, &utf8);
    if (codePage_ == Utf8 || codePage_ == Kept)
        return validUtf8 ? utf8 : keepBytes(b);
    QString text;
    Reading r;
    const bool read = readIn(codePage_, b, &text, r);
    if (validUtf8 && (!read || r.odd > 0 || cleanInScriptOf(codePage_, utf8)))
        return utf8;
    return read ? text : keepBytes(b);
}

QString TextDecoding::warning() const
{
    switch (codePage_) {
    case Cp936: return QStringLiteral("模板文字不是 UTF-8，已按 GBK（代码页 936）读取，保存时写为 UTF-8");
    case Cp1251: return QStringLiteral("模板文字不是 UTF-8，已按西里尔文（代码页 1251）读取，保存时写为 UTF-8");
    case Cp1252: return QStringLiteral("模板文字不是 UTF-8，已按西欧文字（代码页 1252）读取，保存时写为 UTF-8");
    case Kept:
        return QStringLiteral("模板文字的编码无法确定（UTF-8、GBK、代码页 1251 和 1252 都读不通），已按原字节保留，"
                              "保存时原样写回；打印时可能显示为方框");
    case Utf8: break;
    }
    return {};
}

QByteArray restoreKeptBytes(const QByteArray &utf8)
{
    // U+F780..U+F7BF is EF 9E 80..BF, U+F7C0..U+F7FF is EF 9F 80..BF.
    QByteArray out;
    out.reserve(utf8.size());
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = uchar(utf8[i]);
        if (c == 0xEF && i + 2 < n) {
            const auto c1 = uchar(utf8[i + 1]), c2 = uchar(utf8[i + 2]);
            if ((c1 == 0x9E || c1 == 0x9F) && c2 >= 0x80 && c2 <= 0xBF) {
                out.append(char(c1 == 0x9E ? c2 : c2 + 0x40));
                i += 2;
                continue;
            }
        }
        out.append(char(c));
    }
    return out;
}

} // namespace report
