/*
 * Turns a template file's bytes into a Template. loadTemplate checks the chosen file's kind and
 * size, reads at most one byte past the limit and hands the bytes to parseTemplate. parseTemplate
 * refuses oversized, empty, malformed, DOCTYPE-bearing, inherited and non-TfrxReport documents,
 * then copies the root into an XmlNode tree under depth, attribute-length and element-count
 * limits. A Reader holds the limits, the template's warning list and a running object count, and
 * walks the root, the first page, its bands and their objects. It turns known attributes into
 * typed fields with clamped numbers and defaults, keeps everything else with the original
 * attribute lists, and reports bad values as warnings; only structural problems and the object
 * limit fail the load.
 */
#include "receipts/report/templatereader.h"

#include "core/util/fileutil.h"
#include "core/util/textutil.h"

#include "receipts/report/templateform.h"
#include "receipts/report/templateio.h"
#include "receipts/report/textdecoding.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QStringDecoder>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace report {

namespace {

// Bound on coordinates and sizes; values beyond it are clamped by num, not rejected, and positions
// may go down to its negative.
constexpr double kMaxPx = 10000;

// Keys of the attribute table; all four Font.* names share the Font key, and fontAttribute tells
// them apart again by the full name.
enum class A {
    Unknown, Name, Left, Top, Width, Height, Visible, Text, MemoUtf8W, MemoUtf8, MemoText, DataSetName, DataSet,
    DataField, AllowExpressions, AllowHtmlTags, HAlign, VAlign, WordWrap, GapX, GapY, LineSpacing, Font, ParentFont,
    FrameTyp, FrameWidth, FrameColor, FrameStyle, Color, FillBackColor, FormatKind, FormatStr, HideZeros, Diagonal,
    Shape, Curve, Stretched, KeepAspectRatio, Center, PictureType, PictureData, PicturePropData
};

// The attributes of an object element we interpret; anything else is kept.
A objectAttribute(const QString &name)
{
    // Built once on first use; lookups are case-sensitive, so "left" maps to Unknown and ends up
    // in extraAttributes.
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

// Accepts "True" in any letter case or exactly "1"; anything else, including " 1" with a space,
// counts as not true.
bool isTrue(const QString &text)
{
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// Holds references to the caller's limits and warning list, so it must not outlive them.
// objectCount grows across every band it reads, which makes maxObjects a limit for the whole
// document rather than for one band.
struct Reader {
    const LoadLimits &limits;
    QStringList &warnings;
    int objectCount = 0;

    void warn(const QString &w)
    {
        // A repeated warning is kept once and the list stops at 200 entries, so a file with
        // thousands of identical bad values yields one line, and each call scans at most 200
        // entries.
        if (!warnings.contains(w) && warnings.size() < 200)
            warnings.append(w);
    }

    // Text that cannot be parsed gives def plus a warning naming where. Parsable text is clamped
    // into [lo, hi] without any warning: a Width of "-5" with lo 0 quietly becomes 0, while "abc"
    // becomes def.
    double num(const QString &text, double def, double lo, double hi, const QString &where)
    {
        double v;
        if (!parseNumber(text, &v)) {
            warn(QStringLiteral("%1：数值“%2”无法识别").arg(where, QuotedOutsideName(text)));
            return def;
        }
        return std::clamp(v, lo, hi);
    }

    // Text that is neither true nor "False"/"0", such as "yes" or an empty value, returns def, so
    // each caller's default decides what a garbled flag means.
    static bool boolean(const QString &text, bool def)
    {
        if (isTrue(text))
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        return def;
    }

    // Colors are read as trimmed base-10 integers; any other form, such as a hex notation, falls
    // back to def.
    static qint64 color(const QString &text, qint64 def)
    {
        bool ok = false;
        qint64 v = text.trimmed().toLongLong(&ok);
        return ok ? v : def;
    }

    // A numeric value keeps only its low four bits, so 21 gives 5. Otherwise a comma-separated
    // list such as "ftLeft, ftBottom" is OR-ed together; unknown names are ignored, so a list of
    // unrecognised names gives 0, meaning no edges.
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
        // Runs after any font attribute, including one that did not touch the height, so the
        // height is never left at zero.
        if (f.height == 0) f.height = -13;
        // Pages pass null here because they have no parent font to follow.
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
        // A character above 0xFF cannot stand for a byte, so such text is already decoded and is
        // returned unchanged; pure ASCII reads the same either way and is also returned as is.
        for (QChar c : v) {
            if (c.unicode() > 0xFF)
                return v;
            high = high || c.unicode() >= 0x80;
        }
        if (!high)
            return v;
        // The characters are taken as Latin-1 bytes and decoded without carried state. "Ã©" (bytes
        // C3 A9) becomes "é", while a lone "é" (byte E9) is invalid UTF-8 and the original text is
        // kept.
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString s = d(v.toLatin1());
        return d.hasError() ? v : s;
    }

    // Decodes the hex text and cuts off everything before the earliest offset at which any of the
    // listed signatures occurs. A signature found at byte 40 returns bytes 40 onward; when none is
    // found, the result is empty and a warning is added.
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

    // Only the image header is consulted: QImageReader::size reports dimensions without decoding
    // pixels, so a picture whose side exceeds maxPictureSide (8000 by default), or whose size
    // cannot be read, is dropped before any pixel memory is allocated.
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

    // The element name picks the kind. An unsupported kind keeps the whole node in raw and reads
    // only its box, so it can still be placed and written back. For the other kinds each attribute
    // is routed through objectAttribute. Attributes that do not apply to the kind, such as Shape
    // on a memo, go to extraAttributes, and the children and the original attribute list are kept
    // too.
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
        // Warnings name the object, or its element name when it has no Name.
        const QString where = QuotedOutsideName(o.name.isEmpty() ? el : o.name);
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
        // Lines and shapes start with no frame edges; only an explicit Frame.Typ gives them some.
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
            // Text takes rank 4 outright, and each lower source fills text only while nothing
            // stronger has been seen, whatever the attribute order. Memo.Text followed by
            // Memo.UTF8W yields the UTF8W text, and Memo.UTF8W followed by Memo.Text keeps it as
            // well.
            case A::Text: if (memo) { text = v; textRank = 4; } else o.extraAttributes.append(a); break;
            case A::MemoUtf8W: if (memo && textRank < 3) { text = v; textRank = 3; } break;
            case A::MemoUtf8: if (memo && textRank < 2) { text = decodeUtf8Attribute(v); textRank = 2; } break;
            case A::MemoText: if (memo && textRank < 1) { text = v; textRank = 1; } break;
            case A::DataSetName: o.dataSet = v; break;
            // DataSet is used only while DataSetName is still unset, and a later DataSetName
            // overwrites it, so DataSetName wins in either order.
            case A::DataSet: if (o.dataSet.isEmpty()) o.dataSet = v; break;
            case A::DataField: o.dataField = v; break;
            case A::AllowExpressions: o.allowExpressions = boolean(v, true); break;
            case A::AllowHtmlTags: if (memo) o.htmlTags = boolean(v, false); else o.extraAttributes.append(a); break;
            // Unknown alignment names fall back to Left here and to Top on the next line.
            case A::HAlign: o.hAlign = v == QLatin1String("haRight") ? HAlign::Right : v == QLatin1String("haCenter") ? HAlign::Center : v == QLatin1String("haBlock") ? HAlign::Block : HAlign::Left; break;
            case A::VAlign: o.vAlign = v == QLatin1String("vaCenter") ? VAlign::Center : v == QLatin1String("vaBottom") ? VAlign::Bottom : VAlign::Top; break;
            case A::WordWrap: o.wordWrap = boolean(v, true); break;
            case A::GapX: o.gapX = num(v, 2, 0, 1000, where); break;
            case A::GapY: o.gapY = num(v, 1, 0, 1000, where); break;
            case A::LineSpacing: o.lineSpacing = num(v, 2, -100, 1000, where); break;
            // fontAttribute also clears parentFont, so a ParentFont="True" that comes after a font
            // attribute re-enables it, while one that comes before is overridden.
            case A::Font: fontAttribute(o.font, &o.parentFont, k, v, where); break;
            case A::ParentFont: o.parentFont = boolean(v, true); break;
            case A::FrameTyp: o.frame.typ = frameTyp(v); break;
            case A::FrameWidth: o.frame.width = num(v, 1, 0, 100, where); break;
            case A::FrameColor: o.frame.color = color(v, kColorBlack); break;
            case A::FrameStyle: o.frame.style = frameStyleOf(v); break;
            // Fill.BackColor sets rank 2, so it wins over Color in either order; an unparsable
            // value gives kColorNone.
            case A::Color: if (fillRank < 2) { o.fill = color(v, kColorNone); fillRank = 1; } break;
            case A::FillBackColor: o.fill = color(v, kColorNone); fillRank = 2; break;
            // Any kind name other than the two recognised ones becomes Text.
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
            // A memo that gives a format string but no format kind is treated as numeric.
            if (o.format.kind == FormatKind::None && !o.format.formatStr.isEmpty())
                o.format.kind = FormatKind::Numeric;
        }
        // Base64 Picture.Data is preferred over Picture.PropData, and only that path carries
        // Picture.Type into the object. When the data decodes empty or fails the size check,
        // pictureData stays empty.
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
                // Without a stated type, data starting with the bytes FF D8 is labelled jpeg and
                // anything else png.
                if (o.pictureType.isEmpty())
                    o.pictureType = data.startsWith("\xFF\xD8") ? QStringLiteral("jpeg") : QStringLiteral("png");
            }
        }
        // Children are kept verbatim, and source records the attributes as read, so the element
        // can be written back as it came in.
        o.extraChildren = n.children;
        o.source = {true, n.attributes};
        return o;
    }

    // Children named Tfrx…View become objects. Every other child is kept together with the number
    // of objects read before it, so a non-view child that follows two objects gets position 2.
    // error is dereferenced only when the object limit is exceeded, so it may be null only for a
    // node without children.
    bool band(const XmlNode &n, BandKind kind, Band &b, QString *error)
    {
        b.kind = kind;
        b.name = n.attribute(QStringLiteral("Name"));
        const QString where = QuotedOutsideName(b.name.isEmpty() ? n.name : b.name);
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
            // Counted before reading, so reaching object maxObjects + 1 anywhere in the document
            // fails the whole load.
            if (++objectCount > limits.maxObjects) {
                *error = QStringLiteral("对象数量超过 %1 个").arg(limits.maxObjects);
                return false;
            }
            b.objects.append(object(c));
        }
        b.source = {true, n.attributes};
        return true;
    }

    // Known report-level attributes fill typed fields and the rest go to extraAttributes. Copies
    // are clamped to 1..999, and a warning about them names the attribute itself as its location.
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

    // Reads the paper, the margins and the page font, then turns each child into a PageItem in
    // document order. Children of the eight known band kinds that are not marked Vertical become
    // bands; every other child is kept raw. Returns false only when a band exceeds the object
    // limit.
    bool page(const XmlNode &n, ReportPage &p, QString *error)
    {
        p.name = n.attribute(QStringLiteral("Name"));
        const QString where = QuotedOutsideName(p.name.isEmpty() ? n.name : p.name);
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
        // Margins are capped after all attributes are read, so attribute order does not matter,
        // and each capped margin stays below half the paper side. With PaperWidth 100, a
        // LeftMargin of 80 becomes 49.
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
                    // A band that exceeds the object limit aborts the whole page, and with it the
                    // load.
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

QString positionText(const QByteArray &bytes, ptrdiff_t offset)
{
    const QByteArray before = bytes.left(qsizetype(std::max<ptrdiff_t>(offset, 0)));
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = before.size() - before.lastIndexOf('\n');
    return QStringLiteral("第 %1 行第 %2 列").arg(line).arg(column);
}

// What the XML parser found, in the clerk's words.
QString xmlProblemText(pugi::xml_parse_status status)
{
    // Any status not listed here gets the generic XML error text.
    switch (status) {
    case pugi::status_out_of_memory: return QStringLiteral("内存不足");
    case pugi::status_unrecognized_tag: return QStringLiteral("无法识别的标记");
    case pugi::status_bad_pi: return QStringLiteral("处理指令有误");
    case pugi::status_bad_comment: return QStringLiteral("注释有误");
    case pugi::status_bad_cdata: return QStringLiteral("CDATA 段有误");
    case pugi::status_bad_doctype: return QStringLiteral("文档类型声明有误");
    case pugi::status_bad_pcdata: return QStringLiteral("文本有误");
    case pugi::status_bad_start_element: return QStringLiteral("开始标记有误");
    case pugi::status_bad_attribute: return QStringLiteral("属性有误");
    case pugi::status_bad_end_element: return QStringLiteral("结束标记有误");
    case pugi::status_end_element_mismatch: return QStringLiteral("开始标记与结束标记不匹配，文件可能不完整");
    case pugi::status_no_document_element: return QStringLiteral("没有根元素");
    default: return QStringLiteral("XML 格式错误");
    }
}

} // namespace

namespace {

// A reader of one element's attributes alone, its warnings dropped.
template <class Read>
auto readAlone(Read read)
{
    // Each call gets fresh default limits and a throwaway warning list, so its object count starts
    // at zero and nothing it notices is reported.
    const LoadLimits limits;
    QStringList warnings;
    Reader reader{limits, warnings};
    return read(reader);
}

XmlNode attributesOnly(const XmlNode &element)
{
    // Only the name and attributes are copied, with no children, so the readers below never
    // descend into or count anything under the element.
    return XmlNode{element.name, element.attributes, {}, {}};
}

} // namespace

// For an unsupported kind, raw ends up as this childless copy, not the full element.
ReportObject readObjectAttributes(const XmlNode &element)
{
    return readAlone([&](Reader &r) { return r.object(attributesOnly(element)); });
}

Band readBandAttributes(const XmlNode &element, BandKind kind)
{
    return readAlone([&](Reader &r) {
        Band read;
        r.band(attributesOnly(element), kind, read, nullptr);
        return read;
    });
}

ReportPage readPageAttributes(const XmlNode &element)
{
    return readAlone([&](Reader &r) {
        ReportPage read;
        r.page(attributesOnly(element), read, nullptr);
        return read;
    });
}

Template readRootAttributes(const AttributeList &attributes)
{
    return readAlone([&](Reader &r) {
        Template read;
        // These three fields are cleared first so they stay empty when the matching attributes are
        // absent.
        read.version.clear();
        read.scriptLanguage.clear();
        read.printer.clear();
        r.root(attributes, read);
        return read;
    });
}

// Any comma turns every comma into a point, so "12,5" reads as 12.5, but "1,234.5" becomes
// "1.234.5" and fails. Results that are not finite are refused, so callers never clamp a
// non-finite value. On failure *out is left untouched.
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

LoadResult parseTemplate(const QByteArray &bytes, const LoadLimits &limits)
{
    LoadResult res;
    // Status starts as Malformed, so every early return below reports Malformed, the size check
    // included; loadTemplate reports TooLarge for the same case.
    res.status = LoadResult::Malformed;
    if (bytes.size() > limits.maxFileBytes) {
        // The figure uses integer division, so a limit of 5,242,880 bytes shows as 5, and a limit
        // under 1 MB shows as 0.
        res.error = QStringLiteral("文件超过 %1 MB").arg(limits.maxFileBytes / (1024 * 1024));
        return res;
    }
    if (bytes.trimmed().isEmpty()) {
        res.error = QStringLiteral("文件为空");
        return res;
    }
    pugi::xml_document doc;
    // parse_doctype makes a DOCTYPE appear as a node, so it can be refused explicitly below
    // instead of being silently skipped.
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                          pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) {
        res.error = positionText(bytes, parsed.offset) + QStringLiteral("：") + xmlProblemText(parsed.status);
        return res;
    }
    pugi::xml_node rootElement;
    // Top-level nodes are scanned in order. A DOCTYPE anywhere fails with its position, and a
    // second element after the root fails too; other node kinds are passed over.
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
    // The bytes are read as UTF-8 whatever the file declares; the code page
    // of texts that are not is decided once for the whole file.
    const TextDecoding decoding = TextDecoding::forDocument(doc, bytes);
    // An inherited report is refused, and its ParentReport name is decoded with the same decoding
    // as the rest of the document so it reads correctly in the message.
    if (rootElement && std::strcmp(rootElement.name(), "inherited") == 0) {
        const char *parent = rootElement.attribute("ParentReport").value();
        res.error = positionText(bytes, rootElement.offset_debug())
                    + QStringLiteral("：不支持继承的报表（基于“%1”），请先在原程序中保存为完整的报表")
                          .arg(QuotedOutsideName(decoding.decode(parent, std::strlen(parent))));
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
        // The copied tree gets its own element budget of twice the object limit plus 1000, which
        // is 11000 with the defaults, so elements that are not objects cannot grow it without
        // bound.
        xl.maxElements = limits.maxObjects * 2 + 1000;
        int count = 0;
        QString err;
        if (!readXmlNode(rootElement, root, 0, xl, count, decoding, &err)) {
            res.error = err;
            return res;
        }
    }

    Template &t = res.tmpl;
    // These fields are cleared so that absent root attributes leave them empty.
    t.version.clear();
    t.scriptLanguage.clear();
    t.printer.clear();
    // Warnings go straight into the template being built.
    Reader rd{limits, t.warnings};
    rd.root(root.attributes, t);
    bool pageSeen = false;
    // Every root child is kept in rootItems in document order. Datasets are tagged, the first
    // TfrxReportPage is read into t.page and its raw copy is replaced by an empty node, and later
    // pages and other elements stay raw and untagged.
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
    // These warnings come after the structure is complete, because keptButNotPrinted inspects the
    // finished template; scripts are reported as kept but never run.
    if (!decoding.warning().isEmpty())
        rd.warn(decoding.warning());
    // rawBytes records whether the decoding settled on its Kept code page.
    t.rawBytes = decoding.codePage() == TextDecoding::Kept;
    for (const TemplateIssue &i : keptButNotPrinted(t))
        rd.warn(i.object.isEmpty() ? i.text : QuotedOutsideName(i.object) + QStringLiteral("：") + i.text);
    if (t.hasScript())
        rd.warn(QStringLiteral("此样式包含脚本，脚本不会执行"));
    res.status = LoadResult::Ok;
    return res;
}

// The file's kind is checked before it is opened, so a FIFO, a device or a folder is refused
// without blocking. The size is checked only when the chosen file reports being open; an open
// failure reports Missing.
LoadResult loadTemplate(const QString &path, const LoadLimits &limits)
{
    LoadResult res;
    ChosenFile chosen(path);
    if (chosen.status() == ChosenFile::NotRegular) {
        res.status = LoadResult::NotRegular;
        res.error = chosen.error();
        return res;
    }
    const QString tooLarge = QStringLiteral("文件超过 %1 MB").arg(limits.maxFileBytes / (1024 * 1024));
    if (chosen.isOpen() && chosen.size() > limits.maxFileBytes) {
        res.status = LoadResult::TooLarge;
        res.error = tooLarge;
        return res;
    }
    QFile f;
    if (!chosen.openIn(f)) {
        res.status = LoadResult::Missing;
        res.error = QStringLiteral("样式文件不存在或丢失！");
        return res;
    }
    // Reading one byte beyond the limit tells a file of exactly the limit from one that grew while
    // it was read: with a 10-byte limit, getting 11 bytes means TooLarge.
    const QByteArray bytes = f.read(limits.maxFileBytes + 1);
    if (bytes.size() > limits.maxFileBytes) { // it grew while it was read
        res.status = LoadResult::TooLarge;
        res.error = tooLarge;
        return res;
    }
    // The bytes go through the same checks as a direct parseTemplate call, including its own size
    // check.
    return parseTemplate(bytes, limits);
}

} // namespace report
