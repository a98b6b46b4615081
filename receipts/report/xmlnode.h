#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace pugi {
class xml_node;
}
class QXmlStreamWriter;

namespace report {

using Attribute = QPair<QString, QString>;
using AttributeList = QList<Attribute>;

// An XML element kept as read: name, attributes in document order, child
// elements and its own text. Parts of a template we do not interpret (dialog
// pages, bar codes, variables, unknown attributes) travel in these so that a
// save writes them back unchanged.
struct XmlNode {
    QString name;
    AttributeList attributes;
    QList<XmlNode> children;
    QString text;

    QString attribute(const QString &attrName) const;
};

struct XmlLimits {
    int maxDepth = 32;
    qsizetype maxAttributeLength = 4 * 1024 * 1024;
    int maxElements = 20000;
};

// How the texts of a file are read. Files made by older programs declare
// UTF-8 but hold some values in the Windows code page of their office. A
// value that is not valid UTF-8 is read in code page 936 (the program's own),
// in cp1251 when a cheap check finds Cyrillic letters, and otherwise kept
// byte for byte: each byte above 0x7F becomes the private-use character
// U+F700 + byte, which restoreKeptBytes turns back into the byte on save.
// A file that declares GBK or windows-1251 is read in that code page first.
struct TextDecoding {
    enum CodePage { Utf8, Cp936, Cp1251 } declared = Utf8;
    int cp936 = 0;  // values read in code page 936
    int cp1251 = 0; // values read in cp1251
    int kept = 0;   // values kept byte for byte
    QString decode(const char *bytes, size_t length);
    // The code page an XML declaration names, from the first bytes of a file.
    static CodePage declaredIn(const QByteArray &head);
};
QByteArray restoreKeptBytes(const QByteArray &utf8);

// Copies a parsed element with everything below it. Returns false and sets
// *error when a limit is passed.
bool readXmlNode(const pugi::xml_node &from, XmlNode &node, int depth, const XmlLimits &limits,
                 int &elementCount, TextDecoding &decoding, QString *error);
void writeXmlNode(QXmlStreamWriter &writer, const XmlNode &node);

} // namespace report
