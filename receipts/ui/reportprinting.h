#pragma once
#include "receipts/printsystem.h"
#include "receipts/report/prepared.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

// Printing a prepared report through the one painter. The page size of each
// page goes to the printer with a full page, so template coordinates are
// measured from the sheet's top-left corner.
inline const QString kNoPrinterText = QStringLiteral("没有可用的打印机！");
// The result of a print dialog the clerk cancelled (nothing to say).
inline const QString kPrintCancelledText = QStringLiteral("已取消");

struct PrintResult {
    bool ok = false;
    QString error;
    // A printer of the print system: the job the server made of the print
    // (ok only with one).
    int jobId = 0;
    // A job handed to `printer` whose hand-over was never answered: the
    // name it was given, by which it is sought in the server's list.
    QString printer = {}, unansweredJob = {};
};

// Told, on a thread of the print system's, of a job the print server took
// after the print's bound, when the caller had already been answered
// kPrintServiceSilentText: the print is on its way after all. Also told of
// a job whose hand-over was never answered (the caller told it failed or
// that the server is silent) once it is found printing or printed in the
// server's list by its name; one found waiting there is cancelled instead,
// so no such job prints uncounted (SeekUnansweredJob).
using PrintTakenLate = std::function<void(const PrintResult &)>;

// The searches for unanswered jobs still running (tests wait for them).
int UnansweredJobsSought();
// The longest from a job's hand-over until the search for it, where its
// hand-over went unanswered, has ended: the wait for the server's answer
// and every try of the search, each to its bound.
int UnansweredJobSearchEndsWithinMs();

// Which printers exist; tests replace it. Its functions are called on a
// thread of the print system's (printsystem.h), never on the window's.
struct PrinterLookup {
    std::function<QStringList()> printerNames;    // the installed printers
    std::function<QString()> defaultPrinterName;  // "" when none is the default
    std::function<PrinterFacts(const QString &)> printerFacts; // empty: the name alone
    // Sets up the chosen printer before it prints (tests point it at a PDF
    // file); empty in the program, which then accepts only a printer the
    // system can select.
    std::function<void(QPrinter &)> setUpPrinter;
    static PrinterLookup system();
};

// The printer a print goes to: the template's when it names an installed
// one ("Default" names none), else the default printer when it is
// installed, else the first installed printer; "" when none is installed.
QString ChoosePrinterName(const QString &templatePrinter, const PrinterLookup &lookup);

// Paints every page onto a printer that is already set up (name, output
// file), or the pages from fromPage() to toPage() when its print range is a
// page range. A printer that would write a file the program lives on (its
// output file a database, config.ini … or inside T_Zip:
// ProgramFileTargetRefusal) is refused with that message before anything is
// written, whoever set the printer up. A printer of the print system (its
// name, or an instance "queue/name") is refused when its output is a file,
// it takes no jobs or is stopped, or the print system cannot say
// (PrinterDeviceRefusal, receipts/printerdevice.h); else the pages are
// painted into a PDF file of its own and handed to the print server
// (HandPdfToPrinter, receipts/printjob.h) with the printer's copies, sides
// and paper: ok only when the server made a job of it (its id in jobId).
PrintResult printReport(const report::PreparedReport &report, QPrinter &printer);

// Whether a print without dialog of this report would find a printer:
// ok, or "没有可用的打印机！" (kPrintServiceSilentText when the print server
// did not answer in time).
PrintResult checkPrinter(const report::PreparedReport &report, const PrinterLookup &lookup = PrinterLookup::system());

// No dialog: the printer of ChoosePrinterName, the template's copies.
// "没有可用的打印机！" when no printer is installed or the chosen one cannot
// be selected (nothing is printed then, not even into a file). The whole
// print runs on a thread of the print system's, within PrintJobBoundMs;
// ok only once the job was handed over. A job the server takes after that
// bound goes to `takenLate`.
PrintResult printWithoutDialog(const report::PreparedReport &report,
                               const PrinterLookup &lookup = PrinterLookup::system(), PrintTakenLate takenLate = {});

// The program's print dialog first (ProgramPrintDialog: an installed
// printer, the pages, the copies; never a file), with the printer of
// ChoosePrinterName and the template's copies proposed and `currentPage`
// (the page a preview shows, 0: none) offered; kPrintCancelledText when
// cancelled, "没有可用的打印机！" when no printer is installed (no dialog then),
// kPrintServiceSilentText when the print server did not answer in time.
// The printers are asked of the print system, and the job handed to it, on
// threads of its own (printsystem.h): the window thread never waits on it.
// A job the server takes after the bound goes to `takenLate`.
PrintResult printWithDialog(QWidget *parent, const report::PreparedReport &report,
                            const PrinterLookup &lookup = PrinterLookup::system(), int currentPage = 0,
                            PrintTakenLate takenLate = {});

// A printer that only draws (a preview's): made without asking the print
// server anything, so it writes PDF and never waits.
std::unique_ptr<QPrinter> MakeDrawingPrinter();
