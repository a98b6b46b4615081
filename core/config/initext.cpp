/*
 * Reads config.ini bytes into a list of lines that each keep their raw bytes and their end, so
 * that bytes() can put the file back together unchanged apart from what set() touched. The
 * constructor picks the encoding by weighing valid UTF-8 sequences against stray bytes, splits the
 * lines, marks damaged ones and parses the rest into sections and keys. A hash then maps each
 * folded section and key pair to the line whose value is read. set() edits a key line's bytes in
 * place or inserts new lines, and may first turn the whole file into UTF-8.
 */
#include "core/config/initext.h"

#include "core/util/codepage.h"

#include <QStringList>

namespace {

// The UTF-8 signature. When present it is held apart, written back first by bytes(), and rules out
// code page 936.
const QByteArray kSignature = QByteArrayLiteral("\xEF\xBB\xBF");

// The section of a damaged section line: no name read from a line holds a
// line feed, so no key is ever found in it.
const QString kUnreachableSection = QStringLiteral("\n");

struct Utf8Count {
    qsizetype characters = 0; // valid sequences of two to four bytes
    qsizetype strayBytes = 0; // bytes that belong to no valid sequence
};

// Walks the bytes: ASCII is skipped, a lead byte fixes the length and the first bits, and each
// following byte must be a continuation byte. A failed sequence counts only its first byte as
// stray and resumes at the next byte, so its other bytes are judged on their own. Example: C3 A9
// gives cp = (0x03 << 6) | 0x29 = 0xE9, which is one character; C0 80 gives two stray bytes.
Utf8Count CountUtf8(const QByteArray &bytes)
{
    Utf8Count out;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // The least code point each length may carry, indexed by length, which rejects overlong
        // forms such as E0 80 80; code points above 0x10FFFF and surrogates are rejected as well.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kLeast[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (ok) {
            ++out.characters;
            i += len;
        } else {
            ++out.strayBytes;
            ++i;
        }
    }
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Trims only ASCII blanks, so other Unicode spaces stay part of a key or value.
QString TrimBlanks(QStringView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() < 0x80 && IsBlank(char(text[from].unicode())))
        ++from;
    while (to > from && text[to - 1].unicode() < 0x80 && IsBlank(char(text[to - 1].unicode())))
        --to;
    return text.mid(from, to - from).toString();
}

// Where a key line's value begins: after '=' and the blanks that follow it.
// '=' is never part of a character of two bytes, in UTF-8 or code page 936.
qsizetype ValueStart(const QByteArray &raw)
{
    // Key lines always hold '=' because parse() files a line as a key only after finding one;
    // without it, indexOf would give -1 and the value would start at byte 0.
    qsizetype at = raw.indexOf('=') + 1;
    while (at < raw.size() && IsBlank(raw[at]))
        ++at;
    return at;
}

// Lists at most the first five line numbers, which are one-based, and appends a marker when there
// are more. Example: six damaged lines show 1 to 5 and the marker.
QString LineNumbers(const QList<qsizetype> &numbers)
{
    QStringList parts;
    for (qsizetype i = 0; i < numbers.size() && i < 5; ++i)
        parts << QString::number(numbers[i]);
    return parts.join(QStringLiteral("、")) + (numbers.size() > 5 ? QStringLiteral(" 等") : QString());
}

} // namespace

IniText::IniText(const QByteArray &raw)
{
    QByteArray body = raw;
    if (raw.startsWith(kSignature)) {
        signature_ = kSignature;
        body = raw.mid(kSignature.size());
    }
    const Utf8Count count = CountUtf8(body);
    // Only the success flag of the code-page decode is used here.
    QString unused;
    // Code page 936 is chosen only when stray bytes outnumber valid multibyte characters, for
    // example 12 strays against 3 characters. A UTF-8 file with one broken byte among ten Chinese
    // characters (1 against 10) stays UTF-8 and has its bad line reported instead.
    cp936_ = count.strayBytes > count.characters && signature_.isEmpty() && !body.contains('\0')
             && DecodeCodePage("CP936", body, &unused);

    // A line ends with LF, CR LF or a lone CR (neither byte is ever part of
    // a character of two bytes, in UTF-8 or code page 936).
    for (qsizetype start = 0; start < body.size();) {
        Line line;
        qsizetype at = start;
        // Example: "a\r\nb" gives line "a" ending "\r\n" and line "b" with an empty end. A body
        // that ends with a line end adds no empty last line, and an empty body gives no lines.
        while (at < body.size() && body[at] != '\n' && body[at] != '\r')
            ++at;
        line.raw = body.mid(start, at - start);
        if (at < body.size()) {
            // CR followed by LF is one end of two bytes, and a lone CR is an end of one byte.
            const qsizetype endBytes = body[at] == '\r' && at + 1 < body.size() && body[at + 1] == '\n' ? 2 : 1;
            line.end = body.mid(at, endBytes);
            at += endBytes;
        }
        start = at;
        lines_.append(line);
    }
    // New lines copy the first line's end. A one-line file without an end, or an empty file, keeps
    // the default "\n".
    if (!lines_.isEmpty() && !lines_.first().end.isEmpty())
        eol_ = lines_.first().end;

    QList<qsizetype> withNul, notUtf8;
    QString section;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        Line &line = lines_[i];
        bool damaged = false;
        // A code-page file was already checked as a whole, so lines are judged only in UTF-8 mode.
        // NUL is checked first, so a line with both faults is listed once.
        if (!cp936_ && line.raw.contains('\0')) {
            withNul << i + 1;
            damaged = true;
        } else if (!cp936_ && CountUtf8(line.raw).strayBytes > 0) {
            notUtf8 << i + 1;
            damaged = true;
        }
        if (damaged) {
            // A damaged header still opens a section, so the keys under it are not counted in the
            // section before it.
            if (line.raw.trimmed().startsWith('[')) {
                line.kind = Kind::Section;
                section = line.section = kUnreachableSection;
            }
            continue;
        }
        // Keys before any header get an empty section name.
        parse(line, section);
        if (line.kind == Kind::Section)
            section = line.section;
    }
    index();

    QStringList why;
    if (!withNul.isEmpty())
        why << QStringLiteral("第 %1 行含 NUL 字节").arg(LineNumbers(withNul));
    if (!notUtf8.isEmpty())
        why << QStringLiteral("第 %1 行有不是 UTF-8 的字节").arg(LineNumbers(notUtf8));
    damage_ = why.join(QStringLiteral("，"));
}

QString IniText::decode(const QByteArray &bytes) const
{
    if (!cp936_)
        return QString::fromUtf8(bytes);
    QString text;
    DecodeCodePage("CP936", bytes, &text);
    return text;
}

QByteArray IniText::encode(const QString &text) const
{
    return cp936_ ? ToCp936(text) : text.toUtf8();
}

// A text fits when it survives a round trip into code page 936 and back. The first text that does
// not survive turns the whole file into UTF-8.
void IniText::holdInEncoding(std::initializer_list<QString> texts)
{
    if (!cp936_)
        return;
    for (const QString &text : texts) {
        if (FromCp936(ToCp936(text)) != text) {
            // A text code page 936 cannot hold: the whole file turns UTF-8
            // before any of the new bytes are made.
            turnUtf8();
            return;
        }
    }
}

void IniText::turnUtf8()
{
    for (Line &line : lines_) {
        // The parsed section, key and value strings stay valid, but the byte offset of each value
        // moves with the encoding, so valueAt is found again.
        line.raw = decode(line.raw).toUtf8();
        if (line.kind == Kind::Key)
            line.valueAt = ValueStart(line.raw);
    }
    // Cleared only after the loop, because decode() reads this flag while the lines are converted.
    cp936_ = false;
}

void IniText::keepReadable()
{
    // New code-page bytes can make a file whose only other such bytes they
    // replaced read as UTF-8 next time: then it is written in UTF-8 whole.
    if (cp936_ && !IniText(bytes()).readAsCodePage936())
        turnUtf8();
}

void IniText::parse(Line &line, const QString &section) const
{
    const QString text = decode(line.raw);
    const QString trimmed = TrimBlanks(text);
    // Blank lines and comments stay Kind::Other.
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return;
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        // A '[' with no ']' leaves the line as Other, so the keys after it stay in the section
        // before. Text after ']' is ignored.
        if (close < 0)
            return;
        line.kind = Kind::Section;
        line.section = TrimBlanks(QStringView(trimmed).mid(1, close - 1)).toCaseFolded();
        return;
    }
    // The split is at the first '=', so a value may hold more: "a = b=c" gives key "a" and value
    // "b=c". A line starting with '[' is never a key.
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return;
    const QString key = TrimBlanks(QStringView(text).left(eq));
    if (key.isEmpty())
        return;
    line.kind = Kind::Key;
    line.section = section;
    line.key = key.toCaseFolded();
    line.value = TrimBlanks(QStringView(text).mid(eq + 1));
    line.valueAt = ValueStart(line.raw);
}

QString IniText::slot(const QString &section, const QString &key)
{
    // Parsed names never hold a line feed, so the separator keeps distinct pairs apart.
    return section + QLatin1Char('\n') + key;
}

void IniText::index()
{
    keys_.clear();
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Key)
            keys_.insert(slot(lines_[i].section, lines_[i].key), i);
}

std::optional<QString> IniText::value(const QString &section, const QString &key) const
{
    const auto it = keys_.constFind(slot(section.toCaseFolded(), key.toCaseFolded()));
    if (it == keys_.cend())
        return std::nullopt;
    return lines_[*it].value;
}

bool IniText::anyValue(const std::function<bool(const QString &)> &test) const
{
    // Only indexed lines are tested, so shadowed duplicates and damaged lines are not.
    for (const qsizetype i : keys_)
        if (test(lines_[i].value))
            return true;
    return false;
}

void IniText::set(const QString &section, const QString &key, const QString &value)
{
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(u'\0'), u' ');
    const QString foldedSection = section.toCaseFolded();
    const auto it = keys_.constFind(slot(foldedSection, key.toCaseFolded()));
    // Changing an existing key writes only the value. A new key may also write its section header
    // and its key name, so all three must fit.
    holdInEncoding(it != keys_.cend() ? std::initializer_list<QString>{v}
                                      : std::initializer_list<QString>{section, key, v});
    if (it != keys_.cend()) {
        const QByteArray bytes = encode(v);
        Line &line = lines_[*it];
        // The key, the '=' and the blanks after it stay byte for byte. Everything after valueAt is
        // replaced, and the line end is kept.
        line.raw = line.raw.left(line.valueAt) + bytes;
        line.value = TrimBlanks(v);
        keepReadable();
        return;
    }
    const QByteArray keyLine = encode(key + QLatin1Char('=') + v);
    const auto newLine = [this](const QByteArray &raw) {
        Line line;
        line.raw = raw;
        line.end = eol_;
        return line;
    };
    qsizetype after = -1;
    // The last header of the section is used when it appears more than once. The key then goes
    // after that section's last key, or right after the header when it has none. Example: in
    // "[a]", "x=1", "", "[b]", setting a/y inserts at index 2, before the blank line.
    for (qsizetype i = lines_.size() - 1; i >= 0 && after < 0; --i)
        if (lines_[i].kind == Kind::Section && lines_[i].section == foldedSection)
            after = i;
    if (after >= 0) {
        for (qsizetype i = after + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
            if (lines_[i].kind == Kind::Key)
                after = i;
    } else {
        const QByteArray header = encode(QLatin1Char('[') + section + QLatin1Char(']'));
        if (!lines_.isEmpty()) {
            // An unterminated last line gets an end so the header does not join it, and a blank
            // separator line is added unless the last line is already blank.
            if (lines_.last().end.isEmpty())
                lines_.last().end = eol_;
            if (!lines_.last().raw.trimmed().isEmpty())
                lines_.append(newLine({}));
        }
        Line line = newLine(header);
        parse(line, {});
        lines_.append(line);
        after = lines_.size() - 1;
    }
    // The line the key follows may be the file's last line, which has no end.
    if (lines_[after].end.isEmpty())
        lines_[after].end = eol_;
    Line line = newLine(keyLine);
    parse(line, foldedSection);
    lines_.insert(after + 1, line);
    // Inserting shifts the line indexes, so the hash is rebuilt.
    index();
    keepReadable();
}

QByteArray IniText::bytes() const
{
    QByteArray out = signature_;
    for (const Line &line : lines_)
        out += line.raw + line.end;
    return out;
}
