/*
 * A QTimer made on the constructing thread adds one to an atomic counter every 10 ms while that
 * thread runs its events. A separate thread wakes once per limit and ends the process with code 3
 * if the counter has not moved since its last look. The destructor sets stopping_ under the mutex
 * and wakes and joins that thread before the timer is deleted.
 */
#include "testsupport/turningthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

TurningThreadWatch::TurningThreadWatch(const QString &what, std::chrono::milliseconds limit)
    : what_(what), limit_(limit), timer_(new QTimer)
{
    QObject::connect(timer_, &QTimer::timeout, [this] { ++ticks_; });
    timer_->start(10);
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        int seen = ticks_.load();
        while (!stopping_) {
            // wait_for returns true only once stopping_ is set, so a stop request ends the loop at
            // once instead of after a full limit.
            if (stop_.wait_for(lock, limit_, [this] { return stopping_; }))
                return;
            const int now = ticks_.load();
            if (now == seen) {
                std::fprintf(stderr, "the window thread stopped turning (%s): no tick for %lld ms after %d\n",
                             what_.toUtf8().constData(), static_cast<long long>(limit_.count()), now);
                std::fflush(stderr);
                std::_Exit(3);
            }
            seen = now;
        }
    });
}

TurningThreadWatch::~TurningThreadWatch()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
    delete timer_;
}

bool TurningThreadWatch::turns(int more, int limitMs)
{
    // The target is counted from now, so with more 5 the call waits for five new ticks, about 50
    // ms of turning.
    const int target = ticks_.load() + more;
    QDeadlineTimer deadline(limitMs);
    while (ticks_.load() < target) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
