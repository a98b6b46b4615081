/*
 * Wraps a print template, its data sources and the last prepared report behind load, prepare,
 * preview, print, export and design calls. The preparer is built lazily from the template and
 * dropped wherever the template may change. Print, Export and ShowPreparedReport use prepared_ as
 * it stands and do not prepare.
 */
#include "receipts/ui/reportcomponent.h"

#include "receipts/printtemplates.h"
#include "receipts/reportfunctions.h"
#include "receipts/ui/designer/reportdesigner.h"
#include "receipts/ui/reportpreview.h"

namespace {

// One hook shared by all instances, empty until SetDesigner fills it.
ReportComponent::DesignerHook &designerHook()
{
    static ReportComponent::DesignerHook hook;
    return hook;
}

} // namespace

ReportComponent::ReportComponent(const report::ReportFunctions *functions)
    : functions_(functions ? functions : &ReceiptReportFunctions())
{
}

ReportComponent::~ReportComponent() = default;

bool ReportComponent::LoadFromFile(const QString &path)
{
    PrintTemplateLoad r = LoadTemplateFile(path);
    // On failure the previous template, preparer and path stay as they were; only error_ changes.
    if (!r.ok) {
        error_ = r.message;
        return false;
    }
    tmpl_ = std::move(r.tmpl);
    preparer_.reset();
    path_ = path;
    error_.clear();
    return true;
}

report::ReportObject *ReportComponent::FindObject(const QString &name)
{
    preparer_.reset(); // the caller may change the object
    return tmpl_.findObject(name);
}

report::Template &ReportComponent::tmpl()
{
    // A mutable reference allows edits to the template, so the preparer is dropped here just as in
    // FindObject.
    preparer_.reset();
    return tmpl_;
}

bool ReportComponent::PrepareReport(bool clearLastReport)
{
    // Built on first use after a reset; with clearLastReport false the preparation adds to
    // prepared_ instead of replacing it.
    if (!preparer_)
        preparer_ = std::make_unique<report::Preparer>(tmpl_, functions_);
    return preparer_->prepare(data_, prepared_, clearLastReport);
}

bool ReportComponent::ShowReport(QWidget *parent)
{
    if (!PrepareReport(true))
        return false;
    return ShowPreparedReport(parent);
}

bool ReportComponent::ShowPreparedReport(QWidget *parent, PreviewCounting counting)
{
    ReportPreviewDialog dlg(prepared_, parent);
    dlg.counting = std::move(counting);
    dlg.exec();
    return dlg.printed();
}

PrintResult ReportComponent::Print(bool showDialog, QWidget *parent, const PrinterLookup &lookup)
{
    return showDialog ? printWithDialog(parent, prepared_, lookup) : printWithoutDialog(prepared_, lookup);
}

report::ExportResult ReportComponent::Export(report::ExportFormat format, const QString &file,
                                             const report::ExportOptions &options) const
{
    return report::exportReport(prepared_, format, file, options);
}

bool ReportComponent::DesignReport(QWidget *parent)
{
    // Without a loaded file there is nothing for the designer to open.
    if (path_.isEmpty())
        return false;
    if (designerHook())
        return designerHook()(parent, path_, data_);
    return ReportDesigner::design(parent, path_, data_);
}

void ReportComponent::SetDesigner(DesignerHook hook)
{
    designerHook() = std::move(hook);
}
