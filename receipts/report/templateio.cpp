#include "receipts/report/templateio.h"

#include "core/util/fileutil.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamWriter>
#include <pugixml.hpp>

#include <cmath>
#include <cstring>

namespace report {

namespace {

constexpr double kMaxPx = 10000;

// ------------------------------------------------------------------------
// The writer's form of each element: the attributes it writes for the model,
// in a stable order, defaults left out. A save of an element read from a file
// compares this form of the element as read with its form now (see
// writeAttributes).

QString frameStyleText(FrameStyle s)
{
    switch (s) {
    case FrameStyle::Dash: return QStringLiteral("fsDash");
    case FrameStyle::Dot: return QStringLiteral("fsDot");
    case FrameStyle::DashDot: return QStringLiteral("fsDashDot");
    case FrameStyle::DashDotDot: return QStringLiteral("fsDashDotDot");
    case FrameStyle::Double: return QStringLiteral("fsDouble");
    case FrameStyle::Solid: break;
    }
    return QStringLiteral("fsSolid");
}

FrameStyle frameStyleOf(const QString &t)
{
    for (FrameStyle s : {FrameStyle::Dash, FrameStyle::Dot, FrameStyle::DashDot, FrameStyle::DashDotDot, FrameStyle::Double})
        if (t == frameStyleText(s))
            return s;
    if (t == QLatin1String("fsAltDot"))
        return FrameStyle::Dot;
    return FrameStyle::Solid;
}

QString shapeText(ShapeKind k)
{
    switch (k) {
    case ShapeKind::RoundRectangle: return QStringLiteral("skRoundRectangle");
    case ShapeKind::Ellipse: return QStringLiteral("skEllipse");
    case ShapeKind::Triangle: return QStringLiteral("skTriangle");
    case ShapeKind::Diamond: return QStringLiteral("skDiamond");
    case ShapeKind::Diagonal1: return QStringLiteral("skDiagonal1");
    case ShapeKind::Diagonal2: return QStringLiteral("skDiagonal2");
    case ShapeKind::Rectangle: break;
    }
    return QStringLiteral("skRectangle");
}

ShapeKind shapeOf(const QString &t)
{
    for (ShapeKind k : {ShapeKind::RoundRectangle, ShapeKind::Ellipse, ShapeKind::Triangle, ShapeKind::Diamond,
                        ShapeKind::Diagonal1, ShapeKind::Diagonal2})
        if (t == shapeText(k))
            return k;
    return ShapeKind::Rectangle;
}

struct Canon {
    AttributeList out;

    void text(const char *name, const QString &v) { out.append({QLatin1String(name), v}); }
    void num(const char *name, double v) { text(name, formatNumber(v)); }
    void boolean(const char *name, bool v) { text(name, v ? QStringLiteral("True") : QStringLiteral("False")); }
    void integer(const char *name, qint64 v) { text(name, QString::number(v)); }

    void font(const FontSpec &f)
    {
        integer("Font.Color", f.color);
        integer("Font.Height", f.height);
        text("Font.Name", f.name);
        integer("Font.Style", f.style);
    }

    void frame(const FrameSpec &f)
    {
        if (f.color != kColorBlack) integer("Frame.Color", f.color);
        if (f.style != FrameStyle::Solid) text("Frame.Style", frameStyleText(f.style));
        if (f.typ) integer("Frame.Typ", f.typ);
        if (f.width != 1) num("Frame.Width", f.width);
    }

    void geometry(const QString &name, double left, double top, double width, double height, bool visible)
    {
        text("Name", name);
        num("Left", left);
        num("Top", top);
        num("Width", width);
        num("Height", height);
        if (!visible) boolean("Visible", false);
    }

    void dataSet(const QString &ds)
    {
        if (!ds.isEmpty()) {
            text("DataSet", ds);
            text("DataSetName", ds);
        }
    }
};

AttributeList canonObject(const ReportObject &o)
{
    Canon c;
    c.geometry(o.name, o.left, o.top, o.width, o.height, o.visible);
    switch (o.kind) {
    case ObjectKind::Memo:
        if (!o.allowExpressions) c.boolean("AllowExpressions", false);
        if (o.htmlTags) c.boolean("AllowHTMLTags", true);
        if (o.fill != kColorNone) c.integer("Color", o.fill);
        if (!o.dataField.isEmpty()) c.text("DataField", o.dataField);
        c.dataSet(o.dataSet);
        if (o.format.kind != FormatKind::None || !o.format.formatStr.isEmpty()) {
            c.text("DisplayFormat.FormatStr", o.format.formatStr);
            c.text("DisplayFormat.Kind", o.format.kind == FormatKind::Numeric ? QStringLiteral("fkNumeric") : o.format.kind == FormatKind::DateTime ? QStringLiteral("fkDateTime") : QStringLiteral("fkText"));
        }
        if (!o.parentFont) c.font(o.font);
        c.frame(o.frame);
        if (o.gapX != 2) c.num("GapX", o.gapX);
        if (o.gapY != 1) c.num("GapY", o.gapY);
        if (o.hAlign != HAlign::Left)
            c.text("HAlign", o.hAlign == HAlign::Right ? QStringLiteral("haRight") : o.hAlign == HAlign::Center ? QStringLiteral("haCenter") : QStringLiteral("haBlock"));
        if (o.hideZeros) c.boolean("HideZeros", true);
        if (o.lineSpacing != 2) c.num("LineSpacing", o.lineSpacing);
        if (!o.parentFont) c.boolean("ParentFont", false);
        if (o.vAlign != VAlign::Top)
            c.text("VAlign", o.vAlign == VAlign::Center ? QStringLiteral("vaCenter") : QStringLiteral("vaBottom"));
        if (!o.wordWrap) c.boolean("WordWrap", false);
        c.text("Text", o.text);
        break;
    case ObjectKind::Line:
        if (o.fill != kColorNone) c.integer("Color", o.fill);
        if (o.diagonal) c.boolean("Diagonal", true);
        c.frame(o.frame);
        break;
    case ObjectKind::Shape:
        if (o.fill != kColorNone) c.integer("Color", o.fill);
        if (o.curve != 0) c.num("Curve", o.curve);
        c.frame(o.frame);
        if (o.shape != ShapeKind::Rectangle) c.text("Shape", shapeText(o.shape));
        break;
    case ObjectKind::Picture:
        if (o.center) c.boolean("Center", true);
        if (o.fill != kColorNone) c.integer("Color", o.fill);
        if (!o.dataField.isEmpty()) c.text("DataField", o.dataField);
        c.dataSet(o.dataSet);
        if (!o.keepAspectRatio) c.boolean("KeepAspectRatio", false);
        if (!o.stretched) c.boolean("Stretched", false);
        c.frame(o.frame);
        if (!o.pictureData.isEmpty()) {
            c.text("Picture.Type", o.pictureType);
            c.text("Picture.Data", QString::fromLatin1(o.pictureData.toBase64()));
        }
        break;
    case ObjectKind::Unsupported:
        break;
    }
    return c.out;
}

AttributeList canonBand(const Band &b)
{
    Canon c;
    c.geometry(b.name, b.left, b.top, b.width, b.height, b.visible);
    c.dataSet(b.dataSet);
    if (!b.parentFont) {
        c.font(b.font);
        c.boolean("ParentFont", false);
    }
    if (b.rowCount) c.integer("RowCount", b.rowCount);
    if (b.reprintOnNewPage) c.boolean("ReprintOnNewPage", true);
    return c.out;
}

AttributeList canonPage(const ReportPage &p)
{
    Canon c;
    c.text("Name", p.name);
    c.num("PaperWidth", p.paperWidth);
    c.num("PaperHeight", p.paperHeight);
    c.integer("PaperSize", p.paperSize);
    c.text("Orientation", p.landscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"));
    c.num("LeftMargin", p.leftMargin);
    c.num("RightMargin", p.rightMargin);
    c.num("TopMargin", p.topMargin);
    c.num("BottomMargin", p.bottomMargin);
    if (!p.titleBeforeHeader) c.boolean("TitleBeforeHeader", false);
    c.font(p.font);
    return c.out;
}

AttributeList canonRoot(const Template &t)
{
    Canon c;
    if (!t.version.isEmpty()) c.text("Version", t.version);
    if (!t.scriptLanguage.isEmpty()) c.text("ScriptLanguage", t.scriptLanguage);
    if (!t.scriptText.isEmpty()) c.text("ScriptText.Text", t.scriptText);
    if (!t.printer.isEmpty()) c.text("PrintOptions.Printer", t.printer);
    c.integer("PrintOptions.Copies", t.copies);
    if (!t.reportName.isEmpty()) c.text("ReportOptions.Name", t.reportName);
    return c.out;
}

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

// ------------------------------------------------------------------------
// Reading.

enum class A {
    Unknown, Name, Left, Top, Width, Height, Visible, Text, MemoUtf8W, MemoUtf8, MemoText, DataSetName, DataSet,
    DataField, AllowExpressions, AllowHtmlTags, HAlign, VAlign, WordWrap, GapX, GapY, LineSpacing, Font, ParentFont,
    FrameTyp, FrameWidth, FrameColor, FrameStyle, Color, FillBackColor, FormatKind, FormatStr, HideZeros, Diagonal,
    Shape, Curve, Stretched, KeepAspectRatio, Center, PictureType, PictureData, PicturePropData
};

// The attributes of an object element we interpret; anything else is kept.
A objectAttribute(const QString &name)
{
    static const QHash<QString, A> table{
        {QStringLiteral("Name"), A::Name}, {QStringLiteral("Left"), A::Left}, {QStringLiteral("Top"), A::Top},
        {QStringLiteral("Width"), A::Width}, {QStringLiteral("Height"), A::Height}, {QStringLiteral("Visible"), A::Visible},
        {QStringLiteral("Text"), A::Text}, {QStringLiteral("Memo.UTF8W"), A::MemoUtf8W}, {QStringLiteral("Memo.UTF8"), A::MemoUtf8},
        {QStringLiteral("Memo.Text"), A::MemoText}, {QStringLiteral("DataSetName"), A::DataSetName},
        {QStringLiteral("DataSet"), A::DataSet}, {QStringLiteral("DataField"), A::DataField},
        {QStringLiteral("AllowExpressions"), A::AllowExpressions}, {QStringLiteral("AllowHTMLTags"), A::AllowHtmlTags},
        {QStringLiteral("HAlign"), A::HAlign}, {QStringLiteral("VAlign"), A::VAlign}, {QStringLiteral("WordWrap"), A::WordWrap},
        {QStringLiteral("GapX"), A::GapX}, {QStringLiteral("GapY"), A::GapY}, {QStringLiteral("LineSpacing"), A::LineSpacing},
        {QStringLiteral("Font.Name"), A::Font}, {QStringLiteral("Font.Height"), A::Font}, {QStringLiteral("Font.Style"), A::Font},
        {QStringLiteral("Font.Color"), A::Font}, {QStringLiteral("ParentFont"), A::ParentFont},
        {QStringLiteral("Frame.Typ"), A::FrameTyp}, {QStringLiteral("Frame.Width"), A::FrameWidth},
        {QStringLiteral("Frame.Color"), A::FrameColor}, {QStringLiteral("Frame.Style"), A::FrameStyle},
        {QStringLiteral("Color"), A::Color}, {QStringLiteral("Fill.BackColor"), A::FillBackColor},
        {QStringLiteral("DisplayFormat.Kind"), A::FormatKind}, {QStringLiteral("DisplayFormat.FormatStr"), A::FormatStr},
        {QStringLiteral("HideZeros"), A::HideZeros}, {QStringLiteral("Diagonal"), A::Diagonal}, {QStringLiteral("Shape"), A::Shape},
        {QStringLiteral("Curve"), A::Curve}, {QStringLiteral("Stretched"), A::Stretched},
        {QStringLiteral("KeepAspectRatio"), A::KeepAspectRatio}, {QStringLiteral("Center"), A::Center},
        {QStringLiteral("Picture.Type"), A::PictureType}, {QStringLiteral("Picture.Data"), A::PictureData},
        {QStringLiteral("Picture.PropData"), A::PicturePropData}};
    return table.value(name, A::Unknown);
}

bool isTrue(const QString &text)
{
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

struct Reader {
    const LoadLimits &limits;
    QStringList &warnings;
    int objectCount = 0;

    void warn(const QString &w)
    {
        if (!warnings.contains(w) && warnings.size() < 200)
            warnings.append(w);
    }

    double num(const QString &text, double def, double lo, double hi, const QString &where)
    {
        double v;
        if (!parseNumber(text, &v)) {
            warn(QStringLiteral("%1：数值“%2”无法识别").arg(where, text.left(40)));
            return def;
        }
        return std::clamp(v, lo, hi);
    }

    static bool boolean(const QString &text, bool def)
    {
        if (isTrue(text))
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        return def;
    }

    static qint64 color(const QString &text, qint64 def)
    {
        bool ok = false;
        qint64 v = text.trimmed().toLongLong(&ok);
        return ok ? v : def;
    }

    static int frameTyp(const QString &text)
    {
        bool ok = false;
        int v = text.trimmed().toInt(&ok);
        if (ok)
            return v & 15;
        int bits = 0;
        for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString p = part.trimmed();
            if (p == QLatin1String("ftLeft")) bits |= FrameLeft;
            else if (p == QLatin1String("ftRight")) bits |= FrameRight;
            else if (p == QLatin1String("ftTop")) bits |= FrameTop;
            else if (p == QLatin1String("ftBottom")) bits |= FrameBottom;
        }
        return bits;
    }

    // Applies a font attribute; false when `name` is not one. As in the
    // format, an element that states a font of its own stops following its
    // parent's unless a later ParentFont="True" says so.
    bool fontAttribute(FontSpec &f, bool *parentFont, const QString &name, const QString &value, const QString &where)
    {
        if (name == QLatin1String("Font.Name")) f.name = value;
        else if (name == QLatin1String("Font.Height")) f.height = int(num(value, -13, -400, 400, where));
        else if (name == QLatin1String("Font.Style")) f.style = int(num(value, 0, 0, 15, where));
        else if (name == QLatin1String("Font.Color")) f.color = color(value, kColorBlack);
        else return false;
        if (f.height == 0) f.height = -13;
        if (parentFont)
            *parentFont = false;
        return true;
    }

    static QString decodeUtf8Attribute(const QString &v)
    {
        // Some writers put the UTF-8 bytes of the text one per character into
        // Memo.UTF8, others the text itself: read the characters as bytes
        // only when they make valid UTF-8.
        bool high = false;
        for (QChar c : v) {
            if (c.unicode() > 0xFF)
                return v;
            high = high || c.unicode() >= 0x80;
        }
        if (!high)
            return v;
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString s = d(v.toLatin1());
        return d.hasError() ? v : s;
    }

    QByteArray pictureFromPropData(const QString &hex, const QString &where)
    {
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        static const QByteArray sigs[] = {QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8\xFF", 3),
                                          QByteArray("GIF8", 4), QByteArray("BM", 2)};
        qsizetype best = -1;
        for (const QByteArray &s : sigs) {
            const qsizetype i = bytes.indexOf(s);
            if (i >= 0 && (best < 0 || i < best))
                best = i;
        }
        if (best < 0) {
            warn(QStringLiteral("%1：图片格式无法识别").arg(where));
            return {};
        }
        return bytes.mid(best);
    }

    bool pictureAcceptable(const QByteArray &data, const QString &where)
    {
        QBuffer buf;
        buf.setData(data);
        buf.open(QIODevice::ReadOnly);
        QImageReader r(&buf);
        const QSize s = r.size();
        if (!s.isValid() || s.width() > limits.maxPictureSide || s.height() > limits.maxPictureSide) {
            warn(QStringLiteral("%1：图片过大或无法读取，已忽略").arg(where));
            return false;
        }
        return true;
    }

    ReportObject object(const XmlNode &n)
    {
        ReportObject o;
        const QString &el = n.name;
        if (el == QLatin1String("TfrxMemoView")) o.kind = ObjectKind::Memo;
        else if (el == QLatin1String("TfrxLineView")) o.kind = ObjectKind::Line;
        else if (el == QLatin1String("TfrxShapeView")) o.kind = ObjectKind::Shape;
        else if (el == QLatin1String("TfrxPictureView")) o.kind = ObjectKind::Picture;
        else o.kind = ObjectKind::Unsupported;
        o.name = n.attribute(QStringLiteral("Name"));
        const QString where = o.name.isEmpty() ? el : o.name;
        if (o.kind == ObjectKind::Unsupported) {
            o.raw = n;
            for (const Attribute &a : n.attributes) {
                if (a.first == QLatin1String("Left")) o.left = num(a.second, 0, -kMaxPx, kMaxPx, where);
                else if (a.first == QLatin1String("Top")) o.top = num(a.second, 0, -kMaxPx, kMaxPx, where);
                else if (a.first == QLatin1String("Width")) o.width = num(a.second, 0, 0, kMaxPx, where);
                else if (a.first == QLatin1String("Height")) o.height = num(a.second, 0, 0, kMaxPx, where);
            }
            return o;
        }
        if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Shape)
            o.frame.typ = 0;
        // a line drawn upward or leftward has a negative size
        const double minSize = o.kind == ObjectKind::Line ? -kMaxPx : 0;
        QString text;
        int textRank = 0; // Text beats Memo.UTF8W beats Memo.UTF8 beats Memo.Text
        int fillRank = 0; // Fill.BackColor beats Color
        QString picType, picData, propData;
        const bool memo = o.kind == ObjectKind::Memo;
        for (const Attribute &a : n.attributes) {
            const QString &k = a.first;
            const QString &v = a.second;
            switch (objectAttribute(k)) {
            case A::Name: break;
            case A::Left: o.left = num(v, 0, -kMaxPx, kMaxPx, where); break;
            case A::Top: o.top = num(v, 0, -kMaxPx, kMaxPx, where); break;
            case A::Width: o.width = num(v, 0, minSize, kMaxPx, where); break;
            case A::Height: o.height = num(v, 0, minSize, kMaxPx, where); break;
            case A::Visible: o.visible = boolean(v, true); break;
            case A::Text: if (memo) { text = v; textRank = 4; } else o.extraAttributes.append(a); break;
            case A::MemoUtf8W: if (memo && textRank < 3) { text = v; textRank = 3; } break;
            case A::MemoUtf8: if (memo && textRank < 2) { text = decodeUtf8Attribute(v); textRank = 2; } break;
            case A::MemoText: if (memo && textRank < 1) { text = v; textRank = 1; } break;
            case A::DataSetName: o.dataSet = v; break;
            case A::DataSet: if (o.dataSet.isEmpty()) o.dataSet = v; break;
            case A::DataField: o.dataField = v; break;
            case A::AllowExpressions: o.allowExpressions = boolean(v, true); break;
            case A::AllowHtmlTags: if (memo) o.htmlTags = boolean(v, false); else o.extraAttributes.append(a); break;
            case A::HAlign: o.hAlign = v == QLatin1String("haRight") ? HAlign::Right : v == QLatin1String("haCenter") ? HAlign::Center : v == QLatin1String("haBlock") ? HAlign::Block : HAlign::Left; break;
            case A::VAlign: o.vAlign = v == QLatin1String("vaCenter") ? VAlign::Center : v == QLatin1String("vaBottom") ? VAlign::Bottom : VAlign::Top; break;
            case A::WordWrap: o.wordWrap = boolean(v, true); break;
            case A::GapX: o.gapX = num(v, 2, 0, 1000, where); break;
            case A::GapY: o.gapY = num(v, 1, 0, 1000, where); break;
            case A::LineSpacing: o.lineSpacing = num(v, 2, -100, 1000, where); break;
            case A::Font: fontAttribute(o.font, &o.parentFont, k, v, where); break;
            case A::ParentFont: o.parentFont = boolean(v, true); break;
            case A::FrameTyp: o.frame.typ = frameTyp(v); break;
            case A::FrameWidth: o.frame.width = num(v, 1, 0, 100, where); break;
            case A::FrameColor: o.frame.color = color(v, kColorBlack); break;
            case A::FrameStyle: o.frame.style = frameStyleOf(v); break;
            case A::Color: if (fillRank < 2) { o.fill = color(v, kColorNone); fillRank = 1; } break;
            case A::FillBackColor: o.fill = color(v, kColorNone); fillRank = 2; break;
            case A::FormatKind: o.format.kind = v == QLatin1String("fkNumeric") ? FormatKind::Numeric : v == QLatin1String("fkDateTime") ? FormatKind::DateTime : FormatKind::Text; break;
            case A::FormatStr: o.format.formatStr = v; break;
            case A::HideZeros: o.hideZeros = boolean(v, false); break;
            case A::Diagonal: if (o.kind == ObjectKind::Line) o.diagonal = boolean(v, false); else o.extraAttributes.append(a); break;
            case A::Shape: if (o.kind == ObjectKind::Shape) o.shape = shapeOf(v); else o.extraAttributes.append(a); break;
            case A::Curve: if (o.kind == ObjectKind::Shape) o.curve = num(v, 0, 0, 1000, where); else o.extraAttributes.append(a); break;
            case A::Stretched: if (o.kind == ObjectKind::Picture) o.stretched = boolean(v, true); else o.extraAttributes.append(a); break;
            case A::KeepAspectRatio: if (o.kind == ObjectKind::Picture) o.keepAspectRatio = boolean(v, true); else o.extraAttributes.append(a); break;
            case A::Center: if (o.kind == ObjectKind::Picture) o.center = boolean(v, false); else o.extraAttributes.append(a); break;
            case A::PictureType: picType = v; break;
            case A::PictureData: picData = v; break;
            case A::PicturePropData: propData = v; break;
            case A::Unknown: o.extraAttributes.append(a); break;
            }
        }
        if (o.kind == ObjectKind::Memo) {
            o.text = text;
            if (o.format.kind == FormatKind::None && !o.format.formatStr.isEmpty())
                o.format.kind = FormatKind::Numeric;
        }
        if (o.kind == ObjectKind::Picture) {
            QByteArray data;
            if (!picData.isEmpty()) {
                data = QByteArray::fromBase64(picData.toLatin1());
                o.pictureType = picType;
            } else if (!propData.isEmpty()) {
                data = pictureFromPropData(propData, where);
            }
            if (!data.isEmpty() && pictureAcceptable(data, where)) {
                o.pictureData = data;
                if (o.pictureType.isEmpty())
                    o.pictureType = data.startsWith("\xFF\xD8") ? QStringLiteral("jpeg") : QStringLiteral("png");
            }
        }
        o.extraChildren = n.children;
        o.source = {true, n.attributes};
        return o;
    }

    bool band(const XmlNode &n, BandKind kind, Band &b, QString *error)
    {
        b.kind = kind;
        b.name = n.attribute(QStringLiteral("Name"));
        const QString where = b.name.isEmpty() ? n.name : b.name;
        for (const Attribute &a : n.attributes) {
            const QString &k = a.first;
            const QString &v = a.second;
            if (k == QLatin1String("Name")) continue;
            if (k == QLatin1String("Left")) b.left = num(v, 0, -kMaxPx, kMaxPx, where);
            else if (k == QLatin1String("Top")) b.top = num(v, 0, -kMaxPx, kMaxPx, where);
            else if (k == QLatin1String("Width")) b.width = num(v, 0, 0, kMaxPx, where);
            else if (k == QLatin1String("Height")) b.height = num(v, 0, 0, kMaxPx, where);
            else if (k == QLatin1String("Visible")) b.visible = boolean(v, true);
            else if (k == QLatin1String("DataSetName")) b.dataSet = v;
            else if (k == QLatin1String("DataSet")) { if (b.dataSet.isEmpty()) b.dataSet = v; }
            else if (k == QLatin1String("RowCount")) b.rowCount = int(num(v, 0, 0, 10000, where));
            else if (k == QLatin1String("ReprintOnNewPage")) b.reprintOnNewPage = boolean(v, false);
            else if (k == QLatin1String("ParentFont")) b.parentFont = boolean(v, true);
            else if (!fontAttribute(b.font, &b.parentFont, k, v, where)) b.extraAttributes.append(a);
        }
        for (const XmlNode &c : n.children) {
            if (!c.name.startsWith(QLatin1String("Tfrx")) || !c.name.endsWith(QLatin1String("View"))) {
                b.extraChildren.append(c);
                b.extraChildPositions.append(int(b.objects.size()));
                continue;
            }
            if (++objectCount > limits.maxObjects) {
                *error = QStringLiteral("对象数量超过 %1 个").arg(limits.maxObjects);
                return false;
            }
            b.objects.append(object(c));
        }
        b.source = {true, n.attributes};
        return true;
    }

    void root(const AttributeList &attributes, Template &t)
    {
        for (const Attribute &a : attributes) {
            const QString &k = a.first;
            if (k == QLatin1String("Version")) t.version = a.second;
            else if (k == QLatin1String("ScriptLanguage")) t.scriptLanguage = a.second;
            else if (k == QLatin1String("ScriptText.Text")) t.scriptText = a.second;
            else if (k == QLatin1String("PrintOptions.Printer")) t.printer = a.second;
            else if (k == QLatin1String("PrintOptions.Copies")) t.copies = int(num(a.second, 1, 1, 999, k));
            else if (k == QLatin1String("ReportOptions.Name")) t.reportName = a.second;
            else t.extraAttributes.append(a);
        }
        t.source = {true, attributes};
    }

    bool page(const XmlNode &n, ReportPage &p, QString *error)
    {
        p.name = n.attribute(QStringLiteral("Name"));
        const QString where = p.name.isEmpty() ? n.name : p.name;
        for (const Attribute &a : n.attributes) {
            const QString &k = a.first;
            const QString &v = a.second;
            if (k == QLatin1String("Name")) continue;
            if (k == QLatin1String("PaperWidth")) p.paperWidth = num(v, 210, 10, 2000, where);
            else if (k == QLatin1String("PaperHeight")) p.paperHeight = num(v, 297, 10, 2000, where);
            else if (k == QLatin1String("PaperSize")) p.paperSize = int(num(v, 256, 0, 100000, where));
            else if (k == QLatin1String("Orientation")) p.landscape = v == QLatin1String("poLandscape");
            else if (k == QLatin1String("LeftMargin")) p.leftMargin = num(v, 10, 0, 1000, where);
            else if (k == QLatin1String("RightMargin")) p.rightMargin = num(v, 10, 0, 1000, where);
            else if (k == QLatin1String("TopMargin")) p.topMargin = num(v, 10, 0, 1000, where);
            else if (k == QLatin1String("BottomMargin")) p.bottomMargin = num(v, 10, 0, 1000, where);
            else if (k == QLatin1String("TitleBeforeHeader")) p.titleBeforeHeader = boolean(v, true);
            else if (!fontAttribute(p.font, nullptr, k, v, where)) p.extraAttributes.append(a);
        }
        const double maxH = p.paperWidth * 0.49, maxV = p.paperHeight * 0.49;
        p.leftMargin = std::min(p.leftMargin, maxH);
        p.rightMargin = std::min(p.rightMargin, maxH);
        p.topMargin = std::min(p.topMargin, maxV);
        p.bottomMargin = std::min(p.bottomMargin, maxV);
        static const BandKind kinds[] = {BandKind::ReportTitle, BandKind::PageHeader, BandKind::Header,
                                         BandKind::MasterData, BandKind::DetailData, BandKind::Footer,
                                         BandKind::ReportSummary, BandKind::PageFooter};
        for (const XmlNode &c : n.children) {
            PageItem item;
            bool known = false;
            // vertical bands run across the page: kept, not laid out
            const bool vertical = isTrue(c.attribute(QStringLiteral("Vertical")));
            for (BandKind k : kinds)
                if (!vertical && c.name == bandKindElement(k)) {
                    if (!band(c, k, item.band, error))
                        return false;
                    known = true;
                    break;
                }
            if (!known) {
                item.isBand = false;
                item.raw = c;
            }
            p.items.append(std::move(item));
        }
        p.source = {true, n.attributes};
        return true;
    }
};

// The writer's form of an element as it was read, made again from the
// file's attributes when a save needs it (loading, which every print does,
// stays as cheap as it can be).
struct AsRead {
    LoadLimits limits;
    QStringList warnings;
    Reader reader{limits, warnings};

    AttributeList object(const ReportObject &o)
    {
        static const char *const elements[] = {"TfrxMemoView", "TfrxLineView", "TfrxShapeView", "TfrxPictureView"};
        return canonObject(reader.object(XmlNode{QLatin1String(elements[int(o.kind)]), o.source.attributes, {}, {}}));
    }
    AttributeList band(const Band &b)
    {
        Band read;
        reader.band(XmlNode{bandKindElement(b.kind), b.source.attributes, {}, {}}, b.kind, read, nullptr);
        return canonBand(read);
    }
    AttributeList page(const ReportPage &p)
    {
        ReportPage read;
        reader.page(XmlNode{QStringLiteral("TfrxReportPage"), p.source.attributes, {}, {}}, read, nullptr);
        return canonPage(read);
    }
    AttributeList root(const Template &t)
    {
        Template read;
        read.version.clear();
        read.scriptLanguage.clear();
        read.printer.clear();
        reader.root(t.source.attributes, read);
        return canonRoot(read);
    }
};

QString positionText(const QByteArray &bytes, ptrdiff_t offset)
{
    const QByteArray before = bytes.left(qsizetype(std::max<ptrdiff_t>(offset, 0)));
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = before.size() - before.lastIndexOf('\n');
    return QStringLiteral("第 %1 行第 %2 列").arg(line).arg(column);
}

} // namespace

bool parseNumber(const QString &text, double *out)
{
    bool ok = false;
    double v;
    if (text.contains(QLatin1Char(','))) {
        QString t = text.trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        v = t.toDouble(&ok);
    } else {
        v = QStringView(text).trimmed().toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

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

LoadResult parseTemplate(const QByteArray &bytes, const LoadLimits &limits)
{
    LoadResult res;
    res.status = LoadResult::Malformed;
    if (bytes.size() > limits.maxFileBytes) {
        res.error = QStringLiteral("文件超过 %1 MB").arg(limits.maxFileBytes / (1024 * 1024));
        return res;
    }
    if (bytes.trimmed().isEmpty()) {
        res.error = QStringLiteral("文件为空");
        return res;
    }
    pugi::xml_document doc;
    // The bytes are read as UTF-8 whatever the file declares; values in
    // another code page are decoded one by one (TextDecoding).
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                          pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) {
        res.error = positionText(bytes, parsed.offset) + QStringLiteral("：") + QString::fromUtf8(parsed.description());
        return res;
    }
    pugi::xml_node rootElement;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype) {
            res.error = positionText(bytes, n.offset_debug()) + QStringLiteral("：不允许 DOCTYPE 或实体");
            return res;
        }
        if (n.type() == pugi::node_element) {
            if (rootElement) {
                res.error = QStringLiteral("根元素之后还有内容");
                return res;
            }
            rootElement = n;
        }
    }
    TextDecoding decoding;
    decoding.declared = TextDecoding::declaredIn(bytes);
    if (rootElement && std::strcmp(rootElement.name(), "inherited") == 0) {
        const char *parent = rootElement.attribute("ParentReport").value();
        res.error = positionText(bytes, rootElement.offset_debug())
                    + QStringLiteral("：不支持继承的报表（基于“%1”），请先在原程序中保存为完整的报表")
                          .arg(decoding.decode(parent, std::strlen(parent)).left(200));
        return res;
    }
    if (!rootElement || std::strcmp(rootElement.name(), "TfrxReport") != 0) {
        res.error = rootElement ? positionText(bytes, rootElement.offset_debug()) + QStringLiteral("：根元素不是 TfrxReport")
                                : QStringLiteral("不是模板文件");
        return res;
    }
    XmlNode root;
    {
        XmlLimits xl;
        xl.maxDepth = limits.maxDepth;
        xl.maxAttributeLength = limits.maxAttributeLength;
        xl.maxElements = limits.maxObjects * 2 + 1000;
        int count = 0;
        QString err;
        if (!readXmlNode(rootElement, root, 0, xl, count, decoding, &err)) {
            res.error = err;
            return res;
        }
    }

    Template &t = res.tmpl;
    t.version.clear();
    t.scriptLanguage.clear();
    t.printer.clear();
    Reader rd{limits, t.warnings};
    rd.root(root.attributes, t);
    bool pageSeen = false;
    for (const XmlNode &c : root.children) {
        RootItem item;
        item.raw = c;
        if (c.name == QLatin1String("Datasets")) {
            item.kind = RootItem::Datasets;
        } else if (c.name == QLatin1String("TfrxReportPage") && !pageSeen) {
            QString err;
            if (!rd.page(c, t.page, &err)) {
                res.error = err;
                return res;
            }
            item.kind = RootItem::Page;
            item.raw = XmlNode();
            pageSeen = true;
        }
        t.rootItems.append(std::move(item));
    }
    if (!pageSeen) {
        res.error = QStringLiteral("模板没有报表页面");
        return res;
    }
    if (decoding.cp936)
        rd.warn(QStringLiteral("有 %1 处文字不是 UTF-8，已按 GBK 读取，保存时写为 UTF-8").arg(decoding.cp936));
    if (decoding.cp1251)
        rd.warn(QStringLiteral("有 %1 处文字不是 UTF-8，已按西里尔文（cp1251）读取，保存时写为 UTF-8").arg(decoding.cp1251));
    if (decoding.kept) {
        rd.warn(QStringLiteral("有 %1 处文字的编码无法识别，已按原字节保留，打印时可能显示为方框").arg(decoding.kept));
        t.rawBytes = true;
    }
    for (const TemplateIssue &i : keptButNotPrinted(t))
        rd.warn(i.object.isEmpty() ? i.text : i.object + QStringLiteral("：") + i.text);
    if (t.hasScript())
        rd.warn(QStringLiteral("此样式包含脚本，脚本不会执行"));
    res.status = LoadResult::Ok;
    return res;
}

LoadResult loadTemplate(const QString &path, const LoadLimits &limits)
{
    LoadResult res;
    QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) {
        res.status = LoadResult::Missing;
        res.error = QStringLiteral("样式文件不存在或丢失！");
        return res;
    }
    if (fi.size() > limits.maxFileBytes) {
        res.status = LoadResult::Malformed;
        res.error = QStringLiteral("文件超过 %1 MB").arg(limits.maxFileBytes / (1024 * 1024));
        return res;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        res.status = LoadResult::Missing;
        res.error = QStringLiteral("样式文件不存在或丢失！");
        return res;
    }
    return parseTemplate(f.read(limits.maxFileBytes + 1), limits);
}

namespace {

struct Writer {
    QXmlStreamWriter &w;
    AsRead asRead;

    void object(const ReportObject &o)
    {
        if (o.kind == ObjectKind::Unsupported) {
            writeXmlNode(w, o.raw);
            return;
        }
        static const char *const elements[] = {"TfrxMemoView", "TfrxLineView", "TfrxShapeView", "TfrxPictureView"};
        w.writeStartElement(QLatin1String(elements[int(o.kind)]));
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
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    f.write(serializeTemplate(t));
    if (!CommitDurably(f)) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace report
