/*
 * Exports the selected receipts of a list as files through a print style's template on a worker,
 * and raises each receipt's print count in the list once its file is written. ExportPrintImages
 * gathers the targets and the export dialog's choices, held in the g-prefixed globals, on the UI
 * thread and hands an ExportRequest to ExportWorker. ExportWorker prepares each receipt, or all of
 * them at once in combined mode, and ExportOneImage writes, counts and reports back. An ExportRun
 * object keeps count of running exports and lives until the finish callback deletes it.
 */
#include "receipts/ui/receiptexport.h"

#include "core/db/datamodule.h"
#include "core/settings/systemsettings.h"
#include "core/util/fileutil.h"
#include "receipts/ui/printreceipt.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/window/listcontroller.h"
#include "shell/window/windowworkers.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>

bool gExportImageConfirmed = false;
int gExportImageStyleId = 0;
int gExportImageFormat = 0;
QString gExportImageDir;

namespace {

// A second-resolution stamp, used as the file name base when a receipt's header yields nothing.
QString timeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")); }

// Writes the prepared report of a job to its file and counts its receipts;
// the reason of a failure, or "". Amounts the style's digit boxes cannot
// hold are asked about first; 否 writes and counts nothing. *listGone: the
// list no longer takes the counts.
QString ExportOneImage(const ReceiptPrintJob &job, const ExportRequest &request, int n, const RaiseCounts &raise,
                       const AskBeforePrinting &ask, ExportOutcome &outcome, bool *listGone)
{
    // The overflow question comes before anything is written, and counting comes only after the
    // file exists, so a declined or failed write leaves the counts untouched; with no ask callback
    // an overflowing receipt is treated as declined.
    if (!job.overflows.isEmpty() && !(ask && ask(DigitBoxQuestion(job.overflows, true))))
        return kDigitBoxDeclinedText;
    if (!QDir().mkpath(request.dir))
        return QStringLiteral("无法创建导出路径：") + request.dir;
    const QString name = ExportFileName(request.pageNo, n, request.combined ? nullptr : &job.header, timeStamp(),
                                        request.format);
    const report::ExportResult written =
        job.report->Export(request.format, QDir(request.dir).filePath(name));
    if (!written.ok)
        return written.error.isEmpty() ? QStringLiteral("导出失败！") : written.error;
    // Files are recorded before counting, so a counting failure below leaves the written file in
    // outcome.files while the receipt also appears among the failures.
    outcome.files.append(written.files);
    try {
        CountPrintedReceipts(job.receipts, PrintLogText(job.style.styleName, true), job.request.session.op,
                             job.request.settings.smsSendType);
    } catch (const std::exception &e) {
        return QStringLiteral("导出打印次数保存失败：") + QString::fromUtf8(e.what());
    }
    // raise gives false once the list is gone; *listGone then stops ExportWorker's loop after this
    // receipt, which is already written and counted.
    if (raise) {
        QList<qint64> ids;
        for (const CountedReceipt &r : job.receipts)
            ids.append(r.saleId);
        *listGone = !raise(ids);
    }
    return {};
}

// The print of one receipt (or, for PrintReceipts, of the selection) for
// the export.
ReceiptPrintRequest exportRequest(const ExportRequest &request, qint64 saleId)
{
    // Copies the session values stamped on the UI thread; the combined export passes saleId 0
    // because PrintReceipts receives the whole selection separately.
    ReceiptPrintRequest r = request.print;
    r.saleId = saleId;
    r.printCfgId = request.styleId;
    r.exportMode = true;
    return r;
}

void addFailure(ExportOutcome &outcome, int n, const QString &reason)
{
    outcome.failures += FailedRecordLine(n, reason);
}

} // namespace

QString ExportFileName(int pageNo, int n, const MemTable *header, const QString &stamp, report::ExportFormat format)
{
    QString base;
    // The header's first row gives four fields joined by '_'; if all are blank after trimming, or
    // the header is absent as in combined mode, the stamp is used. For page 2, receipt 5 and
    // fields A, B, C, D the name is 2_5_A_B_C_D plus the extension, before BoundedFileName bounds
    // it.
    if (header && header->isActive() && !header->isEmpty()) {
        QStringList parts;
        for (const char16_t *field : {u"单据编号", u"收款日期", u"门牌号", u"业主姓名"})
            parts << header->value(0, field).toString();
        if (!parts.join(QString()).trimmed().isEmpty())
            base = parts.join(u'_');
    }
    if (base.isEmpty())
        base = stamp;
    return BoundedFileName(QStringLiteral("%1_%2_").arg(pageNo).arg(n) + base, report::exportExtension(format));
}

ExportOutcome ExportWorker(const ExportRequest &request, const RaiseCounts &raise, const AskBeforePrinting &ask)
{
    ExportOutcome outcome;
    if (request.targets.isEmpty())
        return outcome;
    // Combined mode makes one job and one file numbered 1; a failure is booked on the first
    // target's position, which is the last selected receipt.
    if (request.combined) {
        // the receipts in the order of the selection; PrintReceipts prepares
        // them from the last selected to the first
        QList<qint64> selection;
        for (auto it = request.targets.crbegin(); it != request.targets.crend(); ++it)
            selection.append(it->saleId);
        const ReceiptPrintJob job = PrintReceipts(selection, exportRequest(request, 0));
        bool listGone = false;
        const QString reason = job.ok ? ExportOneImage(job, request, 1, raise, ask, outcome, &listGone) : job.error;
        if (!reason.isEmpty())
            addFailure(outcome, request.targets.first().position, reason);
        return outcome;
    }
    // Separate mode goes on past failed receipts and stops only once the list is gone.
    bool listGone = false;
    for (const ExportedReceipt &t : request.targets) {
        if (listGone)
            break;
        const ReceiptPrintJob job = PrepareReceiptPrint(exportRequest(request, t.saleId));
        const QString reason =
            job.ok ? ExportOneImage(job, request, t.position, raise, ask, outcome, &listGone) : job.error;
        if (!reason.isEmpty())
            addFailure(outcome, t.position, reason);
    }
    return outcome;
}

namespace {

// UI-thread counter read by RunningReceiptExports, raised and lowered only by ExportRun's
// constructor and destructor.
int gRunningExports = 0;

// The workers of one export, living with the window of the grid.
class ExportRun : public QObject {
public:
    // Parented to the grid's window, so it is destroyed with the window even if the finish
    // callback has not run.
    explicit ExportRun(QWidget *window) : QObject(window), workers(window) { ++gRunningExports; }
    ~ExportRun() override { --gRunningExports; }
    WindowWorkers workers;
};

} // namespace

int RunningReceiptExports() { return gRunningExports; }

void ExportPrintImages()
{
    if (!Clt_DM1)
        return;
    // ExportGrid takes priority over ExportView; the cast gives null when the widget is not a
    // DataGrid, and the export then silently does nothing.
    auto *grid = qobject_cast<DataGrid *>(Clt_DM1->ExportGrid ? Clt_DM1->ExportGrid : Clt_DM1->ExportView);
    MemTable *table = Clt_DM1->ExportTable;
    if (!grid || !table)
        return;
    const QString key = Clt_DM1->ExportKeyField.isEmpty() ? QStringLiteral("saleid") : Clt_DM1->ExportKeyField;
    ExportRequest request;
    for (const ListController::RowTarget &t : ListController::batchTargetsOf(grid, *table, key))
        request.targets.append({t.position, t.key.toLongLong()});
    if (request.targets.isEmpty())
        return;
    request.pageNo = Clt_DM1->ExportPageNo;
    request.styleId = gExportImageStyleId;
    // The dialog's format index is clamped to the eight formats 0 to 7.
    request.format = report::ExportFormat(qBound(0, gExportImageFormat, 7));
    request.dir = gExportImageDir;
    request.combined = CurrentSettings().printFixed;
    // Session values are stamped here on the UI thread, before the request is copied into the
    // worker.
    request.print = WithSession({});

    QWidget *window = grid->window();
    auto *run = new ExportRun(window);
    // The guard lets the UI-side count update skip the table once the grid has been destroyed.
    QPointer<DataGrid> guard(grid);
    auto failures = std::make_shared<QString>();
    run->workers.start(
        kExportWaitText,
        [request, guard, table, failures, window = QPointer<QWidget>(window)](const WorkerLink &link) {
            // the counts go to the list on the UI thread; once its window is
            // closed they go nowhere and the export stops
            const RaiseCounts raise = [&link, guard, table](const QList<qint64> &ids) {
                // The table is touched only on the UI thread and only while the grid exists; what
                // link.ui reports becomes RaiseCounts' result, which ExportOneImage reads as
                // whether the list still takes counts.
                return link.ui([&] {
                    if (guard)
                        RaisePrintCounts(*table, ids);
                });
            };
            *failures = ExportWorker(request, raise, AskThroughLink(link, window)).failures;
        },
        [run, window, failures] {
            // Runs after the worker ends: any failures are listed over the window, and the run is
            // scheduled for deletion, which lowers the running-export count.
            if (!failures->isEmpty())
                ShowFailedRecords(window, *failures);
            run->deleteLater();
        });
}
