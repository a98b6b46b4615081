#pragma once
#include "receipts/report/export.h"
#include "receipts/report/layout.h"
#include "receipts/ui/reportpreview.h"
#include "receipts/ui/reportprinting.h"

#include <functional>
#include <memory>

class QWidget;

// The report component of the data module (frxReport1), shaped like the
// component the printing routines were written against: load a template,
// bind the two datasets, find an object, prepare (clearing or appending),
// show, print, design, export. It holds no state shared with other
// instances: each printing call should use its own.
class ReportComponent {
public:
    explicit ReportComponent(const report::ReportFunctions *functions = nullptr);
    ~ReportComponent();

    // False with error() set ("样式文件不存在或丢失！" / "样式文件格式错误！").
    bool LoadFromFile(const QString &path);
    const QString &error() const { return error_; }
    const QString &fileName() const { return path_; }

    // The frxDBDataset1 / frxDBDataset2 snapshots.
    void SetDatasets(report::DataSources data) { data_ = std::move(data); }
    const report::DataSources &datasets() const { return data_; }

    report::ReportObject *FindObject(const QString &name);
    report::Template &tmpl();
    const report::Template &tmpl() const { return tmpl_; }

    bool PrepareReport(bool clearLastReport = true);
    const report::PreparedReport &prepared() const { return prepared_; }
    // Adds to the prepared report what the caller found it prints wrongly
    // (report::PreparedReport::cautions); the next clearing preparation
    // drops them.
    void AddCautions(const QStringList &cautions) { prepared_.cautions.append(cautions); }
    report::PreparedReport takePrepared() { return std::move(prepared_); }

    // Prepares anew and shows the preview; true when it was printed from there.
    bool ShowReport(QWidget *parent = nullptr);
    // `counting`: what each print from the preview counts (PreviewCounting).
    bool ShowPreparedReport(QWidget *parent = nullptr, PreviewCounting counting = {});
    PrintResult Print(bool showDialog, QWidget *parent = nullptr,
                      const PrinterLookup &lookup = PrinterLookup::system());
    report::ExportResult Export(report::ExportFormat format, const QString &file,
                                const report::ExportOptions &options = {}) const;

    // Opens the designer modally on the loaded file (the datasets give the
    // field lists); true when it saved. Tests may replace the designer.
    bool DesignReport(QWidget *parent = nullptr);
    using DesignerHook = std::function<bool(QWidget *parent, const QString &path, const report::DataSources &data)>;
    static void SetDesigner(DesignerHook hook);

private:
    const report::ReportFunctions *functions_;
    report::Template tmpl_;
    std::unique_ptr<report::Preparer> preparer_; // rebuilt when the template changes
    report::DataSources data_;
    report::PreparedReport prepared_;
    QString path_;
    QString error_;
};
