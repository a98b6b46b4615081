/*
 * Tests the start-up checks against a fixture database that each test builds fresh: which required
 * file is reported missing, how a main database file that fails validation is refused, and how the
 * single-instance lock works with the MoreSoft switch in the config file. MessageBoxAnswerer
 * captures the message boxes, so each test compares the exact texts shown instead of a user
 * answering them.
 */
#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/startup/startupchecks.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/qtprinters.h"
#include "testsupport/runtimefolder.h"
#include "testsupport/unwritablefile.h"

#include <QFile>
#include <QLockFile>
#include <functional>
#include <gtest/gtest.h>

TEST(StartupChecks, TheFirstMissingFileNamesItself)
{
    using K = DatabaseKind;
    // Each case removes the listed files from a fresh fixture. When several are missing, only the
    // first in the order data, grid config, update config is reported. For example, with the grid
    // and update files both removed, only the grid-config message appears, in a single box.
    const struct {
        QList<DatabaseKind> missing;
        const char *message; // "" : all there
    } cases[] = {
        {{}, ""},
        {{K::Data}, "数据文件丢失！"},
        {{K::GridCfg}, "表格文件丢失！"},
        {{K::UpdateCfg}, "更新文件丢失！"},
        {{K::GridCfg, K::UpdateCfg}, "表格文件丢失！"},
        {{K::Data, K::GridCfg, K::UpdateCfg}, "数据文件丢失！"},
    };
    for (const auto &c : cases) {
        // A new fixture per case brings back the files that the previous case removed.
        FixtureDb fx;
        for (DatabaseKind k : c.missing)
            QFile::remove(DatabaseFilePath(k));
        MessageBoxAnswerer boxes;
        // A zero first byte marks the empty-message case, the only one where
        // CheckRequiredDataFiles must return true.
        const bool all = *c.message == 0;
        EXPECT_EQ(CheckRequiredDataFiles(), all) << c.message;
        // On failure exactly one box is expected, so the check stops after reporting the first
        // missing file.
        EXPECT_EQ(boxes.texts(), all ? QStringList() : QStringList{QString::fromUtf8(c.message)});
    }
}

// A main file that is no database of the program is refused with the engine
// message, left exactly as it was, and what was found is logged.
TEST(StartupChecks, AMainDatabaseThatIsNotTheProgramsIsRefusedUntouched)
{
    {
        // Baseline: the intact fixture passes with no box and no error-log entry, so each entry
        // seen later comes from the prepared damage.
        FixtureDb fx;
        MessageBoxAnswerer boxes;
        EXPECT_TRUE(TestDatabaseEngine());
        EXPECT_TRUE(boxes.texts().isEmpty());
        EXPECT_TRUE(fx.errorLogEntries().isEmpty());
    }
    const auto replaceWith = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // Removing the file first makes the script build a separate database at the main file's path,
    // one that opens but lacks the program's tables.
    const auto makeDatabase = [](const QString &path, const QString &script) {
        QFile::remove(path);
        SqlConnection::openFile(path, true).execScript(script);
    };
    const struct {
        const char *what;
        std::function<void(const QString &path)> prepare;
        const char *logged;
    } cases[] = {
        {"garbage", [&](const QString &p) { replaceWith(p, QByteArray(8192, 'x')); }, "文件不是数据库"},
        {"empty", [&](const QString &p) { replaceWith(p, {}); }, "文件是空的"},
        {"another program's database",
         [&](const QString &p) { makeDatabase(p, "create table notes(id integer primary key, text);"); },
         "aa_staff"},
        {"no staff table",
         [](const QString &p) {
             // Opens the fixture's own database and drops only aa_staff, so every other table of
             // the program is still there.
             SqlConnection c = SqlConnection::openFile(p);
             c.exec("drop table aa_staff");
         },
         "缺少程序的表：aa_staff"},
    };
    for (const auto &c : cases) {
        FixtureDb fx;
        // prepare damages the main file in place before its bytes are captured for comparison.
        c.prepare(fx.dataPath());
        QFile file(fx.dataPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        MessageBoxAnswerer boxes;
        EXPECT_FALSE(TestDatabaseEngine()) << c.what;
        EXPECT_EQ(boxes.texts(), QStringList{"当前操作系统未安装数据库引擎！"}) << c.what;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Byte-for-byte equality shows the refused file was not written to, not even in the empty
        // case.
        EXPECT_TRUE(file.readAll() == before) << c.what;
        const QStringList log = fx.errorLogEntries();
        ASSERT_EQ(log.size(), 1) << c.what;
        // Every refusal logs one entry with the same fixed marker for the main database, plus a
        // case-specific detail such as the missing table name.
        EXPECT_TRUE(log[0].contains(QStringLiteral("] [P_10000] [0_-1_-1] 主数据库 "))) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(QString::fromUtf8(c.logged))) << log[0].toStdString();
    }
}

TEST(StartupChecks, OneInstanceUnlessTheSwitchAllowsOneMore)
{
    FixtureDb fx;
    RuntimeFolder runtime;
    SingleInstanceLock first;
    // first keeps the lock for the rest of the test, so every later instance competes with a lock
    // that is still held.
    ASSERT_TRUE(first.CheckSingleInstance());
    EXPECT_TRUE(QFile::exists(SingleInstanceLock::LockPath()));
    EXPECT_TRUE(SingleInstanceLock::LockPath().endsWith(AppTitle() + ".lock"));

    SingleInstanceLock second;
    EXPECT_FALSE(second.CheckSingleInstance());

    // MoreSoft at 1 admits exactly one more instance, and that check resets it to 0, as the next
    // assertion reads.
    WriteConfigInt("Other", "MoreSoft", 1);
    SingleInstanceLock allowed;
    EXPECT_TRUE(allowed.CheckSingleInstance());
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", -1), 0);

    SingleInstanceLock third;
    // With the switch used up, a further instance is refused again while first still holds the
    // lock.
    EXPECT_FALSE(third.CheckSingleInstance());
}

// A MoreSoft switch that cannot be set back raises instead of letting this
// and every later start through; the switch stays as it was.
TEST(StartupChecks, AMoreSoftThatCannotBeSetBackRaises)
{
    FixtureDb fx;
    RuntimeFolder runtime;
    SingleInstanceLock first;
    ASSERT_TRUE(first.CheckSingleInstance());
    WriteConfigInt("Other", "MoreSoft", 1);
    {
        // While frozen is alive the config file cannot be written, so resetting MoreSoft fails.
        UnwritableFile frozen(ConfigIniPath());
        if (!frozen.ok())
            GTEST_SKIP() << "config.ini cannot be made unwritable here";
        SingleInstanceLock second;
        // The check raises rather than admitting an instance whose switch it could not clear, and
        // MoreSoft stays 1.
        EXPECT_THROW(second.CheckSingleInstance(), ConfigWriteError);
        EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", -1), 1);
    }
    // frozen has gone out of scope here, so the config file accepts writes again.
    SingleInstanceLock second;
    EXPECT_TRUE(second.CheckSingleInstance()); // writable again: the one start it allows
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", -1), 0);
}
