#include "receipts/printsystem.h"

#include "core/thread/syncprocedure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> g_leftRunning{0};

struct Call {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr failure;
};

} // namespace

namespace printsystem {

bool RunWithin(std::function<void()> work, int boundMs)
{
    auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(call->mutex);
        call->done = true;
        call->failure = failure;
        if (call->abandoned)
            --g_leftRunning;
        call->ended.notify_all();
    }).detach();

    const QDeadlineTimer deadline(boundMs);
    // the thread of a running application's event loop
    const bool interfaceThread = QCoreApplication::instance() && IsUiThread();
    std::unique_lock lock(call->mutex);
    while (!call->done && !deadline.hasExpired()) {
        if (interfaceThread) {
            // the windows repaint and their timers run; the clerk's clicks
            // and keys wait, so nothing starts a second print meanwhile
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            lock.lock();
            call->ended.wait_for(lock, std::chrono::milliseconds(10));
        } else {
            call->ended.wait_for(lock, std::chrono::milliseconds(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
        }
    }
    if (!call->done) {
        call->abandoned = true;
        ++g_leftRunning;
        return false;
    }
    if (call->failure)
        std::rethrow_exception(call->failure);
    return true;
}

} // namespace printsystem

int PrintSystemCallsLeftRunning()
{
    return g_leftRunning.load();
}

NoPrintServerOnThisThread::NoPrintServerOnThisThread()
{
    // a socket path that cannot exist: its folder is a character device
    cupsSetServer("/dev/null/no-print-server");
}

NoPrintServerOnThisThread::~NoPrintServerOnThisThread()
{
    cupsSetServer(nullptr); // back to CUPS_SERVER, or the system's
}
