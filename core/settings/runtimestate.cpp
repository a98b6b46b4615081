/*
 * Keeps the process-wide atomics, and behind one mutex the SMS status texts, their listener and
 * the updater path. The stop handshake lives in gSmsSenderStop alone: the shut-down and the sender
 * move it between 0, 1 and 2 by compare-exchange, so neither can overwrite the other's step.
 */
#include "core/settings/runtimestate.h"

#include <QMutex>
#include <QMutexLocker>

std::atomic<int> gSmsSenderState{0};
std::atomic<int> gSmsSenderStop{0};
std::atomic<bool> gSmsSenderStarted{false};
std::atomic<bool> gUpdateCancelled{true};
std::atomic<bool> gRestartRequested{false};
std::atomic<int> gUpdateMode{0};

namespace {
QMutex gStateMutex;
SmsStatusTexts gSmsStatus;
std::function<void()> gSmsStatusListener;
QString gUpdaterPath;
} // namespace

SmsStatusTexts CurrentSmsStatus()
{
    QMutexLocker lock(&gStateMutex);
    return gSmsStatus;
}

void ReplaceSmsStatus(const SmsStatusTexts &texts)
{
    // The listener is copied under the lock and called after it is released, so a listener that
    // calls CurrentSmsStatus(), which takes the same non-recursive mutex, does not deadlock.
    std::function<void()> listener;
    {
        QMutexLocker lock(&gStateMutex);
        gSmsStatus = texts;
        listener = gSmsStatusListener;
    }
    if (listener)
        listener();
}

void SetSmsStatusListener(std::function<void()> listener)
{
    QMutexLocker lock(&gStateMutex);
    gSmsStatusListener = std::move(listener);
}

QString UpdaterExePath()
{
    QMutexLocker lock(&gStateMutex);
    return gUpdaterPath;
}

void SetUpdaterExePath(const QString &path)
{
    QMutexLocker lock(&gStateMutex);
    gUpdaterPath = path;
}

bool StopSmsSender(int limitSeconds, const std::function<qint64()> &clockMs, const std::function<void()> &pause)
{
    if (gSmsSenderState.load() == 0 || !gSmsSenderStarted.load())
        return true;
    int running = 0;
    // The value 0 becomes 1. An earlier request (1) leaves the value as it is and the caller waits
    // too. Only 2 returns at once.
    if (!gSmsSenderStop.compare_exchange_strong(running, 1) && running == 2)
        return true; // the sender's loop has ended already
    const qint64 startSecond = clockMs() / 1000;
    while (gSmsSenderStop.load() != 2) {
        // Whole seconds are compared, not milliseconds: started at 10.9 s (second 10) with a limit
        // of 1, this gives up at 11.0 s, after only 0.1 s.
        if (clockMs() / 1000 - startSecond >= limitSeconds)
            return false;
        if (pause)
            pause();
    }
    return true;
}

SmsSenderRun::SmsSenderRun()
{
    int answered = 2;
    // Only 2 is reset. A 1 stored before the thread got here survives, so keepRunning() is false
    // from the start.
    gSmsSenderStop.compare_exchange_strong(answered, 0);
}

SmsSenderRun::~SmsSenderRun()
{
    gSmsSenderStop.store(2);
}

bool SmsSenderRun::keepRunning() const
{
    return gSmsSenderStop.load() == 0;
}
