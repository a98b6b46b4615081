#include "receipts/printjob.h"

#include "receipts/printerdevice.h"
#include "receipts/printserverconnection.h"

#include <QFile>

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
    }
    return handed;
}
