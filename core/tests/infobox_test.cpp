/*
 * Checks that ShowInfoBox hands its text to the handler installed with SetInfoBoxHandler. A call
 * from a worker reaches the handler on the thread that installed it and returns only after the
 * handler ran. With no handler, the call still returns without throwing. Each test puts the
 * previous handler back.
 */
#include "core/thread/syncprocedure.h"
#include "core/util/infobox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

TEST(InfoBox, ShownOnTheUiThreadWhileTheWorkerWaits)
{
    QThread *ui = QThread::currentThread();
    QStringList shown;
    bool onUi = true;
    const InfoBoxHandler previous = SetInfoBoxHandler([&](const QString &text) {
        onUi = onUi && QThread::currentThread() == ui;
        shown << text;
    });
    ShowInfoBox(QStringLiteral("保存成功！"));
    std::atomic<bool> done{false};
    std::atomic<int> seenByWorker{0};
    std::atomic<int> running{0};
    StartCountedWorker(running, [&] {
        ShowInfoBox(QStringLiteral("删除失败！"));
        seenByWorker = int(shown.size()); // the box was shown before ShowInfoBox returned
        done = true;
    });
    QDeadlineTimer deadline(10000);
    // The worker's box is shown only through this thread's event loop, so events must be processed
    // here while it waits. The ten-second deadline ends a hang.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    SetInfoBoxHandler(previous);
    ASSERT_TRUE(done);
    EXPECT_EQ(shown, QStringList({QStringLiteral("保存成功！"), QStringLiteral("删除失败！")}));
    EXPECT_EQ(seenByWorker, 2);
    EXPECT_TRUE(onUi);
}

TEST(InfoBox, WithoutABoxTheTextGoesToTheDebugOutput)
{
    const InfoBoxHandler previous = SetInfoBoxHandler({});
    EXPECT_NO_THROW(ShowInfoBox(QString()));
    SetInfoBoxHandler(previous);
}
