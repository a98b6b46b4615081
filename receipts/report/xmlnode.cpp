#include "receipts/report/xmlnode.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace report {

QString XmlNode::attribute(const QString &attrName) const
{
    for (const Attribute &a : attributes)
        if (a.first == attrName)
            return a.second;
    return {};
}

bool readXmlNode(QXmlStreamReader &reader, XmlNode &node, int depth, const XmlLimits &limits,
                 int &elementCount, QString *error)
{
    if (depth > limits.maxDepth) {
        *error = QStringLiteral("元素嵌套过深");
        return false;
    }
    if (++elementCount > limits.maxElements) {
        *error = QStringLiteral("元素过多");
        return false;
    }
    node.name = reader.name().toString();
    const QXmlStreamAttributes attrs = reader.attributes();
    node.attributes.reserve(attrs.size());
    for (const QXmlStreamAttribute &a : attrs) {
        if (a.value().size() > limits.maxAttributeLength) {
            *error = QStringLiteral("属性过长");
            return false;
        }
        node.attributes.append({a.qualifiedName().toString(), a.value().toString()});
    }
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            XmlNode child;
            if (!readXmlNode(reader, child, depth + 1, limits, elementCount, error))
                return false;
            node.children.append(std::move(child));
            break;
        }
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                node.text += reader.text();
            if (node.text.size() > limits.maxAttributeLength) {
                *error = QStringLiteral("文本过长");
                return false;
            }
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            *error = QStringLiteral("不允许 DOCTYPE 或实体");
            return false;
        default:
            break;
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    else
        *error = QStringLiteral("文件意外结束");
    return false;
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
