#pragma once
// Tests that a reader never waits on a FIFO chosen as its file, without the
// test itself ever hanging when the reader does wait.
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Makes a FIFO at `path` (mkfifo); false when it cannot.
bool MakeFifo(const QString &path);

// Watches a FIFO while a reader runs: once `limit` has passed it opens the
// FIFO's writing end again and again without waiting (each open lets a
// reader blocked in open() go on and meet the file's end) until it is
// destroyed. fired() tells whether it had to: a reader that waited.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString &fifo, std::chrono::milliseconds limit = std::chrono::seconds(10));
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    bool fired() const { return fired_.load(); }

private:
    QString fifo_;
    std::chrono::milliseconds limit_;
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};
