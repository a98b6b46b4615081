#include "core/thread/syncprocedure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// Runs the UI event loop until the condition holds (workers synchronise with
// this thread, so it must not simply sleep).
bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct FakeGrid {};
struct FakeIndicator {};

MemTable *FakeTable(int &storage) { return reinterpret_cast<MemTable *>(&storage); }

} // namespace

TEST(SyncProcedure, BoundTextIsTheStepsOwnCopy)
{
    QString text = QStringLiteral("保存成功！");
    QString seen;
    TThreadProcedure step;
    MakeSyncProcedure1Str(step, [&](const QString &t) { seen = t; }, text);
    text[0] = QChar('X');
    text.clear();
    Synchronize(step);
    EXPECT_EQ(seen, QStringLiteral("保存成功！"));
}

TEST(SyncProcedure, FactoryReplacesAndReleasesTheOldStep)
{
    int table1 = 0, table2 = 0;
    std::vector<MemTable *> calls;
    TThreadProcedure ref;
    MakeSyncProcedure1MemTable(ref, [&](MemTable *t) { calls.push_back(t); }, FakeTable(table1));
    EXPECT_EQ(ref.use_count(), 1);
    std::weak_ptr<ThreadProcedure> first = ref;
    TThreadProcedure &same = MakeSyncProcedure1MemTable(ref, [&](MemTable *t) { calls.push_back(t); }, FakeTable(table2));
    EXPECT_EQ(&same, &ref);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(ref.use_count(), 1);
    Synchronize(ref);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], FakeTable(table2));
    std::weak_ptr<ThreadProcedure> second = ref;
    ref.reset();
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(table2, 0); // the borrowed table is left alone
}

TEST(SyncProcedure, ArgumentsArriveInOrder)
{
    TThreadProcedure step;
    QString got;
    MakeSyncProcedure3BoolStrInt(step, [&](bool b, const QString &t, int n) { got = QStringLiteral("%1|%2|%3").arg(b).arg(t).arg(n); },
                                 true, QStringLiteral("正在加载数据，请稍候......"), -1);
    step->Invoke();
    EXPECT_EQ(got, QStringLiteral("1|正在加载数据，请稍候......|-1"));

    MakeSyncProcedure3IntIntStr(step, [&](int a, int b, const QString &t) { got = QStringLiteral("%1|%2|%3").arg(a).arg(b).arg(t); },
                                1, 3, QStringLiteral("导入失败！行(3)门牌号重复！"));
    step->Invoke();
    EXPECT_EQ(got, QStringLiteral("1|3|导入失败！行(3)门牌号重复！"));

    MakeSyncProcedure2BoolStr(step, [&](bool b, QString t) { got = QString::number(b) + t; }, false, QString());
    step->Invoke();
    EXPECT_EQ(got, "0");

    FakeGrid grid;
    FakeIndicator indicator;
    int table = 0;
    MakeSyncProcedure3GridIndicatorBool<FakeGrid, FakeIndicator>(
        step, [&](FakeGrid *g, FakeIndicator *i, bool on) { got = (g == &grid && i == &indicator && on) ? "ok" : "bad"; },
        &grid, &indicator, true);
    step->Invoke();
    EXPECT_EQ(got, "ok");
    MakeSyncProcedure3MemTableGridInt<FakeGrid>(
        step, [&](MemTable *t, FakeGrid *g, int n) { got = (t == FakeTable(table) && g == &grid && n == 7) ? "ok2" : "bad"; },
        FakeTable(table), &grid, 7);
    step->Invoke();
    EXPECT_EQ(got, "ok2");

    // the generic factory for other forms (import progress, download progress)
    MakeSyncProcedure<int, int, QString>(step, [&](int a, int b, const QString &m) { got = QString("%1/%2 %3").arg(a).arg(b).arg(m); },
                                         3, 10, QStringLiteral("导入中"));
    step->Invoke();
    EXPECT_EQ(got, QStringLiteral("3/10 导入中"));
    MakeSyncProcedure<qint64, qint64>(step, [&](qint64 a, qint64 b) { got = QString::number(a + b); }, qint64(1) << 40, 1);
    step->Invoke();
    EXPECT_EQ(got, QString::number((qint64(1) << 40) + 1));
}

TEST(SyncProcedure, OnTheUiThreadTheStepRunsDirectly)
{
    ASSERT_TRUE(IsUiThread());
    bool ran = false;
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
    std::weak_ptr<TMyAnonymousProcedure> body;
    {
        TProc proc = MakeAnonymousProcedure([&] {
            workerOffUi = !IsUiThread();
            bool stepRan = false;
            TThreadProcedure step;
            MakeSyncProcedure1Bool(step, [&](bool flag) {
                stepOnUi = QThread::currentThread() == ui && flag;
                stepRan = true;
            }, true);
            Synchronize(step);
            workerSawStep = stepRan; // set before Synchronize returned
            done = true;
        });
        body = proc;
        StartAnonymousThread(std::move(proc));
    }
    ASSERT_TRUE(WaitFor([&] { return done.load() && ActiveWorkerCount() == 0; }));
    EXPECT_TRUE(workerOffUi);
    EXPECT_TRUE(stepOnUi);
    EXPECT_TRUE(workerSawStep);
    EXPECT_TRUE(WaitFor([&] { return body.expired(); })); // nothing left behind
}

TEST(SyncProcedure, ExceptionInTheStepReachesTheWorker)
{
    std::atomic<bool> done{false};
    QString caught;
    StartAnonymousThread(MakeAnonymousProcedure([&] {
        try {
            Synchronize([] { throw std::runtime_error("grid set-up failed"); });
        } catch (const std::runtime_error &e) {
            caught = QString::fromUtf8(e.what());
        }
        done = true;
    }));
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    EXPECT_EQ(caught, "grid set-up failed");
}

TEST(SyncProcedure, ExceptionLeavingAWorkerEndsOnlyThatWorker)
{
    StartAnonymousThread(MakeAnonymousProcedure([] { throw std::logic_error("unhandled in worker"); }));
    ASSERT_TRUE(WaitFor([] { return ActiveWorkerCount() == 0; }));
    // the process goes on and further workers run
    std::atomic<bool> ran{false};
    StartAnonymousThread(MakeAnonymousProcedure([&] { ran = true; }));
    EXPECT_TRUE(WaitFor([&] { return ran.load() && ActiveWorkerCount() == 0; }));
}

TEST(SyncProcedure, WorkersStartedFromWorkersAreCleanedUp)
{
    std::atomic<int> finished{0};
    StartAnonymousThread(MakeAnonymousProcedure([&] {
        StartAnonymousThread(MakeAnonymousProcedure([&] { ++finished; }));
        ++finished;
    }));
    EXPECT_TRUE(WaitFor([&] { return finished == 2 && ActiveWorkerCount() == 0; }));
}
