#pragma once
// The reminder windows' tests on the reminder rows (testsupport/reminderrows.h).
#include "charging/reminderrules.h"
#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "core/thread/syncprocedure.h"
#include "testsupport/reminderrows.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// Window tests on the fixture: its day and lead days, amounts with two
// decimals and thousands separators, an administrator logged in. Waits for
// the windows' workers before the fixture goes.
class ReminderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReminderFixture::fill(fx);
        previousSettings_ = CurrentSettings();
        SystemSettings s = ReminderFixture::settings();
        s.pointAmt = 2;
        s.commaAmt = 1;
        ReplaceSettings(s);
        previousClock_ = SetReminderClock([] { return ReminderFixture::today(); });
        OperatorInfo op;
        op.id = 1;
        op.name = QStringLiteral("管理员");
        op.administrator = true;
        PublishOperator(op);
    }
    void TearDown() override
    {
        WaitForWorkers();
        SetReminderClock(previousClock_);
        ReplaceSettings(previousSettings_);
        PublishOperator({});
        gLoggedIn = false;
    }
    static void WaitForWorkers() { QTRY_COMPARE_WITH_TIMEOUT(ActiveWorkerCount(), 0, 10000); }

    FixtureDb fx;

private:
    SystemSettings previousSettings_;
    std::function<QDate()> previousClock_;
};
