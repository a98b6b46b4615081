#pragma once
// How the one who started a long transfer (the exit backup's mail and
// upload) follows it and ends it.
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
inline constexpr const char *kTransferSkippedText = "skipped by the operator";
