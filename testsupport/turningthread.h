#pragma once
// Whether the window thread keeps turning while a step runs, without a
// frozen step hanging the test: a timer of the window thread counts its
// ticks; a watch thread ends the test program (exit code 3, with `what` and
// the count on its error output) when the count stops growing for `limit`.
// A freeze is thus a failed test, never a hung one, and nothing measures
// speed: the limit is far beyond any wait a clerk would accept.
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QTimer;

class TurningThreadWatch {
public:
    explicit TurningThreadWatch(const QString &what, std::chrono::milliseconds limit = std::chrono::seconds(60));
    ~TurningThreadWatch();
    TurningThreadWatch(const TurningThreadWatch &) = delete;
    TurningThreadWatch &operator=(const TurningThreadWatch &) = delete;

    // The ticks counted so far (every 10 ms of the window thread's turning).
    int ticks() const { return ticks_.load(); }
    // Runs the window thread's events until `more` further ticks came (the
    // thread turns); false when they did not within `limitMs`.
    bool turns(int more = 5, int limitMs = 60000);

private:
    QString what_;
    std::chrono::milliseconds limit_;
    std::atomic<int> ticks_{0};
    QTimer *timer_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};
