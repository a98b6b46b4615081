// The restore's check of a backup (恢复数据, before the clerk confirms) keeps
// the program's locks on the live database: it reads the live database's
// header through SQLite, and a live database chosen as the backup (through a
// link or under another name) is refused without being opened. A descriptor
// of the program's own on the file would drop every POSIX lock the process
// holds on it when it closed.
#include "admin/backupengine.h"
#include "admin/databasecopy.h"
#include "admin/restore.h"
#include "core/globals.h"
#include "testsupport/fixturedb.h"
#include "testsupport/posixlocks.h"

#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

TEST(RestoreCheckLocks, TheLiveDatabaseKeepsItsLocks)
{
    FixtureDb fx;
    SqlConnection live(gDbConnDefName); // open in WAL mode, as the program's connections are
    live.scalar("select count(*) from xt_accountset");
    const std::string held = DatabaseLocks(fx.dataPath());
    ASSERT_FALSE(held.empty());
    SnapshotDatabase(fx.dataPath(), fx.file("copy.bak"));
    WriteDatabaseArchive(fx.dataPath(), QStringLiteral("22.1_张三_手动备份_20240515093000"), fx.file("backup.zip"));
    ASSERT_TRUE(QFile::link(fx.dataPath(), fx.file("link.bak")));
    ASSERT_EQ(::link(QFile::encodeName(fx.dataPath()).constData(), QFile::encodeName(fx.file("same.zip")).constData()),
              0);
    ASSERT_EQ(LostLocks(held, DatabaseLocks(fx.dataPath())), "");
    const struct {
        const char *backup;
        const char *says; // empty: the backup is usable
    } cases[] = {
        {"backup.zip", ""},
        {"copy.bak", ""},
        {"link.bak", "不能读取“link.bak”：它是程序正在使用的数据库文件，请另选文件！"},
        {"same.zip", "不能读取“same.zip”：它是程序正在使用的数据库文件，请另选文件！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.backup);
        const BackupCheck check = CheckBackup(fx.file(c.backup), BackupWorkFolder());
        if (*c.says)
            EXPECT_EQ(check.error, QStringLiteral("验证备份文件失败！详细信息：") + QString::fromUtf8(c.says));
        else
            EXPECT_TRUE(check.error.isEmpty() && !check.files.isEmpty()) << check.error.toStdString();
        EXPECT_EQ(LostLocks(held, DatabaseLocks(fx.dataPath())), "");
    }
}
