#include "receipts/report/templateform.h"

#include "receipts/report/templateio.h"

#include <algorithm>

namespace report {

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

QString objectKindElement(ObjectKind k)
{
    static const char *const elements[] = {"TfrxMemoView", "TfrxLineView", "TfrxShapeView", "TfrxPictureView"};
    return QString::fromLatin1(elements[std::min(int(k), 3)]);
}

namespace {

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

} // namespace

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

} // namespace report
