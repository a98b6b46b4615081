#include "receipts/ui/printreceipt.h"

#include "core/db/sqlerror.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "receipts/printdata.h"
#include "receipts/printtemplates.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace {

const QString kPrintFailedText = QStringLiteral("打印失败！");

QWidget *dialogParent() { return QApplication::activeWindow(); }

// The style and its template; false with job.error set.
bool openStyle(SqlConnection &conn, int printCfgId, ReceiptPrintJob &job)
{
    job.style = LoadPrintStyle(conn, printCfgId);
    if (!job.style.found || !IsBarePrintFileName(job.style.printFile)) {
        job.error = kTemplateMissingText;
        return false;
    }
    job.report = std::make_shared<ReportComponent>();
    if (!job.report->LoadFromFile(QDir(PrintFolder()).filePath(job.style.printFile))) {
        job.error = job.report->error();
        return false;
    }
    return true;
}

// One receipt's print tables into the job and its report.
CountedReceipt loadReceipt(SqlConnection &conn, qint64 saleId, bool printZero, ReceiptPrintJob &job)
{
    MemTable lines;
    LoadReceiptPrintData(conn, saleId, printZero, job.header, lines);
    job.report->SetDatasets(PrintDataSources(job.header, lines));
    return {saleId, job.header.isEmpty() ? QString() : job.header.value(0, u"单据编号").toString()};
}

QString failureText(const std::exception &e) { return kPrintFailedText + QStringLiteral("\r\n") + ExceptionText(e); }

ReceiptPrintJob finish(ReceiptPrintJob job, bool show)
{
    job.ok = job.error.isEmpty();
    if (!job.ok && show)
        ShowInfoBox(job.error);
    return job;
}

QList<qint64> countedIds(const ReceiptPrintJob &job)
{
    QList<qint64> ids;
    for (const CountedReceipt &r : job.receipts)
        ids.append(r.saleId);
    return ids;
}

// Counts the job's receipts. False with job.error set when the transaction
// failed.
bool commitCount(ReceiptPrintJob &job, bool exported)
{
    try {
        CountPrintedReceipts(job.receipts, PrintLogText(job.style.styleName, exported), CurrentOperator(),
                             CurrentSettings().smsSendType);
    } catch (const std::exception &e) {
        job.error = failureText(e);
        return false;
    }
    return true;
}

// Without a preview a printer must exist before anything is counted.
bool printerReady(ReceiptPrintJob &job)
{
    if (gPrintPreview)
        return true;
    const PrintResult r = checkPrinter(job.report->prepared(), ReceiptPrinterLookup());
    if (!r.ok)
        job.error = r.error;
    return r.ok;
}

} // namespace

PrinterLookup &ReceiptPrinterLookup()
{
    static PrinterLookup lookup = PrinterLookup::system();
    return lookup;
}

ReceiptPrintJob PrintReceipt(int design, qint64 saleId, MemTable *dataset, int countInDataset, int printCfgId,
                             bool exportMode)
{
    const SystemSettings s = CurrentSettings();
    const bool show = !exportMode;
    ReceiptPrintJob job;
    CountedReceipt receipt;
    try {
        SqlConnection conn(gDbConnDefName);
        if (!openStyle(conn, printCfgId, job))
            return finish(std::move(job), show);
        receipt = loadReceipt(conn, saleId, s.printZero, job);
        if (design != 0) { // the designer measures the template's texts against what was lately printed
            MemTable recentHeader, recentLines;
            LoadRecentPrintData(conn, recentHeader, recentLines);
            job.report->SetDatasets(LongestValuesSample(PrintDataSources(recentHeader, recentLines)));
        }
    } catch (const std::exception &e) {
        job.error = failureText(e);
        return finish(std::move(job), show);
    }
    if (design != 0) {
        job.report->DesignReport(dialogParent());
        return finish(std::move(job), show);
    }
    report::setTitle(job.report->tmpl(), PrintTitleText(s.companyName, job.style.mydefineName));
    if (saleId < 1) {
        if (!exportMode)
            job.report->ShowReport(dialogParent());
        else if (!job.report->PrepareReport(true))
            job.error = kPrintFailedText;
        return finish(std::move(job), show);
    }
    if (job.header.isEmpty()) {
        job.error = kReceiptMissingText;
        return finish(std::move(job), show);
    }
    if (!job.report->PrepareReport(true)) {
        job.error = kPrintFailedText;
        return finish(std::move(job), show);
    }
    job.receipts = {receipt};
    if (exportMode || !printerReady(job) || !commitCount(job, false))
        return finish(std::move(job), show);
    if (countInDataset == 1 && dataset) // on the UI thread, as every print that counts
        RaisePrintCounts(*dataset, countedIds(job));
    if (gPrintPreview) {
        job.report->ShowPreparedReport(dialogParent());
    } else {
        const PrintResult r = job.report->Print(false, dialogParent(), ReceiptPrinterLookup());
        if (!r.ok)
            job.error = r.error;
    }
    return finish(std::move(job), show);
}

ReceiptPrintJob PrintReceipts(const QList<qint64> &selection, int printCfgId, bool exportMode)
{
    const SystemSettings s = CurrentSettings();
    ReceiptPrintJob job;
    try {
        SqlConnection conn(gDbConnDefName);
        if (!openStyle(conn, printCfgId, job))
            return finish(std::move(job), false);
        report::setTitle(job.report->tmpl(), PrintTitleText(s.companyName, job.style.mydefineName));
        for (qsizetype i = selection.size() - 1; i >= 0; --i) {
            const CountedReceipt receipt = loadReceipt(conn, selection[i], s.printZero, job);
            if (job.header.isEmpty())
                continue; // a receipt deleted meanwhile
            if (!job.report->PrepareReport(job.receipts.isEmpty())) {
                job.error = kPrintFailedText;
                return finish(std::move(job), false);
            }
            job.receipts.append(receipt);
        }
    } catch (const std::exception &e) {
        job.error = failureText(e);
        return finish(std::move(job), false);
    }
    if (job.receipts.isEmpty()) {
        job.error = kReceiptMissingText;
        return finish(std::move(job), false);
    }
    if (!exportMode && printerReady(job))
        commitCount(job, false);
    return finish(std::move(job), false);
}

void CountExportedReceipts(const ReceiptPrintJob &job)
{
    ReceiptPrintJob counted;
    counted.style = job.style;
    counted.receipts = job.receipts;
    if (!commitCount(counted, true))
        throw SqlError(counted.error);
}

void OutputPreparedReport(const ReceiptPrintJob &job, QWidget *parent)
{
    if (!job.report || job.report->prepared().isEmpty())
        return;
    if (gPrintPreview) {
        job.report->ShowPreparedReport(parent);
        return;
    }
    const PrintResult r = job.report->Print(false, parent, ReceiptPrinterLookup());
    if (!r.ok)
        ShowInfoBox(r.error);
}
