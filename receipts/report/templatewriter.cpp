#include "receipts/report/templateform.h"
#include "receipts/report/templateio.h"
#include "receipts/report/templatereader.h"
#include "receipts/report/textdecoding.h"
#include "core/util/durablewriter.h"

#include <QBuffer>
#include <QSet>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cmath>

namespace report {

namespace {

const QString *valueOf(const AttributeList &list, const QString &name)
{
    for (const Attribute &a : list)
        if (a.first == name)
            return &a.second;
    return nullptr;
}

bool sameValue(const QString *a, const QString *b)
{
    return a == b || (a && b && *a == *b);
}

// Other spellings of an attribute the writer writes under one name; they are
// kept as written while the value is unchanged and left out once it changes.
QString aliasTarget(const QString &name)
{
    if (name == QLatin1String("Memo.UTF8W") || name == QLatin1String("Memo.UTF8") || name == QLatin1String("Memo.Text"))
        return QStringLiteral("Text");
    if (name == QLatin1String("Fill.BackColor"))
        return QStringLiteral("Color");
    if (name == QLatin1String("Picture.PropData"))
        return QStringLiteral("Picture.Data");
    return {};
}

// The attributes of an element: for one read from a file, every attribute
// in the file's order with the file's own text unless the model changed it,
// then what the edits added; for a new element the writer's form.
void writeAttributes(QXmlStreamWriter &w, const AttributeList &canon, const AttributeList &extras,
                     const SourceForm &source, const AttributeList &asRead)
{
    if (!source.read) {
        for (const Attribute &a : canon)
            w.writeAttribute(a.first, a.second);
        for (const Attribute &a : extras)
            w.writeAttribute(a.first, a.second);
        return;
    }
    QSet<QString> done;
    auto put = [&](const QString &name, const QString &value) {
        if (!done.contains(name)) {
            done.insert(name);
            w.writeAttribute(name, value);
        }
    };
    for (const Attribute &a : source.attributes) {
        const QString *before = valueOf(asRead, a.first);
        const QString *now = valueOf(canon, a.first);
        if (before || now) {
            if (sameValue(before, now))
                put(a.first, a.second);
            else if (now)
                put(a.first, *now);
            else
                done.insert(a.first); // back to the default: left out
        } else if (const QString *extra = valueOf(extras, a.first)) {
            put(a.first, *extra);
        } else {
            const QString target = aliasTarget(a.first);
            if (target.isEmpty() || sameValue(valueOf(asRead, target), valueOf(canon, target)))
                put(a.first, a.second);
        }
    }
    for (const Attribute &a : canon)
        if (!sameValue(valueOf(asRead, a.first), &a.second))
            put(a.first, a.second);
    for (const Attribute &a : extras)
        put(a.first, a.second);
}

// The writer's form of an element as it was read, made again from the
// file's attributes when a save needs it (loading, which every print does,
// stays as cheap as it can be).
struct AsRead {
    AttributeList object(const ReportObject &o)
    {
        return canonObject(readObjectAttributes(XmlNode{objectKindElement(o.kind), o.source.attributes, {}, {}}));
    }
    AttributeList band(const Band &b)
    {
        return canonBand(readBandAttributes(XmlNode{bandKindElement(b.kind), b.source.attributes, {}, {}}, b.kind));
    }
    AttributeList page(const ReportPage &p)
    {
        return canonPage(readPageAttributes(XmlNode{QStringLiteral("TfrxReportPage"), p.source.attributes, {}, {}}));
    }
    AttributeList root(const Template &t) { return canonRoot(readRootAttributes(t.source.attributes)); }
};

struct Writer {
    QXmlStreamWriter &w;
    AsRead asRead;

    void object(const ReportObject &o)
    {
        if (o.kind == ObjectKind::Unsupported) {
            writeXmlNode(w, o.raw);
            return;
        }
        w.writeStartElement(objectKindElement(o.kind));
        writeAttributes(w, canonObject(o), o.extraAttributes, o.source, o.source.read ? asRead.object(o) : AttributeList());
        for (const XmlNode &c : o.extraChildren)
            writeXmlNode(w, c);
        w.writeEndElement();
    }

    void band(const Band &b)
    {
        w.writeStartElement(bandKindElement(b.kind));
        writeAttributes(w, canonBand(b), b.extraAttributes, b.source, b.source.read ? asRead.band(b) : AttributeList());
        // kept children go back where they stood among the objects
        auto keptAt = [&](int i) { return i < b.extraChildPositions.size() ? b.extraChildPositions[i] : int(b.objects.size()); };
        int next = 0;
        for (int oi = 0; oi <= b.objects.size(); ++oi) {
            while (next < b.extraChildren.size() && (keptAt(next) <= oi || oi == b.objects.size()))
                writeXmlNode(w, b.extraChildren[next++]);
            if (oi < b.objects.size())
                object(b.objects[oi]);
        }
        w.writeEndElement();
    }

    void page(const ReportPage &p)
    {
        w.writeStartElement(QStringLiteral("TfrxReportPage"));
        writeAttributes(w, canonPage(p), p.extraAttributes, p.source, p.source.read ? asRead.page(p) : AttributeList());
        for (const PageItem &it : p.items) {
            if (it.isBand)
                band(it.band);
            else
                writeXmlNode(w, it.raw);
        }
        w.writeEndElement();
    }
};

} // namespace

QString formatNumber(double v)
{
    if (!std::isfinite(v))
        v = 0;
    QString s = QString::number(v, 'f', 5);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QByteArray serializeTemplate(const Template &t)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buf);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("TfrxReport"));
    Writer wr{w, {}};
    writeAttributes(w, canonRoot(t), t.extraAttributes, t.source, t.source.read ? wr.asRead.root(t) : AttributeList());
    bool pageWritten = false;
    for (const RootItem &it : t.rootItems) {
        if (it.kind == RootItem::Page) {
            wr.page(t.page);
            pageWritten = true;
        } else {
            writeXmlNode(w, it.raw);
        }
    }
    if (!pageWritten)
        wr.page(t.page);
    w.writeEndElement();
    w.writeEndDocument();
    buf.close();
    return t.rawBytes ? restoreKeptBytes(out) : out;
}

bool saveTemplate(const Template &t, const QString &path, QString *error)
{
    if (const QString refusal = NonRegularTargetRefusal(path); !refusal.isEmpty()) {
        if (error) *error = refusal;
        return false;
    }
    // every byte checked and synced before the style is replaced; a failure
    // leaves the working style as it was
    if (const QString why = WriteFileDurably(path, serializeTemplate(t)); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    return true;
}

} // namespace report
