// A restore, a backup and a compaction killed (SIGKILL) at arbitrary
// moments in a child process: the database is afterwards whole, holding
// either the old or the new data, and an archive is either complete or not
// there. Two child processes backing up on one program folder in the same
// second each make a whole archive of their own.
#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "admin/backuplog.h"
#include "admin/compaction.h"
#include "admin/databasecopy.h"
#include "admin/restore.h"
#include "admin/upgradebackup.h"
#include "backupfixture.h"
#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "testsupport/killedchild.h"
#include "testsupport/oldfolder.h"
#include "testsupport/tempprogramdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *kChildFolder = "PROPFEE_KILL_CHILD_FOLDER";
const char *kChildWork = "PROPFEE_KILL_CHILD_WORK";
// "onebackup": the file whose coming starts the backup, its kind, time and target
const char *kChildGo = "PROPFEE_KILL_CHILD_GO";
const char *kChildKind = "PROPFEE_KILL_CHILD_KIND";
const char *kChildTime = "PROPFEE_KILL_CHILD_TIME";
const char *kChildTarget = "PROPFEE_KILL_CHILD_TARGET";

// "rows|sum of keys|sum of lengths" of the table the tests fill.
QString Signature(const QString &databasePath)
{
    SqlConnection c = SqlConnection::openFile(databasePath);
    return c.scalar("select count(*)||'|'||coalesce(sum(baklogid),0)||'|'||coalesce(sum(length(bakfile)),0) "
                    "from xt_baklog")
        .toString();
}

void FillLog(SqlConnection &c, int rows)
{
    SqlTransaction tx(c);
    for (int i = 1; i <= rows; ++i)
        c.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(?,?,?,?,?)",
               {i + 10000, QStringLiteral("手动备份"), QStringLiteral("2024-05-10 10:00:00"),
                QString(300, QChar(u'a' + i % 26)), QStringLiteral("张三")});
    tx.commit();
}

// Starts this test program as the child running `work` in `folder` and
// kills it `delayMs` after it said it started.
void RunAndKill(const QString &folder, const QString &work, int delayMs)
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kChildFolder), folder);
    env.insert(QString::fromLatin1(kChildWork), work);
    QElapsedTimer since;
    const QString failed = RunChildAndKill(QStringLiteral("KillSafetyChild.Run"), env, [&] {
        if (!since.isValid())
            since.start();
        return since.elapsed() >= delayMs;
    });
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
}

class KillSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqlConnection c = fx.data();
        FillLog(c, 30000);
        SnapshotDatabase(fx.dataPath(), fx.file("big.bak"));
        c.exec("delete from xt_baklog where baklogid>10010");
        SnapshotDatabase(fx.dataPath(), fx.file("small.bak"));
        big = Signature(fx.file("big.bak"));
        small = Signature(fx.file("small.bak"));
        ASSERT_NE(big, small);
    }
    FixtureDb fx;
    QString big, small;
    const QList<int> delays{5, 40, 90, 160, 260, 420};
};

} // namespace

// The child's body; skipped unless a kill test started it.
TEST(KillSafetyChild, Run)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill tests";
    const QString work = qEnvironmentVariable(kChildWork);
    gExeDir = folder;
    RegisterProgramConnections(folder);
    RestoreSteps steps;
    steps.stopSender = [] { return true; };
    const QString bigCopy = QDir(folder).filePath("big.bak"), smallCopy = QDir(folder).filePath("small.bak");
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const auto waitForGo = [] {
        const QString go = qEnvironmentVariable(kChildGo);
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(go) && waited.elapsed() < 60000)
            QThread::usleep(200);
    };
    const auto answer = [](const QString &text) {
        std::fputs(("answer:" + text.toUtf8().toHex() + "\n").constData(), stdout);
        std::fflush(stdout);
    };
    if (work == "restorecheck") {
        // 恢复数据's check of the backup named as the target, then, once
        // the go file appears, the restore of what it found
        const BackupCheck check = CheckBackup(qEnvironmentVariable(kChildTarget), BackupWorkFolder());
        std::fputs(("checked:" + check.error.toUtf8().toHex() + "\n").constData(), stdout);
        std::fflush(stdout);
        waitForGo();
        answer(RestoreFiles(check.files, steps).error);
        return;
    }
    if (work == "onebackup") {
        // one backup, begun the moment the go file appears (the other
        // child's begins with it)
        waitForGo();
        BackupRequest r;
        r.kind = qEnvironmentVariableIntValue(kChildKind);
        r.time = QDateTime::fromString(qEnvironmentVariable(kChildTime), Qt::ISODate);
        r.target = qEnvironmentVariable(kChildTarget);
        r.operatorName = QStringLiteral("张三");
        r.settings.B_retentiondays = 0;
        answer(BackupData(r));
        return;
    }
    for (int round = 0;; ++round) {
        if (work == "restore") {
            RestoreFiles({{"big.bak", FoundBackupFile::DataFile, round % 2 ? smallCopy : bigCopy}}, steps);
        } else if (work == "upgradebackup") {
            // the data changed after each: a backup of the same data would
            // serve the next round instead of being written again
            WriteUpgradeBackup(DatabaseFilePath(DatabaseKind::Data, folder), 11);
            SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder))
                .exec("insert into filler values(?)", {round});
        } else if (work == "upgradeheldafterbackup") {
            // the start's upgrade, held inside its transaction after its
            // backup (in the step of the last version) until it is killed
            RegisterUpgradeBackup();
            SetUpgradeStepHook(gDbSchemaVersion, [](SqlConnection &) {
                std::fputs("backup written\n", stdout);
                std::fflush(stdout);
                QThread::sleep(60);
            });
            UpgradeDatabase();
            return;
        } else if (work == "backup") {
            BackupRequest r;
            r.kind = kBackupManual;
            r.time = QDateTime::currentDateTime();
            r.target = QDir(folder).filePath("out.zip");
            r.operatorName = QStringLiteral("张三");
            r.settings.B_retentiondays = 0;
            BackupData(r);
        } else {
            CompactMainDatabase();
        }
    }
}

namespace {

// A child of this test program doing `work` in the program folder `folder`
// (the kill tests' child), with the go file `go` and `target`.
class WorkingChild {
public:
    WorkingChild(const QString &folder, const QString &work, const QString &go, const QString &target = {},
                 int kind = kBackupManual, const QDateTime &time = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildFolder), folder);
        env.insert(QString::fromLatin1(kChildWork), work);
        env.insert(QString::fromLatin1(kChildGo), go);
        env.insert(QString::fromLatin1(kChildKind), QString::number(kind));
        env.insert(QString::fromLatin1(kChildTime), time.toString(Qt::ISODate));
        env.insert(QString::fromLatin1(kChildTarget), target);
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KillSafetyChild.Run")});
    }
    ~WorkingChild()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // Waits (a minute at most) until the child has said the line that
    // begins with `word` ("ready", "checked:") whole; false when it ended
    // or fell silent first.
    bool waitForWord(const QByteArray &word)
    {
        if (!process_.waitForStarted(10000))
            return false;
        const auto lineSaid = [&] {
            const qsizetype at = said_.indexOf(word);
            return at >= 0 && said_.indexOf('\n', at) >= 0;
        };
        while (!lineSaid()) {
            if (!process_.waitForReadyRead(60000))
                return false;
            said_ += process_.readAllStandardOutput();
        }
        return true;
    }
    // The text the child gave after `word` ("answer:"), hex-decoded; waits
    // for its end (two minutes at most). Empty with `ok` false when it did
    // not end or said nothing of the kind.
    QString wordAfterEnd(const QByteArray &word, bool *ok)
    {
        *ok = process_.waitForFinished(120000);
        said_ += process_.readAllStandardOutput();
        return *ok ? textAfter(word, ok) : QString();
    }
    QString textAfter(const QByteArray &word, bool *ok) const
    {
        const qsizetype at = said_.indexOf(word);
        *ok = at >= 0;
        return *ok ? QString::fromUtf8(QByteArray::fromHex(said_.mid(at + word.size()).split('\n').first())) : QString();
    }
    QByteArray said() const { return said_ + "\n" + const_cast<QProcess &>(process_).readAllStandardError(); }

private:
    QProcess process_;
    QByteArray said_;
};

// Two children of the same kind, time and operator backing up at the same
// moment into `targets` (empty: the exit's folder); their answers.
QStringList TwoBackupsAtOnce(const FixtureDb &fx, int kind, const QDateTime &time, const QStringList &targets)
{
    const QString go = fx.file(QStringLiteral("go"));
    QFile::remove(go);
    std::unique_ptr<WorkingChild> children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = std::make_unique<WorkingChild>(fx.path(), QStringLiteral("onebackup"), go, targets.value(i), kind, time);
    }
    for (auto &child : children) {
        if (!child->waitForWord("ready")) {
            ADD_FAILURE() << "a child did not start: " << child->said().constData();
            return {};
        }
    }
    WriteBytes(go, "go"); // both begin now
    QStringList answers;
    for (auto &child : children) {
        bool ok = false;
        answers << child->wordAfterEnd("answer:", &ok);
        if (!ok)
            ADD_FAILURE() << "a backup did not end or answer: " << child->said().constData();
    }
    return answers;
}

// Whether the archive holds one whole copy of the database with every row
// the tests put in (the backups add their log rows meanwhile).
void ExpectWholeArchive(const FixtureDb &fx, const QString &archive)
{
    SCOPED_TRACE(archive.toStdString());
    BackupArchiveReader reader(archive);
    ASSERT_EQ(reader.state(), BackupArchiveReader::State::Open) << reader.error().toStdString();
    const QList<ArchiveMember> members = reader.members();
    ASSERT_EQ(members.size(), 1);
    const QString copy = fx.file(QStringLiteral("unpacked.bak"));
    reader.extract(members.first(), copy);
    EXPECT_EQ(CheckDataFile(copy, gDbSchemaVersion).kind, DataFileVerdict::Valid);
    EXPECT_EQ(SqlConnection::openFile(copy)
                  .scalar("select count(*) from xt_baklog where baklogid between 10001 and 30000")
                  .toInt(),
              20000);
    QFile::remove(copy);
}

// The 备份日志 rows of the backups made at `time`: key and file, by file.
QList<std::pair<qint64, QString>> LogRowsAt(const FixtureDb &fx, const QDateTime &time)
{
    QList<std::pair<qint64, QString>> rows;
    SqlConnection db = fx.data();
    SqlQuery q = db.query(QStringLiteral("select baklogid,bakfile from xt_baklog where bakdate=? order by bakfile"),
                          {time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    while (q.next())
        rows.append({q.intValue(0), q.textValue(1)});
    return rows;
}

} // namespace

// Two instances on one program folder (two user sessions, two computers on a
// shared folder) start a backup in the same second with the same operator:
// two exit backups (one archive name for both) and two 手动备份 into
// targets of their own. Each says it succeeded, and every archive holds a
// whole copy of the database (it passes the restore's check and holds
// every row); the work folder is left empty. Before each backup took a
// folder of its own in T_Zip, both copied the database to one name there
// and each removed the other's: one said "备份成功！" over a 0-byte copy,
// or both failed.
TEST(KillSafetyTwoInstances, TwoBackupsInTheSameSecondEachMakeAWholeArchive)
{
    FixtureDb fx;
    {
        SqlConnection c = fx.data();
        FillLog(c, 20000);
    }
    const struct {
        const char *what;
        int kind;
        QStringList targets; // none: the exit's folder
    } cases[] = {
        {"two exit backups", kBackupOnExit, {}},
        {"two manual backups", kBackupManual, {fx.file("one.zip"), fx.file("two.zip")}},
    };
    for (const auto &c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            const QDateTime time = QDateTime::currentDateTime().addSecs(round);
            const QStringList answers = TwoBackupsAtOnce(fx, c.kind, time, c.targets);
            const QString success = c.kind == kBackupManual ? QStringLiteral("备份成功！") : QString();
            EXPECT_EQ(answers, QStringList({success, success}));
            const QList<std::pair<qint64, QString>> rows = LogRowsAt(fx, time);
            ASSERT_EQ(rows.size(), 2);
            for (const auto &[id, archive] : rows) {
                ExpectWholeArchive(fx, archive);
                EXPECT_EQ(DeleteBackupLogRow(id), QString()); // the row and its file: the next round's names are free
            }
            EXPECT_EQ(QDir(BackupWorkFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
        }
    }
}

// Two instances' exit backups in the same second (one name for both): each
// archive takes a name of its own (the second one numbered), the two
// 备份日志 rows name different files, and deleting one row takes its file
// alone, the other backup staying whole. Before, the second archive was
// renamed over the first and both rows named the one file, so that
// deleting either lost the only copy.
TEST(KillSafetyTwoInstances, TwoExitBackupsInOneSecondKeepAnArchiveAndARowEach)
{
    FixtureDb fx;
    {
        SqlConnection c = fx.data();
        FillLog(c, 20000);
    }
    const QDateTime time = QDateTime::currentDateTime();
    EXPECT_EQ(TwoBackupsAtOnce(fx, kBackupOnExit, time, {}), QStringList({QString(), QString()}));
    const QString named = QDir(DefaultBackupFolder()).filePath(BackupNameStem(kBackupOnExit, time, QStringLiteral("张三")));
    const QList<std::pair<qint64, QString>> rows = LogRowsAt(fx, time);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(QStringList({rows[0].second, rows[1].second}),
              QStringList({named + QStringLiteral(".zip"), named + QStringLiteral("_2.zip")}));
    EXPECT_EQ(QDir(DefaultBackupFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QFileInfo(rows[0].second).fileName(), QFileInfo(rows[1].second).fileName()}));
    for (const auto &row : std::as_const(rows))
        ExpectWholeArchive(fx, row.second);
    EXPECT_EQ(DeleteBackupLogRow(rows[0].first), QString());
    EXPECT_FALSE(QFileInfo::exists(rows[0].second));
    ExpectWholeArchive(fx, rows[1].second);
}

// 恢复数据 in one instance while another backs up into the same program
// folder: the restore's unpacked files are in a folder of its own in
// T_Zip, held, which the backup's emptying of T_Zip leaves alone, so the
// good backup restores. Before, the backup emptied T_Zip under the restore:
// "无效的备份文件！" for a good backup.
TEST(KillSafetyTwoInstances, ABackupInAnotherInstanceLeavesARestoresUnpackedFiles)
{
    FixtureDb fx;
    {
        SqlConnection c = fx.data();
        FillLog(c, 200);
    }
    BackupRequest r;
    r.kind = kBackupManual;
    r.time = QDateTime::currentDateTime();
    r.target = fx.file(QStringLiteral("好的备份.zip"));
    r.operatorName = QStringLiteral("张三");
    r.settings.B_retentiondays = 0;
    const QMap<QString, QStringList> atBackup = AllRowsOf(fx.dataPath());
    ASSERT_EQ(BackupData(r), QStringLiteral("备份成功！"));
    {
        SqlConnection c = fx.data();
        c.exec("delete from xt_baklog");
    }
    const QString go = fx.file(QStringLiteral("go"));
    QFile::remove(go);
    WorkingChild restoring(fx.path(), QStringLiteral("restorecheck"), go, r.target);
    ASSERT_TRUE(restoring.waitForWord("checked:")) << restoring.said().constData();
    bool ok = false;
    ASSERT_EQ(restoring.textAfter("checked:", &ok), QString());
    // this instance's exit backup now, while the other holds what it unpacked
    BackupRequest exit = r;
    exit.kind = kBackupOnExit;
    exit.target.clear();
    EXPECT_EQ(BackupData(exit), QString());
    WriteBytes(go, "go");
    EXPECT_EQ(restoring.wordAfterEnd("answer:", &ok), QString()) << restoring.said().constData();
    EXPECT_TRUE(ok) << restoring.said().constData();
    EXPECT_EQ(AllRowsOf(fx.dataPath()), atBackup);
    // the restore's folder went with its end
    EXPECT_EQ(QDir(BackupWorkFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(KillSafetyTest, ARestoreKilledAtAnyMomentLeavesOneWholeDatabase)
{
    for (int delay : delays) {
        SCOPED_TRACE(delay);
        RunAndKill(fx.path(), QStringLiteral("restore"), delay);
        EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
        const QString now = Signature(fx.dataPath());
        EXPECT_TRUE(now == big || now == small) << now.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(fx.dataPath()));
}

TEST_F(KillSafetyTest, ABackupKilledAtAnyMomentLeavesTheDatabaseAndNoHalfArchive)
{
    ReplaceDatabaseContents(fx.file("big.bak"), fx.dataPath());
    for (int delay : delays) {
        SCOPED_TRACE(delay);
        RunAndKill(fx.path(), QStringLiteral("backup"), delay);
        EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
        const QString archive = fx.file("out.zip");
        if (!QFileInfo::exists(archive))
            continue;
        BackupArchiveReader reader(archive);
        ASSERT_EQ(reader.state(), BackupArchiveReader::State::Open);
        const QList<ArchiveMember> members = reader.members();
        ASSERT_EQ(members.size(), 1);
        QTemporaryDir out;
        reader.extract(members[0], out.filePath("copy.bak"));
        EXPECT_EQ(IntegrityOf(out.filePath("copy.bak")), "ok");
    }
}

TEST_F(KillSafetyTest, ACompactionKilledAtAnyMomentLeavesTheData)
{
    ReplaceDatabaseContents(fx.file("big.bak"), fx.dataPath());
    {
        SqlConnection c = fx.data();
        c.exec("delete from xt_baklog where baklogid % 2 = 0");
    }
    const QString before = Signature(fx.dataPath());
    for (int delay : delays) {
        SCOPED_TRACE(delay);
        RunAndKill(fx.path(), QStringLiteral("compact"), delay);
        EXPECT_EQ(IntegrityOf(fx.dataPath()), "ok");
        EXPECT_EQ(Signature(fx.dataPath()), before);
    }
}

// An upgrade killed after its backup was written and before it committed
// (the database as it was, the backup whole in the backup folder): the next
// start's upgrade uses that backup, writes no second copy of the database,
// and its log says so; the backup restores the data as it was.
TEST(KillSafetyUpgradeBackup, AnUpgradeKilledAfterItsBackupUsesThatBackupAtTheNextStart)
{
    TempProgramDir dir;
    MakeOldProgramFolder(dir.path(), OldFolder::UsedAtBrokenVersion11);
    RegisterProgramConnections(dir.path());
    const QDir backups(DefaultBackupFolder());
    const auto zips = [&] { return backups.entryList({QStringLiteral("*.zip")}, QDir::Files); };
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kChildFolder), dir.path());
    env.insert(QString::fromLatin1(kChildWork), QStringLiteral("upgradeheldafterbackup"));
    const QString failed = RunChildAndKill(QStringLiteral("KillSafetyChild.Run"), env, [&] { return !zips().isEmpty(); });
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    ASSERT_EQ(zips().size(), 1);
    const QString written = backups.filePath(zips().first());
    const QByteArray writtenBytes = ReadBytes(written);
    const QString data = DatabaseFilePath(DatabaseKind::Data, dir.path());
    EXPECT_EQ(SqlConnection::openFile(data).scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString(), "11");

    RegisterUpgradeBackup();
    const UpgradeResult r = UpgradeDatabase(); // the next start
    SetUpgradeBackupWriter({});
    ASSERT_TRUE(r) << r.failure.reason.toStdString();
    EXPECT_EQ(r.backupFile, written);
    EXPECT_EQ(zips(), QStringList{QFileInfo(written).fileName()});
    EXPECT_EQ(ReadBytes(written), writtenBytes);
    QFile log(UpgradeLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = DecodeLogText(log.readAll());
    EXPECT_TRUE(logText.contains(QStringLiteral("升级前的数据已备份到：") + QDir::toNativeSeparators(written))) << logText.toStdString();
    EXPECT_TRUE(logText.contains(QStringLiteral("升级前的备份沿用上次未完成的升级已写好的备份"))) << logText.toStdString();
    const BackupCheck check = CheckBackup(written, BackupWorkFolder());
    EXPECT_EQ(check.error, QString());
    ASSERT_EQ(check.files.size(), 1);
    EXPECT_EQ(check.files[0].kind, FoundBackupFile::DataFile);
}

// The backup before an upgrade killed at arbitrary moments, again and
// again: it leaves its hidden partial archive beside the backup's name and,
// killed while libzip closes the archive, libzip's own temporary file beside
// that one ("….part.XXXXXX"). The next start (its upgrade) removes all of
// them and nothing else: not a file of another backup's name, not one of a
// name of another form, not a complete backup.
TEST(KillSafetyUpgradeBackup, WhatKilledBackupsLeftGoesWithTheNextStartAndNothingElse)
{
    TempProgramDir dir;
    MakeOldProgramFolder(dir.path(), OldFolder::UsedAtBrokenVersion11);
    const QString data = DatabaseFilePath(DatabaseKind::Data, dir.path());
    {
        // rows that do not compress: libzip takes its time closing the archive
        SqlConnection c = SqlConnection::openFile(data);
        c.exec("create table filler(x)");
        for (int i = 0; i < 12; ++i)
            c.exec("insert into filler values(randomblob(1000000))");
    }
    RegisterProgramConnections(dir.path());
    const QDir backups(DefaultBackupFolder());
    ASSERT_TRUE(QDir().mkpath(backups.path()));
    const QStringList others = {".22.1__退出备份_20240515093000-a1B2c3.part.Xy12Z9",
                                ".22.1_升级前备份_第11版_20240515093000-a1B2c3.part.txt",
                                ".22.1_升级前备份_第11版_2024051509300-a1B2c3.part",
                                "22.1_升级前备份_第11版_20240515093000-a1B2c3.part.Xy12Z9"};
    for (const QString &name : others)
        WriteBytes(backups.filePath(name), "x");
    const auto leftovers = [&] {
        QStringList names = backups.entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : others)
            names.removeAll(name);
        names.removeIf([](const QString &n) { return !n.startsWith(u'.'); });
        return names;
    };
    // killed until a kill falls into libzip's closing of the archive (each
    // child's first backup clears what the one before it left)
    // (the later ones for a loaded machine: the copy is checked before the
    // archive is written, which moves libzip's closing later)
    const QList<int> delays{60, 150, 260, 400, 560, 750, 950, 1200, 1600, 2200, 3000};
    QStringList left;
    for (int round = 0; round < 33 && !left.join(u' ').contains(QStringLiteral(".part.")); ++round) {
        RunAndKill(dir.path(), QStringLiteral("upgradebackup"), delays[round % delays.size()]);
        left = leftovers();
    }
    ASSERT_TRUE(left.join(u' ').contains(QStringLiteral(".part."))) << left.join(u' ').toStdString();
    EXPECT_EQ(left.size(), 2) << left.join(u' ').toStdString(); // the writer's and libzip's

    RegisterUpgradeBackup();
    const UpgradeResult r = UpgradeDatabase(); // the next start
    SetUpgradeBackupWriter({});
    ASSERT_TRUE(r) << r.failure.reason.toStdString();
    EXPECT_EQ(leftovers(), QStringList());
    for (const QString &name : others)
        EXPECT_EQ(ReadBytes(backups.filePath(name)), "x") << name.toStdString();
    for (const QString &name : backups.entryList({QStringLiteral("*.zip")}, QDir::Files)) {
        BackupArchiveReader reader(backups.filePath(name));
        EXPECT_EQ(reader.state(), BackupArchiveReader::State::Open) << name.toStdString();
    }
    EXPECT_TRUE(QDir(BackupWorkFolder()).isEmpty());
}
