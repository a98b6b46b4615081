#pragma once
// How the one who started a long transfer (the exit backup's mail and
// upload) follows it and ends it.
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

// Backup: the backup itself begins (reported once, with no bytes); Mail and
// Upload: its transfers; RemovingPartial: a failed upload's partial file is
// being removed from the server (reported once, with no bytes).
enum class TransferStage { Backup, Mail, Upload, RemovingPartial };

class TransferControl {
public:
    // Called on the transfer's thread as bytes go out: the stage, the bytes
    // the server has acknowledged so far and the total (0 while unknown).
    std::function<void(TransferStage stage, qint64 sent, qint64 total)> progress;

    // From any thread: the running transfer ends at once (the backup stays
    // on disk), and so does any transfer started with this control later.
    void skip() { skipped_.store(true); }
    bool skipped() const { return skipped_.load(); }

private:
    std::atomic<bool> skipped_{false};
};

// What a skipped transfer answers and logs.
inline const QString kTransferSkippedText = QStringLiteral("操作员已跳过发送");

// A size as the transfer's texts give it: below 1 MB in whole KB (a small
// backup never reads "0.0 MB"), else in MB with one decimal.
inline QString TransferSizeText(qint64 bytes)
{
    constexpr double kMb = 1024.0 * 1024.0;
    return bytes < qint64(kMb) ? QString::number(qRound64(double(bytes) / 1024.0)) + QStringLiteral(" KB")
                               : QString::number(double(bytes) / kMb, 'f', 1) + QStringLiteral(" MB");
}
