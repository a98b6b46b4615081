#include "receipts/report/template.h"

namespace report {

bool Template::hasScript() const
{
    if (!scriptText.trimmed().isEmpty())
        return true;
    auto hasEvent = [](const AttributeList &attrs) {
        for (const Attribute &a : attrs)
            if (a.first.startsWith(QLatin1String("On")) && !a.second.isEmpty())
                return true;
        return false;
    };
    if (hasEvent(extraAttributes) || hasEvent(page.extraAttributes))
        return true;
    for (const Band *b : bands()) {
        if (hasEvent(b->extraAttributes))
            return true;
        for (const ReportObject &o : b->objects)
            if (hasEvent(o.extraAttributes))
                return true;
    }
    return false;
}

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
    return const_cast<Template *>(this)->findObject(name);
}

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

void setTitle(Template &t, const QString &text)
{
    if (ReportObject *o = t.findObject(QStringLiteral("Title"))) {
        o->visible = true;
        o->text = text;
        o->allowExpressions = false; // the title is printed as typed
        o->dataSet.clear();
        o->dataField.clear();
    }
}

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

bool isDataBand(BandKind k)
{
    return k == BandKind::MasterData || k == BandKind::DetailData;
}

} // namespace report
