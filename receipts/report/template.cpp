/*
 * Answers questions about a report template and edits it: whether its script does anything,
 * lookups of memos and bands, font inheritance, and remarks about what it keeps but does not
 * print. hasScript strips comments and white space with scriptCore before comparing with the empty
 * defaults. keptButNotPrinted collects remarks from raw root items, raw page items,
 * bandsOfUnprintedDataBands, band extra children and the objects themselves, in that order. The
 * band kind helpers map each kind to its element name and its caption.
 */
#include "receipts/report/template.h"

#include <algorithm>

namespace report {

namespace {

// The script text without comments and white space, lower-cased. In Pascal
// "{ … }" is a comment; in the C-like languages it is a block.
QString scriptCore(const QString &s, bool pascal)
{
    QString out;
    qsizetype i = 0;
    // Moves i just past the closing marker, or to the end when none follows, so an unclosed
    // comment hides the rest of the text.
    auto skipTo = [&](QLatin1String close, qsizetype from) {
        const qsizetype e = s.indexOf(close, from);
        i = e < 0 ? s.size() : e + close.size();
    };
    while (i < s.size()) {
        const QStringView rest = QStringView(s).mid(i);
        if (rest.startsWith(u"//"))
            skipTo(QLatin1String("\n"), i + 2);
        else if (rest.startsWith(u"/*"))
            skipTo(QLatin1String("*/"), i + 2);
        else if (pascal && rest.startsWith(u"(*"))
            skipTo(QLatin1String("*)"), i + 2);
        else if (pascal && rest.startsWith(u'{'))
            skipTo(QLatin1String("}"), i + 1);
        else {
            if (!s[i].isSpace())
                out += s[i].toLower();
            ++i;
        }
    }
    return out;
}

} // namespace

bool Template::hasScript() const
{
    // The empty default of each script language the format knows: Pascal
    // "begin end.", C++ and JScript "{ }", Basic nothing.
    const bool pascal = scriptLanguage.isEmpty() || scriptLanguage.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) == 0;
    const QString core = scriptCore(scriptText, pascal);
    return !(core.isEmpty() || core == QLatin1String("beginend.") || core == QLatin1String("{}"));
}

// Only memos match; bands are searched in page order and objects in band order, and the pointer
// refers into the band's object list.
ReportObject *Template::findObject(const QString &name)
{
    for (Band *b : bands())
        for (ReportObject &o : b->objects)
            if (o.kind == ObjectKind::Memo && o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

const ReportObject *Template::findObject(const QString &name) const
{
    // The const overload reuses the search; nothing is changed through it.
    return const_cast<Template *>(this)->findObject(name);
}

// Bands in document order, skipping items kept raw; the pointers refer into the page items.
QList<Band *> Template::bands()
{
    QList<Band *> out;
    for (PageItem &it : page.items)
        if (it.isBand)
            out.append(&it.band);
    return out;
}

QList<const Band *> Template::bands() const
{
    QList<const Band *> out;
    for (const PageItem &it : page.items)
        if (it.isBand)
            out.append(&it.band);
    return out;
}

// Object, then band, then page: an object with parentFont takes its band's font unless the band
// has parentFont too, then the page's. The reference is to a member of one of the arguments.
const FontSpec &effectiveFont(const ReportPage &page, const Band &band, const ReportObject &o)
{
    if (!o.parentFont)
        return o.font;
    return band.parentFont ? page.font : band.font;
}

namespace {

bool isObjectElement(const QString &name)
{
    // Element names ending in View or Object are objects, not bands.
    return name.endsWith(QLatin1String("View")) || name.endsWith(QLatin1String("Object"));
}

// A data band of the format that we keep but do not lay out.
bool isUnprintedDataBand(const XmlNode &raw)
{
    // A Tfrx element whose name ends in Data or starts with TfrxDataBand and that is not
    // Vertical="True"; vertical ones get their own remark in keptButNotPrinted.
    return (raw.name.endsWith(QLatin1String("Data")) || raw.name.startsWith(QLatin1String("TfrxDataBand")))
           && raw.name.startsWith(QLatin1String("Tfrx"))
           && raw.attribute(QStringLiteral("Vertical")).compare(QLatin1String("True"), Qt::CaseInsensitive) != 0;
}

} // namespace

QList<UnprintedBand> bandsOfUnprintedDataBands(const Template &t)
{
    // A visible laid-out band or a kept data band, with the top used for ordering.
    struct Entry {
        double top;
        const Band *band; // null for a kept data band
        QString name;
    };
    QList<Entry> entries;
    for (const PageItem &it : t.page.items) {
        if (it.isBand) {
            // Hidden bands take no part: they neither claim nor end a header or footer.
            if (it.band.visible)
                entries.append({it.band.top, &it.band, it.band.name});
        } else if (isUnprintedDataBand(it.raw)) {
            bool ok = false;
            // Top may be written with a decimal comma; a value that does not parse counts as 0.
            const double top = it.raw.attribute(QStringLiteral("Top")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            entries.append({ok ? top : 0, nullptr, it.raw.attribute(QStringLiteral("Name"))});
        }
    }
    // Stable, so entries with the same top keep document order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.top < b.top; });
    QList<UnprintedBand> out;
    const Band *pendingHeader = nullptr;
    QString open;     // the kept data band above, until its footer came
    // A header waits for the next data band: a kept one claims it, a laid-out one clears it. A
    // kept data band stays open until a footer claims it or a laid-out data band closes it. Header
    // at 100, kept band at 140 and Footer at 180 return both Header and Footer with the kept band
    // as owner.
    for (const Entry &e : entries) {
        if (!e.band) {
            if (pendingHeader)
                out.append({pendingHeader, e.name});
            pendingHeader = nullptr;
            open = e.name;
            continue;
        }
        switch (e.band->kind) {
        case BandKind::Header: pendingHeader = e.band; break;
        case BandKind::MasterData:
        case BandKind::DetailData:
            pendingHeader = nullptr;
            open.clear();
            break;
        case BandKind::Footer:
            if (!open.isEmpty()) {
                out.append({e.band, open});
                open.clear();
            }
            break;
        default: break;
        }
    }
    return out;
}

QList<TemplateIssue> keptButNotPrinted(const Template &t)
{
    QList<TemplateIssue> out;
    for (const RootItem &it : t.rootItems) {
        const QString name = it.raw.attribute(QStringLiteral("Name"));
        // Only root children kept raw draw remarks; the page and the dataset list do not.
        if (it.kind != RootItem::Raw)
            continue;
        // A raw report page is a page other than the one laid out; a data page is remarked only
        // when it holds components.
        if (it.raw.name == QLatin1String("TfrxReportPage"))
            out.append({name, QStringLiteral("只打印第一个页面，此页面保留但不打印")});
        else if (it.raw.name == QLatin1String("TfrxDialogPage"))
            out.append({name, QStringLiteral("对话框页面保留但不使用")});
        else if (it.raw.name == QLatin1String("TfrxDataPage") && !it.raw.children.isEmpty())
            out.append({name, QStringLiteral("数据页面上的数据库组件保留但不使用")});
    }
    for (const PageItem &it : t.page.items) {
        // Raw page items without the Tfrx prefix draw no remark.
        if (it.isBand || !it.raw.name.startsWith(QLatin1String("Tfrx")))
            continue;
        const QString name = it.raw.attribute(QStringLiteral("Name"));
        // The object test comes first, so an object element is remarked as an object whatever its
        // Vertical attribute.
        if (isObjectElement(it.raw.name))
            out.append({name, QStringLiteral("直接放在页面上的对象（%1）保留但不打印").arg(it.raw.name)});
        else if (it.raw.attribute(QStringLiteral("Vertical")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            out.append({name, QStringLiteral("竖向带区（%1）保留但不打印").arg(it.raw.name)});
        else
            out.append({name, QStringLiteral("不支持的带区（%1）保留但不打印").arg(it.raw.name)});
    }
    // Each entry holds a band, never null, since bandsOfUnprintedDataBands appends only bands.
    for (const UnprintedBand &u : bandsOfUnprintedDataBands(t))
        out.append({u.band->name, QStringLiteral("%1属于不打印的带区“%2”，也不打印").arg(bandKindCaption(u.band->kind), u.owner)});
    for (const Band *b : t.bands()) {
        for (const XmlNode &c : b->extraChildren)
            if (c.name.startsWith(QLatin1String("Tfrx")))
                out.append({c.attribute(QStringLiteral("Name")), QStringLiteral("不支持的对象（%1）保留但不打印").arg(c.name)});
        for (const ReportObject &o : b->objects) {
            // HTML is remarked only when the text has a '<'; without one there is no tag to lose.
            if (o.kind == ObjectKind::Unsupported)
                out.append({o.name, QStringLiteral("不支持的对象（%1）保留但不打印").arg(o.raw.name)});
            else if (o.kind == ObjectKind::Memo && o.htmlTags && o.text.contains(QLatin1Char('<')))
                out.append({o.name, QStringLiteral("HTML 格式标记不生效，文字按纯文本打印")});
        }
    }
    return out;
}

// Does nothing without a memo named Title (case-insensitive). The field binding is cleared because
// a bound field would replace the text, and expressions and HTML are turned off so brackets and
// tags print as typed.
void setTitle(Template &t, const QString &text)
{
    if (ReportObject *o = t.findObject(QStringLiteral("Title"))) {
        o->visible = true;
        o->text = text;
        o->allowExpressions = false; // the title is printed as typed
        o->htmlTags = false;
        o->dataSet.clear();
        o->dataField.clear();
    }
}

// The empty result at the end comes only from a value outside the enum; the same holds for the
// caption below.
QString bandKindElement(BandKind k)
{
    switch (k) {
    case BandKind::ReportTitle: return QStringLiteral("TfrxReportTitle");
    case BandKind::PageHeader: return QStringLiteral("TfrxPageHeader");
    case BandKind::Header: return QStringLiteral("TfrxHeader");
    case BandKind::MasterData: return QStringLiteral("TfrxMasterData");
    case BandKind::DetailData: return QStringLiteral("TfrxDetailData");
    case BandKind::Footer: return QStringLiteral("TfrxFooter");
    case BandKind::ReportSummary: return QStringLiteral("TfrxReportSummary");
    case BandKind::PageFooter: return QStringLiteral("TfrxPageFooter");
    }
    return {};
}

QString bandKindCaption(BandKind k)
{
    switch (k) {
    case BandKind::ReportTitle: return QStringLiteral("报表标题");
    case BandKind::PageHeader: return QStringLiteral("页眉");
    case BandKind::Header: return QStringLiteral("列头");
    case BandKind::MasterData: return QStringLiteral("主数据");
    case BandKind::DetailData: return QStringLiteral("明细数据");
    case BandKind::Footer: return QStringLiteral("列脚");
    case BandKind::ReportSummary: return QStringLiteral("报表合计");
    case BandKind::PageFooter: return QStringLiteral("页脚");
    }
    return {};
}

// Only master and detail bands are data bands; headers and footers are not.
bool isDataBand(BandKind k)
{
    return k == BandKind::MasterData || k == BandKind::DetailData;
}

} // namespace report
