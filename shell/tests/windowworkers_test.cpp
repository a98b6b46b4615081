#include "shell/dialogs/waitloading.h"
#include "shell/window/windowworkers.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Holds a worker until the test lets it go.
struct Gate {
    std::atomic<bool> open{false};
    void wait() const
    {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

class WindowWorkersTest : public ::testing::Test {
protected:
    WindowWorkersTest() { window.show(); }
    FixtureDb fx; // the error log goes to its folder
    QWidget window;
    MessageBoxAnswerer boxes;
};

TEST_F(WindowWorkersTest, ALoadIsSwappedInOnTheUiThreadBehindTheBusyWindow)
{
    WindowWorkers workers(&window);
    Gate gate;
    bool appliedOnUi = false;
    int applied = 0, done = 0;
    workers.load<QStringList>(
        QStringLiteral("正在加载数据，请稍候......"),
        [&gate](QStringList &rows) {
            gate.wait();
            rows << QStringLiteral("1-101") << QStringLiteral("1-102");
        },
        [&](QStringList &rows) {
            appliedOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
            applied = int(rows.size());
        },
        [&] { ++done; });

    // At once, before the worker does anything: busy window up, window disabled.
    EXPECT_TRUE(workers.isBusy());
    EXPECT_FALSE(window.isEnabled());
    EXPECT_TRUE(SharedWaitWindow().isVisible());
    EXPECT_EQ(workers.busyText(), QStringLiteral("正在加载数据，请稍候......"));

    gate.open = true;
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_TRUE(appliedOnUi);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(WindowWorkersTest, ADelayedBusyWindowComesOnlyWhenTheWorkOutlastsTheDelay)
{
    WindowWorkers workers(&window);
    workers.showBusyAfter(150);

    // Work that ends before the delay: the window is disabled at once and
    // given back; no busy window shows.
    Gate quick;
    bool sawBusyWindow = false;
    workers.start(QStringLiteral("正在加载数据，请稍候......"), [&quick](const WorkerLink &) { quick.wait(); });
    EXPECT_FALSE(window.isEnabled());
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    EXPECT_EQ(workers.busyText(), QString());
    quick.open = true;
    ASSERT_TRUE(WaitFor([&] {
        sawBusyWindow = sawBusyWindow || SharedWaitWindow().isVisible();
        return !workers.isBusy();
    }));
    EXPECT_FALSE(sawBusyWindow);
    EXPECT_TRUE(window.isEnabled());
    QTest::qWait(250); // the delay has passed: still nothing shows
    EXPECT_FALSE(SharedWaitWindow().isVisible());

    // Work that outlasts it: the busy window comes, with the latest text,
    // and goes with the work.
    Gate slow;
    workers.start(QStringLiteral("正在升级数据，请稍候......"), [&slow](const WorkerLink &) { slow.wait(); });
    workers.setBusy(true, QStringLiteral("正在加载数据，请稍候......"));
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    ASSERT_TRUE(WaitFor([] { return SharedWaitWindow().isVisible(); }));
    EXPECT_FALSE(window.isEnabled());
    EXPECT_EQ(workers.busyText(), QStringLiteral("正在加载数据，请稍候......"));
    slow.open = true;
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(WindowWorkersTest, AFailureIsShownAfterTheBusyWindowAndLogged)
{
    WindowWorkers workers(&window);
    bool busyWhenShown = true;
    int done = 0;
    SetInfoBoxHandler([&](const QString &text) {
        busyWhenShown = SharedWaitWindow().isVisible() || !window.isEnabled();
        boxes.texts() << text;
    });
    workers.start(
        QStringLiteral("正在保存数据，请稍候......"),
        [](const WorkerLink &) { throw std::runtime_error("disk I/O error"); }, [&] { ++done; });
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("操作失败！\r\ndisk I/O error")});
    EXPECT_FALSE(busyWhenShown);
    EXPECT_EQ(done, 1); // the window finishes its step all the same
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[A_10004] [0_-1_0] disk I/O error"))) << log[0].toStdString();

    // A failure with its own text, logged already by the routine that failed.
    workers.start(QString(), [](const WorkerLink &) { throw WorkerFailure(QStringLiteral("加载失败！"), true); });
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_EQ(boxes.texts().value(1), QStringLiteral("加载失败！"));
    EXPECT_EQ(fx.errorLogEntries().size(), 1);
}

TEST_F(WindowWorkersTest, RunHandsTheAnswerOverOnceTheBusyWindowIsGone)
{
    WindowWorkers workers(&window);
    QString answer;
    bool enabled = false;
    workers.run<QString>(
        QStringLiteral("正在保存数据，请稍候......"), [] { return QStringLiteral("保存成功！"); },
        [&](const QString &a) {
            answer = a;
            enabled = window.isEnabled() && !SharedWaitWindow().isVisible();
        });
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_EQ(answer, QStringLiteral("保存成功！"));
    EXPECT_TRUE(enabled);
}

TEST_F(WindowWorkersTest, ClosingDuringTheWorkDropsItsResultAndFreesTheWindow)
{
    WindowWorkers workers(&window);
    Gate gate;
    std::atomic<bool> stepRan{true};
    int applied = 0, done = 0;
    workers.start(
        QStringLiteral("正在加载数据，请稍候......"),
        [&](const WorkerLink &link) {
            gate.wait();
            stepRan = link.ui([&] { ++applied; });
        },
        [&] { ++done; });
    ASSERT_FALSE(window.isEnabled());

    workers.cancel(); // what a closing window does
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    gate.open = true;
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_FALSE(stepRan);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(done, 0);

    // New work runs normally afterwards.
    workers.load<int>(QString(), [](int &n) { n = 7; }, [&](int &n) { applied = n; });
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_EQ(applied, 7);
}

TEST_F(WindowWorkersTest, TheDestructorWaitsForItsWorkers)
{
    auto *workers = new WindowWorkers(&window);
    Gate gate;
    std::atomic<bool> finished{false};
    std::atomic<bool> stepRan{true};
    workers->start(QStringLiteral("正在加载数据，请稍候......"), [&](const WorkerLink &link) {
        gate.wait();
        stepRan = link.ui([] {});
        finished = true;
    });
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.open = true;
    });
    delete workers; // cancels, then waits; the worker's step is not run
    EXPECT_TRUE(finished);
    EXPECT_FALSE(stepRan);
    EXPECT_TRUE(window.isEnabled());
    opener.join();
}

TEST_F(WindowWorkersTest, OnlyTheLatestOfRepeatedWorkReachesTheWindow)
{
    WindowWorkers workers(&window);
    Gate first;
    QStringList shown;
    int done = 0;
    workers.startLatest(
        [&](const WorkerLink &link) {
            first.wait();
            link.ui([&] { shown << QStringLiteral("1"); });
        },
        [&] { ++done; });
    workers.startLatest([&](const WorkerLink &link) { link.ui([&] { shown << QStringLiteral("12"); }); },
                        [&] { ++done; });
    EXPECT_TRUE(window.isEnabled()); // repeated work shows no busy window
    ASSERT_TRUE(WaitFor([&] { return done == 1; }));
    first.open = true;
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("12")});
    EXPECT_EQ(done, 1);
}

TEST_F(WindowWorkersTest, APrivateBusyWindowCoversOnlyItsDialog)
{
    WindowWorkers workers(&window);
    workers.usePrivateBusyWindow();
    Gate gate;
    workers.start(QStringLiteral("正在加载数据，请稍候......"), [&](const WorkerLink &) { gate.wait(); });
    auto *own = window.findChild<TFrm_WaitLoading1 *>();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isVisible());
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    gate.open = true;
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }));
    EXPECT_FALSE(own->isVisible());
}

// Progress goes by a post the worker does not wait for: a worker that
// reports many times while the UI thread is held finishes its reports at
// once, only the newest of those not yet shown is shown, in the UI thread,
// and none after the window was closed.
TEST_F(WindowWorkersTest, ProgressPostsDoNotWaitAndOnlyTheNewestRuns)
{
    WindowWorkers workers(&window);
    Gate finish;
    std::atomic<bool> reported{false};
    QList<int> shown;
    bool onUi = true;
    workers.start(QString(), [&](const WorkerLink &link) {
        for (int i = 1; i <= 1000; ++i)
            link.post([&shown, &onUi, i] {
                onUi = onUi && QThread::currentThread() == QCoreApplication::instance()->thread();
                shown << i;
            });
        reported = true; // the UI thread ran no event meanwhile: nothing waited for it
        finish.wait();
        link.post([&shown] { shown << -1; }); // comes after the close: dropped
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reported.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the UI thread held
    ASSERT_TRUE(reported.load());
    EXPECT_TRUE(shown.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QList<int>{1000});
    EXPECT_TRUE(onUi);
    workers.cancel(); // the window closes
    finish.open = true;
    EXPECT_TRUE(WaitFor([&] { return workers.running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QList<int>{1000});
}

// A thread that is no worker of the window posts through the poster, which
// drops its steps once the window's workers are gone.
TEST_F(WindowWorkersTest, APosterFromAnyThreadStopsWithTheWindow)
{
    int shown = 0;
    WindowWorkers::Poster post;
    {
        WindowWorkers workers(&window);
        post = workers.progressPoster();
        std::thread([&post, &shown] { post([&shown] { ++shown; }); }).join();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, 1);
        std::thread([&post, &shown] { post([&shown] { ++shown; }); }).join();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
}

} // namespace
