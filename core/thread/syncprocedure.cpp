#include "core/thread/syncprocedure.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<int> gActiveWorkers{0};

// Runs body on a new thread and returns at once. The thread frees itself
// when the body has returned.
void StartWorkerThread(std::function<void()> body)
{
    ++gActiveWorkers;
    auto run = [body = std::move(body)]() mutable {
        try {
            body();
        } catch (const std::exception &e) {
            qWarning("worker ended by an exception: %s", e.what());
        } catch (...) {
            qWarning("worker ended by an exception");
        }
        body = nullptr; // what the body holds goes with the thread
        --gActiveWorkers;
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        std::thread(std::move(run)).detach();
        return;
    }
    // The thread object lives in the UI thread, whose event loop deletes it
    // once the body has returned, whichever thread started it.
    QThread *thread = QThread::create(std::move(run));
    thread->moveToThread(app->thread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace

int ActiveWorkerCount()
{
    return gActiveWorkers.load();
}

void StartCountedWorker(std::atomic<int> &running, std::function<void()> body)
{
    ++running;
    StartWorkerThread([&running, body = std::move(body)] {
        try {
            body();
        } catch (...) {
        }
        --running;
    });
}

bool IsUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const std::function<void()> &step)
{
    if (!step)
        return;
    if (IsUiThread()) {
        step();
        return;
    }
    std::exception_ptr error;
    const bool queued = QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                step();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!queued)
        throw std::runtime_error("the user-interface thread did not take the synchronised step");
    if (error)
        std::rethrow_exception(error);
}
