#pragma once
#include "receipts/report/textdecoding.h"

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


// Copies a parsed element with everything below it. Returns false and sets
// *error when a limit is passed.
bool readXmlNode(const pugi::xml_node &from, XmlNode &node, int depth, const XmlLimits &limits,
                 int &elementCount, const TextDecoding &decoding, QString *error);
void writeXmlNode(QXmlStreamWriter &writer, const XmlNode &node);

} // namespace report
