// The backup an upgrade keeps before its steps, on folders an earlier build
// left: where it goes and its name, that it restores the folder as it was
// through the program's restore, and that an upgrade which cannot write it
// does not run.
#include "admin/backupengine.h"
#include "admin/restore.h"
#include "admin/upgradebackup.h"
#include "backupfixture.h"
#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "testsupport/oldfolder.h"
#include "testsupport/smalldisk.h"
#include "testsupport/tempprogramdir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace {

// The schema of a database: every table, index and trigger with its text.
QStringList Schema(const QString &databasePath)
{
    SqlConnection db = SqlConnection::openFile(databasePath);
    QStringList out;
    SqlQuery q = db.query("select type||'|'||name||'|'||ifnull(sql,'') from sqlite_master order by type,name");
    while (q.next())
        out << q.textValue(0);
    return out;
}

QString LogText()
{
    QFile f(UpgradeLogPath());
    return f.open(QIODevice::ReadOnly) ? DecodeLogText(f.readAll()) : QString();
}

// An office's folder as the build of version 11 left it (oldfolder.h), upgraded
// as the program upgrades it: the program's backup before the steps, and a
// repair of this test's own at the program's version that sets two house rows
// and lists one.
class UpgradeBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeOldProgramFolder(dir.path(), OldFolder::UsedAtBrokenVersion11);
        RegisterProgramConnections(dir.path());
        RegisterUpgradeBackup();
        SetUpgradeStepHook(gDbSchemaVersion, [](SqlConnection &data) {
            data.exec("update aa_housechargeitem set enddate='2030-12-31' where housechargeitemid in "
                      "(select housechargeitemid from aa_housechargeitem order by housechargeitemid limit 2)");
            NoteUpgradeRowChanged(QStringLiteral("1-101 物业费：2024-01-31 → 2030-12-31"));
            NoteUpgradeRowChanged(QStringLiteral("1-101 水费：空 → 2030-12-31"));
            NoteUpgradeRowListed(QStringLiteral("1-106 物业费：收据全部作废"));
        });
    }
    void TearDown() override
    {
        SetUpgradeBackupWriter({});
        SetUpgradeStepHook(gDbSchemaVersion, {});
    }
    QString data() const { return DatabaseFilePath(DatabaseKind::Data, dir.path()); }
    QString storedVersion() const
    {
        return SqlConnection::openFile(data()).scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString();
    }

    TempProgramDir dir;
};

const QRegularExpression kBackupName(QStringLiteral("^22\\.1_升级前备份_第11版_\\d{14}\\.zip$"));

} // namespace

// The backup written before the upgrade, taken through 恢复数据's check and
// restore, gives back the folder's database as it was before the upgrade:
// every table, row, index and trigger, and its version.
TEST_F(UpgradeBackupTest, TheBackupRestoresTheFolderAsItWasBeforeTheUpgrade)
{
    const QMap<QString, QStringList> rowsBefore = AllRowsOf(data());
    const QStringList schemaBefore = Schema(data());
    const UpgradeResult r = UpgradeDatabase();
    ASSERT_TRUE(r) << r.failure.reason.toStdString();
    EXPECT_EQ(r.rowsChanged, 2);
    EXPECT_EQ(r.rowsListed, 1);
    EXPECT_EQ(storedVersion(), QString::number(gDbSchemaVersion));
    EXPECT_EQ(QFileInfo(r.backupFile).absolutePath(), QDir(DefaultBackupFolder()).absolutePath());
    EXPECT_TRUE(kBackupName.match(QFileInfo(r.backupFile).fileName()).hasMatch()) << r.backupFile.toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("升级前的数据已备份到：") + QDir::toNativeSeparators(r.backupFile) + "\n"));
    ASSERT_NE(AllRowsOf(data()), rowsBefore);
    EXPECT_TRUE(QDir(BackupWorkFolder()).isEmpty());

    const BackupCheck check = CheckBackup(r.backupFile, BackupWorkFolder());
    EXPECT_EQ(check.error, QString());
    ASSERT_EQ(check.files.size(), 1);
    EXPECT_EQ(check.files[0].kind, FoundBackupFile::DataFile);
    EXPECT_TRUE(check.files[0].name.endsWith("_data.bak")) << check.files[0].name.toStdString();
    RestoreSteps steps;
    steps.stopSender = [] { return true; };
    EXPECT_EQ(RestoreFiles(check.files, steps).error, QString());
    EXPECT_EQ(AllRowsOf(data()), rowsBefore);
    EXPECT_EQ(Schema(data()), schemaBefore);
    EXPECT_EQ(storedVersion(), "11");
}

// The backup goes to B_path when it names a folder, else to the default
// backup folder (made when missing); a name that is taken gets "_2", and the
// file that has it stays as it was.
TEST_F(UpgradeBackupTest, TheBackupGoesToTheOfficesBackupFolderUnderANameOfItsOwn)
{
    const QString office = dir.file("办公室备份");
    const struct {
        const char *bPath;
        QString folder;
    } cases[] = {{nullptr, DefaultBackupFolder()}, {"办公室备份/", office}, {"没有这个文件夹/", DefaultBackupFolder()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bPath ? c.bPath : "(none)");
        TempProgramDir folder;
        MakeOldProgramFolder(folder.path(), OldFolder::UsedAtBrokenVersion11);
        RegisterProgramConnections(folder.path());
        const QString expected = QDir(folder.path()).filePath(QDir(dir.path()).relativeFilePath(c.folder));
        if (c.bPath) {
            QDir().mkpath(folder.file("办公室备份"));
            WriteConfigText(kBakCfgSection, "B_path", folder.file(QString::fromUtf8(c.bPath)));
        }
        const UpgradeResult r = UpgradeDatabase();
        ASSERT_TRUE(r) << r.failure.reason.toStdString();
        EXPECT_EQ(QFileInfo(r.backupFile).absolutePath(), QDir(expected).absolutePath());
        EXPECT_TRUE(kBackupName.match(QFileInfo(r.backupFile).fileName()).hasMatch()) << r.backupFile.toStdString();
    }

    // every name of the next seconds taken
    RegisterProgramConnections(dir.path());
    QDir().mkpath(DefaultBackupFolder());
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    for (int s = -1; s <= 10; ++s) {
        taken << QDir(DefaultBackupFolder()).filePath(UpgradeBackupName(11, now.addSecs(s)));
        WriteBytes(taken.last(), "an earlier backup");
    }
    const UpgradeResult r = UpgradeDatabase();
    ASSERT_TRUE(r) << r.failure.reason.toStdString();
    EXPECT_TRUE(r.backupFile.endsWith("_2.zip")) << r.backupFile.toStdString();
    EXPECT_TRUE(taken.contains(r.backupFile.chopped(6) + ".zip")) << r.backupFile.toStdString();
    for (const QString &t : std::as_const(taken))
        EXPECT_EQ(ReadBytes(t), "an earlier backup");
}

// An upgrade whose backup cannot be written does not run: the database stays
// as it was at its version, and the reason names the folder.
TEST_F(UpgradeBackupTest, AnUpgradeThatCannotWriteItsBackupDoesNotRunAndSaysWhy)
{
    WriteBytes(DefaultBackupFolder(), "a file where the backup folder should be");
    const QMap<QString, QStringList> rowsBefore = AllRowsOf(data());
    const UpgradeResult r = UpgradeDatabase();
    EXPECT_FALSE(r);
    EXPECT_EQ(r.storedVersion, 11);
    EXPECT_EQ(storedVersion(), "11");
    EXPECT_EQ(AllRowsOf(data()), rowsBefore);
    EXPECT_EQ(r.failure.reason, QStringLiteral("升级前无法备份数据：无法创建备份文件夹 %1。")
                                    .arg(QDir::toNativeSeparators(DefaultBackupFolder())));
    EXPECT_TRUE(UpgradeEndsTheStart(r));
    EXPECT_FALSE(QFile::exists(UpgradeLogPath()));
}

// The partial archive a killed upgrade backup left beside its name goes with
// the next upgrade's backup, and so does the copy in the working folder;
// every other file stays.
TEST_F(UpgradeBackupTest, WhatAKilledBackupLeftIsClearedByTheNextOne)
{
    const QDir backups(DefaultBackupFolder());
    QDir().mkpath(backups.path());
    const QString partial = backups.filePath(".22.1_升级前备份_第11版_20240515093000-a1B2c3.part");
    const QStringList others = {backups.filePath(".22.1__退出备份_20240515093000-a1B2c3.part"),
                                backups.filePath("22.1_升级前备份_第11版_20240515093000.zip"),
                                backups.filePath(".22.1_升级前备份_第11版_x.txt")};
    for (const QString &f : others + QStringList{partial})
        WriteBytes(f, "x");
    WriteBytes(QDir(BackupWorkFolder()).filePath("22.1_升级前备份_第11版_20240515093000_data.bak"), "half a copy");
    ASSERT_TRUE(UpgradeDatabase());
    EXPECT_FALSE(QFile::exists(partial));
    for (const QString &f : others)
        EXPECT_EQ(ReadBytes(f), "x") << f.toStdString();
    EXPECT_TRUE(QDir(BackupWorkFolder()).isEmpty());
}

// The backup of an upgrade that a kill ended after the backup was written,
// before the upgrade committed, is whole and holds the data as it still is:
// the next upgrade of the same version uses it instead of writing a second
// full copy. Evidence decides, never the name alone: a backup whose data is
// no longer the database's (a row changed since), one that does not read
// whole (a byte changed inside it, or cut short), one of an earlier build
// (no word of its content) or of another version is not used, and a new one
// is written beside it, which leaves it as it was.
TEST_F(UpgradeBackupTest, ABackupOfTheSameDataAlreadyWholeIsUsedInsteadOfASecondOne)
{
    const QDir backups(DefaultBackupFolder());
    const QString first = WriteUpgradeBackup(data(), 11); // the upgrade killed after this
    EXPECT_TRUE(kBackupName.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
    const QByteArray firstBytes = ReadBytes(first);
    const auto zips = [&] { return backups.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name); };

    // the next start's upgrade: the same data, the same version
    EXPECT_EQ(WriteUpgradeBackup(data(), 11), first);
    EXPECT_EQ(zips(), QStringList{QFileInfo(first).fileName()});
    EXPECT_EQ(ReadBytes(first), firstBytes);

    struct Case {
        const char *what;
        std::function<void()> make; // makes the backup there no longer serve
    };
    QString newest = first;
    const Case cases[] = {
        {"a row changed since", [&] {
             SqlConnection db = SqlConnection::openFile(data());
             db.exec("insert into xt_log(logid,op_name,opdate,opcontent) values(990001,'张三','2024-05-15 09:30:00','改过')");
         }},
        {"a byte changed inside it", [&] {
             QByteArray bytes = ReadBytes(newest);
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
             WriteBytes(newest, bytes);
         }},
        {"cut short", [&] { WriteBytes(newest, ReadBytes(newest).left(ReadBytes(newest).size() - 200)); }},
        {"of an earlier build", [&] {
             QFile::remove(newest);
             WriteDatabaseArchive(data(), QFileInfo(newest).completeBaseName(), newest); // no word of its content
         }},
        {"of another version", [&] { QFile::rename(newest, QString(newest).replace(QStringLiteral("第11版"), QStringLiteral("第12版"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const QStringList before = zips();
        QMap<QString, QByteArray> kept;
        for (const QString &name : before)
            kept.insert(name, ReadBytes(backups.filePath(name)));
        const QString written = WriteUpgradeBackup(data(), 11);
        EXPECT_FALSE(before.contains(QFileInfo(written).fileName())) << written.toStdString();
        EXPECT_EQ(zips().size(), before.size() + 1);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            EXPECT_TRUE(ReadBytes(backups.filePath(it.key())) == it.value()) << it.key().toStdString();
        EXPECT_EQ(WriteUpgradeBackup(data(), 11), written); // and the new one serves the next time
        newest = written;
    }
}

// An upgrade at start on a disk with almost no room left (a tmpfs filled up
// to a few kilobytes): the engine cannot make the update database's log or
// shared-memory file, or write the backup; the reason is the full disk
// ("磁盘空间不足", decided by the error's code), never an update database
// "正被其他程序打开" that nothing holds; with room again the next start
// upgrades.
TEST(UpgradeOnANearlyFullDisk, TheReasonIsTheFullDiskNotAProgramHoldingTheUpdateDatabase)
{
    for (const int freeKB : {0, 8, 24, 40, 64, 96, 136}) {
        SCOPED_TRACE(freeKB);
        SmallDisk disk(QStringLiteral("64m"));
        if (!disk.unavailable().isEmpty())
            GTEST_SKIP() << disk.unavailable().toStdString();
        TempProgramDir dir; // on the small disk
        MakeOldProgramFolder(dir.path(), OldFolder::MadeBeforeVersion11);
        RegisterProgramConnections(dir.path());
        RegisterUpgradeBackup();
        const QString data = DatabaseFilePath(DatabaseKind::Data, dir.path());
        disk.fillUntilFree(qint64(freeKB) << 10);
        const UpgradeResult r = UpgradeDatabase();
        const QString text = UpgradeFailureText(r);
        EXPECT_FALSE(r);
        EXPECT_TRUE(r.updateInUse.isEmpty()) << r.updateInUse.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("磁盘空间不足"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("正被其他程序"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("重新安装"))) << text.toStdString();
        disk.release();
        const UpgradeResult again = UpgradeDatabase();
        EXPECT_TRUE(again) << again.failure.reason.toStdString();
        EXPECT_EQ(SqlConnection::openFile(data).scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString(),
                  QString::number(gDbSchemaVersion));
        SetUpgradeBackupWriter({});
    }
}
