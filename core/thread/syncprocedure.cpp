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

void RunBody(const TProc &proc)
{
    try {
        proc->Invoke();
    } catch (const std::exception &e) {
        qWarning("worker ended by an exception: %s", e.what());
    } catch (...) {
        qWarning("worker ended by an exception");
    }
}

} // namespace

TProc MakeAnonymousProcedure(std::function<void()> callback)
{
    return std::make_shared<TMyAnonymousProcedure>(std::move(callback));
}

void StartAnonymousThread(TProc proc)
{
    if (!proc)
        return;
    ++gActiveWorkers;
    auto body = [proc = std::move(proc)]() mutable {
        RunBody(proc);
        proc.reset(); // the procedure goes with the thread
        --gActiveWorkers;
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        std::thread(std::move(body)).detach();
        return;
    }
    // The thread object lives in the UI thread, whose event loop deletes it
    // once the body has returned, whichever thread started it.
    QThread *thread = QThread::create(std::move(body));
    thread->moveToThread(app->thread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

int ActiveWorkerCount()
{
    return gActiveWorkers.load();
}

void StartCountedWorker(std::atomic<int> &running, std::function<void()> body)
{
    ++running;
    StartAnonymousThread(MakeAnonymousProcedure([&running, body = std::move(body)] {
        try {
            body();
        } catch (...) {
        }
        --running;
    }));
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

void Synchronize(const TThreadProcedure &step)
{
    if (step)
        Synchronize(std::function<void()>([&step] { step->Invoke(); }));
}

TThreadProcedure &MakeSyncProcedure1Str(TThreadProcedure &ref, TMySyncProcedure1<QString>::Callback callback,
                                        const QString &text)
{
    return MakeSyncProcedure<QString>(ref, std::move(callback), text);
}

TThreadProcedure &MakeSyncProcedure1Int(TThreadProcedure &ref, TMySyncProcedure1<int>::Callback callback, int n)
{
    return MakeSyncProcedure<int>(ref, std::move(callback), n);
}

TThreadProcedure &MakeSyncProcedure1Bool(TThreadProcedure &ref, TMySyncProcedure1<bool>::Callback callback, bool flag)
{
    return MakeSyncProcedure<bool>(ref, std::move(callback), flag);
}

TThreadProcedure &MakeSyncProcedure2BoolStr(TThreadProcedure &ref, TMySyncProcedure2<bool, QString>::Callback callback,
                                            bool flag, const QString &text)
{
    return MakeSyncProcedure<bool, QString>(ref, std::move(callback), flag, text);
}

TThreadProcedure &MakeSyncProcedure3BoolStrInt(TThreadProcedure &ref,
                                               TMySyncProcedure3<bool, QString, int>::Callback callback, bool flag,
                                               const QString &text, int n)
{
    return MakeSyncProcedure<bool, QString, int>(ref, std::move(callback), flag, text, n);
}

TThreadProcedure &MakeSyncProcedure3IntIntStr(TThreadProcedure &ref,
                                              TMySyncProcedure3<int, int, QString>::Callback callback, int a, int b,
                                              const QString &text)
{
    return MakeSyncProcedure<int, int, QString>(ref, std::move(callback), a, b, text);
}

TThreadProcedure &MakeSyncProcedure1MemTable(TThreadProcedure &ref, TMySyncProcedure1<MemTable *>::Callback callback,
                                             MemTable *table)
{
    return MakeSyncProcedure<MemTable *>(ref, std::move(callback), table);
}
