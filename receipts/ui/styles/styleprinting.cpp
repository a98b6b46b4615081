/*
 * Opens one print style in the report designer or in a preview. Both paths go through LoadStyle,
 * which reads the style's file name and title from pr_printcfg. It then loads that template from
 * the print folder and attaches a header dataset and a lines dataset that have fields but no rows.
 * The preview also puts the style's title into the template's Title object.
 */
#include "receipts/ui/styles/styleprinting.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/printfields.h"
#include "core/util/infobox.h"
#include "receipts/printdata.h"
#include "receipts/printtemplates.h"
#include "receipts/ui/reportcomponent.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// A dataset with the fields of a print select list (their aliases) and no rows.
report::ReportDataset EmptyDataset(const QString &name, const QString &selectList)
{
    report::ReportDataset ds;
    ds.name = name;
    // Each field is the text after " as " up to the next comma: "a.x as code,b.y as name" gives
    // code and name. Every field is typed as text.
    static const QRegularExpression alias(QStringLiteral(" as ([^,]+)"));
    for (auto it = alias.globalMatch(selectList); it.hasNext();) {
        ds.fields << it.next().captured(1);
        ds.kinds << report::FieldKind::Text;
    }
    return ds;
}

struct StyleRow {
    QString printFile;
    QString title;
};

StyleRow ReadStyle(int printcfgid)
{
    SqlConnection conn(gDbConnDefName);
    SqlQuery q = conn.query(QStringLiteral("select PrintFile,MydefineName from pr_printcfg where printcfgid=?"),
                            {printcfgid});
    StyleRow row;
    // With no row for the key the returned StyleRow stays empty.
    if (q.next()) {
        row.printFile = q.textValue(0);
        row.title = q.textValue(1);
    }
    return row;
}

// Loads the style's template with the empty datasets; false with the
// reason shown.
bool LoadStyle(ReportComponent &report, int printcfgid, QString *title)
{
    StyleRow style;
    try {
        style = ReadStyle(printcfgid);
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromUtf8(e.what()));
        return false;
    }
    // Only a bare file name is joined to PrintFolder. When the report reports no error, as when
    // the name was refused before loading, the template-missing text is shown.
    if (!IsBarePrintFileName(style.printFile)
        || !report.LoadFromFile(QDir(PrintFolder()).filePath(style.printFile))) {
        ShowInfoBox(report.error().isEmpty() ? kTemplateMissingText : report.error());
        return false;
    }
    report::DataSources data;
    data.datasets << EmptyDataset(kHeaderDatasetName, gPrintMasterFields)
                  << EmptyDataset(kLinesDatasetName, gPrintDetailFields);
    report.SetDatasets(std::move(data));
    if (title)
        *title = style.title;
    return true;
}

} // namespace

void DesignPrintStyle(QWidget *parent, int printcfgid)
{
    ReportComponent report;
    if (LoadStyle(report, printcfgid, nullptr))
        report.DesignReport(parent);
}

void PreviewPrintStyle(QWidget *parent, int printcfgid)
{
    ReportComponent report;
    QString title;
    if (!LoadStyle(report, printcfgid, &title))
        return;
    // A template without an object named Title is previewed unchanged.
    if (report::ReportObject *t = report.FindObject(QStringLiteral("Title"))) {
        t->visible = true;
        t->text = title;
        t->allowExpressions = false; // the title is printed as it is written
    }
    report.ShowReport(parent);
}
