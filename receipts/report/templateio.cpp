#include "receipts/report/templateio.h"

#include <QBuffer>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <pugixml.hpp>

#include <cstring>
#include <QXmlStreamWriter>

#include <cmath>

namespace report {

namespace {

constexpr double kMaxPx = 10000;

enum class A {
    Unknown, Name, Left, Top, Width, Height, Visible, Text, MemoUtf8W, MemoUtf8, MemoText, DataSetName, DataSet,
    DataField, AllowExpressions, HAlign, VAlign, WordWrap, GapX, GapY, LineSpacing, Font, ParentFont, FrameTyp,
    FrameWidth, FrameColor, FrameStyle, Color, FormatKind, FormatStr, HideZeros, Diagonal, Shape, Curve, Stretched,
    KeepAspectRatio, Center, PictureType, PictureData, PicturePropData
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
        {QStringLiteral("AllowExpressions"), A::AllowExpressions}, {QStringLiteral("HAlign"), A::HAlign},
        {QStringLiteral("VAlign"), A::VAlign}, {QStringLiteral("WordWrap"), A::WordWrap}, {QStringLiteral("GapX"), A::GapX},
        {QStringLiteral("GapY"), A::GapY}, {QStringLiteral("LineSpacing"), A::LineSpacing},
        {QStringLiteral("Font.Name"), A::Font}, {QStringLiteral("Font.Height"), A::Font}, {QStringLiteral("Font.Style"), A::Font},
        {QStringLiteral("Font.Color"), A::Font}, {QStringLiteral("ParentFont"), A::ParentFont},
        {QStringLiteral("Frame.Typ"), A::FrameTyp}, {QStringLiteral("Frame.Width"), A::FrameWidth},
        {QStringLiteral("Frame.Color"), A::FrameColor}, {QStringLiteral("Frame.Style"), A::FrameStyle},
        {QStringLiteral("Color"), A::Color}, {QStringLiteral("DisplayFormat.Kind"), A::FormatKind},
        {QStringLiteral("DisplayFormat.FormatStr"), A::FormatStr}, {QStringLiteral("HideZeros"), A::HideZeros},
        {QStringLiteral("Diagonal"), A::Diagonal}, {QStringLiteral("Shape"), A::Shape}, {QStringLiteral("Curve"), A::Curve},
        {QStringLiteral("Stretched"), A::Stretched}, {QStringLiteral("KeepAspectRatio"), A::KeepAspectRatio},
        {QStringLiteral("Center"), A::Center}, {QStringLiteral("Picture.Type"), A::PictureType},
        {QStringLiteral("Picture.Data"), A::PictureData}, {QStringLiteral("Picture.PropData"), A::PicturePropData}};
    return table.value(name, A::Unknown);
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
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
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

    static FrameStyle frameStyle(const QString &t)
    {
        if (t == QLatin1String("fsDash")) return FrameStyle::Dash;
        if (t == QLatin1String("fsDot")) return FrameStyle::Dot;
        if (t == QLatin1String("fsDashDot")) return FrameStyle::DashDot;
        return FrameStyle::Solid;
    }

    // Applies a font attribute; false when `name` is not one.
    bool fontAttribute(FontSpec &f, const QString &name, const QString &value, const QString &where)
    {
        if (name == QLatin1String("Font.Name")) f.name = value;
        else if (name == QLatin1String("Font.Height")) f.height = int(num(value, -13, -400, 400, where));
        else if (name == QLatin1String("Font.Style")) f.style = int(num(value, 0, 0, 15, where));
        else if (name == QLatin1String("Font.Color")) f.color = color(value, kColorBlack);
        else return false;
        if (f.height == 0) f.height = -13;
        return true;
    }

    static QString decodeUtf8Attribute(const QString &v)
    {
        // Some writers put UTF-8 bytes one per character into Memo.UTF8.
        for (QChar c : v)
            if (c.unicode() > 0xFF)
                return v;
        return QString::fromUtf8(v.toLatin1());
    }

    void geometry(double &left, double &top, double &width, double &height, const QString &name,
                  const QString &value, const QString &where, bool *handled)
    {
        *handled = true;
        if (name == QLatin1String("Left")) left = num(value, 0, -kMaxPx, kMaxPx, where);
        else if (name == QLatin1String("Top")) top = num(value, 0, -kMaxPx, kMaxPx, where);
        else if (name == QLatin1String("Width")) width = num(value, 0, 0, kMaxPx, where);
        else if (name == QLatin1String("Height")) height = num(value, 0, 0, kMaxPx, where);
        else *handled = false;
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
            bool h;
            for (const Attribute &a : n.attributes)
                geometry(o.left, o.top, o.width, o.height, a.first, a.second, where, &h);
            warn(QStringLiteral("%1：不支持的对象（%2），打印时跳过").arg(where, el));
            return o;
        }
        if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Shape)
            o.frame.typ = 0;
        QString text;
        int textRank = 0; // Text beats Memo.UTF8W beats Memo.UTF8 beats Memo.Text
        QString picType, picData, propData;
        for (const Attribute &a : n.attributes) {
            const QString &k = a.first;
            const QString &v = a.second;
            const bool memo = o.kind == ObjectKind::Memo;
            switch (objectAttribute(k)) {
            case A::Name: break;
            case A::Left: o.left = num(v, 0, -kMaxPx, kMaxPx, where); break;
            case A::Top: o.top = num(v, 0, -kMaxPx, kMaxPx, where); break;
            case A::Width: o.width = num(v, 0, 0, kMaxPx, where); break;
            case A::Height: o.height = num(v, 0, 0, kMaxPx, where); break;
            case A::Visible: o.visible = boolean(v, true); break;
            case A::Text: if (memo) { text = v; textRank = 4; } else o.extraAttributes.append(a); break;
            case A::MemoUtf8W: if (memo && textRank < 3) { text = v; textRank = 3; } break;
            case A::MemoUtf8: if (memo && textRank < 2) { text = decodeUtf8Attribute(v); textRank = 2; } break;
            case A::MemoText: if (memo && textRank < 1) { text = v; textRank = 1; } break;
            case A::DataSetName: o.dataSet = v; break;
            case A::DataSet: if (o.dataSet.isEmpty()) o.dataSet = v; break;
            case A::DataField: o.dataField = v; break;
            case A::AllowExpressions: o.allowExpressions = boolean(v, true); break;
            case A::HAlign: o.hAlign = v == QLatin1String("haRight") ? HAlign::Right : v == QLatin1String("haCenter") ? HAlign::Center : v == QLatin1String("haBlock") ? HAlign::Block : HAlign::Left; break;
            case A::VAlign: o.vAlign = v == QLatin1String("vaCenter") ? VAlign::Center : v == QLatin1String("vaBottom") ? VAlign::Bottom : VAlign::Top; break;
            case A::WordWrap: o.wordWrap = boolean(v, true); break;
            case A::GapX: o.gapX = num(v, 2, 0, 1000, where); break;
            case A::GapY: o.gapY = num(v, 1, 0, 1000, where); break;
            case A::LineSpacing: o.lineSpacing = num(v, 2, -100, 1000, where); break;
            case A::Font: fontAttribute(o.font, k, v, where); break;
            case A::ParentFont: o.parentFont = boolean(v, true); break;
            case A::FrameTyp: o.frame.typ = frameTyp(v); break;
            case A::FrameWidth: o.frame.width = num(v, 1, 0, 100, where); break;
            case A::FrameColor: o.frame.color = color(v, kColorBlack); break;
            case A::FrameStyle: o.frame.style = frameStyle(v); break;
            case A::Color: o.fill = color(v, kColorNone); break;
            case A::FormatKind: o.format.kind = v == QLatin1String("fkNumeric") ? FormatKind::Numeric : v == QLatin1String("fkDateTime") ? FormatKind::DateTime : FormatKind::Text; break;
            case A::FormatStr: o.format.formatStr = v; break;
            case A::HideZeros: o.hideZeros = boolean(v, false); break;
            case A::Diagonal: if (o.kind == ObjectKind::Line) o.diagonal = boolean(v, false); else o.extraAttributes.append(a); break;
            case A::Shape: if (o.kind == ObjectKind::Shape) o.shape = v == QLatin1String("skRoundRectangle") ? ShapeKind::RoundRectangle : v == QLatin1String("skEllipse") ? ShapeKind::Ellipse : ShapeKind::Rectangle; else o.extraAttributes.append(a); break;
            case A::Curve: if (o.kind == ObjectKind::Shape) o.curve = num(v, 0, 0, 1000, where); else o.extraAttributes.append(a); break;
            case A::Stretched: if (o.kind == ObjectKind::Picture) o.stretched = boolean(v, true); else o.extraAttributes.append(a); break;
            case A::KeepAspectRatio: if (o.kind == ObjectKind::Picture) o.keepAspectRatio = boolean(v, true); else o.extraAttributes.append(a); break;
            case A::Center: if (o.kind == ObjectKind::Picture) o.center = boolean(v, false); else o.extraAttributes.append(a); break;
            case A::PictureType: picType = v; break;
            case A::PictureData: picData = v; break;
            case A::PicturePropData: propData = v; o.extraAttributes.append(a); break;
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
        return o;
    }

    bool band(const XmlNode &n, BandKind kind, Band &b, QString *error)
    {
        b.kind = kind;
        b.name = n.attribute(QStringLiteral("Name"));
        const QString where = b.name.isEmpty() ? n.name : b.name;
        for (const Attribute &a : n.attributes) {
            bool h;
            geometry(b.left, b.top, b.width, b.height, a.first, a.second, where, &h);
            if (h || a.first == QLatin1String("Name"))
                continue;
            if (a.first == QLatin1String("Visible")) b.visible = boolean(a.second, true);
            else if (a.first == QLatin1String("DataSetName") || a.first == QLatin1String("DataSet")) { if (a.first == QLatin1String("DataSetName") || b.dataSet.isEmpty()) b.dataSet = a.second; }
            else if (a.first == QLatin1String("RowCount")) b.rowCount = int(num(a.second, 0, 0, 10000, where));
            else if (a.first == QLatin1String("ReprintOnNewPage")) b.reprintOnNewPage = boolean(a.second, false);
            else b.extraAttributes.append(a);
        }
        for (const XmlNode &c : n.children) {
            if (!c.name.startsWith(QLatin1String("Tfrx")) || !c.name.endsWith(QLatin1String("View"))) {
                b.extraChildren.append(c);
                continue;
            }
            if (++objectCount > limits.maxObjects) {
                *error = QStringLiteral("对象数量超过 %1 个").arg(limits.maxObjects);
                return false;
            }
            b.objects.append(object(c));
        }
        return true;
    }

    bool page(const XmlNode &n, ReportPage &p, QString *error)
    {
        p.name = n.attribute(QStringLiteral("Name"));
        const QString where = p.name.isEmpty() ? n.name : p.name;
        bool fontSeen = false;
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
            else if (fontAttribute(p.font, k, v, where)) fontSeen = true;
            else p.extraAttributes.append(a);
        }
        Q_UNUSED(fontSeen);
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
            for (BandKind k : kinds)
                if (c.name == bandKindElement(k)) {
                    if (!band(c, k, item.band, error))
                        return false;
                    known = true;
                    break;
                }
            if (!known) {
                item.isBand = false;
                item.raw = c;
                if (c.name.startsWith(QLatin1String("Tfrx")))
                    warn(QStringLiteral("%1：不支持的带区或对象（%2），打印时跳过").arg(c.attribute(QStringLiteral("Name")), c.name));
            }
            p.items.append(std::move(item));
        }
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
        if (!readXmlNode(rootElement, root, 0, xl, count, &err)) {
            res.error = err;
            return res;
        }
    }

    Template &t = res.tmpl;
    t.version.clear();
    t.scriptLanguage.clear();
    t.printer.clear();
    Reader rd{limits, t.warnings};
    for (const Attribute &a : root.attributes) {
        const QString &k = a.first;
        if (k == QLatin1String("Version")) t.version = a.second;
        else if (k == QLatin1String("ScriptLanguage")) t.scriptLanguage = a.second;
        else if (k == QLatin1String("ScriptText.Text")) t.scriptText = a.second;
        else if (k == QLatin1String("PrintOptions.Printer")) t.printer = a.second;
        else if (k == QLatin1String("PrintOptions.Copies")) t.copies = int(rd.num(a.second, 1, 1, 999, k));
        else if (k == QLatin1String("ReportOptions.Name")) t.reportName = a.second;
        else t.extraAttributes.append(a);
    }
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
        } else if (c.name == QLatin1String("TfrxReportPage")) {
            rd.warn(QStringLiteral("模板有多个页面，只使用第一页"));
        } else if (c.name == QLatin1String("TfrxDialogPage")) {
            rd.warn(QStringLiteral("对话框页面不支持，已忽略"));
        }
        t.rootItems.append(std::move(item));
    }
    if (!pageSeen) {
        res.error = QStringLiteral("模板没有报表页面");
        return res;
    }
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

    void num(const char *name, double v) { w.writeAttribute(QLatin1String(name), formatNumber(v)); }
    void boolean(const char *name, bool v) { w.writeAttribute(QLatin1String(name), v ? QStringLiteral("True") : QStringLiteral("False")); }
    void text(const char *name, const QString &v) { w.writeAttribute(QLatin1String(name), v); }
    void integer(const char *name, qint64 v) { w.writeAttribute(QLatin1String(name), QString::number(v)); }

    void font(const FontSpec &f)
    {
        integer("Font.Color", f.color);
        integer("Font.Height", f.height);
        text("Font.Name", f.name);
        integer("Font.Style", f.style);
    }

    void frame(const FrameSpec &f, bool withTyp)
    {
        if (f.color != kColorBlack) integer("Frame.Color", f.color);
        if (f.style != FrameStyle::Solid)
            text("Frame.Style", f.style == FrameStyle::Dash ? QStringLiteral("fsDash") : f.style == FrameStyle::Dot ? QStringLiteral("fsDot") : QStringLiteral("fsDashDot"));
        if (withTyp && f.typ) integer("Frame.Typ", f.typ);
        if (f.width != 1) num("Frame.Width", f.width);
    }

    void extras(const AttributeList &attrs)
    {
        for (const Attribute &a : attrs)
            w.writeAttribute(a.first, a.second);
    }

    void object(const ReportObject &o)
    {
        if (o.kind == ObjectKind::Unsupported) {
            writeXmlNode(w, o.raw);
            return;
        }
        static const char *const elements[] = {"TfrxMemoView", "TfrxLineView", "TfrxShapeView", "TfrxPictureView"};
        w.writeStartElement(QLatin1String(elements[int(o.kind)]));
        text("Name", o.name);
        num("Left", o.left);
        num("Top", o.top);
        num("Width", o.width);
        num("Height", o.height);
        if (!o.visible) boolean("Visible", false);
        switch (o.kind) {
        case ObjectKind::Memo:
            if (!o.allowExpressions) boolean("AllowExpressions", false);
            if (o.fill != kColorNone) integer("Color", o.fill);
            if (!o.dataField.isEmpty()) text("DataField", o.dataField);
            if (!o.dataSet.isEmpty()) { text("DataSet", o.dataSet); text("DataSetName", o.dataSet); }
            if (o.format.kind != FormatKind::None || !o.format.formatStr.isEmpty()) {
                text("DisplayFormat.FormatStr", o.format.formatStr);
                text("DisplayFormat.Kind", o.format.kind == FormatKind::Numeric ? QStringLiteral("fkNumeric") : o.format.kind == FormatKind::DateTime ? QStringLiteral("fkDateTime") : QStringLiteral("fkText"));
            }
            if (!o.parentFont) font(o.font);
            frame(o.frame, true);
            if (o.gapX != 2) num("GapX", o.gapX);
            if (o.gapY != 1) num("GapY", o.gapY);
            if (o.hAlign != HAlign::Left)
                text("HAlign", o.hAlign == HAlign::Right ? QStringLiteral("haRight") : o.hAlign == HAlign::Center ? QStringLiteral("haCenter") : QStringLiteral("haBlock"));
            if (o.hideZeros) boolean("HideZeros", true);
            if (o.lineSpacing != 2) num("LineSpacing", o.lineSpacing);
            if (!o.parentFont) boolean("ParentFont", false);
            if (o.vAlign != VAlign::Top)
                text("VAlign", o.vAlign == VAlign::Center ? QStringLiteral("vaCenter") : QStringLiteral("vaBottom"));
            if (!o.wordWrap) boolean("WordWrap", false);
            text("Text", o.text);
            break;
        case ObjectKind::Line:
            if (o.diagonal) boolean("Diagonal", true);
            frame(o.frame, false);
            break;
        case ObjectKind::Shape:
            if (o.fill != kColorNone) integer("Color", o.fill);
            if (o.curve != 0) num("Curve", o.curve);
            frame(o.frame, false);
            if (o.shape != ShapeKind::Rectangle)
                text("Shape", o.shape == ShapeKind::RoundRectangle ? QStringLiteral("skRoundRectangle") : QStringLiteral("skEllipse"));
            break;
        case ObjectKind::Picture:
            if (o.center) boolean("Center", true);
            if (!o.keepAspectRatio) boolean("KeepAspectRatio", false);
            if (!o.stretched) boolean("Stretched", false);
            frame(o.frame, true);
            if (!o.pictureData.isEmpty()) {
                text("Picture.Type", o.pictureType);
                text("Picture.Data", QString::fromLatin1(o.pictureData.toBase64()));
            }
            break;
        case ObjectKind::Unsupported:
            break;
        }
        extras(o.extraAttributes);
        for (const XmlNode &c : o.extraChildren)
            writeXmlNode(w, c);
        w.writeEndElement();
    }

    void band(const Band &b)
    {
        w.writeStartElement(bandKindElement(b.kind));
        text("Name", b.name);
        num("Left", b.left);
        num("Top", b.top);
        num("Width", b.width);
        num("Height", b.height);
        if (!b.visible) boolean("Visible", false);
        if (!b.dataSet.isEmpty()) { text("DataSet", b.dataSet); text("DataSetName", b.dataSet); }
        if (b.rowCount) integer("RowCount", b.rowCount);
        if (b.reprintOnNewPage) boolean("ReprintOnNewPage", true);
        extras(b.extraAttributes);
        for (const ReportObject &o : b.objects)
            object(o);
        for (const XmlNode &c : b.extraChildren)
            writeXmlNode(w, c);
        w.writeEndElement();
    }

    void page(const ReportPage &p)
    {
        w.writeStartElement(QStringLiteral("TfrxReportPage"));
        text("Name", p.name);
        num("PaperWidth", p.paperWidth);
        num("PaperHeight", p.paperHeight);
        integer("PaperSize", p.paperSize);
        text("Orientation", p.landscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"));
        num("LeftMargin", p.leftMargin);
        num("RightMargin", p.rightMargin);
        num("TopMargin", p.topMargin);
        num("BottomMargin", p.bottomMargin);
        font(p.font);
        extras(p.extraAttributes);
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
    Writer wr{w};
    if (!t.version.isEmpty()) wr.text("Version", t.version);
    if (!t.scriptLanguage.isEmpty()) wr.text("ScriptLanguage", t.scriptLanguage);
    if (!t.scriptText.isEmpty()) wr.text("ScriptText.Text", t.scriptText);
    if (!t.printer.isEmpty()) wr.text("PrintOptions.Printer", t.printer);
    wr.integer("PrintOptions.Copies", t.copies);
    if (!t.reportName.isEmpty()) wr.text("ReportOptions.Name", t.reportName);
    wr.extras(t.extraAttributes);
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
    return out;
}

bool saveTemplate(const Template &t, const QString &path, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    f.write(serializeTemplate(t));
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace report
