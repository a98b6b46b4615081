/*
 * Runs a receipt print in two halves. PrepareReceiptPrint and PrintReceipts run on a worker and
 * build a ReceiptPrintJob: they open the style's template, fill it with each receipt's tables and
 * prepare it. Without a preview they then check the printer, ask about digit-box overflows, hand
 * the report to the printer and only afterwards count. ShowReceiptPrint and OutputPreparedReport
 * act on the finished job on the UI thread, and StartPrintReceipts chains both halves through
 * WindowWorkers with a shared job list. Every exit passes through finish, which derives ok from
 * error.
 */
#include "receipts/ui/printreceipt.h"

#include "core/db/sqlerror.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "receipts/printdata.h"
#include "receipts/printtemplates.h"
#include "receipts/ui/printcounting.h"
#include "receipts/ui/reportpreview.h"
#include "shell/dialogs/askbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace {

const QString kPrintFailedText = QStringLiteral("打印失败！");

// The style and its template; false with job.error set.
bool openStyle(const PrintStyleRow &style, ReceiptPrintJob &job)
{
    job.style = style;
    // A style that was not found, or whose printFile fails IsBarePrintFileName, is refused with
    // kTemplateMissingText before any file is opened.
    if (!job.style.found || !IsBarePrintFileName(job.style.printFile)) {
        job.error = kTemplateMissingText;
        return false;
    }
    // Each job gets a fresh ReportComponent, so jobs on different threads share no report object.
    job.report = std::make_shared<ReportComponent>();
    const QDir folder(job.request.session.programPath(QStringLiteral("Print")));
    if (!job.report->LoadFromFile(folder.filePath(job.style.printFile))) {
        job.error = job.report->error();
        return false;
    }
    return true;
}

// One receipt's print tables into the job and its report.
CountedReceipt takeReceipt(const ReceiptPrintTables &tables, ReceiptPrintJob &job)
{
    job.header = tables.header;
    job.report->SetDatasets(PrintDataSources(tables.header, tables.lines));
    // The counted receipt carries the first header row's 单据编号, or an empty code when the header
    // has no rows.
    return {tables.saleId, job.header.isEmpty() ? QString() : job.header.value(0, u"单据编号").toString()};
}

// The prepared receipt's amounts that the style's digit boxes cannot hold:
// into the job and, for the preview's 提醒, the report's cautions.
void noteDigitBoxes(const DigitBoxReach &reach, ReceiptPrintJob &job)
{
    // Cautions go into the report for the preview. Overflows accumulate across receipts in
    // PrintReceipts, so one question covers them all.
    const QList<DigitBoxOverflow> found = DigitBoxOverflows(reach, job.report->datasets());
    QStringList cautions;
    for (const DigitBoxOverflow &o : found)
        cautions.append(DigitBoxOverflowText(o));
    job.report->AddCautions(cautions);
    job.overflows.append(found);
}

// A print without preview of receipts so named goes on only when the
// question is answered 是; else the job is declined, with nothing to count
// or print.
bool confirmed(ReceiptPrintJob &job, const AskBeforePrinting &ask)
{
    // There is nothing to ask without overflows, and a preview only shows them as cautions.
    if (job.overflows.isEmpty() || job.request.preview)
        return true;
    const QString question = DigitBoxQuestion(job.overflows, false);
    // Without an ask callback, the question is put with AskYesNo only on the UI thread; on a
    // worker the answer counts as 否 and the print is declined.
    const bool yes = ask ? ask(question)
                         : QThread::currentThread() == QCoreApplication::instance()->thread()
                               && AskYesNo(nullptr, question);
    if (!yes) {
        job.declined = true;
        // Clearing receipts leaves nothing to count or to raise in printqty.
        job.receipts.clear();
        job.output = ReceiptPrintJob::Output::None;
    }
    return yes;
}

QString failureText(const std::exception &e) { return kPrintFailedText + QStringLiteral("\r\n") + ExceptionText(e); }

ReceiptPrintJob finish(ReceiptPrintJob job)
{
    // ok follows from error alone, so a step fails only by setting error. A failed job's output
    // becomes None, so ShowReceiptPrint just shows the error.
    job.ok = job.error.isEmpty();
    if (!job.ok)
        job.output = ReceiptPrintJob::Output::None;
    return job;
}

QList<qint64> countedIds(const ReceiptPrintJob &job)
{
    QList<qint64> ids;
    for (const CountedReceipt &r : job.receipts)
        ids.append(r.saleId);
    return ids;
}

// The count of the job's print, for the operator of its request.
PrintCount countOf(const ReceiptPrintJob &job, bool exported)
{
    return {job.receipts, PrintLogText(job.style.styleName, exported), job.request.session.op,
            job.request.settings.smsSendType};
}

// Counts the job's print once the printer took it. False with job.error set
// when the count could not be written (it is then written later).
bool commitCount(ReceiptPrintJob &job)
{
    if (job.request.preview)
        return true; // counted when the preview's 打印 hands it over
    // A busy database still returns text while the retry runs in the background. The job keeps
    // that text as its error, so ok is false although the receipts were printed.
    if (const QString failed = CountTakenPrint(countOf(job, false)); !failed.isEmpty()) {
        job.error = failed;
        return false;
    }
    // counted lets ShowReceiptPrint raise printqty in the caller's dataset.
    job.counted = true;
    return true;
}

// Without a preview the job is handed to the printer before anything is
// counted: a refused or failed print counts nothing. False with job.error
// set when it was not handed over.
bool handedOver(ReceiptPrintJob &job)
{
    if (job.request.preview)
        return true;
    // CountWhenTakenLate is passed so that a job the server takes after the bound is counted at
    // that time.
    const PrintResult r =
        printWithoutDialog(job.report->prepared(), ReceiptPrinterLookup(), CountWhenTakenLate(countOf(job, false)));
    if (!r.ok) {
        job.error = r.error;
        return false;
    }
    // printed makes OutputPreparedReport return at once instead of printing a second time on the
    // UI thread.
    job.printed = true;
    return true;
}

// Without a preview a printer must exist before the question is asked.
bool printerReady(ReceiptPrintJob &job)
{
    // Runs before confirmed in the chain, so no question is asked when no printer is available.
    if (job.request.preview)
        return true;
    const PrintResult r = checkPrinter(job.report->prepared(), ReceiptPrinterLookup());
    if (!r.ok)
        job.error = r.error;
    return r.ok;
}

} // namespace

PrinterLookup &ReceiptPrinterLookup()
{
    // Created on first use and shared by every print in the process.
    static PrinterLookup lookup = PrinterLookup::system();
    return lookup;
}

ReceiptPrintJob PrepareReceiptPrint(const ReceiptPrintRequest &request, const AskBeforePrinting &ask)
{
    ReceiptPrintJob job;
    job.request = request;
    const bool design = request.design != 0;
    CountedReceipt receipt;
    try {
        const ReceiptPrintSet set =
            LoadReceiptPrintSet(request.printCfgId, {request.saleId}, request.settings.printZero, design);
        if (!openStyle(set.style, job))
            return finish(std::move(job));
        receipt = takeReceipt(set.receipts.front(), job);
        if (design) { // the designer measures the template's texts against what was lately printed
            job.report->SetDatasets(LongestValuesSample(PrintDataSources(set.recentHeader, set.recentLines)));
            job.output = ReceiptPrintJob::Output::Designer;
            return finish(std::move(job));
        }
    } catch (const std::exception &e) {
        job.error = failureText(e);
        return finish(std::move(job));
    }
    // The title joins the company name and the style's mydefineName.
    report::setTitle(job.report->tmpl(), PrintTitleText(request.settings.companyName, job.style.mydefineName));
    // A saleId below 1 has no receipt to count. Without exportMode the empty template is
    // previewed; with it, the template is prepared for the caller's export.
    if (request.saleId < 1) {
        if (!request.exportMode)
            job.output = ReceiptPrintJob::Output::Template;
        else if (!job.report->PrepareReport(true))
            job.error = kPrintFailedText;
        return finish(std::move(job));
    }
    // A positive saleId whose header comes back empty is no longer in the database.
    if (job.header.isEmpty()) {
        job.error = kReceiptMissingText;
        return finish(std::move(job));
    }
    if (!job.report->PrepareReport(true)) {
        job.error = kPrintFailedText;
        return finish(std::move(job));
    }
    noteDigitBoxes(DigitBoxReachOf(job.report->tmpl()), job);
    job.receipts = {receipt};
    // The order of the chain matters. An export stops after preparation; otherwise the printer
    // check, the question, the hand-over and the count run in turn, and each one stops the chain.
    // For example, a 否 answer makes confirmed false, with output None and ok still true, so
    // nothing is shown.
    if (request.exportMode || !printerReady(job) || !confirmed(job, ask) || !handedOver(job) || !commitCount(job))
        return finish(std::move(job));
    // Reached only when not exporting and every step passed. With a preview nothing has been
    // printed yet; without one, the job was printed and counted on the worker.
    job.output = ReceiptPrintJob::Output::Prepared;
    return finish(std::move(job));
}

bool ShowReceiptPrint(ReceiptPrintJob &job, MemTable *dataset, QWidget *parent)
{
    if (!job.ok) {
        ShowInfoBox(job.error);
        return false;
    }
    switch (job.output) {
    case ReceiptPrintJob::Output::None:
        break;
    case ReceiptPrintJob::Output::Designer:
        job.report->DesignReport(parent);
        break;
    case ReceiptPrintJob::Output::Template:
        job.report->ShowReport(parent);
        break;
    case ReceiptPrintJob::Output::Prepared:
        // printqty is raised here only for a count already written on the worker; a preview raises
        // it later, inside OutputPreparedReport.
        if (dataset && job.counted)
            RaisePrintCounts(*dataset, countedIds(job));
        // A job printed on the worker returns from this at once.
        if (const PrintResult r = OutputPreparedReport(job, parent, dataset); !r.ok) {
            job.ok = false;
            job.error = r.error;
        }
        break;
    }
    return true;
}

ReceiptPrintRequest WithSession(ReceiptPrintRequest request)
{
    RequireInterfaceThread("WithSession");
    request.session = CurrentSession();
    request.settings = CurrentSettings();
    // The operator's personal preview setting overrides whatever the caller put in the request.
    request.preview = request.session.op.personal.printPreview;
    return request;
}

void StartPrintReceipts(WindowWorkers &workers, const QList<ReceiptPrintRequest> &asked, MemTable *dataset,
                        QWidget *parent, std::function<void()> then)
{
    // then still runs when there is nothing to print.
    if (asked.isEmpty()) {
        if (then)
            then();
        return;
    }
    QList<ReceiptPrintRequest> requests;
    // Stamped on the UI thread before the worker starts, so the worker reads only these copies.
    for (const ReceiptPrintRequest &r : asked)
        requests.append(WithSession(r));
    // Shared by both lambdas: the worker fills it and the UI-thread lambda reads it.
    auto jobs = std::make_shared<QList<ReceiptPrintJob>>();
    workers.start(
        kPrintLoadingText,
        [requests, jobs, parent = QPointer<QWidget>(parent)](const WorkerLink &link) {
            const AskBeforePrinting ask = AskThroughLink(link, parent);
            for (const ReceiptPrintRequest &r : requests)
                jobs->append(PrepareReceiptPrint(r, ask));
        },
        [jobs, dataset, parent = QPointer<QWidget>(parent), then = std::move(then)] {
            // Each job is copied because ShowReceiptPrint takes a non-const reference while the
            // list is read as const. A failure in one job does not stop the others.
            for (ReceiptPrintJob job : std::as_const(*jobs))
                ShowReceiptPrint(job, dataset, parent);
            if (then)
                then();
        });
}

ReceiptPrintJob PrintReceipts(const QList<qint64> &selection, const ReceiptPrintRequest &request,
                              const AskBeforePrinting &ask)
{
    ReceiptPrintJob job;
    job.request = request;
    try {
        QList<qint64> backwards; // the pages in the reverse order of the selection
        for (qsizetype i = selection.size() - 1; i >= 0; --i)
            backwards.append(selection[i]);
        // For example, selection {5, 7, 9} is loaded as {9, 7, 5}, and the pages follow that
        // order.
        const ReceiptPrintSet set =
            LoadReceiptPrintSet(request.printCfgId, backwards, request.settings.printZero, false);
        if (!openStyle(set.style, job))
            return finish(std::move(job));
        report::setTitle(job.report->tmpl(), PrintTitleText(request.settings.companyName, job.style.mydefineName));
        const DigitBoxReach reach = DigitBoxReachOf(job.report->tmpl());
        for (const ReceiptPrintTables &tables : set.receipts) {
            const CountedReceipt receipt = takeReceipt(tables, job);
            if (job.header.isEmpty())
                continue; // a receipt deleted meanwhile
            // Only the first receipt passes true to PrepareReport; the later ones pass false, so
            // they add their pages to the same prepared report.
            if (!job.report->PrepareReport(job.receipts.isEmpty())) {
                job.error = kPrintFailedText;
                return finish(std::move(job));
            }
            noteDigitBoxes(reach, job);
            job.receipts.append(receipt);
        }
    } catch (const std::exception &e) {
        job.error = failureText(e);
        return finish(std::move(job));
    }
    // If every selected receipt is missing, the job gets kReceiptMissingText.
    if (job.receipts.isEmpty()) {
        job.error = kReceiptMissingText;
        return finish(std::move(job));
    }
    // Unlike PrepareReceiptPrint, output is not set here; callers work from the prepared report
    // and job.receipts.
    if (!request.exportMode && printerReady(job) && confirmed(job, ask) && handedOver(job))
        commitCount(job);
    return finish(std::move(job));
}

void CountExportedReceipts(const ReceiptPrintJob &job)
{
    // Any failure, whether from the database or not, is rethrown as an SqlError carrying the
    // print-failed text, so callers catch a single type.
    const PrintCount count = countOf(job, true);
    try {
        CountPrintedReceipts(count.receipts, count.logText, count.op, count.smsSendType);
    } catch (const std::exception &e) {
        throw SqlError(failureText(e));
    }
}

PrintResult OutputPreparedReport(const ReceiptPrintJob &job, QWidget *parent, MemTable *dataset)
{
    if (!job.report || job.report->prepared().isEmpty() || job.declined || job.printed)
        return {true, {}}; // printed already, on the worker, before it was counted
    if (job.request.preview) {
        // counted each time the preview's 打印 hands the receipts over
        const PrintCount count = countOf(job, false);
        // printed counts and reports each hand-over from the preview's 打印, so printing twice
        // counts twice; takenLate covers a job the server takes late.
        PreviewCounting counting;
        counting.printed = [count] {
            if (const QString failed = CountTakenPrint(count); !failed.isEmpty())
                ShowInfoBox(failed);
        };
        counting.takenLate = CountWhenTakenLate(count);
        // printqty is raised only when ShowPreparedReport answers true.
        if (job.report->ShowPreparedReport(parent, std::move(counting)) && dataset)
            RaisePrintCounts(*dataset, countedIds(job));
        return {true, {}};
    }
    // Reached without a preview for a job not yet printed on the worker; a failure is shown here
    // and also returned.
    const PrintResult r = job.report->Print(false, parent, ReceiptPrinterLookup());
    if (!r.ok)
        ShowInfoBox(r.error);
    return r;
}
