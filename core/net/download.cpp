/*
 * Downloads one web address into a file. DownloadToFile opens a FileBesideTarget and a
 * CurlSession, and passes every received block through WriteBlock and every progress call through
 * CurlProgress; both callbacks share one Transfer record. After perform it turns the record, the
 * libcurl code and the HTTP status into a DownloadResult. Only the last branch commits the file.
 */
#include "core/net/download.h"

#include "core/net/curlsession.h"
#include "core/util/durablewriter.h"

#include <QDir>

namespace {

// State shared by both callbacks during one perform; its pointers refer to objects of
// DownloadToFile that outlive the transfer.
struct Transfer {
    FileBesideTarget *file = nullptr;
    qint64 received = 0;
    bool writeFailed = false; // the file says why
    const DownloadProgress *progress = nullptr;
    const std::function<bool()> *cancelled = nullptr;
    bool stopped = false;
};

size_t WriteBlock(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const qint64 n = qint64(size * count);
    // Returning fewer bytes than offered makes libcurl end with a write error; writeFailed tells
    // the caller that the file, not the network, was the cause.
    if (!t->file->write(data, n)) {
        t->writeFailed = true;
        return 0; // ends the transfer
    }
    t->received += n;
    return size_t(n);
}

int CurlProgress(void *self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(self);
    // Either std::function may be empty, so each is tested before it is called.
    if (*t->cancelled && (*t->cancelled)()) {
        t->stopped = true;
        return 1; // aborts the transfer
    }
    // Nothing is reported before the first byte; an unknown total arrives as 0 and is passed on as
    // -1.
    if (*t->progress && now > 0)
        (*t->progress)(total > 0 ? qint64(total) : -1, qint64(now));
    return 0;
}

} // namespace

DownloadResult DownloadToFile(const QString &url, const QString &target, const DownloadProgress &progress,
                              const std::function<bool()> &cancelled)
{
    DownloadResult r;
    if (!IsWebAddress(url)) {
        r.error = QStringLiteral("不是 http 或 https 地址");
        return r;
    }
    // Written beside the target under a name of the program's own and put in
    // its place only when whole: a file the user keeps beside it is never
    // touched, and nothing is left behind on any path out.
    FileBesideTarget written(target);
    if (!written.isReady()) {
        r.error = written.error();
        return r;
    }
    CurlSession session;
    if (!session.valid()) {
        r.error = session.unavailableText(QStringLiteral(" HTTP "));
        return r;
    }
    Transfer t;
    t.file = &written;
    t.progress = &progress;
    t.cancelled = &cancelled;
    session.setWebAddress(url);
    session.set(CURLOPT_SSL_VERIFYPEER, 1L);
    session.set(CURLOPT_SSL_VERIFYHOST, 2L);
    session.set(CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    session.set(CURLOPT_TIMEOUT_MS, 600000L);
    session.set(CURLOPT_USERAGENT, "PropFee/22.1");
    session.set(CURLOPT_WRITEFUNCTION, &WriteBlock);
    session.set(CURLOPT_WRITEDATA, &t);
    session.set(CURLOPT_NOPROGRESS, 0L);
    session.set(CURLOPT_XFERINFOFUNCTION, &CurlProgress);
    session.set(CURLOPT_XFERINFODATA, &t);
    const CURLcode code = session.perform();
    long status = 0;
    session.info(CURLINFO_RESPONSE_CODE, &status);
    r.httpStatus = int(status);
    r.bytes = t.received;
    // Cancellation is tested first and asked once more after perform, so a cancel after the last
    // progress call still counts and wins over any error.
    if (t.stopped || (cancelled && cancelled())) {
        r.outcome = DownloadResult::Outcome::Cancelled;
    } else if (code != CURLE_OK || t.writeFailed) {
        r.error = t.writeFailed ? QStringLiteral("无法写入下载的文件：") + written.error() : session.errorText(code);
    } else if (status != 200) {
        r.outcome = DownloadResult::Outcome::HttpStatus;
    } else if (t.received == 0) {
        r.outcome = DownloadResult::Outcome::Empty;
    } else if (!written.commit()) {
        r.error = QStringLiteral("无法保存 %1：%2").arg(QDir::toNativeSeparators(target), written.error());
    } else {
        r.outcome = DownloadResult::Outcome::Saved;
    }
    return r;
}
