// Two program processes on one program folder at once, each saving receipts,
// importing workbooks of receipts and sending SMS through the program's
// routines: neither loses what the
// other saved, no receipt number is given twice, every save and send is
// acknowledged (none fails on the other's lock), and the invariants of the
// crash round hold afterwards.
#include "reliability/crash/crashwork.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

TEST(TwoInstances, SaveAtOnceAndLoseNothing)
{
    crash::CrashFolder folder;
    ASSERT_TRUE(folder.ready()) << folder.error().toStdString();
    std::unique_ptr<QProcess> drivers[2];
    for (int i = 0; i < 2; ++i) {
        drivers[i] = std::make_unique<QProcess>();
        drivers[i]->start(QStringLiteral(PROPFEE_CRASH_DRIVER),
                          {folder.programFolder(), folder.gatewayUrl(), QString::number(77 + i), QStringLiteral("120"),
                           QStringLiteral("beside")});
    }
    crash::Ledger ledger;
    for (auto &d : drivers) {
        ASSERT_TRUE(d->waitForFinished(240000));
        EXPECT_EQ(d->exitCode(), 0) << d->readAllStandardError().toStdString();
        EXPECT_EQ(ledger.applyOutput(d->readAllStandardOutput()), QStringList());
    }
    EXPECT_EQ(ledger.perKind.value(QStringLiteral("fail")), 0);
    EXPECT_GT(ledger.perKind.value(QStringLiteral("save")), 100);
    EXPECT_GT(ledger.perKind.value(QStringLiteral("import")), 0);
    EXPECT_EQ(crash::CheckFolder(folder.programFolder(), ledger).join(u'\n').toStdString(), "");
}
