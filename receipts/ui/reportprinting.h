#pragma once
#include "receipts/report/prepared.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// Printing a prepared report through the one painter. The page size of each
// page goes to the printer with a full page, so template coordinates are
// measured from the sheet's top-left corner.
inline const QString kNoPrinterText = QStringLiteral("没有可用的打印机！");

struct PrintResult {
    bool ok = false;
    QString error;
};

// Which printers exist; tests replace it.
struct PrinterLookup {
    std::function<bool()> anyPrinter;               // is any printer installed?
    std::function<QString()> defaultPrinterName;    // "" = the system default
    static PrinterLookup system();
};

// Paints every page onto a printer that is already set up (name, output file).
PrintResult printReport(const report::PreparedReport &report, QPrinter &printer);

// No dialog: the template's printer when it names an installed one, else the
// default printer; the template's copies. "没有可用的打印机！" when none.
PrintResult printWithoutDialog(const report::PreparedReport &report,
                               const PrinterLookup &lookup = PrinterLookup::system());

// The printer dialog first; false when cancelled.
PrintResult printWithDialog(QWidget *parent, const report::PreparedReport &report,
                            const PrinterLookup &lookup = PrinterLookup::system());
