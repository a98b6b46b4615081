#include "admin/backupengine.h"
#include "admin/databasecopy.h"
#include "admin/restore.h"
#include "backupfixture.h"
#include "core/heldworkfolder.h"
#include "core/auth/operator.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "core/settings/runtimestate.h"
#include "core/paths.h"
#include "core/util/codepage.h"
#include "core/util/textutil.h"
#include "testsupport/fifowatchdog.h"
#include "testsupport/smalldisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace {

const QDateTime kTime(QDate::currentDate(), QTime(14, 30, 5)); // older ones are purged at once

class RestoreTest : public BackupFolderTest {
protected:
    QString work() const { return BackupWorkFolder(); }
    // A backup of the fixture as the manual backup writes it.
    QString makeBackup(const QString &name = QStringLiteral("backup.zip"))
    {
        BackupRequest r;
        r.kind = kBackupManual;
        r.time = kTime;
        r.target = file(name);
        r.operatorName = QStringLiteral("张三");
        r.settings = Clt_DM1->backupSettings();
        EXPECT_EQ(BackupData(r), QStringLiteral("备份成功！"));
        return r.target;
    }
    // Every file below the program folder but T_Zip, with its bytes.
    QMap<QString, QByteArray> filesOutsideWork() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(fx.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(work() + u'/'))
                out.insert(path, QFileInfo(path).isSymLink() ? QByteArray("link") : ReadBytes(path));
        }
        return out;
    }
    static RestoreSteps stopped()
    {
        RestoreSteps steps;
        steps.stopSender = [] { return true; };
        return steps;
    }
    void changeData()
    {
        SqlConnection c = db();
        c.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(5000,'later','','','')");
        c.exec("update xt_accountset set cfgvalues='50' where cfgkey='pagesize'");
        c.exec("delete from xt_userinfo");
    }
};

} // namespace

TEST_F(RestoreTest, ABakFileIsListedAsOneDataFile)
{
    const QString archive = makeBackup();
    QDir().mkpath(file("外部"));
    SnapshotDatabase(fx.dataPath(), file("外部/备份.BAK"));
    WriteBytes(file("T_Zip/stale.txt"), "x");
    const BackupCheck check = CheckBackup(file("外部/备份.BAK"), work());
    EXPECT_EQ(check.error, QString());
    ASSERT_EQ(check.files.size(), 1);
    EXPECT_EQ(check.files[0].name, QStringLiteral("备份.BAK"));
    EXPECT_EQ(check.files[0].kind, FoundBackupFile::DataFile);
    ASSERT_NE(check.unpacked, nullptr);
    EXPECT_EQ(check.files[0].path, check.unpacked->filePath(QStringLiteral("备份.BAK"))); // in a folder of its own in T_Zip
    EXPECT_EQ(QFileInfo(check.unpacked->path()).absolutePath(), work());
    EXPECT_EQ(ReadBytes(check.files[0].path), ReadBytes(file("外部/备份.BAK")));
    EXPECT_FALSE(QFileInfo::exists(file("T_Zip/stale.txt")));

    QFile::rename(archive, file("BACKUP.ZIP"));
    const BackupCheck zipped = CheckBackup(file("BACKUP.ZIP"), work());
    EXPECT_EQ(zipped.error, QString());
    QStringList names;
    for (const FoundBackupFile &f : zipped.files)
        names << f.name + u' ' + FoundFileKindText(f.kind);
    EXPECT_EQ(names, (QStringList{"22.1_张三_手动备份_" + kTime.toString("yyyyMMddHHmmss") + "_data.bak 数据文件",
                                  "Print/ss_receipt1.fr3 打印样式"}));
    EXPECT_EQ(zipped.skipped, QStringList{"“Print/子目录/ss_deposit.fr3”未恢复：在子文件夹中，打印只用 Print 中的样式（可从备份文件中取出）"});
}

TEST_F(RestoreTest, OtherFilesAreRefusedWithTheirTexts)
{
    WriteBytes(file("a.txt"), "text");
    WriteBytes(file("fake.zip"), "this is no zip archive at all");
    WriteCraftedZip(file("other.zip"), {{"readme.txt", "hello"}, {"DATA.BAK", "x"}, {"Print/A.FR3", StyleTemplate("A")}});
    EXPECT_EQ(CheckBackup(file("a.txt"), work()).error, QStringLiteral("无效的备份文件！"));
    EXPECT_EQ(CheckBackup(file("fake.zip"), work()).error, QStringLiteral("备份文件不是有效的zip压缩文件！"));
    EXPECT_TRUE(CheckBackup(file("missing.bak"), work()).error.startsWith(QStringLiteral("验证备份文件失败！详细信息：")));
    const BackupCheck other = CheckBackup(file("other.zip"), work());
    EXPECT_EQ(other.error, QString());
    ASSERT_EQ(other.files.size(), 2); // upper-case extensions count; the text entry is skipped and named
    EXPECT_EQ(other.files[1].kind, FoundBackupFile::PrintStyle);
    EXPECT_EQ(other.skipped, QStringList{"“readme.txt”未恢复：不是数据文件（.bak）或打印样式（.fr3）"});
    ASSERT_NE(other.unpacked, nullptr);
    EXPECT_EQ(QDir(other.unpacked->path()).entryList(QDir::Files), (QStringList{"1.bak", "2.fr3"}));
}

TEST_F(RestoreTest, ArchivesWithDangerousNamesWriteNothing)
{
    const QMap<QString, QByteArray> before = filesOutsideWork();
    // the refusal names the entry and why
    const struct {
        QList<CraftedEntry> entries;
        QString refusal;
    } archives[] = {
        {{{"ok.fr3", "a"}, {"../x.fr3", "escaped"}}, "无效的备份文件！“../x.fr3”：名称含有“..”，指向解压文件夹之外"},
        {{{"/x.fr3", "absolute"}}, "无效的备份文件！“/x.fr3”：名称是绝对路径"},
        {{{"C:x.bak", "drive"}}, "无效的备份文件！“C:x.bak”：名称含有盘符"},
        {{{"Print/a.fr3", "a"}, {"d:/x.fr3", "drive"}}, "无效的备份文件！“d:/x.fr3”：名称含有盘符"},
        {{{"Print/..\\..\\x.fr3", "backslashes"}}, "无效的备份文件！“Print/..\\..\\x.fr3”：名称含有“..”，指向解压文件夹之外"},
        {{{"ok.bak", "a"}, {"Print/link.fr3", "../../secret.key", true}}, "无效的备份文件！“Print/link.fr3”：是符号链接"},
        {{{QString(300, u'名') + "\n\u202e/../x.fr3", "long"}},
         "无效的备份文件！“" + QString(100, u'名') + "…”：名称含有“..”，指向解压文件夹之外"},
    };
    int n = 0;
    for (const auto &[entries, refusal] : archives) {
        SCOPED_TRACE(entries.last().name.left(40).toStdString());
        const QString archive = QDir(QDir::tempPath()).filePath(QStringLiteral("crafted%1.zip").arg(n++));
        WriteCraftedZip(archive, entries);
        const BackupCheck check = CheckBackup(archive, work());
        EXPECT_EQ(check.error, refusal);
        EXPECT_TRUE(check.files.isEmpty());
        EXPECT_TRUE(QDir(work()).isEmpty());
        QFile::remove(archive);
    }
    EXPECT_EQ(filesOutsideWork(), before);
    EXPECT_FALSE(QFileInfo::exists(QDir(fx.path()).filePath("../x.fr3")));
}

TEST_F(RestoreTest, AnEntryWithABadChecksumFails)
{
    WriteCraftedZip(file("good.zip"), {{"a.fr3", QByteArray(5000, 'a')}});
    QByteArray damaged = ReadBytes(file("good.zip"));
    // the same wrong CRC in the local and the central header
    damaged[14] = char(damaged[14] ^ 0x55);
    const qsizetype central = damaged.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    damaged[central + 16] = char(damaged[central + 16] ^ 0x55);
    WriteBytes(file("bad.zip"), damaged);
    const BackupCheck check = CheckBackup(file("bad.zip"), work());
    EXPECT_EQ(check.error, QStringLiteral("验证备份文件失败！详细信息：“a.fr3”：校验值不符，内容已损坏"));
    EXPECT_TRUE(check.files.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work() + "/a.fr3"));
}

// A backup that declares less than it holds, one whose declared sizes do
// not fit, or a data file that is none: refused, unpacking stops as soon as
// it is found out, and nothing of it stays in the working folder.
TEST_F(RestoreTest, UnpackingIsBoundedAndARefusalLeavesTheWorkingFolderEmpty)
{
    db().exec("create table filler(x)");
    db().exec("insert into filler values(randomblob(3000000))"); // a data file of more than a megabyte
    SnapshotDatabase(fx.dataPath(), file("real.bak"));
    const QByteArray database = ReadBytes(file("real.bak"));
    ASSERT_GT(database.size(), 1 << 20);
    const QByteArray zeros(8 << 20, '\0'); // deflates to a few kilobytes
    QByteArray fakeHeader = database.left(100) + QByteArray(8 << 20, 'x');
    const struct {
        const char *what;
        QList<CraftedEntry> entries;
        QString name;     // the entry whose declared size is changed
        quint32 declared; // 0: as written
        const char *reason;
    } cases[] = {
        {"declares less than it holds", {{"Print/a.fr3", "a good style"}, {"b.fr3", QByteArray(70000, 'b')}}, "b.fr3", 1000, "比声明的大小"},
        {"a data file that is no database", {{"Print/a.fr3", "a good style"}, {"zeros.bak", zeros}}, {}, 0, "不是数据库文件"},
        {"a header that disowns the declared size", {{"Print/a.fr3", "a good style"}, {"fake.bak", fakeHeader}}, {}, 0, "不符"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = file("crafted.zip");
        WriteCraftedZip(archive, c.entries);
        if (c.declared)
            DeclareEntrySize(archive, c.name, c.declared);
        const BackupCheck check = CheckBackup(archive, work());
        EXPECT_TRUE(check.error.startsWith(QStringLiteral("验证备份文件失败！详细信息："))) << check.error.toStdString();
        EXPECT_TRUE(check.error.contains(QString::fromUtf8(c.reason))) << check.error.toStdString();
        EXPECT_TRUE(check.files.isEmpty());
        EXPECT_TRUE(QDir(work()).isEmpty()) << QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
    // more than any disk holds: 1,100 data files declaring 4 GB each
    QList<CraftedEntry> many{{"Print/a.fr3", "a good style"}};
    QStringList manyNames;
    for (int i = 0; i < 1100; ++i) {
        manyNames << QStringLiteral("d%1.bak").arg(i);
        many.append({manyNames.last(), "x"});
    }
    WriteCraftedZip(file("many.zip"), many);
    DeclareEntrySizes(file("many.zip"), manyNames, 0xFFFFFF00); // 0xFFFFFFFF would mark Zip64
    const BackupCheck check = CheckBackup(file("many.zip"), work());
    EXPECT_TRUE(check.error.contains(QStringLiteral("磁盘只剩"))) << check.error.toStdString();
    EXPECT_TRUE(QDir(work()).isEmpty());

    // a real data file of more than a megabyte still unpacks
    WriteCraftedZip(file("real.zip"), {{"real.bak", database}});
    const BackupCheck real = CheckBackup(file("real.zip"), work());
    EXPECT_EQ(real.error, QString());
    ASSERT_EQ(real.files.size(), 1);
    EXPECT_EQ(ReadBytes(real.files[0].path), database);
}

// Declared sizes that wrap a 64-bit sum (one entry declaring nearly 2^64
// bytes, which with the reserve wraps to nothing; three declaring a third of
// 2^64 each) are refused like a bomb, before anything is unpacked.
TEST_F(RestoreTest, DeclaredSizesThatOverflowAreRefusedLikeABomb)
{
    // a database's first bytes whose header vouches for no size
    const QByteArray head = QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0');
    const QList<QList<DeclaredEntry>> cases = {
        {{"a0_data.bak", head, 0xFFFFFFFFFC000000ull}},
        {{"a.bak", head, 0x5555555555555556ull}, {"b.bak", head, 0x5555555555555556ull}, {"c.bak", head, 0x5555555555555556ull}},
        {{"Print/a.fr3", "style", 5}, {"a.bak", head, 0xFFFFFFFFFFFFFFFFull}},
    };
    for (const QList<DeclaredEntry> &entries : cases) {
        SCOPED_TRACE(entries.size());
        WriteZip64Declaring(file("overflow.zip"), entries);
        const BackupCheck check = CheckBackup(file("overflow.zip"), work());
        EXPECT_TRUE(check.error.startsWith(QStringLiteral("验证备份文件失败！详细信息：解压需要"))
                    && check.error.contains(QStringLiteral(" MB，磁盘只剩 ")))
            << check.error.toStdString();
        EXPECT_TRUE(check.files.isEmpty());
        EXPECT_TRUE(QDir(work()).isEmpty());
    }
    // the same kind of archive declaring what it holds unpacks
    const QByteArray style = StyleTemplate("a");
    WriteZip64Declaring(file("honest.zip"), {{"Print/a.fr3", style, quint64(style.size())}});
    const BackupCheck honest = CheckBackup(file("honest.zip"), work());
    EXPECT_EQ(honest.error, QString());
    ASSERT_EQ(honest.files.size(), 1);
    EXPECT_EQ(ReadBytes(honest.files[0].path), style);
}

// A FIFO or a folder chosen as the backup is refused in the words of the
// backup target's refusal, without waiting for a writer; an unreadable one
// says why in Chinese, its name cut and escaped.
TEST_F(RestoreTest, ABackupThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    ASSERT_TRUE(MakeFifo(file("pipe.bak")));
    ASSERT_TRUE(MakeFifo(file("pipe.zip")));
    ASSERT_TRUE(QDir().mkpath(file("folder.bak")));
    const struct {
        const char *name;
        const char *what;
    } cases[] = {{"pipe.bak", "设备、管道等特殊文件"}, {"pipe.zip", "设备、管道等特殊文件"}, {"folder.bak", "文件夹"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BackupCheck check;
        {
            FifoWatchdog watchdog(file(c.name));
            check = CheckBackup(file(c.name), work());
            EXPECT_FALSE(watchdog.fired()) << "the check waited on the FIFO";
        }
        EXPECT_EQ(check.error, QStringLiteral("验证备份文件失败！详细信息：不能读取“%1”：它是%2，不是普通文件，请另选文件！")
                                   .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.what)));
        EXPECT_TRUE(check.files.isEmpty());
        EXPECT_TRUE(QDir(work()).isEmpty());
    }
    // a link to nowhere, under a long name with a line feed and a direction mark
    const QString name = QString(150, u'x') + QStringLiteral("\n\u200f.bak");
    ASSERT_TRUE(QFile::link(file("nowhere"), file(name)));
    const BackupCheck check = CheckBackup(file(name), work());
    EXPECT_EQ(check.error, QStringLiteral("验证备份文件失败！详细信息：无法读取“%1…”：文件或文件夹不存在").arg(QString(100, u'x')));
}

// A refusal quotes the archive's entry name cut to its first 100
// characters, its control characters escaped.
TEST_F(RestoreTest, ARefusalQuotesALongEntryNameShort)
{
    const QString longName = QString(5000, u'长') + QStringLiteral("\n.fr3");
    WriteCraftedZip(file("long.zip"), {{longName, QByteArray(5000, 'a')}});
    DeclareEntrySize(file("long.zip"), longName, 10);
    const BackupCheck check = CheckBackup(file("long.zip"), work());
    EXPECT_TRUE(check.error.contains(QString(100, u'长') + QStringLiteral("…"))) << check.error.left(300).toStdString();
    EXPECT_LT(check.error.size(), 200) << check.error.left(300).toStdString();
    EXPECT_FALSE(check.error.contains(u'\n'));
}

TEST_F(RestoreTest, ARoundTripGivesBackEveryRow)
{
    const QMap<QString, QStringList> atBackup = AllRowsOf(fx.dataPath());
    const QString archive = makeBackup();
    changeData();
    WriteBytes(file("Print/ss_receipt1.fr3"), StyleTemplate("changed"));
    WriteBytes(file("Print/子目录/ss_deposit.fr3"), StyleTemplate("changed too"));
    ASSERT_NE(AllRowsOf(fx.dataPath()), atBackup);

    const BackupCheck check = CheckBackup(archive, work());
    ASSERT_EQ(check.error, QString());
    const RestoreResult result = RestoreFiles(check.files, stopped());
    ASSERT_EQ(result.error, QString());
    EXPECT_EQ(AllRowsOf(fx.dataPath()), atBackup);
    EXPECT_EQ(ReadBytes(file("Print/ss_receipt1.fr3")), StyleTemplate("收据"));
    // the copy in a sub-folder is listed, not restored: never beside or over a working style
    EXPECT_EQ(ReadBytes(file("Print/子目录/ss_deposit.fr3")), StyleTemplate("changed too"));
    EXPECT_EQ(RestoreDoneText(check.skipped, result.renamed),
              "恢复成功！系统将重启！\n“Print/子目录/ss_deposit.fr3”未恢复：在子文件夹中，打印只用 Print 中的样式（可从备份文件中取出）");
    EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
    QStringList leftovers = QDir(file("Print")).entryList(QDir::Files | QDir::Hidden);
    leftovers.sort();
    EXPECT_EQ(leftovers, QStringList{"ss_receipt1.fr3"});
}

TEST_F(RestoreTest, OfSeveralDataFilesTheLastOneWins)
{
    SnapshotDatabase(fx.dataPath(), file("first.bak"));
    changeData();
    SnapshotDatabase(fx.dataPath(), file("second.bak"));
    const QMap<QString, QStringList> second = AllRowsOf(file("second.bak"));
    WriteCraftedZip(file("two.zip"), {{"a.bak", ReadBytes(file("second.bak"))}, {"b.bak", ReadBytes(file("first.bak"))}});
    const BackupCheck check = CheckBackup(file("two.zip"), work());
    ASSERT_EQ(check.files.size(), 2);
    ASSERT_EQ(RestoreFiles({check.files[1], check.files[0]}, stopped()).error, QString());
    EXPECT_EQ(AllRowsOf(fx.dataPath()), second);
}

TEST_F(RestoreTest, UnusableDataFilesLeaveTheDatabaseAlone)
{
    SnapshotDatabase(fx.dataPath(), file("good.bak"));
    QByteArray damaged = ReadBytes(file("good.bak"));
    for (qsizetype i = 4096 * 2; i < damaged.size(); i += 97)
        damaged[i] = char(0xA5);
    QTemporaryDir foreign;
    {
        SqlConnection f = SqlConnection::openFile(foreign.filePath("foreign.db"), true);
        f.exec("create table other(x)");
    }
    SnapshotDatabase(foreign.filePath("foreign.db"), file("foreign.bak"));
    SnapshotDatabase(fx.dataPath(), file("newer.bak"));
    {
        SqlConnection n = SqlConnection::openFile(file("newer.bak"));
        n.exec("update xt_accountset set cfgvalues=? where cfgkey='dbver'", {gDbSchemaVersion + 1});
        n.exec("PRAGMA journal_mode=DELETE");
    }
    const struct {
        const char *name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"text.bak", "not a database", QStringLiteral("无效的备份文件！")},
        {"damaged.bak", damaged, QStringLiteral("无效的备份文件！")},
        {"foreign.bak", ReadBytes(file("foreign.bak")), QStringLiteral("无效的备份文件！")},
        {"newer.bak", ReadBytes(file("newer.bak")),
         QStringLiteral("恢复备份文件失败！详细信息：该备份来自更高版本的程序（数据库版本 %1，本程序为 %2），不能恢复。")
             .arg(gDbSchemaVersion + 1)
             .arg(gDbSchemaVersion)},
    };
    const QMap<QString, QStringList> before = AllRowsOf(fx.dataPath());
    const QByteArray styleBefore = ReadBytes(file("Print/ss_receipt1.fr3"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file(c.name), c.bytes);
        const BackupCheck check = CheckBackup(file(c.name), work());
        ASSERT_EQ(check.files.size(), 1);
        WriteBytes(work() + "/ss_receipt1.fr3", "new style");
        const QList<FoundBackupFile> ticked{check.files[0], {"Print/ss_receipt1.fr3", FoundBackupFile::PrintStyle,
                                                             work() + "/ss_receipt1.fr3"}};
        bool asked = false;
        RestoreSteps steps;
        steps.stopSender = [&] { return asked = true; };
        EXPECT_EQ(RestoreFiles(ticked, steps).error, c.error);
        EXPECT_FALSE(asked);
        EXPECT_EQ(AllRowsOf(fx.dataPath()), before);
        EXPECT_EQ(ReadBytes(file("Print/ss_receipt1.fr3")), styleBefore);
    }
}

TEST_F(RestoreTest, AFailedSwapOrSenderPutsEverythingBack)
{
    const QString archive = makeBackup();
    changeData();
    WriteBytes(file("Print/ss_receipt1.fr3"), "current");
    QFile::remove(file("Print/子目录/ss_deposit.fr3"));
    const QMap<QString, QStringList> before = AllRowsOf(fx.dataPath());
    const BackupCheck check = CheckBackup(archive, work());
    ASSERT_EQ(check.files.size(), 2);

    {
        DatabaseFaultScope fault([](const char *step) {
            if (QByteArray(step) == "swap")
                throw std::runtime_error("rename failed");
        });
        const RestoreResult r = RestoreFiles(check.files, stopped());
        EXPECT_EQ(r.error, QStringLiteral("恢复备份文件失败！详细信息：rename failed"));
    }
    // a failed restore removed its copies: the backup is checked again
    for (const FoundBackupFile &f : check.files)
        EXPECT_FALSE(QFileInfo::exists(f.path)) << f.name.toStdString();
    const BackupCheck again = CheckBackup(archive, work());
    ASSERT_EQ(again.files.size(), 2);
    RestoreSteps stuck;
    stuck.stopSender = [] { return false; };
    EXPECT_EQ(RestoreFiles(again.files, stuck).error, QStringLiteral("恢复备份文件失败！详细信息：短信发送未能停止"));

    EXPECT_EQ(AllRowsOf(fx.dataPath()), before);
    EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
    EXPECT_EQ(ReadBytes(file("Print/ss_receipt1.fr3")), "current");
    EXPECT_FALSE(QFileInfo::exists(file("Print/ss_deposit.fr3")));
    QStringList names = QDir(file("Print")).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    EXPECT_EQ(names, QStringList{"ss_receipt1.fr3"});
    // the database still works: a write goes through the pool
    SqlConnection c(gDbConnDefName);
    EXPECT_EQ(c.exec("update xt_baklog set operator='李四' where baklogid=5000"), 1);
}

TEST_F(RestoreTest, AStoppedSenderIsReportedForItsRestart)
{
    const QString archive = makeBackup();
    const BackupCheck check = CheckBackup(archive, work());
    RestoreSteps steps;
    steps.stopSender = [] {
        gSmsSenderStop = 2; // the sender answered
        return true;
    };
    DatabaseFaultScope fault([](const char *step) {
        if (QByteArray(step) == "swap")
            throw std::runtime_error("no");
    });
    EXPECT_TRUE(RestoreFiles(check.files, steps).senderStopped);
    gSmsSenderStop = 0;
}

TEST_F(RestoreTest, ACopyOfAnotherPageSizeIsRebuiltToFit)
{
    QTemporaryDir other;
    const QString small = other.filePath("small.db");
    {
        SqlConnection s = SqlConnection::openFile(fx.dataPath());
        s.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(7000,'page','','','')");
    }
    SnapshotDatabase(fx.dataPath(), small);
    {
        SqlConnection s = SqlConnection::openFile(small);
        s.execScript("PRAGMA journal_mode=DELETE;PRAGMA page_size=1024;VACUUM;");
    }
    const QMap<QString, QStringList> wanted = AllRowsOf(small);
    changeData();
    ASSERT_EQ(RestoreFiles({{"small.bak", FoundBackupFile::DataFile, small}}, stopped()).error, QString());
    EXPECT_EQ(AllRowsOf(fx.dataPath()), wanted);
}

namespace {

// Every entry of the archive whose stored name is `from` is renamed `to`
// (of the same length) in its local and its central header.
void RenameStoredEntries(const QString &archive, const QByteArray &from, const QByteArray &to)
{
    ASSERT_EQ(from.size(), to.size());
    QByteArray bytes = ReadBytes(archive);
    bytes.replace(from, to);
    WriteBytes(archive, bytes);
}

// Marks every entry of the archive as encrypted (general purpose bit 0),
// in its local and its central header.
void MarkEntriesEncrypted(const QString &archive)
{
    QByteArray bytes = ReadBytes(archive);
    for (const auto &[magic, flagAt] : {std::pair{QByteArray("PK\x03\x04", 4), 6}, std::pair{QByteArray("PK\x01\x02", 4), 8}}) {
        for (qsizetype at = bytes.indexOf(magic); at >= 0; at = bytes.indexOf(magic, at + 4))
            bytes[at + flagAt] = char(bytes[at + flagAt] | 1);
    }
    WriteBytes(archive, bytes);
}

} // namespace

// Entry names are read as their archive says: UTF-8 with the zip's UTF-8
// flag, code page 936 without it (the archivers of the offices' computers);
// a template without a style name (".fr3", " .fr3") is no style and is
// neither listed nor unpacked.
TEST_F(RestoreTest, EntryNamesAreDecodedByTheirFlagAndTemplatesWithoutANameAreSkipped)
{
    const QByteArray cp936 = QByteArray("Print/") + ToCp936(QStringLiteral("收据样式.fr3"));
    WriteCraftedZip(file("names.zip"), {{"", StyleTemplate("甲"), false, cp936},
                                        {"Print/押金样式.fr3", StyleTemplate("乙")},
                                        {"Print/.fr3", "hidden"},
                                        {"Print/ .fr3", "blank"},
                                        {"Print/..fr3", "dots"}});
    const QList<ZipDirectoryEntry> stored = ReadZipDirectory(file("names.zip"));
    ASSERT_EQ(stored.size(), 5);
    EXPECT_FALSE(stored[0].utf8Flag);
    EXPECT_TRUE(stored[1].utf8Flag);
    const BackupCheck check = CheckBackup(file("names.zip"), work());
    ASSERT_EQ(check.error, QString());
    QStringList names;
    for (const FoundBackupFile &f : check.files)
        names << f.name;
    ASSERT_EQ(names, (QStringList{"Print/收据样式.fr3", "Print/押金样式.fr3"}));
    EXPECT_EQ(ReadBytes(check.files[0].path), StyleTemplate("甲"));
    EXPECT_EQ(check.skipped, (QStringList{"“Print/.fr3”未恢复：没有样式名称", "“Print/ .fr3”未恢复：没有样式名称",
                                          "“Print/..fr3”未恢复：没有样式名称"}));
    ASSERT_NE(check.unpacked, nullptr);
    QStringList unpacked = QDir(check.unpacked->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(unpacked, (QStringList{"0.fr3", "1.fr3"})); // under names of the working folder's own
    ASSERT_EQ(RestoreFiles(check.files, stopped()).error, QString());
    EXPECT_EQ(ReadBytes(file("Print/收据样式.fr3")), StyleTemplate("甲"));
    EXPECT_FALSE(QFileInfo::exists(file("Print/.fr3")));
}

// What libzip and the system say of a damaged or odd backup reaches the
// clerk in Chinese, naming the entry: no "CRC error", "File already
// exists", "No password provided". (A name the disk cannot hold costs
// nothing: entries are unpacked under names of the working folder's own.)
TEST_F(RestoreTest, ArchiveFailuresSayInChineseWhichEntryAndWhy)
{
    const struct {
        const char *what;
        QList<CraftedEntry> entries;
        std::function<void(const QString &)> damage;
        QString error;
    } cases[] = {
        {"the same name twice",
         {{"Print/a.fr3", "one"}, {"Print/b.fr3", "two"}},
         [](const QString &a) { RenameStoredEntries(a, "Print/b.fr3", "Print/a.fr3"); },
         "验证备份文件失败！详细信息：“Print/a.fr3”：压缩文件中有同名的条目"},
        {"an encrypted entry",
         {{"Print/密.fr3", "secret"}},
         MarkEntriesEncrypted,
         "验证备份文件失败！详细信息：“Print/密.fr3”：已加密，需要密码（备份文件从不加密）"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteCraftedZip(file("odd.zip"), c.entries);
        if (c.damage)
            c.damage(file("odd.zip"));
        const BackupCheck check = CheckBackup(file("odd.zip"), work());
        EXPECT_EQ(check.error, c.error);
        EXPECT_TRUE(check.files.isEmpty());
        EXPECT_TRUE(QDir(work()).isEmpty());
    }
}

// A .bak is copied into the working folder only when it fits the disk
// (less the reserve of 64 MB) together with the database's replacement by
// it, as an archive's declared sizes must: a 200 MB file on a disk with
// 100 MB free is refused before a byte is written, and so it is with 400 MB
// free (the copy fits, the replacement after it does not). The figures are
// the fixture's, worked out by hand: the copy 200 MB + 1 → 201 MB; the
// replacement, with the fixture's database in WAL mode at 4,096-byte pages,
// is its log of 51,200 frames of 4,096 + 24 bytes after a header of 32
// (210,944,032 bytes) and the growth of its file to the copy's size
// (209,715,200 bytes less the file's own size, between 176 KB and 1.17 MB
// here): 401 MB.
TEST_F(RestoreTest, ABakThatDoesNotFitTheDiskIsRefusedBeforeItIsCopied)
{
    QTemporaryDir outside;
    const QString big = outside.filePath("大.bak");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(200) << 20)); // sparse
    }
    {
        SqlConnection c = db();
        ASSERT_EQ(c.scalar("pragma page_size").toInt(), 4096);
        ASSERT_EQ(c.scalar("pragma journal_mode").toString(), QStringLiteral("wal"));
    }
    const qint64 live = QFileInfo(fx.dataPath()).size();
    ASSERT_GE(live, 180257) << "the fixture's database changed size: work the figure out again";
    ASSERT_LE(live, 1228832) << "the fixture's database changed size: work the figure out again";
    for (const int freeMB : {100, 400}) {
        SCOPED_TRACE(freeMB);
        SetFreeSpaceHookForTests([freeMB](const QString &) { return qint64(freeMB) << 20; });
        const BackupCheck check = CheckBackup(big, work());
        SetFreeSpaceHookForTests({});
        EXPECT_EQ(check.error, QStringLiteral("验证备份文件失败！详细信息：“大.bak”：复制需要 201 MB，替换数据库还需要 401 MB，磁盘只剩 %1 MB")
                                   .arg(freeMB));
        EXPECT_TRUE(check.files.isEmpty());
        EXPECT_TRUE(QDir(work()).isEmpty());
    }
    // with room for both and the reserve (201 + 401 + 64 MB) it is copied whole
    SetFreeSpaceHookForTests([](const QString &) { return qint64(667) << 20; });
    const BackupCheck fits = CheckBackup(big, work());
    SetFreeSpaceHookForTests({});
    EXPECT_EQ(fits.error, QString());
    ASSERT_EQ(fits.files.size(), 1);
    EXPECT_EQ(QFileInfo(fits.files[0].path).size(), qint64(200) << 20);
}

// A style larger than printing reads (the report engine's limit,
// kMaxPrintStyleBytes: 16 MB) is not unpacked; it is named with why, and
// the rest of the backup restores: the data, the other styles, and the
// working style of that name stays. One of exactly the limit restores.
TEST_F(RestoreTest, AStyleLargerThanPrintingReadsIsSkippedByNameAndTheRestRestores)
{
    const QMap<QString, QStringList> atBackup = AllRowsOf(fx.dataPath());
    SnapshotDatabase(fx.dataPath(), file("data.bak"));
    changeData();
    const QByteArray working = ReadBytes(file("Print/ss_receipt1.fr3"));
    const QByteArray atLimit = StyleTemplate("at limit", kMaxPrintStyleBytes);
    WriteCraftedZip(file("big.zip"), {{"data.bak", ReadBytes(file("data.bak"))},
                                      {"Print/ss_receipt1.fr3", QByteArray(20 << 20, 'x')},
                                      {"Print/one_over.fr3", QByteArray(kMaxPrintStyleBytes + 1, 'o')},
                                      {"Print/at_limit.fr3", atLimit},
                                      {"Print/small.fr3", StyleTemplate("小")}});
    const BackupCheck check = CheckBackup(file("big.zip"), work());
    ASSERT_EQ(check.error, QString());
    QStringList listed;
    for (const FoundBackupFile &f : check.files)
        listed << f.name;
    EXPECT_EQ(listed, (QStringList{"data.bak", "Print/at_limit.fr3", "Print/small.fr3"}));
    EXPECT_EQ(check.skipped, (QStringList{"“Print/ss_receipt1.fr3”未恢复：打印样式大于 16 MB，不能打印",
                                          "“Print/one_over.fr3”未恢复：打印样式大于 16 MB，不能打印"}));
    EXPECT_FALSE(QFileInfo::exists(work() + "/Print/ss_receipt1.fr3"));

    const RestoreResult result = RestoreFiles(check.files, stopped());
    ASSERT_EQ(result.error, QString());
    EXPECT_EQ(AllRowsOf(fx.dataPath()), atBackup);
    EXPECT_EQ(ReadBytes(file("Print/ss_receipt1.fr3")), working);
    EXPECT_FALSE(QFileInfo::exists(file("Print/one_over.fr3")));
    EXPECT_EQ(ReadBytes(file("Print/at_limit.fr3")), atLimit);
    EXPECT_EQ(RestoreDoneText(check.skipped, result.renamed),
              QStringLiteral("恢复成功！系统将重启！\n“Print/ss_receipt1.fr3”未恢复：打印样式大于 16 MB，不能打印\n"
                             "“Print/one_over.fr3”未恢复：打印样式大于 16 MB，不能打印"));
}

// Every style is restored under a name that keeps its ".fr3", that printing
// accepts and that no other style of the restore has; a name that had to
// change is listed with the name it got, and differs from every file Print
// holds (the office's z_.fr3, which the backup does not hold, stays). A
// name that needs no change keeps it, also when another entry's cleaned
// name would have been the same.
TEST_F(RestoreTest, EveryStyleIsRestoredUnderADistinctNameThatKeepsItsKind)
{
    const QString longAscii = QString(130, u'a');
    const QString longChinese = QString(70, u'长'); // 210 bytes in UTF-8: too long for a style's name
    const struct {
        QString entry;
        QString restored;
    } cases[] = {
        {"Print/q?.fr3", "q_.fr3"},
        {"Print/q*.fr3", "q__2.fr3"},
        {"Print/" + longAscii + ".fr3", QString(116, u'a') + ".fr3"},
        {longAscii + ".fr3", QString(114, u'a') + "_2.fr3"}, // at the top of the archive
        {"Print/" + longChinese + ".fr3", QString(65, u'长') + ".fr3"},
        {"Print/back\\slash.fr3", "back_slash.fr3"},
        {"Print/\u200b.fr3", "_.fr3"},
        {"Print/收\u200b据.fr3", "收_据.fr3"},
        {"Print/\u202eevil.fr3", "_evil.fr3"},
        {"Print/a.fr3", "a.fr3"},
        {"a.fr3", "a_3.fr3"},
        {"Print/a_2.fr3", "a_2.fr3"},
        {"Print/x\\b.fr3", "x_b.fr3"},
        {"Print/A.FR3", "A.FR3"},
        {"Print/ dots..and...fr3", "dots_and_.fr3"},
        {"Print/c:d.fr3", "c_d.fr3"},
        {"Print/z?.fr3", "z__2.fr3"}, // z_.fr3 is the office's
        {"print/ss_receipt1.fr3", "ss_receipt1.fr3"},
    };
    const QByteArray officeStyle = StyleTemplate("the office's own");
    WriteBytes(file("Print/z_.fr3"), officeStyle);
    QList<CraftedEntry> entries;
    for (const auto &c : cases)
        entries.append({c.entry, StyleTemplate(c.entry)});
    WriteCraftedZip(file("names.zip"), entries);
    const BackupCheck check = CheckBackup(file("names.zip"), work());
    ASSERT_EQ(check.error, QString());
    EXPECT_EQ(check.skipped, QStringList());
    ASSERT_EQ(check.files.size(), qsizetype(std::size(cases)));
    QStringList before = QDir(file("Print")).entryList(QDir::Files | QDir::Hidden);
    const RestoreResult result = RestoreFiles(check.files, stopped());
    ASSERT_EQ(result.error, QString());

    QStringList renamed;
    QStringList expected = before;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry.left(40).toStdString());
        EXPECT_EQ(ReadBytes(file("Print/" + c.restored)), StyleTemplate(c.entry));
        EXPECT_TRUE(c.restored.endsWith(".fr3", Qt::CaseInsensitive));
        EXPECT_LE(c.restored.size(), 120);
        EXPECT_LE(c.restored.toUtf8().size(), 200);
        if (c.restored != c.entry.mid(c.entry.lastIndexOf(u'/') + 1))
            renamed << QStringLiteral("“%1”恢复为“%2”").arg(QuotedOutsideName(c.entry), QuotedOutsideName(c.restored));
        if (!expected.contains(c.restored))
            expected << c.restored;
    }
    EXPECT_EQ(ReadBytes(file("Print/z_.fr3")), officeStyle);
    EXPECT_EQ(result.renamed, renamed);
    QStringList after = QDir(file("Print")).entryList(QDir::Files | QDir::Hidden);
    after.sort();
    expected.sort();
    EXPECT_EQ(after, expected) << "each entry a file of its own, no file besides";
    EXPECT_EQ(RestoreDoneText({}, result.renamed), QStringLiteral("恢复成功！系统将重启！\n") + renamed.join(u'\n'));
}

// What the backup writes, the restore reads: a backup of a Print folder
// holding a style whose name has a colon, an old copy of the working style
// in a sub-folder (first in the archive's order), an empty style and one cut
// in half (a crash before the backup), and a style whose name the restore
// must change to one the office has placed since. Restored, every entry is
// put back under its own name or a listed one, or skipped and listed with
// why; the working styles of the skipped ones stay as they are; the backup's
// working style, not its old copy, comes back under its name; the data is
// the backup's.
TEST_F(RestoreTest, ABackupOfOddStylesRestoresWholeWithTheWorkingStylesAndTheData)
{
    const QByteArray working = StyleTemplate("收据 第二版");
    const QByteArray whole = StyleTemplate("押金");
    WriteBytes(file("Print/ss_receipt1.fr3"), working);
    WriteBytes(file("Print/0ld/ss_receipt1.fr3"), StyleTemplate("收据 第一版")); // sorts before the working one
    WriteBytes(file("Print/时间 08:30.fr3"), StyleTemplate("冒号"));
    WriteBytes(file("Print/空.fr3"), QByteArray());
    WriteBytes(file("Print/ss_deposit_s1.fr3"), whole.left(whole.size() / 2));
    WriteBytes(file("Print/not a style.fr3"), "Print/ is where the styles are");
    WriteBytes(file("Print/z?.fr3"), StyleTemplate("问号"));
    QDir(file("Print/子目录")).removeRecursively();
    const QMap<QString, QStringList> atBackup = AllRowsOf(fx.dataPath());
    const QString archive = makeBackup();
    const QStringList names = [&] {
        QStringList out;
        for (const ZipDirectoryEntry &e : ReadZipDirectory(archive))
            out << e.name;
        return out;
    }();
    EXPECT_EQ(names.mid(1), (QStringList{"Print/0ld/ss_receipt1.fr3", "Print/not a style.fr3", "Print/ss_deposit_s1.fr3",
                                         "Print/ss_receipt1.fr3", "Print/z?.fr3", "Print/时间 08:30.fr3", "Print/空.fr3"}));

    // later: the data changes, the office mends its styles and places z_.fr3
    changeData();
    WriteBytes(file("Print/ss_receipt1.fr3"), StyleTemplate("收据 第三版"));
    WriteBytes(file("Print/空.fr3"), StyleTemplate("空 已修好"));
    WriteBytes(file("Print/ss_deposit_s1.fr3"), whole);
    WriteBytes(file("Print/z_.fr3"), StyleTemplate("下划线"));
    const QByteArray oldCopy = ReadBytes(file("Print/0ld/ss_receipt1.fr3"));
    QDir(file("Print/0ld")).removeRecursively();

    const BackupCheck check = CheckBackup(archive, work());
    ASSERT_EQ(check.error, QString());
    QStringList listed;
    for (const FoundBackupFile &f : check.files)
        listed << f.name;
    EXPECT_EQ(listed.mid(1), (QStringList{"Print/ss_receipt1.fr3", "Print/z?.fr3", "Print/时间 08:30.fr3"}));
    EXPECT_EQ(check.skipped,
              (QStringList{"“Print/0ld/ss_receipt1.fr3”未恢复：在子文件夹中，打印只用 Print 中的样式（可从备份文件中取出）",
                           "“Print/not a style.fr3”未恢复：样式文件格式错误！（第 1 行第 31 列：没有根元素）",
                           "“Print/ss_deposit_s1.fr3”未恢复：样式文件格式错误！（第 2 行第 16 列：属性有误）",
                           "“Print/空.fr3”未恢复：样式文件格式错误！（文件为空）"}));
    const RestoreResult result = RestoreFiles(check.files, stopped());
    ASSERT_EQ(result.error, QString());
    EXPECT_EQ(result.renamed, (QStringList{"“Print/z?.fr3”恢复为“z__2.fr3”", "“Print/时间 08:30.fr3”恢复为“时间 08_30.fr3”"}));

    EXPECT_EQ(AllRowsOf(fx.dataPath()), atBackup);
    EXPECT_EQ(ReadBytes(file("Print/ss_receipt1.fr3")), working); // the backup's working style, not its old copy
    EXPECT_EQ(ReadBytes(file("Print/空.fr3")), StyleTemplate("空 已修好"));
    EXPECT_EQ(ReadBytes(file("Print/ss_deposit_s1.fr3")), whole);
    EXPECT_EQ(ReadBytes(file("Print/z_.fr3")), StyleTemplate("下划线"));
    EXPECT_EQ(ReadBytes(file("Print/z__2.fr3")), StyleTemplate("问号"));
    EXPECT_EQ(ReadBytes(file("Print/时间 08_30.fr3")), StyleTemplate("冒号"));
    EXPECT_FALSE(QFileInfo::exists(file("Print/0ld")));
    EXPECT_NE(oldCopy, working);
    QStringList inPrint = QDir(file("Print")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    inPrint.sort();
    EXPECT_EQ(inPrint, (QStringList{"not a style.fr3", "ss_deposit_s1.fr3", "ss_receipt1.fr3", "z?.fr3", "z_.fr3", "z__2.fr3",
                                    "时间 08:30.fr3", "时间 08_30.fr3", "空.fr3"}));
}

// An entry whose name no disk of ours can hold (over 255 bytes, as a
// backup written where names count in characters has it) is restored under
// its name shortened by the name rule, and so is a name of 5,000
// characters: nothing is unpacked under an entry's own name, so no name
// costs the rest of the restore.
TEST_F(RestoreTest, AnEntryNameTooLongForTheDiskIsShortenedAndTheRestRestores)
{
    const QMap<QString, QStringList> atBackup = AllRowsOf(fx.dataPath());
    SnapshotDatabase(fx.dataPath(), file("data.bak"));
    changeData();
    const QString longer = QString(100, u'长'); // 300 bytes
    const QString longest = QString(5000, u'名');
    WriteCraftedZip(file("long.zip"), {{"Print/" + longer + ".fr3", StyleTemplate("长")},
                                       {"Print/" + longest + ".fr3", StyleTemplate("名")},
                                       {longest + "_data.bak", ReadBytes(file("data.bak"))}});
    const BackupCheck check = CheckBackup(file("long.zip"), work());
    ASSERT_EQ(check.error, QString());
    EXPECT_EQ(check.skipped, QStringList());
    ASSERT_EQ(check.files.size(), 3);
    const RestoreResult result = RestoreFiles(check.files, stopped());
    ASSERT_EQ(result.error, QString());
    EXPECT_EQ(AllRowsOf(fx.dataPath()), atBackup);
    EXPECT_EQ(ReadBytes(file("Print/" + QString(65, u'长') + ".fr3")), StyleTemplate("长"));
    EXPECT_EQ(ReadBytes(file("Print/" + QString(65, u'名') + ".fr3")), StyleTemplate("名"));
    EXPECT_EQ(result.renamed, (QStringList{"“Print/" + QString(94, u'长') + "…”恢复为“" + QString(65, u'长') + ".fr3”",
                                           "“Print/" + QString(94, u'名') + "…”恢复为“" + QString(65, u'名') + ".fr3”"}));
}

namespace {

// A real data file of about 40 MB of rows that do not compress, made on the
// other disk at `path` from the fixture's database, which then holds one row
// more and is compacted small again.
void MakeFortyMegabyteCopy(FixtureDb &fx, const QString &path)
{
    {
        SqlConnection c = fx.data();
        c.exec("create table filler(x)");
        for (int i = 0; i < 40; ++i)
            c.exec("insert into filler values(randomblob(1000000))");
    }
    SnapshotDatabase(fx.dataPath(), path);
    {
        SqlConnection c = fx.data();
        c.exec("drop table filler");
        c.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(5000,'now','','','')");
    }
    VacuumDatabase(fx.dataPath(), 5000);
}

bool LastErrorLogLineSays(FixtureDb &fx, const QString &text)
{
    const QStringList log = fx.errorLogEntries();
    return !log.isEmpty() && log.last().contains(QStringLiteral("[R_10000]")) && log.last().contains(text);
}

} // namespace

// On a small disk of its own (SmallDisk: a tmpfs of 200 MB; root only,
// elsewhere the free-space seam above stands in for the first half). A .bak
// larger than the disk is refused before a byte is written; a disk that
// fills while the database is replaced gives "磁盘空间不足" (not "database
// or disk is full"), leaves the database as it was, writes the error log,
// and the copy in T_Zip and what the failed copy left in the database's log
// are gone at once.
TEST(RestoreOnASmallDisk, ADiskThatFillsSaysSoLogsItAndGivesTheRoomBack)
{
    QTemporaryDir outside; // on the real disk
    SmallDisk disk(QStringLiteral("200m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const auto freeMB = [&] { return disk.freeBytes() >> 20; };
    FixtureDb fx; // the program folder, on the small disk
    PublishTestOperator(1, QStringLiteral("张三"), true);
    RestoreSteps steps;
    steps.stopSender = [] { return true; };
    const QString work = BackupWorkFolder();

    // a .bak of 500 MB (sparse) is refused before a byte is written
    const QString huge = QDir(outside.path()).filePath("huge.bak");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(500) << 20));
    }
    const qint64 before = freeMB();
    const BackupCheck refused = CheckBackup(huge, work);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("验证备份文件失败！详细信息：“huge.bak”：复制需要 501 MB，替换数据库还需要 ")))
        << refused.error.toStdString();
    EXPECT_TRUE(QDir(work).isEmpty());
    EXPECT_GE(freeMB(), before - 1);

    const QString big = QDir(outside.path()).filePath("big.bak");
    MakeFortyMegabyteCopy(fx, big);
    const QMap<QString, QStringList> current = AllRowsOf(fx.dataPath());
    const BackupCheck check = CheckBackup(big, work);
    ASSERT_EQ(check.error, QString());
    ASSERT_EQ(check.files.size(), 1);

    // the disk fills up while the database is replaced (after the room was checked)
    qint64 full = 0;
    {
        DatabaseFaultScope fault([&](const char *step) {
            if (QByteArray(step) == "swap") {
                disk.fillUntilFree(qint64(10) << 20);
                full = freeMB();
            }
        });
        const RestoreResult result = RestoreFiles(check.files, steps);
        EXPECT_EQ(result.error, QStringLiteral("恢复备份文件失败！详细信息：磁盘空间不足"));
    }
    EXPECT_FALSE(QFileInfo::exists(check.files[0].path)) << "the copy stays in T_Zip";
    EXPECT_GE(freeMB(), full + 35) << "the room is not given back";
    EXPECT_EQ(AllRowsOf(fx.dataPath()), current);
    EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
    EXPECT_TRUE(LastErrorLogLineSays(fx, QStringLiteral("磁盘空间不足")));
    disk.release();
    PublishOperator({});
}

// The room a restore needs is the copy into T_Zip AND the database's
// replacement by it (its log holds every page of the copy until the
// checkpoint, and the file grows to the copy's size). On a 200 MB tmpfs
// with a 40 MB data file: a disk with room for the copy but not for the
// replacement after it refuses the check; a disk that filled between the
// check and 恢复 refuses the restore before anything is replaced; and a
// checkpoint that fails after the commit is a failed restore that says so.
TEST(RestoreOnASmallDisk, TheCheckCountsTheCopyAndTheReplacementAndAFailedCheckpointFails)
{
    QTemporaryDir outside; // on the real disk
    SmallDisk disk(QStringLiteral("200m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    FixtureDb fx;
    PublishTestOperator(1, QStringLiteral("张三"), true);
    RestoreSteps steps;
    steps.stopSender = [] { return true; };
    const QString work = BackupWorkFolder();
    const QString big = QDir(outside.path()).filePath("big.bak");
    MakeFortyMegabyteCopy(fx, big);
    const QMap<QString, QStringList> current = AllRowsOf(fx.dataPath());
    const QMap<QString, QStringList> wanted = AllRowsOf(big);
    const qint64 bigBytes = QFileInfo(big).size();
    const qint64 reserve = qint64(64) << 20;

    // room for the copy (and the reserve), not for the replacement as well
    disk.fillUntilFree(bigBytes + reserve + (qint64(20) << 20));
    const BackupCheck refused = CheckBackup(big, work);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("验证备份文件失败！详细信息：“big.bak”：复制需要 %1 MB，替换数据库还需要 ")
                                             .arg((bigBytes >> 20) + 1)))
        << refused.error.toStdString();
    EXPECT_TRUE(refused.files.isEmpty());
    EXPECT_TRUE(QDir(work).isEmpty());
    disk.release();

    // checked with room; the disk fills before 恢复
    BackupCheck check = CheckBackup(big, work);
    ASSERT_EQ(check.error, QString());
    disk.fillUntilFree(reserve + (qint64(20) << 20));
    RestoreResult result = RestoreFiles(check.files, steps);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("恢复备份文件失败！详细信息：恢复需要 "))
                && result.error.contains(QStringLiteral(" MB，磁盘只剩 ")))
        << result.error.toStdString();
    EXPECT_EQ(AllRowsOf(fx.dataPath()), current);
    EXPECT_FALSE(QFileInfo::exists(check.files[0].path));
    EXPECT_TRUE(LastErrorLogLineSays(fx, QStringLiteral("恢复需要")));
    disk.release();

    // the log takes every page, then the disk has no room for the file's
    // growth: the checkpoint fails after the commit
    check = CheckBackup(big, work);
    ASSERT_EQ(check.error, QString());
    {
        DatabaseFaultScope fault([&](const char *step) {
            if (QByteArray(step) == "swap")
                disk.fillUntilFree(bigBytes + (qint64(6) << 20));
        });
        result = RestoreFiles(check.files, steps);
    }
    EXPECT_EQ(result.error, QStringLiteral("恢复备份文件失败！详细信息：备份的数据已写入数据库日志，但未能并入数据库文件（磁盘空间不足），"
                                           "请腾出磁盘空间后重新启动程序"));
    EXPECT_TRUE(LastErrorLogLineSays(fx, QStringLiteral("未能并入数据库文件")));
    disk.release();
    EXPECT_EQ(AllRowsOf(fx.dataPath()), wanted); // the committed data, merged once there is room
    EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
    PublishOperator({});
}
