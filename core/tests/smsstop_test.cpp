#include "core/settings/runtimestate.h"

#include <gtest/gtest.h>

namespace {

struct SmsStopTest : ::testing::Test {
    void TearDown() override
    {
        gSmsSenderState = 0;
        gSmsSenderStop = 0;
    }
};

TEST_F(SmsStopTest, SenderOffIsNotAskedNorWaitedFor)
{
    gSmsSenderState = 0;
    int looks = 0;
    EXPECT_TRUE(StopSmsSender(15, [&] { ++looks; return qint64(0); }, {}));
    EXPECT_EQ(looks, 0);
    EXPECT_EQ(gSmsSenderStop.load(), 0);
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

} // namespace
