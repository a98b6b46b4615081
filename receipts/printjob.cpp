#include "receipts/printjob.h"

#include "receipts/printerdevice.h"
#include "receipts/printserverconnection.h"

#include <QFile>
#include <QRandomGenerator>

#include <cups/cups.h>

#include <memory>

namespace {

// The options of a job: the instance's saved ones, ours over them.
class JobOptions {
public:
    ~JobOptions() { cupsFreeOptions(count_, options_); }
    void set(const char *name, const QByteArray &value) { count_ = cupsAddOption(name, value.constData(), count_, &options_); }
    int count() const { return count_; }
    cups_option_t *options() const { return options_; }

private:
    int count_ = 0;
    cups_option_t *options_ = nullptr;
};

} // namespace

HandedJob HandPdfToPrinter(const QString &printer, const QString &file, const QString &title,
                           const PrintJobOptions &options, int timeoutMs)
{
    HandedJob handed;
    const printserver::Http http = printserver::Connect({}, 0, timeoutMs);
    if (!http) {
        handed.error = QStringLiteral("无法连接打印服务（%1）").arg(QString::fromLocal8Bit(cupsServer()));
        return handed;
    }
    const QByteArray queue = QueueOfPrinter(printer).toUtf8();
    const QByteArray instance = printer.section(u'/', 1).toUtf8();
    JobOptions job;
    if (!instance.isEmpty()) {
        // the options the office saved with the instance, as lp takes them
        cups_dest_t *dest = cupsGetNamedDest(http.get(), queue.constData(), instance.constData());
        if (!dest) {
            handed.error = QStringLiteral("打印服务不认识打印机“%1”").arg(printer);
            return handed;
        }
        for (int i = 0; i < dest->num_options; ++i)
            job.set(dest->options[i].name, dest->options[i].value);
        cupsFreeDests(1, dest);
    }
    if (options.copies > 1) {
        job.set("copies", QByteArray::number(options.copies));
        if (options.collate)
            job.set("multiple-document-handling", "separate-documents-collated-copies");
    }
    static const char *const sides[] = {nullptr, "one-sided", "two-sided-long-edge", "two-sided-short-edge"};
    if (options.sides > 0 && options.sides < 4)
        job.set("sides", sides[options.sides]);
    if (!options.media.isEmpty())
        job.set("media", options.media.toUtf8());
    handed.jobId = cupsPrintFile2(http.get(), queue.constData(), QFile::encodeName(file).constData(),
                                  title.toUtf8().constData(), job.count(), job.options());
    if (handed.jobId <= 0) {
        handed.jobId = 0;
        handed.error = QString::fromUtf8(cupsLastErrorString());
        // the server's own refusals are client errors (0x04xx); a failed
        // connection or a wait that ran out is told as a server error
        handed.unanswered = cupsLastError() >= IPP_STATUS_ERROR_INTERNAL;
    }
    return handed;
}

QString UniqueJobName(const QString &title)
{
    const quint64 token = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1 #%2").arg(title).arg(token, 16, 16, QChar(u'0'));
}

FoundJob FindJobNamed(const QString &printer, const QString &name, int timeoutMs)
{
    FoundJob found;
    const printserver::Http http = printserver::Connect({}, 0, timeoutMs);
    if (!http)
        return found;
    const QByteArray queue = QueueOfPrinter(printer).toUtf8();
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(http.get(), &jobs, queue.constData(), 0, CUPS_WHICHJOBS_ALL);
    const QByteArray wanted = name.toUtf8();
    for (int i = 0; i < count; ++i) {
        if (jobs[i].title && wanted == jobs[i].title) {
            found.id = jobs[i].id;
            found.state = jobs[i].state;
        }
    }
    cupsFreeJobs(count, jobs);
    return found;
}

bool CancelPrintJob(const QString &printer, int id, int timeoutMs)
{
    const printserver::Http http = printserver::Connect({}, 0, timeoutMs);
    if (!http)
        return false;
    return cupsCancelJob2(http.get(), QueueOfPrinter(printer).toUtf8().constData(), id, 0) == IPP_STATUS_OK;
}
