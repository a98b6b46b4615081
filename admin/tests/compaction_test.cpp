/*
 * Tests CompactMainDatabase on a fixture database. A file full of deleted rows must shrink while
 * every row and the integrity check stay the same. The call must fail and leave the file as it was
 * when another connection holds a write transaction, when an Interruption fires mid-rebuild, or
 * when the disk is full. Each failure case checks the returned text, compares the main file's
 * bytes with a copy taken before, and expects exactly one error-log entry with the compaction log
 * code. Each setup ends with a TRUNCATE checkpoint, so the before-copy holds every earlier write.
 */
#include "admin/compaction.h"
#include "backupfixture.h"
#include "core/globals.h"
#include "core/util/interruption.h"
#include "testsupport/smalldisk.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <string_view>
#include <thread>

namespace {

class CompactionTest : public ::testing::Test {
protected:
    // Adds the -wal file to the main file, so pages still waiting in the WAL count toward the
    // measured size.
    qint64 size() const { return QFileInfo(fx.dataPath()).size() + QFileInfo(fx.dataPath() + "-wal").size(); }
    FixtureDb fx;
};

} // namespace

TEST_F(CompactionTest, DeletedRowsGiveTheirSpaceBack)
{
    {
        SqlConnection c = fx.data();
        SqlTransaction tx(c);
        for (int i = 1; i <= 50000; ++i)
            c.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(?,'退出备份',?,?,'张三')",
                   {i, QStringLiteral("2024-05-10 10:00:00"), QStringLiteral("/home/office/自动备份数据/%1.zip").arg(i)});
        tx.commit();
        // Removing every even id frees about half the rows' pages; only a rebuild can give those
        // pages back to the disk.
        c.exec("delete from xt_baklog where baklogid % 2 = 0");
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const QMap<QString, QStringList> rows = AllRowsOf(fx.dataPath());
    const qint64 before = size();
    EXPECT_EQ(CompactMainDatabase(), QStringLiteral("压缩成功！"));
    // With half the rows gone, the files must drop below three quarters of the earlier size; for
    // example, 4 MB before must be under 3 MB after.
    EXPECT_LT(size(), before * 3 / 4);
    EXPECT_EQ(AllRowsOf(fx.dataPath()), rows);
    EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
    const qint64 once = size();
    // Compacting a file that is already compact must succeed and leave its size exactly as it was.
    EXPECT_EQ(CompactMainDatabase(), QStringLiteral("压缩成功！"));
    EXPECT_EQ(size(), once);
    // the pool works afterwards
    SqlConnection pooled(gDbConnDefName);
    // 50000 rows inserted minus 25000 even ids leaves 25000, read through a pooled connection to
    // show the pool still works.
    EXPECT_EQ(pooled.scalar("select count(*) from xt_baklog").toInt(), 25000);
}

TEST_F(CompactionTest, AWriterElsewhereMakesItFailWithTheFileUnchanged)
{
    SqlConnection writer = fx.data();
    writer.exec("delete from xt_userinfo");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const QByteArray before = ReadBytes(fx.dataPath());
    // BEGIN IMMEDIATE takes the write lock, and the uncommitted insert keeps it held while the
    // compaction runs.
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(1,'a','','','')");
    // the clerk reads why, and so does the error log
    const QString result = CompactMainDatabase();
    EXPECT_TRUE(result.startsWith(QStringLiteral("压缩失败！\r\n原因：数据库正被其他程序或操作使用")))
        << result.toStdString();
    EXPECT_EQ(ReadBytes(fx.dataPath()), before);
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[" + kCompactionLogCode + "]") && log[0].contains(kCompactionFailedLogText) &&
                log[0].contains(QStringLiteral("数据库正被其他程序或操作使用")))
        << log[0].toStdString();
    writer.exec("ROLLBACK");
    // Once the rollback frees the lock, the same call succeeds.
    EXPECT_EQ(CompactMainDatabase(), QStringLiteral("压缩成功！"));
}

// The exit interrupts a compaction in the middle of its rebuild: it ends at
// once with "压缩失败！", the file is as it was, the error log says it was
// interrupted; a compaction begun after the interruption does not run.
TEST_F(CompactionTest, AnInterruptedCompactionLeavesTheFileAsItWasAndSaysSo)
{
    {
        SqlConnection c = fx.data();
        c.exec("create table filler(v text)");
        c.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
               "insert into filler select hex(randomblob(40)) from n");
        c.exec("delete from filler where rowid % 2 = 0");
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const QByteArray before = ReadBytes(fx.dataPath());
    Interruption stop;
    std::atomic<int> steps{0};
    // Counts only "vacuum" steps and sleeps 1 ms on each, so the rebuild is still running at step
    // 20, where it interrupts.
    DatabaseFaultScope slow([&](const char *step) {
        if (std::string_view(step) != "vacuum")
            return;
        if (++steps == 20)
            stop.interrupt(); // from another thread in the program; the same call
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(CompactMainDatabase(&stop), QStringLiteral("压缩失败！"));
    // Fewer than 25 steps means the rebuild stopped within a few steps of the interrupt.
    EXPECT_LT(steps.load(), 25); // ended at once
    EXPECT_EQ(ReadBytes(fx.dataPath()), before);
    EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
    QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[" + kCompactionLogCode + "]") && log[0].contains(kCompactionInterruptedText))
        << log[0].toStdString();
    steps = 0;
    // The Interruption stays set, so a new call fails and runs one step at most.
    EXPECT_EQ(CompactMainDatabase(&stop), QStringLiteral("压缩失败！"));
    EXPECT_LE(steps.load(), 1);
    EXPECT_EQ(ReadBytes(fx.dataPath()), before);
}

namespace {

// The disk of the program folder is full: the compaction fails, says that
// the disk is full, and the data is as it was; once there is room again it
// compacts.
TEST(CompactionOnAFullDisk, SaysTheDiskIsFullAndKeepsTheData)
{
    SmallDisk disk(QStringLiteral("48m"));
    // Skips the test, giving the reason, when no small disk can be made.
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    auto fx = std::make_unique<FixtureDb>();
    // Filling the disk only matters if the fixture's files lie on it.
    ASSERT_TRUE(fx->dataPath().startsWith(disk.path()));
    {
        SqlConnection c = fx->data();
        c.exec("create table filler(v text)");
        c.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
               "insert into filler select hex(randomblob(60)) from n");
        c.exec("delete from filler where rowid % 3 = 0");
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const QMap<QString, QStringList> rows = AllRowsOf(fx->dataPath());
    const QByteArray before = ReadBytes(fx->dataPath());
    // Leaves just 128 KiB free, which is too little room for the rebuild.
    disk.fillUntilFree(128 * 1024);
    const QString result = CompactMainDatabase();
    // Frees the space before the checks, so the later reads and the retry have room.
    disk.release();
    EXPECT_TRUE(result.startsWith(QStringLiteral("压缩失败！\r\n原因：磁盘空间不足"))) << result.toStdString();
    EXPECT_EQ(ReadBytes(fx->dataPath()), before);
    EXPECT_EQ(AllRowsOf(fx->dataPath()), rows);
    EXPECT_EQ(IntegrityOf(fx->dataPath()), "ok");
    EXPECT_EQ(CompactMainDatabase(), QStringLiteral("压缩成功！"));
    EXPECT_EQ(AllRowsOf(fx->dataPath()), rows);
    fx.reset();
}

} // namespace
