// Three suites for the check that CTest takes a failing suite as failed,
// whatever it printed, and a skipping one as skipped
// (scripts/skipcheck_test.py runs them through the suites' own CTest
// registration).
#include <gtest/gtest.h>

namespace {

TEST(ProbePasses, Passes)
{
    SUCCEED();
}

TEST(ProbeSkips, Skips)
{
    GTEST_SKIP() << "a tool this test needs is missing";
}

TEST(ProbeFailsAndSkips, FailsThenSkips)
{
    ADD_FAILURE() << "the checked value was wrong";
    GTEST_SKIP() << "and then a tool was missing";
}

TEST(ProbeFailsAndSkips, Skips)
{
    GTEST_SKIP() << "a tool this test needs is missing";
}

} // namespace
