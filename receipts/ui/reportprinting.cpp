#include "receipts/ui/reportprinting.h"

#include "receipts/report/fonts.h"
#include "receipts/report/painter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <optional>

using report::PreparedPage;
using report::PreparedReport;

namespace {

QPageLayout layoutFor(const PreparedPage &page)
{
    return QPageLayout(QPageSize(QSizeF(page.widthMm(), page.heightMm()), QPageSize::Millimeter),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

PrinterLookup PrinterLookup::system()
{
    PrinterLookup l;
    l.printerNames = [] { return QPrinterInfo::availablePrinterNames(); };
    l.defaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };
    return l;
}

QString ChoosePrinterName(const QString &templatePrinter, const PrinterLookup &lookup)
{
    const QStringList installed = lookup.printerNames ? lookup.printerNames() : QStringList();
    if (installed.isEmpty())
        return {};
    if (templatePrinter.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0
        && installed.contains(templatePrinter))
        return templatePrinter;
    const QString fallback = lookup.defaultPrinterName ? lookup.defaultPrinterName() : QString();
    return installed.contains(fallback) ? fallback : installed.first();
}

PrintResult printReport(const PreparedReport &report, QPrinter &printer)
{
    PrintResult res;
    if (report.pages.isEmpty()) {
        res.error = QStringLiteral("没有可打印的页面");
        return res;
    }
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(report.pages.first()));
    QPainter p;
    if (!p.begin(&printer)) {
        res.error = QStringLiteral("打印机无法开始打印");
        return res;
    }
    const double scale = printer.resolution() / 96.0;
    // printed into a PDF file, the text must read back right; on paper the faces of the families show
    std::optional<report::PdfTextFaces> searchable;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        searchable.emplace();
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // pages of another template may have another size
            const QPageSize size = layoutFor(report.pages[i]).pageSize();
            if (!size.isEquivalentTo(printer.pageLayout().pageSize()))
                printer.setPageSize(size);
            if (!printer.newPage()) {
                res.error = QStringLiteral("打印中断");
                p.end();
                return res;
            }
        }
        report::paintPageScaled(p, report.pages[i], scale);
    }
    res.ok = p.end();
    if (!res.ok)
        res.error = QStringLiteral("打印失败");
    return res;
}

static bool choosePrinter(QPrinter &printer, const PreparedReport &report, const PrinterLookup &lookup,
                          PrintResult &res)
{
    const QString name = ChoosePrinterName(report.printer, lookup);
    if (!name.isEmpty())
        printer.setPrinterName(name);
    if (!name.isEmpty() && lookup.setUpPrinter) {
        lookup.setUpPrinter(printer);
    } else if (name.isEmpty() || printer.printerName() != name || printer.outputFormat() != QPrinter::NativeFormat) {
        // A name the printer cannot take leaves it writing a PDF file
        // without a name: that is no printer.
        res.error = kNoPrinterText;
        return false;
    }
    printer.setCopyCount(std::max(1, report.copies));
    return true;
}

PrintResult checkPrinter(const PreparedReport &report, const PrinterLookup &lookup)
{
    PrintResult res;
    QPrinter printer(QPrinter::HighResolution);
    res.ok = choosePrinter(printer, report, lookup, res);
    return res;
}

PrintResult printWithoutDialog(const PreparedReport &report, const PrinterLookup &lookup)
{
    PrintResult res;
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter(printer, report, lookup, res))
        return res;
    return printReport(report, printer);
}

PrintResult printWithDialog(QWidget *parent, const PreparedReport &report, const PrinterLookup &lookup)
{
    PrintResult res;
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter(printer, report, lookup, res))
        return res;
    QPrintDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("打印"));
    if (dlg.exec() != QDialog::Accepted) {
        res.error = QStringLiteral("已取消");
        return res;
    }
    return printReport(report, printer);
}
