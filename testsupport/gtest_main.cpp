#include "core/session.h"
#include "core/startup/processend.h"
#include "testsupport/smalldisk.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The session's own check (core/session.h) is on for every test: a test
// whose work read the interface thread's session on another thread is
// named with what was read there, and the test program fails.
class InterfaceThreadListener : public ::testing::EmptyTestEventListener {
public:
    bool failed = false;

private:
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        const QStringList read = TakeInterfaceThreadViolations();
        if (read.isEmpty())
            return;
        failed = true;
        std::fprintf(stderr, "[  FAILED  ] %s.%s read the interface thread's session on another thread: %s\n",
                     test.test_suite_name(), test.name(), qPrintable(read.join(u", ")));
    }
};

} // namespace

// Every test binary runs with a QApplication on the offscreen platform, so
// that window tests and worker hand-offs to the UI thread work alike.
int main(int argc, char **argv)
{
    EnterSmallDiskNamespace(); // before any thread starts
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    SetInterfaceThreadCheck(true);
    // A test program that a program's end-now ends has not passed.
    SetProcessEndCode(kTestProgramEndedCode);
    auto *check = new InterfaceThreadListener; // owned by the listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(check);
    const int result = RUN_ALL_TESTS();
    if (result != 0 || check->failed)
        return 1;
    // A program whose tests skipped (and none failed) says so by its code,
    // which CTest takes as the suite's skip: its output decides nothing.
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? PROPFEE_TEST_SKIP_CODE : 0;
}
