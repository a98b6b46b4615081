#pragma once
#include "core/db/memtable.h"
#include "receipts/receiptprint.h"
#include "receipts/ui/reportcomponent.h"

#include <QList>
#include <QString>

#include <memory>

class QWidget;

// Printing receipts on a print style's template. Every call has its own
// report component and print tables, so calls on the UI thread and on
// workers never share engine state.
//
// The order of a print: the style and its template (a missing, unknown,
// non-bare or unreadable one is refused with its text), the receipt's
// tables, the preparation; then, without a preview, a printer must exist
// ("没有可用的打印机！"); only then the count, the log row and the receipt SMS
// (send type 2) are committed in one transaction, the caller's printqty
// raised (on the UI thread: by PrintReceipt itself, which runs there, or by
// the caller of a worker's PrintReceipts in its step on the UI thread), and
// the report printed or previewed. A refusal counts nothing.

// A receipt that is no longer in the database is not printed.
inline const QString kReceiptMissingText = QStringLiteral("单据不存在或已被删除！");

// What a print call leaves: the prepared report (PrintReceipts, and the
// export mode of both), the last receipt's header table (FDM_PrintData1),
// the style, and the receipts prepared, in the order of the pages.
struct ReceiptPrintJob {
    bool ok = false;
    QString error; // the refusal or failure; empty when ok
    std::shared_ptr<ReportComponent> report;
    MemTable header;
    PrintStyleRow style;
    QList<CountedReceipt> receipts;
};

// design not 0: the designer on the style's template (the datasets with
// their fields and no rows); nothing else. saleId below 1: the preview of
// the empty template; nothing is written. exportMode: prepared for the
// caller's export, neither shown nor printed nor counted (the export counts
// each written file with CountExportedReceipts). Otherwise the print is
// counted and the receipt previewed (the operator's preview flag) or
// printed without a dialog; with countInDataset 1 the caller's row of the
// receipt in `dataset` (columns saleid, printqty) shows the new count.
// Refusals and failures are shown (ShowInfoBox) except in export mode.
// May run on a worker in export mode; otherwise on the UI thread.
ReceiptPrintJob PrintReceipt(int design, qint64 saleId, MemTable *dataset, int countInDataset, int printCfgId,
                             bool exportMode);

// The receipts (their saleids in the order of the selection, taken on the
// UI thread) as one prepared report, in the reverse order of the
// selection, each with its own pages. Unless exporting they are counted in
// one transaction; a failure anywhere counts none. The caller raises the
// counted receipts (job.receipts) in its list and shows or prints the report
// (OutputPreparedReport) or exports it, on the UI thread. Runs on a worker
// or the UI thread; touches no table of the caller and shows nothing itself.
ReceiptPrintJob PrintReceipts(const QList<qint64> &selection, int printCfgId, bool exportMode);

// After an export wrote the file of a job: counts its receipts with the
// export text in one transaction. Throws when the transaction fails.
void CountExportedReceipts(const ReceiptPrintJob &job);

// Shows the prepared report (the operator's preview flag) or prints it
// without a dialog; a failure is shown.
void OutputPreparedReport(const ReceiptPrintJob &job, QWidget *parent = nullptr);

// The printers receipt printing sees. The program leaves it as the system
// lookup; tests point its setUpPrinter at a PDF file.
PrinterLookup &ReceiptPrinterLookup();
