#include "receipts/report/xmlnode.h"

#include "core/util/codepage.h"

#include <pugixml.hpp>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamWriter>
#include <cstring>

namespace report {

namespace {

constexpr char16_t kKeptByteBase = 0xF700;

bool decodeUtf8(const QByteArray &bytes, QString *out)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = d(bytes);
    if (d.hasError())
        return false;
    *out = std::move(s);
    return true;
}

// Cyrillic letters in cp1251 are bytes C0-FF (plus Ё ё № « » – — …). Read as
// GBK most such texts are valid too, but lower-case Cyrillic, which
// dominates any text, falls on GBK's rare characters (lead bytes from D8).
bool looksCyrillic(const QByteArray &bytes, bool validGbk)
{
    int high = 0, upper = 0;
    for (char ch : bytes) {
        const auto c = uchar(ch);
        if (c < 0x80)
            continue;
        const bool letter = c >= 0xC0 || c == 0xA8 || c == 0xB8 || c == 0xB9 || c == 0xAB || c == 0xBB || c == 0x96
                            || c == 0x97 || c == 0x85;
        if (!letter)
            return false;
        ++high;
        if (c >= 0xD8)
            ++upper;
    }
    return high > 0 && (!validGbk || upper * 10 > high * 6);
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

} // namespace

QString TextDecoding::decode(const char *bytes, size_t length)
{
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = uchar(bytes[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes, qsizetype(length));
    const QByteArray b = QByteArray::fromRawData(bytes, qsizetype(length));
    QString out;
    if (declared == Cp1251 && DecodeCodePage("CP1251", b, &out)) {
        ++cp1251;
        return out;
    }
    if (declared != Cp936 && decodeUtf8(b, &out))
        return out;
    const bool gbk = DecodeCodePage("CP936", b, &out);
    if (declared != Cp936 && looksCyrillic(b, gbk) && DecodeCodePage("CP1251", b, &out)) {
        ++cp1251;
        return out;
    }
    if (gbk) {
        ++cp936;
        return out;
    }
    if (decodeUtf8(b, &out))
        return out;
    ++kept;
    return keepBytes(b);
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
    return Utf8;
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

QString XmlNode::attribute(const QString &attrName) const
{
    for (const Attribute &a : attributes)
        if (a.first == attrName)
            return a.second;
    return {};
}

bool readXmlNode(const pugi::xml_node &from, XmlNode &to, int depth, const XmlLimits &limits, int &count,
                 TextDecoding &decoding, QString *error)
{
    if (depth > limits.maxDepth) {
        *error = QStringLiteral("元素嵌套过深");
        return false;
    }
    if (++count > limits.maxElements) {
        *error = QStringLiteral("元素过多");
        return false;
    }
    to.name = decoding.decode(from.name(), std::strlen(from.name()));
    for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute()) {
        const size_t len = std::strlen(a.value());
        if (qsizetype(len) > limits.maxAttributeLength) {
            *error = QStringLiteral("属性过长");
            return false;
        }
        to.attributes.append({decoding.decode(a.name(), std::strlen(a.name())), decoding.decode(a.value(), len)});
    }
    for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            XmlNode child;
            if (!readXmlNode(c, child, depth + 1, limits, count, decoding, error))
                return false;
            to.children.append(std::move(child));
        } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            const QString t = decoding.decode(c.value(), std::strlen(c.value()));
            if (!t.trimmed().isEmpty())
                to.text += t;
        }
    }
    return true;
}

void writeXmlNode(QXmlStreamWriter &writer, const XmlNode &node)
{
    writer.writeStartElement(node.name);
    for (const Attribute &a : node.attributes)
        writer.writeAttribute(a.first, a.second);
    if (!node.text.isEmpty())
        writer.writeCharacters(node.text);
    for (const XmlNode &c : node.children)
        writeXmlNode(writer, c);
    writer.writeEndElement();
}

} // namespace report
