#pragma once
#include <QString>

#include <functional>

// What a download came to.
struct DownloadResult {
    enum class Outcome { Saved, Failed, HttpStatus, Empty, Cancelled };
    Outcome outcome = Outcome::Failed;
    int httpStatus = 0;  // the server's status, 0 when none came
    qint64 bytes = 0;    // received
    QString error;       // the transport's text for Failed
    bool saved() const { return outcome == Outcome::Saved; }
};

// Called from the downloading thread after each block: the length the
// server announced (-1 when unknown) and the bytes received so far.
using DownloadProgress = std::function<void(qint64 length, qint64 received)>;

// GETs an http or https address into `target`: the body goes to a file of
// the program's own beside it (FileBesideTarget), which replaces the target
// (synced, then renamed) only when the status was 200 and the body not
// empty; otherwise that file goes and the target stays as it was. Connection time-out 5 s, 600 s for
// the whole transfer, certificates verified, redirects followed (http and
// https only). `cancelled` is asked at every progress report; once it says
// true the transfer ends and nothing is saved.
DownloadResult DownloadToFile(const QString &url, const QString &target, const DownloadProgress &progress,
                              const std::function<bool()> &cancelled);
