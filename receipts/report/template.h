#pragma once
#include "receipts/report/xmlnode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The report template: our model of the .fr3 structure (report -> page ->
// bands -> objects). Units as in those files: positions and sizes in pixels
// at 96 dpi, paper and margins in mm, colours as TColor integers ($00BBGGRR).
// A Template is a plain value: copy it, change the copy, nothing is shared.
namespace report {

constexpr double kPxPerMm = 96.0 / 25.4;
constexpr qint64 kColorNone = 536870911; // clNone: transparent
constexpr qint64 kColorBlack = 0;
constexpr qint64 kColorWhite = 16777215;

enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Center, Bottom };
// Frame styles and shape kinds of the format; Double and the rarer kinds are
// drawn as near as QPainter allows.
enum class FrameStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double };
enum class FormatKind { None, Text, Numeric, DateTime };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond, Diagonal1, Diagonal2 };

enum FrameSide { FrameLeft = 1, FrameRight = 2, FrameTop = 4, FrameBottom = 8 };
enum FontStyleBit { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };

struct FontSpec {
    QString name = QStringLiteral("宋体");
    int height = -13;    // negative: em height in px
    int style = 0;       // FontStyleBit
    qint64 color = kColorBlack;
    bool operator==(const FontSpec &) const = default;
};

struct FrameSpec {
    int typ = 0;          // FrameSide bits
    double width = 1;
    qint64 color = kColorBlack;
    FrameStyle style = FrameStyle::Solid;
    bool operator==(const FrameSpec &) const = default;
};

struct DisplayFormat {
    FormatKind kind = FormatKind::None;
    QString formatStr;
    bool operator==(const DisplayFormat &) const = default;
};

enum class ObjectKind { Memo, Line, Shape, Picture, Unsupported };

// How an element stood in the file it was read from: every attribute as
// written (name and text, in document order). A save writes the file's own
// text for every attribute the model did not change and adds only what was
// edited. Elements made in the designer have no source.
struct SourceForm {
    bool read = false;
    AttributeList attributes;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;

    // text (TfrxMemoView); data-bound pictures use dataSet and dataField too
    QString text;
    QString dataSet;     // with dataField: the whole text is that field
    QString dataField;
    bool allowExpressions = true;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    double gapX = 2, gapY = 1, lineSpacing = 2;
    FontSpec font;
    bool parentFont = true;
    DisplayFormat format;
    bool hideZeros = false;
    bool htmlTags = false; // AllowHTMLTags: tags are dropped, the text printed plain

    FrameSpec frame;     // lines and shapes use width, colour and style
    qint64 fill = kColorNone; // Color, or Fill.BackColor in newer files

    bool diagonal = false;                  // TfrxLineView
    ShapeKind shape = ShapeKind::Rectangle; // TfrxShapeView
    double curve = 0;

    bool stretched = true, keepAspectRatio = true, center = false; // TfrxPictureView
    QString pictureType;   // "png" / "jpeg"
    QByteArray pictureData; // encoded image bytes

    AttributeList extraAttributes; // unknown attributes, written back as read
    QList<XmlNode> extraChildren;  // unknown child elements
    XmlNode raw;                   // Unsupported: the element as read
    SourceForm source;
};

enum class BandKind {
    ReportTitle, PageHeader, Header, MasterData, DetailData, Footer, ReportSummary, PageFooter
};

struct Band {
    BandKind kind = BandKind::MasterData;
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    QString dataSet;       // data bands
    int rowCount = 0;      // data band without dataset
    bool reprintOnNewPage = false; // TfrxHeader
    FontSpec font;         // the font of objects with ParentFont, unless the band's own ParentFont
    bool parentFont = true;
    QList<ReportObject> objects;
    AttributeList extraAttributes;
    QList<XmlNode> extraChildren;  // kept as read (a table object, ...)
    QList<int> extraChildPositions; // how many objects stood before each of them
    SourceForm source;
};

// One child of the page, in document order: a band we lay out, or an element
// kept as read (group bands, child bands, ...).
struct PageItem {
    bool isBand = true;
    Band band;
    XmlNode raw;
};

struct ReportPage {
    QString name = QStringLiteral("Page1");
    double paperWidth = 210, paperHeight = 297; // mm, in the page's orientation
    int paperSize = 9;
    bool landscape = false;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    bool titleBeforeHeader = true; // the report title above the page header on page 1
    FontSpec font;
    QList<PageItem> items;
    AttributeList extraAttributes;
    SourceForm source;

    double bodyWidthPx() const { return (paperWidth - leftMargin - rightMargin) * kPxPerMm; }
    double bodyHeightPx() const { return (paperHeight - topMargin - bottomMargin) * kPxPerMm; }
};

// A child of the report root in document order: the page (index 0 of the
// used page), the dataset list, or an element kept as read.
struct RootItem {
    enum Kind { Datasets, Page, Raw } kind = Raw;
    XmlNode raw;
};

struct Template {
    QString version = QStringLiteral("1.0");
    QString scriptLanguage = QStringLiteral("PascalScript");
    QString scriptText;        // kept, never run
    QString printer = QStringLiteral("Default");
    int copies = 1;
    QString reportName;
    AttributeList extraAttributes;
    ReportPage page;
    QList<RootItem> rootItems; // document order of the root's children
    QStringList warnings;      // collected while loading
    SourceForm source;
    bool rawBytes = false;     // holds bytes no code page could read (kept, see templateio)

    // A script that does something: the format's empty default
    // ("begin end." and the like) is none.
    bool hasScript() const;
    // The first text object named `name` (case-insensitive), or null.
    ReportObject *findObject(const QString &name);
    const ReportObject *findObject(const QString &name) const;
    QList<Band *> bands();
    QList<const Band *> bands() const;
};

// The font an object is drawn with: its own, its band's, or the page's.
const FontSpec &effectiveFont(const ReportPage &page, const Band &band, const ReportObject &o);

// A remark about a template for the designer's warnings panel and the log.
struct TemplateIssue {
    QString object; // object or band name; empty for the whole template
    QString text;
};

// What the template holds that is kept on save but not printed: pages after
// the first, dialog pages, bands we do not lay out (group, child, sub-detail,
// vertical bands), objects placed straight on a page, table and other
// unsupported objects, HTML formatting in texts.
QList<TemplateIssue> keptButNotPrinted(const Template &t);

// The headers and footers that belong to a data band kept but not printed
// (a sub-detail band, a data band of a deeper level): by the format's
// positional rules a header belongs to the first data band below it and a
// footer to the data band above it. They are not printed either; `owner`
// names the data band.
struct UnprintedBand {
    const Band *band;
    QString owner;
};
QList<UnprintedBand> bandsOfUnprintedDataBands(const Template &t);

// Sets the "Title" text object (when present): visible, literal text.
void setTitle(Template &t, const QString &text);

QString bandKindElement(BandKind k);
QString bandKindCaption(BandKind k); // the designer's Chinese caption
bool isDataBand(BandKind k);

} // namespace report
