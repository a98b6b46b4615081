/*
 * Tests Synchronize, which runs a step on the UI thread. On the UI thread it runs the step inline;
 * from a worker it blocks the worker until the step has run and carries exceptions back. Workers
 * start through StartCountedWorker, and each test pumps the UI event loop with WaitFor until the
 * workers report done and ActiveWorkerCount falls to zero.
 */
#include "core/thread/syncprocedure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Runs the UI event loop until the condition holds (workers synchronise with
// this thread, so it must not simply sleep).
bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    // Checks done between event-loop passes of at most 10 ms each; with the default 10000 ms it
    // gives up and returns false after about ten seconds.
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Starts body on a worker, as the program's windows do through WindowWorkers.
std::atomic<int> gRunning{0};
// Every worker in these tests shares the counter gRunning.
void StartWorker(std::function<void()> body) { StartCountedWorker(gRunning, std::move(body)); }

} // namespace

TEST(SyncProcedure, OnTheUiThreadTheStepRunsDirectly)
{
    ASSERT_TRUE(IsUiThread());
    bool ran = false;
    // No event loop runs between the call and the check, so the step must have run inside
    // Synchronize.
    Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SyncProcedure, WorkerStepRunsOnTheUiThreadWhileTheWorkerWaits)
{
    QThread *ui = QThread::currentThread();
    std::atomic<bool> done{false};
    std::atomic<bool> stepOnUi{false};
    std::atomic<bool> workerSawStep{false};
    std::atomic<bool> workerOffUi{false};
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> body = held;
    // held moves into the closure, so the weak pointer body expires only once the worker's closure
    // is destroyed.
    StartWorker([&, held = std::move(held)] {
        workerOffUi = !IsUiThread();
        bool stepRan = false;
        Synchronize([&] {
            stepOnUi = QThread::currentThread() == ui;
            stepRan = true;
        });
        // stepRan is read right after Synchronize returns, so true here shows the worker waited
        // for the step.
        workerSawStep = stepRan; // set before Synchronize returned
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done.load() && ActiveWorkerCount() == 0; }));
    EXPECT_TRUE(workerOffUi);
    EXPECT_TRUE(stepOnUi);
    EXPECT_TRUE(workerSawStep);
    // Expiry shows the finished worker released its closure and everything it captured.
    EXPECT_TRUE(WaitFor([&] { return body.expired(); })); // nothing left behind
}

TEST(SyncProcedure, ExceptionInTheStepReachesTheWorker)
{
    std::atomic<bool> done{false};
    QString caught;
    StartWorker([&] {
        try {
            // The exception is thrown on the UI thread and must be rethrown from Synchronize on
            // the worker with its type and message kept.
            Synchronize([] { throw std::runtime_error("grid set-up failed"); });
        } catch (const std::runtime_error &e) {
            caught = QString::fromUtf8(e.what());
        }
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    EXPECT_EQ(caught, "grid set-up failed");
}

TEST(SyncProcedure, ExceptionLeavingAWorkerEndsOnlyThatWorker)
{
    // Nothing inside the body catches this exception.
    StartWorker([] { throw std::logic_error("unhandled in worker"); });
    // The count still returns to zero after a worker ends by an exception.
    ASSERT_TRUE(WaitFor([] { return ActiveWorkerCount() == 0; }));
    // the process goes on and further workers run
    std::atomic<bool> ran{false};
    StartWorker([&] { ran = true; });
    EXPECT_TRUE(WaitFor([&] { return ran.load() && ActiveWorkerCount() == 0; }));
}

TEST(SyncProcedure, WorkersStartedFromWorkersAreCleanedUp)
{
    std::atomic<int> finished{0};
    StartWorker([&] {
        // The inner worker is started from a worker thread, not the UI thread; both must finish
        // and be counted off.
        StartWorker([&] { ++finished; });
        ++finished;
    });
    EXPECT_TRUE(WaitFor([&] { return finished == 2 && ActiveWorkerCount() == 0; }));
}
