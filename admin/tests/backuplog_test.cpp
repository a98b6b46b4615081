/*
 * Checks the backup-log rules. BackupLogCondition gives 1=1 for an empty period and, for a period
 * word, appends the QuickFilterCondition on bakdate. DeleteBackupLogRow removes a row and, in some
 * cases, its archive. Each case adds a row, deletes it by the id that idOf looks up, and then
 * checks whether the file is still there.
 */
#include "admin/backuplog.h"
#include "backupfixture.h"
#include "core/db/dataaccess.h"

#include <QFile>
#include <QFileInfo>

namespace {

class BackupLogRulesTest : public BackupFolderTest {
protected:
    // bakfile is compared exactly, so the path must be built the same way as when the row was
    // added.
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

TEST_F(BackupLogRulesTest, ARowGoesWithItsArchiveOnly)
{
    WriteBytes(file("备份/a.zip"), "a");
    WriteBytes(file("备份/b.zip"), "b");
    WriteBytes(file("备份/UPPER.ZIP"), "u");
    WriteBytes(file("TP_keep.db"), "db");
    WriteBytes(file("备份/real.zip"), "r");
    QFile::link(file("备份/real.zip"), file("备份/link.zip"));
    addLogRow(QStringLiteral("2024-05-10 10:00:00"), file("备份/b.zip"));
    {
        SqlConnection c = db();
        // The trigger aborts any delete of a row whose file ends in b.zip, so that row is refused.
        c.exec("create trigger keep_b before delete on xt_baklog when old.bakfile like '%b.zip' "
               "begin select raise(abort,'kept'); end");
    }
    // The cases show that a.zip and UPPER.ZIP are removed and a missing gone.zip is no error,
    // while the .db file and the symlink both stay.
    const struct {
        const char *file;
        bool kept; // the file is still there after its row went
    } cases[] = {{"备份/a.zip", false}, {"备份/UPPER.ZIP", false}, {"备份/gone.zip", false},
                 {"TP_keep.db", true}, {"备份/link.zip", true}};
    for (const auto &c : cases) {
        const QString path = file(QString::fromUtf8(c.file));
        addLogRow(QStringLiteral("2024-05-10 10:00:00"), path);
        EXPECT_EQ(DeleteBackupLogRow(idOf(path)), QString()) << c.file;
        // A dangling or intact link still counts as kept through isSymLink, since exists follows
        // the link.
        EXPECT_EQ(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), c.kept) << c.file;
    }
    EXPECT_TRUE(QFileInfo(file("备份/link.zip")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file("备份/real.zip")));

    // a refused row keeps its file
    EXPECT_EQ(DeleteBackupLogRow(idOf(file("备份/b.zip"))), QStringLiteral("删除失败！"));
    EXPECT_TRUE(QFileInfo::exists(file("备份/b.zip")));
    EXPECT_EQ(logRows(), 1);
}
