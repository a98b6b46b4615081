#include "core/settings/runtimestate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

struct SmsStopTest : ::testing::Test {
    void SetUp() override { gSmsSenderStarted = true; }
    void TearDown() override
    {
        gSmsSenderState = 0;
        gSmsSenderStop = 0;
        gSmsSenderStarted = false;
    }
};

qint64 Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(SmsStopTest, SenderOffIsNotAskedNorWaitedFor)
{
    gSmsSenderState = 0;
    int looks = 0;
    EXPECT_TRUE(StopSmsSender(15, [&] { ++looks; return qint64(0); }, {}));
    EXPECT_EQ(looks, 0);
    EXPECT_EQ(gSmsSenderStop.load(), 0);
}

// A state of "ready" without a sender thread (SMS on and an account set
// before the sender exists) is not waited for: nobody would answer.
TEST_F(SmsStopTest, ASenderThatWasNeverStartedIsNotWaitedFor)
{
    gSmsSenderStarted = false;
    for (const int state : {1, 2, 3}) {
        gSmsSenderState = state;
        int looks = 0;
        EXPECT_TRUE(StopSmsSender(15, [&] { ++looks; return qint64(0); }, {}));
        EXPECT_EQ(looks, 0) << state;
        EXPECT_EQ(gSmsSenderStop.load(), 0) << state;
    }
}

TEST_F(SmsStopTest, SenderAnswersTheStopRequest)
{
    gSmsSenderState = 1;
    qint64 now = 0;
    int pauses = 0;
    const bool stopped = StopSmsSender(15, [&] { return now; }, [&] {
        EXPECT_EQ(gSmsSenderStop.load(), 1);
        if (++pauses == 3)
            gSmsSenderStop = 2; // the sender leaves its loop
        now += 100;
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(pauses, 3);
}

// A sender stuck in a gateway call is given up after 15 whole seconds of
// the tick counter: from 14.999 s the wait lasts until 29.000 s.
TEST_F(SmsStopTest, StuckSenderIsGivenUpAfterFifteenWholeSeconds)
{
    gSmsSenderState = 1;
    qint64 now = 14'999;
    const bool stopped = StopSmsSender(15, [&] { return now; }, [&] { now += 1; });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(now, 29'000);
    EXPECT_EQ(gSmsSenderStop.load(), 1);
}

// The sender's side of the handshake: a loop held by SmsSenderRun answers
// the stop request when it ends, also when it ends by an exception, and a
// stop requested before the thread got going is not lost.
TEST_F(SmsStopTest, TheSenderRunAnswersWhenItsLoopEnds)
{
    gSmsSenderState = 1;
    const auto senderLoop = [](bool fail) {
        try {
            SmsSenderRun run;
            while (run.keepRunning())
                Pause();
            if (fail)
                throw std::runtime_error("the gateway client broke on the way out");
        } catch (const std::exception &) {
        }
    };
    for (const bool fail : {false, true}) {
        gSmsSenderStop = 2; // the answer of an earlier run
        std::thread sender(senderLoop, fail);
        while (gSmsSenderStop.load() != 0)
            Pause(); // the run has begun and cleared the old answer
        EXPECT_TRUE(StopSmsSender(15, Now, Pause)) << fail;
        sender.join();
        EXPECT_EQ(gSmsSenderStop.load(), 2);
    }

    gSmsSenderStop = 1; // the shut-down asked before the thread ran
    std::thread late(senderLoop, false);
    late.join();
    EXPECT_EQ(gSmsSenderStop.load(), 2);

    // A sender whose loop has ended already is not waited for.
    int looks = 0;
    EXPECT_TRUE(StopSmsSender(15, [&] { ++looks; return qint64(0); }, {}));
    EXPECT_EQ(looks, 0);
    EXPECT_EQ(gSmsSenderStop.load(), 2);
}

} // namespace
