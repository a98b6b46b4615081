#include "admin/backuplog.h"
#include "backupfixture.h"
#include "core/db/dataaccess.h"

#include <QFile>
#include <QFileInfo>

namespace {

class BackupLogRulesTest : public BackupFolderTest {
protected:
    qint64 idOf(const QString &bakfile)
    {
        SqlConnection c = db();
        return c.scalar("select baklogid from xt_baklog where bakfile=?", {bakfile}).toLongLong();
    }
};

} // namespace

TEST(BackupLogRules, ThePeriodNodeNarrowsTheCondition)
{
    EXPECT_EQ(BackupLogCondition(QString()), QStringLiteral("1=1"));
    EXPECT_EQ(BackupLogCondition(QStringLiteral("今日")),
              QStringLiteral("1=1 and ") + QuickFilterCondition(QStringLiteral("今日"), QStringLiteral("bakdate")));
}

TEST_F(BackupLogRulesTest, RowsGoWithTheirArchivesAndFailuresAreListed)
{
    WriteBytes(file("备份/a.zip"), "a");
    WriteBytes(file("备份/c.zip"), "c");
    WriteBytes(file("TP_keep.db"), "db");
    WriteBytes(file("备份/real.zip"), "r");
    QFile::link(file("备份/real.zip"), file("备份/link.zip"));
    const QStringList files{file("备份/a.zip"), file("备份/b.zip"), file("备份/c.zip"), file("备份/gone.zip"),
                            file("TP_keep.db"), file("备份/link.zip")};
    for (const QString &f : files)
        addLogRow(QStringLiteral("2024-05-10 10:00:00"), f);
    {
        SqlConnection c = db();
        c.exec("create trigger keep_b before delete on xt_baklog when old.bakfile like '%b.zip' "
               "begin select raise(abort,'kept'); end");
    }
    WriteBytes(file("备份/b.zip"), "b");
    QList<BackupLogRow> rows;
    for (int i = files.size() - 1; i >= 0; --i) // the last ticked first
        rows.append({i + 1, idOf(files[i]), files[i]});

    const BackupLogDeletion result = DeleteBackupLogRows(rows);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0].position, 2);
    EXPECT_EQ(result.failures[0].message, QStringLiteral("删除失败！"));
    EXPECT_EQ(result.deleted.size(), 5);
    EXPECT_EQ(logRows(), 1);
    EXPECT_FALSE(QFileInfo::exists(file("备份/a.zip")));
    EXPECT_FALSE(QFileInfo::exists(file("备份/c.zip")));
    EXPECT_TRUE(QFileInfo::exists(file("备份/b.zip")));   // its row stayed
    EXPECT_TRUE(QFileInfo::exists(file("TP_keep.db")));   // not a backup archive
    EXPECT_TRUE(QFileInfo(file("备份/link.zip")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file("备份/real.zip")));
}
