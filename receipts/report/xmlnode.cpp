/*
 * Copies a pugixml element tree into XmlNode values and writes such a tree back through
 * QXmlStreamWriter. Every name, attribute and text is decoded through one TextDecoding, under
 * limits on depth, element count and attribute length.
 */
#include "receipts/report/xmlnode.h"

#include <pugixml.hpp>

#include <QXmlStreamWriter>
#include <cstring>

namespace report {

QString XmlNode::attribute(const QString &attrName) const
{
    for (const Attribute &a : attributes)
        if (a.first == attrName)
            return a.second;
    return {};
}

bool readXmlNode(const pugi::xml_node &from, XmlNode &to, int depth, const XmlLimits &limits, int &count,
                 const TextDecoding &decoding, QString *error)
{
    if (depth > limits.maxDepth) {
        *error = QStringLiteral("元素嵌套过深");
        return false;
    }
    // The count is shared by the whole recursion, so maxElements bounds the file rather than one
    // level; it is raised before the check.
    if (++count > limits.maxElements) {
        *error = QStringLiteral("元素过多");
        return false;
    }
    to.name = decoding.decode(from.name(), std::strlen(from.name()));
    for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute()) {
        const size_t len = std::strlen(a.value());
        // Only attribute values are measured; attribute names have no limit.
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
            // Whitespace-only pieces are dropped, and other pieces are appended untrimmed, so text
            // split by child elements ends up joined in one string. Comments and processing
            // instructions are not kept.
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
    // The text is written before all children, so text that stood between child elements comes out
    // ahead of them.
    if (!node.text.isEmpty())
        writer.writeCharacters(node.text);
    for (const XmlNode &c : node.children)
        writeXmlNode(writer, c);
    writer.writeEndElement();
}

} // namespace report
