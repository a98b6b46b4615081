#pragma once
#include "receipts/report/export.h"
#include "receipts/ui/reportprinting.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPrintPreviewWidget;
class QPrinter;

// What the preview does once its 打印 was taken by the print server: on the
// UI thread after each such print (`printed`), and for a job the server took
// after the bound when it is taken (`takenLate`, on a thread of the print
// system's). The receipts are counted here, never when the preview opens.
struct PreviewCounting {
    std::function<void()> printed;
    PrintTakenLate takenLate;
};

// The preview window: the prepared pages painted by the same routine as the
// printer and PDF, with print (the program's print dialog: a printer, never a
// file; a file is 导出's), export to the eight formats,
// zoom and page navigation. Modal; printed() tells whether it printed.
// Under the pages, 提醒 names every field of the receipts shown that does
// not fit its box on paper (a number set smaller or printed as "…", a text
// cut) and what the preparation found wrong, after the report's cautions
// (an amount its digit boxes cannot hold), about which printing and
// exporting ask first; it is hidden when there is nothing to say.
class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(report::PreparedReport report, QWidget *parent = nullptr);
    ~ReportPreviewDialog() override;

    bool printed() const { return printed_; }
    const report::PreparedReport &report() const { return report_; }
    int pageCount() const;
    int currentPage() const;
    QPrintPreviewWidget *previewWidget() const { return preview_; }
    QStringList warnings() const;

    // Asks for a target file; tests replace it. Empty = cancelled.
    std::function<QString(report::ExportFormat)> chooseExportFile;
    PrinterLookup printerLookup = PrinterLookup::system();
    PreviewCounting counting;

    // Writes the report in `format` to `file` (images one file per page) and
    // reports a failure in a message box. Used by the export menu.
    report::ExportResult exportTo(report::ExportFormat format, const QString &file);

public slots:
    void print();
    void goToPage(int page);

private:
    void paintPages(QPrinter *printer);
    void updateNavigation();
    void setZoomPercent(int percent);
    QString askExportFile(report::ExportFormat format);
    // The question about the report's cautions, when it has some: true for 是.
    bool goesOn(bool exporting);

    report::PreparedReport report_;
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget *preview_ = nullptr;
    QLabel *pageLabel_ = nullptr;
    QListWidget *warnings_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QAction *first_ = nullptr, *prev_ = nullptr, *next_ = nullptr, *last_ = nullptr;
    bool printed_ = false;
};
