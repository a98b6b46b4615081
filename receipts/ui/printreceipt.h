#pragma once
#include "core/db/memtable.h"
#include "core/session.h"
#include "core/settings/systemsettings.h"
#include "receipts/digitboxes.h"
#include "receipts/receiptprint.h"
#include "receipts/ui/reportcomponent.h"
#include "shell/window/windowworkers.h"

#include <QList>
#include <QString>

#include <memory>

class QWidget;
class WorkerLink;

// Answers the question asked before printing receipts whose digit boxes
// cannot hold their amounts: true for 是. An empty one asks with AskYesNo
// on the UI thread and answers 否 elsewhere.
using AskBeforePrinting = std::function<bool(const QString &question)>;

// Printing receipts on a print style's template. Every call has its own
// report component and print tables, so calls on the UI thread and on
// workers never share engine state.
//
// The order of a print: the style and its template (a missing, unknown,
// non-bare or unreadable one is refused with its text), the receipt's
// tables, the preparation; then, without a preview, a printer must exist
// ("没有可用的打印机！"); then the job is handed to the printer, and only
// once the print server took it the count, the log row and the receipt SMS
// (send type 2) are committed in one transaction (printcounting.h: a job
// taken after the bound when it is taken, a count the database would not
// take when it is free); a preview counts when its 打印 hands the job over,
// never when it opens. All
// of that runs on a worker (PrepareReceiptPrint, PrintReceipts); on the UI
// thread the caller's printqty is raised and the report designed or
// previewed (ShowReceiptPrint, OutputPreparedReport). A window runs both
// halves with StartPrintReceipts. A refusal, or a print that failed or that
// the print server did not take in time, counts nothing.
//
// A receipt whose amount the style's digit boxes cannot hold (DigitBoxOverflows)
// is named in the preview's 提醒, and a print without preview asks first, on
// the worker before anything is counted (AskBeforePrinting); 否 prints and
// counts nothing. The export asks before it writes the receipt's file.

// A receipt that is no longer in the database is not printed.
inline const QString kReceiptMissingText = QStringLiteral("单据不存在或已被删除！");
// The busy text while a print is prepared.
inline const QString kPrintLoadingText = QStringLiteral("正在加载打印报表，请稍候......");

// One print as its caller asks for it: plain values. The session values a
// print needs (the operator the count is logged for, the program folder its
// template lies in, the settings, the preview flag) are stamped on it with
// WithSession where the request is made, on the UI thread, and travel with
// it: the worker reads no global, and a request (or a job holding one) made
// on a worker reads nothing at all.
struct ReceiptPrintRequest {
    int design = 0;     // not 0: the designer on the style's template, nothing else
    qint64 saleId = 0;  // below 1: the preview of the empty template, nothing written
    int printCfgId = 0; // the style
    // Prepared for the caller's export: neither shown nor printed nor
    // counted (the export counts each written file with CountExportedReceipts).
    bool exportMode = false;
    Session session{};
    SystemSettings settings{};
    bool preview = false; // preview instead of printing
};

// The request with the session values of now: the operator and the program
// folder, the settings and the operator's preview flag. UI thread (the
// session's own check sees it called elsewhere).
ReceiptPrintRequest WithSession(ReceiptPrintRequest request);

// What a print leaves: the prepared report (PrintReceipts, and the export
// mode of both), the last receipt's header table (FDM_PrintData1), the
// style, the receipts prepared, in the order of the pages, and what the UI
// thread is to do with it.
struct ReceiptPrintJob {
    enum class Output {
        None,     // a refusal, or an export: nothing to show
        Designer, // the designer on the template
        Template, // the empty template previewed
        Prepared, // the counted receipts previewed or printed
    };
    bool ok = false;
    QString error; // the refusal or failure; empty when ok
    Output output = Output::None;
    std::shared_ptr<ReportComponent> report;
    MemTable header;
    PrintStyleRow style;
    QList<CountedReceipt> receipts;
    ReceiptPrintRequest request;
    // The amounts the style's digit boxes cannot hold, of every receipt
    // prepared (also the prepared report's cautions).
    QList<DigitBoxOverflow> overflows;
    // The question about them was answered 否: nothing printed or counted.
    bool declined = false;
    // Printed without a preview: handed to the printer on the worker.
    bool printed = false;
    // Its count written on the worker (printed without a preview).
    bool counted = false;
};

// The worker half of one receipt's print: reads, prepares and, unless
// exporting or designing or showing the empty template, checks the printer,
// prints (without a preview) and then counts the print (asking first, see AskBeforePrinting). Shows
// nothing itself.
ReceiptPrintJob PrepareReceiptPrint(const ReceiptPrintRequest &request, const AskBeforePrinting &ask = {});

// The UI half: the refusal or failure shown, or the designer, the empty
// template, or (after raising the printqty of the receipt's row in
// `dataset`, columns saleid and printqty, when one is given) the preview or
// the print. A failed print is shown and left in job.error. False when
// nothing was shown but the failure.
bool ShowReceiptPrint(ReceiptPrintJob &job, MemTable *dataset, QWidget *parent);

// Both halves for a window (the requests are stamped WithSession here, on
// the UI thread): the receipts are prepared and counted one after
// the other on `workers` behind the busy window (kPrintLoadingText), then
// shown in turn on the UI thread. `dataset` (may be null) is the window's
// list of receipts, whose printqty each counted print raises; it must live
// as long as the workers. `then` runs on the UI thread after the last was
// shown (not when the window was closed meanwhile).
void StartPrintReceipts(WindowWorkers &workers, const QList<ReceiptPrintRequest> &requests, MemTable *dataset,
                        QWidget *parent, std::function<void()> then = {});

// The receipts (their saleids in the order of the selection, taken on the
// UI thread) as one prepared report, in the reverse order of the
// selection, each with its own pages. Unless exporting they are counted in
// one transaction; a failure anywhere counts none. The caller raises the
// counted receipts (job.receipts) in its list and shows or prints the report
// (OutputPreparedReport) or exports it, on the UI thread. Runs on a worker
// or the UI thread; touches no table of the caller and shows nothing itself.
// The request's saleId and design are not used. Digit boxes that cannot
// hold an amount are asked about once for all, before the count; 否 leaves
// the job declined, without receipts.
ReceiptPrintJob PrintReceipts(const QList<qint64> &selection, const ReceiptPrintRequest &request,
                              const AskBeforePrinting &ask = {});
// The same with the session values of now (tests, benchmarks; UI thread).
inline ReceiptPrintJob PrintReceipts(const QList<qint64> &selection, int printCfgId, bool exportMode)
{
    ReceiptPrintRequest r;
    r.printCfgId = printCfgId;
    r.exportMode = exportMode;
    return PrintReceipts(selection, WithSession(r));
}

// After an export wrote the file of a job: counts its receipts with the
// export text in one transaction, for the operator of the job's request.
// Throws when the transaction fails.
void CountExportedReceipts(const ReceiptPrintJob &job);

// Shows the prepared report (the preview flag of the job's request) or,
// when the job was not printed on its worker, prints it without a dialog;
// a failure is shown and answered. The preview counts the receipts each
// time its 打印 hands them to the printer (a job taken after the bound when
// it is taken), and raises their printqty in `dataset` once they were.
PrintResult OutputPreparedReport(const ReceiptPrintJob &job, QWidget *parent = nullptr, MemTable *dataset = nullptr);

// The printers receipt printing sees. The program leaves it as the system
// lookup; tests point its setUpPrinter at a PDF file.
PrinterLookup &ReceiptPrinterLookup();
