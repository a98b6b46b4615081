// The bounded crash round: the driver killed with SIGKILL forty times at
// random moments while it saves, modifies, voids and deletes receipts (among
// them the only receipt of a house, which must then be back where it was
// set up: paid up to its day, its meter at its reading), imports
// workbooks of receipts, books SMS sends, backs up and restores; after every kill each database is whole and every
// invariant of crashwork.h holds. scripts/crash-long.sh runs the long round.
#include "reliability/crash/crashwork.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(CrashRound, FortyKillsLoseAndDamageNothing)
{
    const crash::RoundResult r = crash::RunFreshRound(QStringLiteral(PROPFEE_CRASH_DRIVER), 40, 20240510, 400);
    EXPECT_EQ(r.breaches.join(u'\n').toStdString(), "");
    EXPECT_EQ(r.kills, 40);
    // the round did real work of every kind, not only start-ups
    EXPECT_GT(r.perKind.value(QStringLiteral("save")), 40);
    for (const char *kind : {"modify", "void", "delete", "sms", "backup", "import"})
        EXPECT_GT(r.perKind.value(QLatin1String(kind)), 0) << kind;
}

// Kills during the start-up upgrade of folders that earlier builds left, by
// turns during its backup and during its steps: the folder holds the old
// version untouched or the new one with every repaired house row, every
// backup under its name is whole with the old version, and the next start
// completes the upgrade with one entry in the upgrade log naming its backup.
TEST(CrashRound, KillsDuringTheUpgradeLeaveTheOldVersionOrTheWholeNewOne)
{
    const crash::RoundResult r = crash::RunUpgradeRound(QStringLiteral(PROPFEE_CRASH_DRIVER), 15, 20261214);
    EXPECT_EQ(r.breaches.join(u'\n').toStdString(), "");
    EXPECT_EQ(r.kills, 15);
    QStringList landed;
    for (auto it = r.perKind.cbegin(); it != r.perKind.cend(); ++it)
        landed << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    EXPECT_GT(r.perKind.value(QStringLiteral("upgrade killed during its backup")), 0) << landed.join(", ").toStdString();
    EXPECT_GT(r.perKind.value(QStringLiteral("upgrade killed during its steps")), 0) << landed.join(", ").toStdString();
    std::printf("%s\n", landed.join(", ").toUtf8().constData());
}
