#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "admin/backupretention.h"
#include "admin/restore.h"
#include "backupfixture.h"
#include "core/config/configini.h"
#include "core/db/datamodule.h"
#include "core/programfiles.h"
#include "core/session.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "testsupport/brokenkey.h"
#include "testsupport/smalldisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {

// Today: a backup dated in the past would be purged right away.
const QDateTime kTime(QDate::currentDate(), QTime(14, 30, 5));
const QString kStamp = kTime.toString(QStringLiteral("yyyyMMddHHmmss"));
const QDateTime kFixed(QDate(2024, 5, 10), QTime(14, 30, 5));

class BackupEngineTest : public BackupFolderTest {
protected:
    BackupRequest request(int kind, const QString &target = {}) const
    {
        BackupRequest r;
        r.kind = kind;
        r.time = kTime;
        r.target = target;
        r.operatorName = QStringLiteral("张三");
        r.companyName = QStringLiteral("阳光物业");
        r.settings = Clt_DM1->backupSettings();
        return r;
    }
    QString defaultArchive(int kind) const
    {
        return file(QStringLiteral("自动备份数据/") + BackupNameStem(kind, kTime, QStringLiteral("张三"))
                    + QStringLiteral(".zip"));
    }
    QString configText() const { return QString::fromUtf8(ReadBytes(file("config.ini"))); }
    // Unpacks one entry of an archive with python's zipfile (an independent reader).
    QByteArray entryBytes(const QString &archive, const QString &name) const
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys,zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
                 archive, name});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }
};

} // namespace

TEST_F(BackupEngineTest, NamesCarryVersionOperatorKindAndTime)
{
    EXPECT_EQ(BackupNameStem(kBackupOnExit, kFixed, QStringLiteral("张三")), QStringLiteral("22.1_张三_退出备份_20240510143005"));
    EXPECT_EQ(BackupNameStem(kBackupManual, kFixed, QStringLiteral("张三")), QStringLiteral("22.1_张三_手动备份_20240510143005"));
    EXPECT_EQ(BackupNameStem(kBackupManual, kFixed, QStringLiteral("../a/b:c")), QStringLiteral("22.1_b_c_手动备份_20240510143005"));
    EXPECT_EQ(BackupKindText(kBackupTimedProgram), QStringLiteral("软件定时备份"));
    EXPECT_EQ(BackupKindText(kBackupTimedDatabase), QStringLiteral("数据库定时备份"));
}

TEST_F(BackupEngineTest, ArchivesHoldTheCopyAndOnlyTheRegularPrintStyles)
{
    WriteBytes(file("T_Zip/stale.bak"), "left by an interrupted run");
    const struct {
        int kind;
        int printStyles;
        bool printFolder;
        QStringList extra;
    } cases[] = {
        {kBackupManual, 1, true, {"Print/ss_receipt1.fr3", "Print/子目录/ss_deposit.fr3"}},
        {kBackupOnExit, 1, true, {"Print/ss_receipt1.fr3", "Print/子目录/ss_deposit.fr3"}},
        {kBackupManual, 0, true, {}},
        {kBackupManual, 1, false, {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        if (!c.printFolder)
            QDir(file("Print")).removeRecursively();
        BackupRequest r = request(c.kind, file(QStringLiteral("out/%1.zip").arg(n++)));
        r.settings.B_print0 = c.printStyles;
        QDir().mkpath(file("out"));
        ASSERT_EQ(BackupData(r), c.kind == kBackupManual ? QStringLiteral("备份成功！") : QString());
        const QString archive = c.kind == kBackupManual ? r.target : defaultArchive(c.kind);
        const QList<ZipDirectoryEntry> entries = ReadZipDirectory(archive);
        QStringList names;
        for (const ZipDirectoryEntry &e : entries) {
            names << e.name;
            EXPECT_EQ(e.method, 8) << e.name.toStdString();
            EXPECT_FALSE(e.name.endsWith(u'/'));
        }
        const QString copy = BackupNameStem(c.kind, kTime, QStringLiteral("张三")) + QStringLiteral("_data.bak");
        EXPECT_EQ(names, QStringList{copy} + c.extra);
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_TRUE(entries[0].utf8Flag); // the copy's name holds Chinese
        if (!c.extra.isEmpty()) {
            EXPECT_EQ(entryBytes(archive, c.extra[0]), ReadBytes(file("Print/ss_receipt1.fr3")));
        }
        EXPECT_TRUE(QDir(file("T_Zip")).isEmpty());
    }
}

// What the backup writes, the restore reads: a name with a colon is packed
// as it is (the restore cleans it like other characters); what the restore
// would refuse (a name with "..\\"), a link (it may point at secret.key) and
// what is no regular file are left out, and the answer, the log row and the
// next login's notice say which and why. The archive then passes the
// restore's check.
TEST_F(BackupEngineTest, WhatPrintHoldsIsPackedOrLeftOutAndSaidSoThatTheRestoreReadsIt)
{
    WriteBytes(file("Print/a:b.fr3"), StyleTemplate("冒号"));
    WriteBytes(file("Print/..\\x.fr3"), StyleTemplate("反斜杠"));
    ASSERT_TRUE(QFile::link(file("secret.key"), file("Print/key.fr3")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("Print/管道.fr3")).constData(), 0600), 0);
    { // 收据.fr3 named in code page 936, as a copy from another computer may be
        const QByteArray raw = QFile::encodeName(file("Print")) + "/\xca\xd5\xbe\xdd.fr3";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QStringList leftOut{"“Print/..\\x.fr3”未备份：名称含有“..”，指向解压文件夹之外",
                              "“Print/key.fr3”未备份：是符号链接",
                              "“Print/收据.fr3”未备份：名称不是 UTF-8 编码（改名后才能备份）",
                              "“Print/管道.fr3”未备份：不是普通文件"};

    const BackupRequest manual = request(kBackupManual, file("手动.zip"));
    EXPECT_EQ(BackupData(manual), "备份成功！但有文件未备份：\n" + leftOut.join(u'\n'));
    EXPECT_EQ(ZipEntryNames(manual.target),
              (QStringList{BackupNameStem(kBackupManual, kTime, "张三") + "_data.bak", "Print/a:b.fr3",
                           "Print/ss_receipt1.fr3", "Print/子目录/ss_deposit.fr3"}));
    SqlConnection c = db();
    EXPECT_EQ(c.scalar("select accountname from xt_baklog where bakfile=?", {manual.target}).toString(),
              "手动备份（" + leftOut.join("；") + "）");
    const BackupCheck check = CheckBackup(manual.target, BackupWorkFolder());
    EXPECT_EQ(check.error, QString());
    EXPECT_EQ(check.files.size(), 3);

    EXPECT_EQ(BackupData(request(kBackupOnExit)), "备份成功！但有文件未备份：\n" + leftOut.join(u'\n'));
    EXPECT_EQ(ReadConfigText(kBakCfgSection, kUnsentBackupKey),
              "上次退出备份（" + DateTimeText(kTime) + "）的备份文件 " + QDir::toNativeSeparators(defaultArchive(kBackupOnExit))
                  + " 有文件未备份：" + leftOut.join("；"));
    EXPECT_FALSE(ReadConfigText(kBakCfgSection, "B_lastdate0").isEmpty());
}

TEST_F(BackupEngineTest, TheCopyIsConsistentAndLeavesOutOpenTransactions)
{
    SqlConnection writer = db();
    writer.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(1001,'committed','','','')");
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(1002,'open','','','')");
    const QString target = file("copy.zip");
    BackupRequest r = request(kBackupManual, target);
    std::string result;
    std::thread worker([&] { result = BackupData(r).toStdString(); }); // the log insert waits for the writer
    // give the backup time to take its copy while the transaction is open (30 s at most)
    for (int i = 0; i < 3000 && !QFileInfo::exists(target); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writer.exec("ROLLBACK");
    worker.join();
    ASSERT_EQ(result, "备份成功！");

    QTemporaryDir out;
    const QString copyName = BackupNameStem(kBackupManual, kTime, QStringLiteral("张三")) + QStringLiteral("_data.bak");
    const QString copy = out.filePath("copy.bak");
    WriteBytes(copy, entryBytes(target, copyName));
    EXPECT_EQ(ReadBytes(copy).at(18), 1); // rollback-journal mode: one self-contained file
    EXPECT_EQ(IntegrityOf(copy), "ok");
    SqlConnection c = SqlConnection::openFile(copy);
    EXPECT_EQ(c.scalar("select group_concat(accountname) from xt_baklog").toString(), "committed");
}

TEST_F(BackupEngineTest, TheLogRowIsWrittenWithBoundValues)
{
    BackupRequest r = request(kBackupManual, file("O'Brien.zip"));
    r.operatorName = QStringLiteral("O'Brien");
    ASSERT_EQ(BackupData(r), QStringLiteral("备份成功！"));
    SqlConnection c = db();
    SqlQuery q = c.query("select accountname,bakdate,bakfile,operator from xt_baklog");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.textValue(0), QStringLiteral("手动备份"));
    EXPECT_EQ(q.textValue(1), DateText(kTime.date()) + QStringLiteral(" 14:30:05"));
    EXPECT_EQ(q.textValue(2), file("O'Brien.zip"));
    EXPECT_EQ(q.textValue(3), QStringLiteral("O'Brien"));
    EXPECT_TRUE(ZipEntryNames(file("O'Brien.zip")).contains(QStringLiteral("22.1_O'Brien_手动备份_") + kStamp + QStringLiteral("_data.bak")));
}

TEST_F(BackupEngineTest, AMissingBackupFolderFallsBackToTheDefaultOne)
{
    BackupRequest r = request(kBackupOnExit);
    r.settings.B_path = file("不存在的目录/");
    ASSERT_EQ(BackupData(r), QString());
    EXPECT_TRUE(QFileInfo::exists(defaultArchive(kBackupOnExit)));
    EXPECT_FALSE(QFileInfo::exists(file("不存在的目录")));

    QDir().mkpath(file("备份/"));
    r.settings.B_path = file("备份/");
    r.time = kTime.addSecs(1);
    ASSERT_EQ(BackupData(r), QString());
    EXPECT_TRUE(QFileInfo::exists(file("备份/") + BackupNameStem(kBackupOnExit, r.time, QStringLiteral("张三")) + ".zip"));
}

TEST_F(BackupEngineTest, EachKindWritesItsOwnDates)
{
    const QString before = configText();
    ASSERT_EQ(BackupData(request(kBackupManual, file("m.zip"))), QStringLiteral("备份成功！"));
    EXPECT_EQ(configText(), before);

    ASSERT_EQ(BackupData(request(kBackupOnExit)), QString());
    const QDateTime written = ParseDateTimeText(ReadConfigText(kBakCfgSection, "B_lastdate0"));
    EXPECT_LE(qAbs(written.secsTo(QDateTime::currentDateTime())), 5); // the clock, not the backup's time
    EXPECT_FALSE(configText().contains("B_lastdate1"));
    EXPECT_FALSE(configText().contains("B_nextdate1"));

    BackupRequest timed = request(kBackupTimedProgram);
    timed.settings.B_nextdate1 = QStringLiteral("2024-05-10 08:00:00");
    timed.settings.BakTimeOfDay = QStringLiteral("08:00:00");
    timed.settings.B_intervaldays = 3;
    ASSERT_EQ(BackupData(timed), QString());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(ReadConfigText(kBakCfgSection, "B_lastdate1"), DateText(today) + " 08:00:00");
    EXPECT_EQ(ReadConfigText(kBakCfgSection, "B_nextdate1"), DateText(today.addDays(3)) + " 08:00:00");
}

TEST_F(BackupEngineTest, TheExitBackupRunsOnlyWhenSwitchedOn)
{
    const auto switchExitBackup = [](int on) {
        BackupSettings b = Clt_DM1->backupSettings();
        b.B_flag0 = on;
        Clt_DM1->replaceBackupSettings(b);
    };
    switchExitBackup(0);
    const QString before = configText();
    BackupOnExit();
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(configText(), before);
    EXPECT_FALSE(QFileInfo::exists(DefaultBackupFolder()));

    switchExitBackup(1);
    BackupOnExit();
    EXPECT_EQ(logRows(), 1);
    EXPECT_FALSE(ReadConfigText(kBakCfgSection, "B_lastdate0").isEmpty());
    EXPECT_EQ(QDir(DefaultBackupFolder()).entryList(QDir::Files).size(), 1);
}

// The exit backup runs on the exit's worker: it takes the operator, the
// company and the backup settings from their guarded copies, so the backup
// is named for the operator published on the UI thread and the session's
// own check sees nothing read there.
TEST_F(BackupEngineTest, TheExitBackupOnAWorkerReadsOnlyGuardedCopies)
{
    UpdateSettings([](SystemSettings &s) { s.companyName = QStringLiteral("阳光物业"); });
    TakeInterfaceThreadViolations();
    std::thread exitWorker([] { BackupOnExit(); });
    exitWorker.join();
    EXPECT_TRUE(TakeInterfaceThreadViolations().isEmpty());
    const QStringList archives = QDir(DefaultBackupFolder()).entryList(QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    EXPECT_TRUE(archives.first().contains(QStringLiteral("_张三_退出备份_"))) << archives.first().toStdString();
    EXPECT_EQ(logRows(), 1);
}

TEST_F(BackupEngineTest, AFailedCopyOrArchiveFailsTheWholeBackup)
{
    const QString before = configText();
    const struct {
        const char *what;
        int kind;
        QString target;
        bool snapshotFails;
        const char *says;
    } cases[] = {
        {"unwritable target", kBackupManual, file("no/such/folder/x.zip"), false, "备份失败！详细信息："},
        {"target is a folder", kBackupManual, file("Print"), false, "不是普通文件"}, // refused before anything
        {"snapshot fails", kBackupManual, file("ok.zip"), true, "备份失败！详细信息："},
        {"snapshot fails at exit", kBackupOnExit, QString(), true, "备份失败！详细信息："},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseFaultScope fault([&](const char *step) {
            if (c.snapshotFails && QByteArray(step) == "snapshot")
                throw std::runtime_error("disk full");
        });
        // the failure says why, and the error log keeps it (the exit backup's too)
        const QString answer = BackupData(request(c.kind, c.target));
        EXPECT_TRUE(answer.contains(QString::fromUtf8(c.says))) << answer.toStdString();
        EXPECT_GT(answer.size(), QStringLiteral("备份失败！详细信息：").size());
        const QStringList log = fx.errorLogEntries();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().contains(kBackupErrorCode) && log.last().contains(BackupKindText(c.kind) + "失败："))
            << log.last().toStdString();
        if (c.snapshotFails) {
            EXPECT_TRUE(answer.contains("disk full") && log.last().contains("disk full")) << answer.toStdString();
        }
        EXPECT_EQ(logRows(), 0);
        if (c.kind == kBackupOnExit) { // no date; the next login is told
            EXPECT_EQ(ReadConfigText(kBakCfgSection, kUnsentBackupKey),
                      "上次退出备份（" + DateTimeText(kTime) + "）失败：disk full");
            EXPECT_EQ(ReadConfigText(kBakCfgSection, "B_lastdate0"), QString());
            WriteBytes(file("config.ini"), before.toUtf8());
        }
        EXPECT_EQ(configText(), before);
        EXPECT_TRUE(QDir(file("T_Zip")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file("ok.zip")));
        EXPECT_FALSE(QFileInfo::exists(DefaultBackupFolder() + "/" + BackupNameStem(c.kind, kTime, "张三") + ".zip"));
    }
    EXPECT_TRUE(QFileInfo(file("Print")).isDir());
    EXPECT_FALSE(QFileInfo::exists(file("Print.part")));
}

// 手动备份 in one instance while 恢复数据 in another puts print styles in
// place, over and over (here two threads on one program folder): every
// backup succeeds and packs the styles by their own names, nothing of the
// restore's own. Before, the restore's temporary files in Print were listed
// by the backup and gone when it read them: "备份失败！…读取失败（文件或文件
// 夹不存在）", or the archive held a half-written temporary.
TEST_F(BackupEngineTest, ABackupWhileARestoreSwapsThePrintStylesNeverTripsOverItsTemporaries)
{
    QList<FoundBackupFile> styles;
    QStringList expected; // what Print holds before, sub-folders included
    for (QDirIterator it(file("Print"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        expected << QStringLiteral("Print/") + QDir(file("Print")).relativeFilePath(it.next());
    for (int i = 0; i < 24; ++i) {
        const QString name = QStringLiteral("样式%1.fr3").arg(i, 2, 10, QChar(u'0'));
        const QString source = file(QStringLiteral("restored/") + name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
        WriteBytes(source, StyleTemplate(name, 40000));
        styles.append({QStringLiteral("Print/") + name, FoundBackupFile::PrintStyle, source});
        expected << QStringLiteral("Print/") + name;
    }
    expected.removeDuplicates();
    RestoreSteps steps;
    steps.stopSender = [] { return true; };
    ASSERT_EQ(RestoreFiles(styles, steps).error, QString()); // the styles are there from the first backup on
    std::atomic<bool> backupsDone{false};
    std::atomic<int> restores{0};
    QString restoreFailure;
    std::thread restoring([&] {
        while (!backupsDone.load()) { // each restore is bounded; the loop ends with the backups
            const RestoreResult result = RestoreFiles(styles, steps);
            if (!result.error.isEmpty()) {
                restoreFailure = result.error;
                return;
            }
            ++restores;
        }
    });
    QStringList failures;
    QStringList wrongEntries;
    for (int i = 0; i < 40; ++i) {
        const QString target = file(QStringLiteral("race/%1.zip").arg(i));
        QDir().mkpath(QFileInfo(target).path());
        const QString answer = BackupData(request(kBackupManual, target));
        if (answer != QStringLiteral("备份成功！")) {
            failures << answer;
            continue;
        }
        QStringList entries = ZipEntryNames(target).filter(QStringLiteral("Print/"));
        entries.sort();
        QStringList wanted = expected;
        wanted.sort();
        if (entries != wanted)
            wrongEntries << entries.join(u' ');
    }
    backupsDone = true;
    restoring.join();
    EXPECT_EQ(restoreFailure, QString());
    EXPECT_GT(restores.load(), 0);
    EXPECT_EQ(failures, QStringList());
    EXPECT_EQ(wrongEntries, QStringList());
}

// A file that cannot be read when the archive is written (gone since the
// listing, or no file to read) fails the backup naming it, not with the
// archive library's bare reason.
TEST_F(BackupEngineTest, AFileThatCannotBeReadIsNamedInTheFailure)
{
    const QString copy = file("copy.bak");
    WriteBytes(copy, "a database copy");
    ASSERT_TRUE(QDir().mkpath(file("a folder.fr3")));
    const struct {
        const char *what;
        QString entry;
        QString path;
    } cases[] = {
        {"gone since the listing", QStringLiteral("Print/样式.fr3"), file("Print/gone.fr3")},
        {"a folder", QStringLiteral("Print/a folder.fr3"), file("a folder.fr3")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = file("named.zip");
        QString reason;
        try {
            WriteBackupArchive(target, {{QStringLiteral("22.1_data.bak"), copy}, {c.entry, c.path}});
        } catch (const ArchiveError &e) {
            reason = e.reason();
        }
        EXPECT_TRUE(reason.startsWith(QStringLiteral("“") + c.entry + QStringLiteral("”："))) << reason.toStdString();
        EXPECT_GT(reason.size(), c.entry.size() + 3) << reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

namespace {

bool IsFifo(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// A FIFO or a device node chosen as the target is refused before anything
// is written, with the program's refusal, and the refusal is logged; a
// file of the user's named like the old temporary file is left alone.
// Never under /dev: both are made in the test's folder (the device case is
// skipped where mknod is refused).
TEST_F(BackupEngineTest, ATargetThatIsNoRegularFileIsRefusedAndNothingOfTheUsersIsDeleted)
{
    const QString fifo = file("pipe.zip"), device = file("null.zip");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (!haveDevice)
        std::fprintf(stderr, "mknod refused: the device case is skipped\n");
    QStringList targets{fifo};
    if (haveDevice)
        targets << device;
    const QString before = configText();
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        const QString answer = BackupData(request(kBackupManual, target));
        EXPECT_TRUE(answer.contains(QStringLiteral("不是普通文件"))) << answer.toStdString();
        EXPECT_EQ(ProgramFileTargetRefusal(target), answer); // what the dialog says before it starts
        EXPECT_EQ(logRows(), 0);
        EXPECT_EQ(configText(), before);
        const QStringList log = fx.errorLogEntries();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().contains(kBackupErrorCode) && log.last().contains(QStringLiteral("不是普通文件")));
    }
    EXPECT_TRUE(IsFifo(fifo));
    if (haveDevice) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_FALSE(QFileInfo::exists(fifo + ".part"));

    WriteBytes(file("mine.zip.part"), "the user's own file");
    EXPECT_EQ(BackupData(request(kBackupManual, file("mine.zip"))), QStringLiteral("备份成功！"));
    EXPECT_EQ(ReadBytes(file("mine.zip.part")), "the user's own file");
    EXPECT_FALSE(ZipEntryNames(file("mine.zip")).isEmpty());
    EXPECT_TRUE(QDir(fx.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden) == QStringList{"mine.zip.part"});
}

// --- mail and upload ------------------------------------------------------------------

class BackupTransferTest : public BackupEngineTest {
protected:
    void SetUp() override
    {
        BackupEngineTest::SetUp();
        ASSERT_TRUE(servers.running()) << servers.error().toStdString();
    }
    BackupRequest transferRequest() const
    {
        BackupRequest r = request(kBackupManual, file("送出.zip"));
        servers.configure(r.settings);
        return r;
    }
    int mails() const { return servers.mails(); }
    QString uploaded() const { return servers.uploaded(QStringLiteral("送出.zip")); }

    LocalBackupServers servers;
};

TEST_F(BackupTransferTest, TheArchiveIsMailedAndUploaded)
{
    ASSERT_EQ(BackupData(transferRequest()), QStringLiteral("备份成功！"));
    ASSERT_EQ(mails(), 1);
    EXPECT_TRUE(servers.mailJson(1).contains("\"22.1.zip\""));
    EXPECT_EQ(ReadBytes(uploaded()), ReadBytes(file("送出.zip")));
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

TEST_F(BackupTransferTest, AFailedMailIsLoggedAndTheBackupStillSucceeds)
{
    BackupRequest r = transferRequest();
    r.settings.E_password = QStringLiteral("wrong");
    const QString answer = BackupData(r);
    EXPECT_TRUE(answer.startsWith(QStringLiteral("备份成功！但备份文件未能发出：\n邮件未发送："))) << answer.toStdString();
    EXPECT_FALSE(answer.contains(QStringLiteral("ftp未上传"))) << answer.toStdString();
    EXPECT_FALSE(answer.contains("wrong"));
    EXPECT_EQ(mails(), 0);
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[E_10000]"));
    EXPECT_FALSE(log[0].contains("wrong"));
    EXPECT_TRUE(QFileInfo::exists(uploaded()));
    EXPECT_EQ(logRows(), 1);
    SqlConnection c = db();
    EXPECT_TRUE(c.scalar("select accountname from xt_baklog").toString().startsWith(QStringLiteral("手动备份（邮件未发送：")));
}

// With the mail and the upload switched on and their passwords sealed, a
// secret.key gone wrong in any way makes both impossible: the backup is
// still written, and the exit backup and 手动备份 count each send as failed
// with the key's reason: in the error log, in the log row (备份日志), in the
// answer (手动备份's message), and, for the exit, in the notice the next
// login takes once.
TEST_F(BackupTransferTest, SendsThatABrokenKeyMakesImpossibleAreFailedSendsWithTheirReason)
{
    const QString folder = QFileInfo(file("secret.key")).absolutePath();
    const QString errorLog = file("ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    for (const BrokenKeyCase &c : BrokenKeys()) {
        SCOPED_TRACE(c.what);
        QFile::remove(errorLog);
        db().exec("delete from xt_baklog");
        QDir(DefaultBackupFolder()).removeRecursively();
        BackupSettings s = Clt_DM1->backupSettings();
        servers.configure(s);
        s.B_flag0 = 1;
        SaveBackupSettings(s); // sealed under the right key
        ASSERT_TRUE(ReadConfigText(kEmailCfgSection, "E_password").startsWith("enc1:"));
        KeyBreaker broken(folder, c.kind);
        ASSERT_TRUE(broken.ok());
        Clt_DM1->LoadBackupSettings();
        const QString reason = QString::fromUtf8(c.reason);
        const QString notes = QStringLiteral("邮件未发送：邮件的授权码/密码无法解密，%1；ftp未上传：ftp服务器的密码无法解密，%1").arg(reason);

        BackupOnExit();
        const QStringList archives = QDir(DefaultBackupFolder()).entryList(QDir::Files);
        ASSERT_EQ(archives.size(), 1);
        const QString exitArchive = QDir(DefaultBackupFolder()).filePath(archives[0]);
        SqlConnection c1 = db();
        EXPECT_EQ(c1.scalar("select accountname from xt_baklog where bakfile=?", {exitArchive}).toString(),
                  QStringLiteral("退出备份（") + notes + QStringLiteral("）"));
        const QString notice = ReadConfigText(kBakCfgSection, kUnsentBackupKey);
        EXPECT_TRUE(notice.startsWith(QStringLiteral("上次退出备份（"))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QDir::toNativeSeparators(exitArchive) + QStringLiteral(" 未能发出：") + notes))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("请放回原来的 secret.key"))) << notice.toStdString();
        EXPECT_FALSE(ReadConfigText(kBakCfgSection, "B_lastdate0").isEmpty());
        EXPECT_EQ(TakeUnsentBackupNotice(), notice);
        EXPECT_EQ(TakeUnsentBackupNotice(), QString()); // told once
        EXPECT_EQ(ReadConfigText(kBakCfgSection, kUnsentBackupKey), QString());

        const QString target = file(QStringLiteral("手动%1.zip").arg(int(c.kind)));
        const QString answer = BackupData(kBackupManual, kTime, target);
        EXPECT_TRUE(QFileInfo(target).isFile());
        const QStringList lines = answer.split(u'\n');
        ASSERT_EQ(lines.size(), 4) << answer.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("备份成功！但备份文件未能发出："));
        EXPECT_EQ(lines[1] + QStringLiteral("；") + lines[2], notes);
        EXPECT_TRUE(lines[3].contains(QStringLiteral("请放回原来的 secret.key"))) << answer.toStdString();
        EXPECT_EQ(c1.scalar("select accountname from xt_baklog where bakfile=?", {target}).toString(),
                  QStringLiteral("手动备份（") + notes + QStringLiteral("）"));
        EXPECT_EQ(ReadConfigText(kBakCfgSection, kUnsentBackupKey), QString()); // 手动备份 has said it

        EXPECT_EQ(mails(), 0);
        EXPECT_FALSE(QFileInfo::exists(servers.uploaded(archives[0])));
        const QStringList log = fx.errorLogEntries();
        const struct {
            const char *code;
            QString says;
        } channels[] = {{"[E_10000]", QStringLiteral("邮件未发送：邮件的授权码/密码无法解密，")},
                        {"[E_10001]", QStringLiteral("ftp未上传：ftp服务器的密码无法解密，")}};
        for (const auto &channel : channels) {
            const QStringList coded = log.filter(QString::fromLatin1(channel.code));
            ASSERT_EQ(coded.size(), 2) << channel.code << log.join('\n').toStdString(); // the exit's and 手动备份's
            for (const QString &line : coded) {
                EXPECT_TRUE(line.contains(channel.says)) << line.toStdString();
                EXPECT_TRUE(line.contains(QDir::toNativeSeparators(file("secret.key")))) << line.toStdString();
                EXPECT_TRUE(line.contains(QStringLiteral("请放回原来的 secret.key"))) << line.toStdString();
            }
        }
    }
}

// The exit's backup whose 备份日志 row cannot be written (here a trigger
// refuses it; at a real exit, work cut off that holds the database) is made
// all the same: the archive is mailed and uploaded, B_lastdate0 is written
// and the next login is told that the archive is not in 备份日志, with why;
// the error log keeps it.
TEST_F(BackupTransferTest, AnExitBackupWhoseLogRowCannotBeWrittenIsStillSentAndTold)
{
    db().exec("create trigger no_row before insert on xt_baklog begin select raise(abort, 'refused'); end");
    BackupRequest exit = request(kBackupOnExit);
    servers.configure(exit.settings);
    EXPECT_EQ(BackupData(exit), QString());
    const QString archive = defaultArchive(kBackupOnExit);
    ASSERT_TRUE(QFileInfo(archive).isFile());
    EXPECT_EQ(mails(), 1);
    EXPECT_EQ(ReadBytes(servers.uploaded(QFileInfo(archive).fileName())), ReadBytes(archive));
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(ReadConfigText(kBakCfgSection, kUnsentBackupKey),
              "上次退出备份（" + DateTimeText(kTime) + "）的备份文件 " + QDir::toNativeSeparators(archive)
                  + " 未记入备份日志（保存失败！），不会按保留天数自动删除");
    EXPECT_FALSE(ReadConfigText(kBakCfgSection, "B_lastdate0").isEmpty());
    const QStringList log = fx.errorLogEntries();
    EXPECT_EQ(log.filter(kBackupErrorCode).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(kBackupErrorCode).value(0).contains("备份日志未能写入")) << log.join(u'\n').toStdString();

    // the mail fails as well: both are told
    WriteConfigText(kBakCfgSection, kUnsentBackupKey, QString());
    exit.settings.E_password = QStringLiteral("wrong");
    EXPECT_TRUE(BackupData(exit).startsWith("备份成功！但备份文件未能发出：\n邮件未发送："));
    const QString notice = ReadConfigText(kBakCfgSection, kUnsentBackupKey);
    EXPECT_TRUE(notice.contains(" 未记入备份日志（保存失败！），不会按保留天数自动删除；未能发出：邮件未发送：")) << notice.toStdString();
    EXPECT_EQ(mails(), 1);
}

// 手动备份 whose 备份日志 row cannot be written: the archive is whole on the
// disk, so the clerk reads that it is written, where, and that 备份日志 does
// not hold it (never "备份失败！", which would send the clerk to back up
// again into a disk that may be full); it is mailed and uploaded like any
// backup made, and a second time the same, each with its own archive.
TEST_F(BackupTransferTest, AManualBackupWhoseLogRowCannotBeWrittenSaysItsArchiveIsWrittenAndWhere)
{
    db().exec("create trigger no_row before insert on xt_baklog begin select raise(abort, 'refused'); end");
    const BackupRequest manual = transferRequest();
    const QString answer = BackupData(manual);
    EXPECT_EQ(answer, QStringLiteral("备份文件已写好：%1\n但它未记入备份日志（保存失败！）：备份日志中没有这个文件，"
                                     "它也不会按保留天数自动删除。")
                          .arg(QDir::toNativeSeparators(manual.target)));
    EXPECT_FALSE(answer.contains(QStringLiteral("备份失败")));
    EXPECT_EQ(ZipEntryNames(manual.target).filter(QStringLiteral("_data.bak")).size(), 1);
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(mails(), 1);
    EXPECT_EQ(ReadBytes(uploaded()), ReadBytes(manual.target));
    EXPECT_TRUE(fx.errorLogEntries().filter(kBackupErrorCode).value(0).contains("备份日志未能写入"));

    // with a mail that fails too, both are said
    BackupRequest second = transferRequest();
    second.target = file("送出二.zip");
    second.settings.E_password = QStringLiteral("wrong");
    const QString both = BackupData(second);
    EXPECT_TRUE(both.startsWith(QStringLiteral("备份文件已写好：") + QDir::toNativeSeparators(second.target)))
        << both.toStdString();
    EXPECT_TRUE(both.contains(QStringLiteral("\n另外备份文件未能发出：\n邮件未发送："))) << both.toStdString();
    EXPECT_TRUE(QFileInfo(second.target).isFile());
}

TEST_F(BackupTransferTest, AnIncompleteChannelSendsNothing)
{
    BackupRequest r = transferRequest();
    r.settings.E_port = 0;
    r.settings.F_folder.clear();
    ASSERT_EQ(BackupData(r), QStringLiteral("备份成功！"));
    EXPECT_EQ(mails(), 0);
    EXPECT_FALSE(QFileInfo::exists(uploaded()));
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

// --- retention ----------------------------------------------------------------------------

class RetentionTest : public BackupFolderTest {
protected:
    QString dated(int daysAgo) const { return DateText(kToday.addDays(-daysAgo)) + QStringLiteral(" 23:59:59"); }
    QStringList remainingFiles()
    {
        SqlConnection c = db();
        QStringList out;
        SqlQuery q = c.query("select bakfile from xt_baklog order by baklogid");
        while (q.next())
            out << QFileInfo(q.textValue(0)).fileName();
        return out;
    }
    const QDate kToday{2024, 5, 10};
};

TEST_F(RetentionTest, ExpiredRowsGoWithTheirArchivesOnly)
{
    WriteBytes(file("备份/31.zip"), "z");
    WriteBytes(file("备份/30.zip"), "z");
    WriteBytes(file("TP_other.db"), "db");
    WriteBytes(file("备份/real.zip"), "z");
    QFile::link(file("备份/real.zip"), file("备份/link.zip"));
    addLogRow(dated(31), file("备份/31.zip"));
    addLogRow(dated(30), file("备份/30.zip"));
    addLogRow(dated(40), file("备份/missing.zip"));
    addLogRow(dated(40), file("TP_other.db"));
    addLogRow(dated(40), file("备份/link.zip"));

    PurgeOldBackups(0, kToday);
    EXPECT_EQ(logRows(), 5);

    PurgeOldBackups(30, kToday);
    EXPECT_EQ(remainingFiles(), QStringList{"30.zip"});
    EXPECT_FALSE(QFileInfo::exists(file("备份/31.zip")));
    EXPECT_TRUE(QFileInfo::exists(file("备份/30.zip")));
    EXPECT_TRUE(QFileInfo::exists(file("TP_other.db")));
    EXPECT_TRUE(QFileInfo(file("备份/link.zip")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file("备份/real.zip")));
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

TEST_F(RetentionTest, AFailingPurgeKeepsEverything)
{
    WriteBytes(file("备份/old.zip"), "z");
    addLogRow(dated(60), file("备份/old.zip"));
    {
        SqlConnection c = db();
        c.exec("create trigger no_delete before delete on xt_baklog begin select raise(abort,'kept'); end");
    }
    PurgeOldBackups(30, kToday);
    EXPECT_EQ(logRows(), 1);
    EXPECT_TRUE(QFileInfo::exists(file("备份/old.zip")));
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[L_10000]"));
}

TEST_F(RetentionTest, OnlyRegularZipFilesAreRemoved)
{
    WriteBytes(file("a.ZIP"), "z");
    WriteBytes(file("b.zip.txt"), "z");
    QDir().mkpath(file("c.zip"));
    EXPECT_TRUE(RemoveBackupArchiveFile(file("a.ZIP")));
    EXPECT_FALSE(RemoveBackupArchiveFile(file("b.zip.txt")));
    EXPECT_FALSE(RemoveBackupArchiveFile(file("c.zip")));
    EXPECT_FALSE(RemoveBackupArchiveFile(QString()));
    EXPECT_TRUE(QFileInfo::exists(file("b.zip.txt")));
}

// 手动备份 on a disk filled to 0, 4 and 16 KB free (the program folder and
// the target on it) says that the disk is full, in the words every other
// writer uses, and leaves neither an archive nor anything in T_Zip; with
// the room back it is made.
TEST(ManualBackupOnAFullDisk, SaysTheDiskIsFullAndLeavesNothing)
{
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    FixtureDb fx; // on the small disk
    {
        SqlConnection c = fx.data();
        SqlTransaction tx(c);
        for (int i = 1; i <= 400; ++i)
            c.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(?,?,?,?,?)",
                   {i + 10000, QStringLiteral("手动备份"), QStringLiteral("2024-05-10 10:00:00"),
                    QString(500, QChar(u'a' + i % 26)), QStringLiteral("张三")});
        tx.commit();
    }
    BackupRequest r;
    r.kind = kBackupManual;
    r.time = kTime;
    r.target = fx.file(QStringLiteral("备份.zip"));
    r.operatorName = QStringLiteral("张三");
    for (const int freeKb : {0, 4, 16}) {
        SCOPED_TRACE(freeKb);
        disk.fillUntilFree(qint64(freeKb) * 1024);
        EXPECT_EQ(BackupData(r), QStringLiteral("备份失败！详细信息：磁盘空间不足"));
        EXPECT_FALSE(QFileInfo::exists(r.target));
        EXPECT_EQ(QDir(BackupWorkFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        disk.release();
    }
    EXPECT_EQ(BackupData(r), QStringLiteral("备份成功！"));
}
