#include "receipts/ui/reportprinting.h"

#include "core/programfiles.h"
#include "receipts/printerdevice.h"
#include "receipts/printjob.h"
#include "receipts/printsystem.h"
#include "receipts/report/fonts.h"
#include "receipts/report/painter.h"
#include "receipts/ui/programprintdialog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <cups/ipp.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <optional>

using report::PreparedPage;
using report::PreparedReport;

namespace {

QPageLayout layoutFor(const PreparedPage &page)
{
    return QPageLayout(QPageSize(QSizeF(page.widthMm(), page.heightMm()), QPageSize::Millimeter),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

QString NothingToPrintText()
{
    return QStringLiteral("没有可打印的页面");
}

} // namespace

PrinterLookup PrinterLookup::system()
{
    PrinterLookup l;
    l.printerNames = [] { return QPrinterInfo::availablePrinterNames(); };
    l.defaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };
    l.printerFacts = [](const QString &name) {
        PrinterFacts f;
        f.name = name;
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            return f;
        switch (info.state()) {
        case QPrinter::Idle:
            f.state = QStringLiteral("空闲");
            break;
        case QPrinter::Active:
            f.state = QStringLiteral("正在打印");
            break;
        case QPrinter::Aborted:
            f.state = QStringLiteral("已停止");
            break;
        case QPrinter::Error:
            f.state = QStringLiteral("出错");
            break;
        }
        f.model = info.makeAndModel();
        f.location = info.location();
        const QList<QPrinter::DuplexMode> modes = info.supportedDuplexModes();
        f.longSide = modes.contains(QPrinter::DuplexLongSide);
        f.shortSide = modes.contains(QPrinter::DuplexShortSide);
        return f;
    };
    return l;
}

std::unique_ptr<QPrinter> MakeDrawingPrinter()
{
    NoPrintServerOnThisThread offline;
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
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

namespace {

// The longest a job handed to the print server waits for its answer. Past
// the print's own bound it still comes to the caller's PrintTakenLate.
constexpr int kHandOverWaitMs = 120000;

// Paints the pages from `first` to `last` onto the printer; `paper`: a PDF
// that goes to a printer, drawn in the paper faces.
PrintResult paintPages(const PreparedReport &report, QPrinter &printer, qsizetype first, qsizetype last,
                       bool paper = false)
{
    PrintResult res;
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(report.pages[first]));
    QPainter p;
    if (!p.begin(&printer)) {
        res.error = QStringLiteral("打印机无法开始打印");
        return res;
    }
    const double scale = printer.resolution() / 96.0;
    // printed into a PDF file, the text must read back right; on paper the faces of the families show
    std::optional<report::PdfTextFaces> searchable;
    if (printer.outputFormat() == QPrinter::PdfFormat && !paper)
        searchable.emplace();
    for (qsizetype i = first; i <= last; ++i) {
        if (i > first) {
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

// A printer of the print system: refused when its output is a file or it
// takes no jobs; else the pages, painted for paper into a PDF file of our
// own, are handed to the print server, and the job it made is the answer.
PrintResult handToPrintServer(const PreparedReport &report, QPrinter &printer, qsizetype first, qsizetype last)
{
    PrintResult res;
    const QString name = printer.printerName();
    if (const QString refusal = PrinterDeviceRefusal(name); !refusal.isEmpty()) {
        res.error = refusal;
        return res;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        res.error = QStringLiteral("无法建立打印文件：") + folder.errorString();
        return res;
    }
    const QString file = folder.filePath(QStringLiteral("job.pdf"));
    {
        const std::unique_ptr<QPrinter> pages = MakeDrawingPrinter();
        pages->setOutputFormat(QPrinter::PdfFormat);
        pages->setOutputFileName(file);
        const PrintResult painted = paintPages(report, *pages, first, last, true);
        if (!painted.ok)
            return painted;
    }
    PrintJobOptions options;
    options.copies = printer.copyCount();
    options.collate = printer.collateCopies();
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
        options.sides = 2;
        break;
    case QPrinter::DuplexShortSide:
        options.sides = 3;
        break;
    default:
        options.sides = 0; // the printer's own (or its instance's)
    }
    options.media = layoutFor(report.pages[first]).pageSize().key();
    const QString title = UniqueJobName(printer.docName().isEmpty() ? QStringLiteral("收据") : printer.docName());
    const HandedJob job = HandPdfToPrinter(name, file, title, options, kHandOverWaitMs);
    if (job.jobId <= 0) {
        res.error = QStringLiteral("打印机“%1”没有接受打印任务（%2），未打印！").arg(name, job.error);
        if (job.unanswered) {
            res.printer = name;
            res.unansweredJob = title;
        }
        return res;
    }
    res.ok = true;
    res.jobId = job.jobId;
    return res;
}

std::atomic<int> g_sought{0};

// How often, and how far apart, an unanswered job is looked for.
constexpr int kSeekTries = 60;
constexpr auto kSeekPause = std::chrono::seconds(3);

// Looks for the job `handed` names in its printer's list, on a thread of
// its own, every 3 s for 3 minutes: found printing or printed, it goes to
// `takenLate` (counted, the clerk told); found waiting (pending, held,
// stopped) it is cancelled, as it was never answered and the clerk was
// told it did not print; cancelled or aborted by the server, nothing.
void SeekUnansweredJob(const PrintResult &handed, PrintTakenLate takenLate)
{
    ++g_sought;
    std::thread([handed, takenLate = std::move(takenLate)] {
        for (int i = 0; i < kSeekTries; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(kSeekPause);
            const FoundJob found = FindJobNamed(handed.printer, handed.unansweredJob, kPrintSystemBoundMs);
            if (found.id <= 0)
                continue;
            if (found.state == IPP_JOB_PROCESSING || found.state == IPP_JOB_COMPLETED) {
                if (takenLate)
                    takenLate(PrintResult{true, {}, found.id});
                break;
            }
            if (found.state == IPP_JOB_CANCELED || found.state == IPP_JOB_ABORTED)
                break;
            CancelPrintJob(handed.printer, found.id, kPrintSystemBoundMs); // looked at again next time
        }
        --g_sought;
    }).detach();
}

// `print` on a thread of the print system's within `boundMs`: its result,
// or kPrintServiceSilentText when it did not come in time; a job the
// server takes after that goes to `takenLate` when it comes.
PrintResult PrintWithin(std::function<PrintResult()> print, int boundMs, PrintTakenLate takenLate)
{
    struct Outcome {
        std::mutex mutex;
        std::optional<PrintResult> result;
        bool gaveUp = false;
    };
    auto outcome = std::make_shared<Outcome>();
    printsystem::RunWithin(
        [outcome, print = std::move(print), takenLate = std::move(takenLate)] {
            const PrintResult r = print();
            if (!r.unansweredJob.isEmpty())
                SeekUnansweredJob(r, takenLate);
            std::unique_lock lock(outcome->mutex);
            if (!outcome->gaveUp) {
                outcome->result = r;
                return;
            }
            lock.unlock();
            if (r.ok && r.jobId > 0 && takenLate)
                takenLate(r);
        },
        boundMs);
    std::lock_guard lock(outcome->mutex);
    if (outcome->result)
        return *outcome->result; // in time, or just after: the caller is told now
    outcome->gaveUp = true;
    return {false, kPrintServiceSilentText};
}

} // namespace

int UnansweredJobsSought()
{
    return g_sought.load();
}

int UnansweredJobSearchEndsWithinMs()
{
    // each try: a look at the list and a cancel, each to the print system's bound
    const int tryMs = int(std::chrono::milliseconds(kSeekPause).count()) + 2 * kPrintSystemBoundMs;
    return kHandOverWaitMs + kSeekTries * tryMs;
}

PrintResult printReport(const PreparedReport &report, QPrinter &printer)
{
    PrintResult res;
    if (report.pages.isEmpty()) {
        res.error = NothingToPrintText();
        return res;
    }
    // Looked at here, where the file would be opened: a printer set up by
    // any dialog or hook never writes over a file the program lives on.
    if (const QString target = printer.outputFileName(); !target.isEmpty()) {
        if (const QString refusal = ProgramFileTargetRefusal(target); !refusal.isEmpty()) {
            res.error = refusal;
            return res;
        }
    }
    qsizetype first = 0, last = report.pages.size() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qMin<qsizetype>(printer.fromPage(), report.pages.size()) - 1;
        last = qBound<qsizetype>(first, printer.toPage() - 1, report.pages.size() - 1);
    }
    if (printer.outputFileName().isEmpty() && printer.outputFormat() == QPrinter::NativeFormat
        && !printer.printerName().isEmpty())
        return handToPrintServer(report, printer, first, last);
    return paintPages(report, printer, first, last);
}

// Points the printer at the installed printer `name`: through the lookup's
// set-up where it has one, else as the system selects it.
static bool selectPrinter(QPrinter &printer, const QString &name, const PrinterLookup &lookup, PrintResult &res)
{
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
    return true;
}

static bool choosePrinter(QPrinter &printer, const PreparedReport &report, const PrinterLookup &lookup,
                          PrintResult &res)
{
    if (!selectPrinter(printer, ChoosePrinterName(report.printer, lookup), lookup, res))
        return false;
    printer.setCopyCount(std::max(1, report.copies));
    return true;
}

PrintResult checkPrinter(const PreparedReport &report, const PrinterLookup &lookup)
{
    const std::optional<PrintResult> asked = AskPrintSystem<PrintResult>([report, lookup] {
        PrintResult res;
        QPrinter printer(QPrinter::HighResolution);
        res.ok = choosePrinter(printer, report, lookup, res);
        return res;
    });
    return asked.value_or(PrintResult{false, kPrintServiceSilentText});
}

PrintResult printWithoutDialog(const PreparedReport &report, const PrinterLookup &lookup, PrintTakenLate takenLate)
{
    return PrintWithin(
        [report, lookup] {
            PrintResult res;
            QPrinter printer(QPrinter::HighResolution);
            if (!choosePrinter(printer, report, lookup, res))
                return res;
            return printReport(report, printer);
        },
        PrintJobBoundMs(report.pages.size()), std::move(takenLate));
}

namespace {

// What the print dialog offers: the installed printers with what they say
// of themselves, and the one proposed.
struct PrinterOffer {
    QList<PrinterFacts> printers;
    QString proposed;
};

PrinterOffer OfferPrinters(const QString &templatePrinter, const PrinterLookup &lookup)
{
    PrinterOffer offer;
    offer.proposed = ChoosePrinterName(templatePrinter, lookup);
    const QStringList names = lookup.printerNames ? lookup.printerNames() : QStringList();
    for (const QString &name : names) {
        PrinterFacts facts = lookup.printerFacts ? lookup.printerFacts(name) : PrinterFacts{};
        facts.name = name;
        offer.printers.append(facts);
    }
    return offer;
}

} // namespace

PrintResult printWithDialog(QWidget *parent, const PreparedReport &report, const PrinterLookup &lookup,
                            int currentPage, PrintTakenLate takenLate)
{
    PrintResult res;
    if (report.pages.isEmpty()) {
        res.error = NothingToPrintText();
        return res;
    }
    const std::optional<PrinterOffer> offer = AskPrintSystem<PrinterOffer>(
        [templatePrinter = report.printer, lookup] { return OfferPrinters(templatePrinter, lookup); });
    if (!offer) {
        res.error = kPrintServiceSilentText;
        return res;
    }
    if (offer->proposed.isEmpty()) {
        res.error = kNoPrinterText;
        return res;
    }
    ProgramPrintDialog dlg(parent, offer->printers, offer->proposed, int(report.pages.size()), currentPage,
                           std::max(1, report.copies));
    if (dlg.exec() != QDialog::Accepted) {
        res.error = kPrintCancelledText;
        return res;
    }
    const PrintChoice chosen = dlg.choice();
    return PrintWithin(
        [report, lookup, chosen] {
            PrintResult r;
            QPrinter printer(QPrinter::HighResolution);
            if (!selectPrinter(printer, chosen.printer, lookup, r))
                return r;
            printer.setCopyCount(chosen.copies);
            printer.setCollateCopies(chosen.collate);
            printer.setDuplex(chosen.duplex);
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(chosen.fromPage, chosen.toPage);
            return printReport(report, printer);
        },
        PrintJobBoundMs(report.pages.size()), std::move(takenLate));
}
