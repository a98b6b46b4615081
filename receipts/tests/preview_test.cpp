// Output paths: printing without a dialog into a PDF printer, the refusal
// when no printer exists, and the preview window.
#include "receipts/testing/fixtures.h"
#include "receipts/testing/tools.h"
#include "receipts/printtemplates.h"
#include "receipts/ui/reportcomponent.h"
#include "receipts/ui/reportpreview.h"
#include "receipts/ui/reportprinting.h"
#include "testsupport/guisupport.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The sample receipt template filled with three records, which every test here expects to come out
// as three pages.
report::PreparedReport three()
{
    return fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                   {fixtures::r1(), fixtures::r2(), fixtures::r3()});
}

// Runs the pdfinfo tool on the file and returns its printed report, which the tests search for the
// page count and page size.
QString pdfInfo(const QString &file)
{
    return fixtures::runTool(QStringLiteral("pdfinfo"), {file});
}

} // namespace

TEST(Printing, APdfPrinterGetsEveryPageAtTheTemplatesSize)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    // Printing straight into a PDF-format QPrinter needs no dialog and no installed printer, so
    // the output can be read back with pdfinfo and pdftotext.
    const PrintResult r = printReport(three(), printer);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString info = pdfInfo(dir.filePath(QStringLiteral("printed.pdf")));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    // Width 683 points with an optional fraction, height 396 or 397, so rounding of the template's
    // size in either direction still passes.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+683(\\.\\d+)? x 39[67]")))) << info.toStdString();
    const QString text = fixtures::runTool(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("printed.pdf")), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("SK20230818003")));
}

TEST(Printing, NoPrinterIsReportedAndNothingIsPrinted)
{
    // Only printerNames is set here; with it returning an empty list the print stops with
    // kNoPrinterText.
    PrinterLookup none;
    none.printerNames = [] { return QStringList(); };
    const PrintResult r = printWithoutDialog(three(), none);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kNoPrinterText);
}

// The template's printer, else the default one, else the first installed
// printer; printers without a default one still print.
TEST(Printing, ThePrinterIsTheTemplatesTheDefaultOrTheFirstInstalled)
{
    // The template name "Default" in either case means the default printer. Example: default
    // "Gone" is not installed and the template says "default", so the first installed printer,
    // Office-A, is chosen. With nothing installed the result is empty even when both names are
    // given.
    const QStringList two = {QStringLiteral("Office-A"), QStringLiteral("Office-B")};
    const struct {
        QStringList installed;
        QString defaultPrinter;
        QString templatePrinter;
        QString chosen;
    } cases[] = {
        {two, QString(), QStringLiteral("Default"), QStringLiteral("Office-A")},
        {two, QString(), QString(), QStringLiteral("Office-A")},
        {two, QString(), QStringLiteral("Office-B"), QStringLiteral("Office-B")},
        {two, QStringLiteral("Office-B"), QStringLiteral("Default"), QStringLiteral("Office-B")},
        {two, QStringLiteral("Office-B"), QStringLiteral("Office-A"), QStringLiteral("Office-A")},
        {two, QStringLiteral("Office-B"), QStringLiteral("Gone"), QStringLiteral("Office-B")},
        {two, QStringLiteral("Gone"), QStringLiteral("default"), QStringLiteral("Office-A")},
        {{}, QStringLiteral("Office-A"), QStringLiteral("Office-A"), QString()},
    };
    for (const auto &c : cases) {
        PrinterLookup lookup;
        // The lambdas capture the case by reference; they are used only within this iteration's
        // ChoosePrinterName call.
        lookup.printerNames = [&c] { return c.installed; };
        lookup.defaultPrinterName = [&c] { return c.defaultPrinter; };
        EXPECT_EQ(ChoosePrinterName(c.templatePrinter, lookup), c.chosen)
            << c.templatePrinter.toStdString() << " / default " << c.defaultPrinter.toStdString();
    }
}

// A printer name that cannot be selected never turns the print into a PDF
// file without a name: it is reported as no printer.
TEST(Printing, APrinterThatCannotBeSelectedIsNoPrinter)
{
    PrinterLookup phantom;
    // An installed name that cannot actually be selected must give the same refusal as having no
    // printer.
    phantom.printerNames = [] { return QStringList{QStringLiteral("NoSuchPrinter-7f3a")}; };
    phantom.defaultPrinterName = [] { return QString(); };
    const PrintResult r = printWithoutDialog(three(), phantom);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kNoPrinterText);
}

TEST(Preview, ShowsEveryPageExportsAndSaysItDidNotPrint)
{
    QTemporaryDir dir;
    ReportPreviewDialog dlg(three());
    dlg.show();
    EXPECT_EQ(dlg.pageCount(), 3);
    EXPECT_EQ(dlg.previewWidget()->pageCount(), 3);
    dlg.goToPage(3);
    EXPECT_EQ(dlg.currentPage(), 3);
    // A page past the end is not taken: the current page stays at 3.
    dlg.goToPage(99);
    EXPECT_EQ(dlg.currentPage(), 3);

    const QString pdf = dir.filePath(QStringLiteral("from-preview.pdf"));
    // The export hook stands in for the file dialog and returns a path only for PDF, so the
    // triggered export writes to the temporary directory.
    dlg.chooseExportFile = [&](report::ExportFormat f) { return f == report::ExportFormat::Pdf ? pdf : QString(); };
    QAction *exportPdf = dlg.findChild<QAction *>(QStringLiteral("exportPDF"));
    ASSERT_NE(exportPdf, nullptr);
    exportPdf->trigger();
    EXPECT_TRUE(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));

    dlg.grab().save(fixtures::outputDir() + QStringLiteral("/preview.png"));
    // The reject is queued before exec starts, so the modal loop ends as soon as it runs and the
    // test can check that nothing was printed.
    QTimer::singleShot(0, &dlg, &QDialog::reject);
    dlg.exec();
    EXPECT_FALSE(dlg.printed());
}

// A name typed without a suffix in the preview's export dialog gets the
// suffix of the chosen type, and the file written is that one.
TEST(Preview, ANameTypedWithoutASuffixGetsTheFormatsSuffix)
{
    QTemporaryDir dir;
    ReportPreviewDialog dlg(three());
    dlg.show();
    // Handler run when the export's QFileDialog opens: it points the dialog at the temporary
    // directory and enters a name without ".pdf"; the directory must then hold only the suffixed
    // file.
    auto answer = WhenModalOpens<QFileDialog>([&](QFileDialog *f) {
        f->setDirectory(dir.path());
        SelectInFileDialog(f, QStringLiteral("收据三张"));
        static_cast<QDialog *>(f)->accept();
    });
    QAction *exportPdf = dlg.findChild<QAction *>(QStringLiteral("exportPDF"));
    ASSERT_NE(exportPdf, nullptr);
    exportPdf->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("收据三张.pdf")});
    EXPECT_TRUE(pdfInfo(dir.filePath(QStringLiteral("收据三张.pdf"))).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));
}

TEST(ReportComponent, LoadsFindsTheTitleAppendsAndRefusesBadFiles)
{
    ReportComponent c;
    // A missing file loads nothing and reports kTemplateMissingText.
    EXPECT_FALSE(c.LoadFromFile(QStringLiteral("/no/such.fr3")));
    EXPECT_EQ(c.error(), kTemplateMissingText);
    ASSERT_TRUE(c.LoadFromFile(fixtures::sampleFile(QStringLiteral("Sample_Deposit_S.fr3"))));
    report::setTitle(c.tmpl(), QStringLiteral("公司收押金"));
    ASSERT_NE(c.FindObject(QStringLiteral("title")), nullptr);
    c.SetDatasets(fixtures::sources(fixtures::r1()));
    // PrepareReport(true) starts a new prepared report and PrepareReport(false) appends to it, so
    // r1 then r3 gives two pages and starting anew with r3 gives one.
    ASSERT_TRUE(c.PrepareReport(true));
    c.SetDatasets(fixtures::sources(fixtures::r3()));
    ASSERT_TRUE(c.PrepareReport(false));
    EXPECT_EQ(c.prepared().pages.size(), 2);
    QTemporaryDir dir;
    EXPECT_TRUE(c.Export(report::ExportFormat::Pdf, dir.filePath(QStringLiteral("c.pdf"))).ok);
    ASSERT_TRUE(c.PrepareReport(true));
    EXPECT_EQ(c.prepared().pages.size(), 1);
}
