// Starts the real program in program folders made by the setup tool and
// watches what it reports on stderr (PROPFEE_ECHO_MESSAGES).
#include "core/config/configini.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/errorlog.h"
#include "testsupport/oldfolder.h"
#include "testsupport/programprocess.h"
#include "testsupport/qtprinters.h"
#include "testsupport/smalldisk.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace {

const QString kSetup = QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup");

// One running (or finished) instance of the program and what it wrote.
class Instance {
public:
    Instance(const QString &home, const QString &runtime)
    {
        QProcessEnvironment env = ProgramEnvironment(home, runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PROPFEE_MESSAGE_TIMEOUT_MS", "50");
        process_.setProcessEnvironment(env);
        process_.start(kProgramBinary, {});
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Instance()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // Waits until the program wrote this line (or ended, or the time ran out).
    bool waitForLine(const QString &line, int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!lines().contains(line)) {
            if (process_.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
                return lines().contains(line);
            process_.waitForReadyRead(100);
        }
        return true;
    }
    // Waits for the end; true when it ended by itself with 0.
    bool waitForEnd(int timeoutMs = 60000)
    {
        if (!process_.waitForFinished(timeoutMs))
            return false;
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    qint64 pid() const { return process_.processId(); }
    QStringList lines()
    {
        err_ += QString::fromUtf8(process_.readAllStandardError());
        QStringList out;
        for (const QString &l : err_.split(u'\n', Qt::SkipEmptyParts)) {
            // only the program's own reports; sanitiser and Qt platform notes are not ours
            if (l.startsWith("[startup]") || l.startsWith("提示: "))
                out << l;
        }
        return out;
    }

private:
    QProcess process_;
    QString err_;
};

// A program folder made by the creation step, and a runtime folder of its own
// so that these tests meet neither each other nor a program someone runs.
class ProgramFolder : public ::testing::Test {
protected:
    ProgramFolder()
    {
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess setup;
        setup.start(kSetup, {home_.path()});
        EXPECT_TRUE(setup.waitForFinished(60000));
        EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    }
    std::unique_ptr<Instance> start() { return std::make_unique<Instance>(home_.path(), runtime_.path()); }
    QString file(const QString &name) const { return QDir(home_.path()).filePath(name); }
    int moreSoft() const { return ConfigIni(file("config.ini")).readInt("Other", "MoreSoft", -1); }

    QTemporaryDir home_;
    QTemporaryDir runtime_;
};

const QString kLogin = QStringLiteral("[startup] login");

// The files mapped into the process whose path contains one of the parts.
QStringList MappedFiles(qint64 pid, const QStringList &parts)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/') < 0 ? line.size() : line.indexOf('/')));
        for (const QString &part : parts)
            if (path.contains(part) && !found.contains(path))
                found << path;
    }
    return found;
}

// Sees a file opened (by any process) from its making on.
class OpenWatch {
public:
    explicit OpenWatch(const QString &path) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;
    bool watching() const { return fd_ >= 0; }
    // Whether the file was opened since the watch began (or since the last
    // call that saw it), looked at until `timeoutMs` has passed.
    bool opened(int timeoutMs = 30000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (fd_ >= 0) {
            char events[4096];
            if (::read(fd_, events, sizeof events) > 0)
                return true;
            if (clock.elapsed() >= timeoutMs)
                return false;
            QThread::msleep(5);
        }
        return false;
    }

private:
    int fd_;
};

} // namespace

TEST_F(ProgramFolder, ASecondStartEndsSilently)
{
    auto first = start();
    ASSERT_TRUE(first->waitForLine(kLogin)) << first->lines().join("\n").toStdString();
    auto second = start();
    EXPECT_TRUE(second->waitForEnd());
    EXPECT_EQ(second->lines(), QStringList());
}

// A start while the running instance is ending (its exit has marked its
// lock with its process id, as here) waits for it: it starts once the ending
// instance has gone, and says "程序正在退出，请稍候再启动" when that takes
// longer than its wait.
TEST_F(ProgramFolder, AStartWhileTheFirstIsEndingWaitsForItOrSaysSo)
{
    for (const bool firstEnds : {true, false}) {
        auto first = start();
        ASSERT_TRUE(first->waitForLine(kLogin)) << first->lines().join("\n").toStdString();
        const QStringList locks = QDir(runtime_.path()).entryList({QStringLiteral("*.lock")}, QDir::Files);
        ASSERT_EQ(locks.size(), 1);
        QFile mark(QDir(runtime_.path()).filePath(locks[0] + QStringLiteral(".ending")));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write(QByteArray::number(first->pid()));
        mark.close();
        QElapsedTimer clock;
        clock.start();
        const OpenWatch markRead(mark.fileName());
        ASSERT_TRUE(markRead.watching());
        auto second = start();
        if (firstEnds) {
            // the second start has read the mark: it waits for the ending one
            ASSERT_TRUE(markRead.opened()) << "the second start never read the mark";
            first.reset(); // gone
            EXPECT_TRUE(second->waitForLine(kLogin, 20000)) << second->lines().join("\n").toStdString();
            EXPECT_FALSE(mark.exists());
        } else {
            EXPECT_TRUE(second->waitForEnd(40000));
            EXPECT_EQ(second->lines(), QStringList{QStringLiteral("提示: 程序正在退出，请稍候再启动")});
            EXPECT_GE(clock.elapsed(), 5000); // it waited first
            mark.remove();
        }
    }
}

// A start made as the running instance is told to end (是 given, its mark not
// written yet) is not refused in silence: it finds the lock held and no mark,
// looks again for the mark a little while, sees it come and waits for the
// ending instance, then starts once it has gone.
TEST_F(ProgramFolder, AStartJustBeforeTheFirstMarksItsEndWaitsForIt)
{
    auto first = start();
    ASSERT_TRUE(first->waitForLine(kLogin)) << first->lines().join("\n").toStdString();
    const QStringList locks = QDir(runtime_.path()).entryList({QStringLiteral("*.lock")}, QDir::Files);
    ASSERT_EQ(locks.size(), 1);
    const QString lock = QDir(runtime_.path()).filePath(locks[0]);
    // the second start reads who holds the lock: its open of the lock file
    const OpenWatch lockRead(lock);
    ASSERT_TRUE(lockRead.watching());
    auto second = start();
    ASSERT_TRUE(lockRead.opened()) << "the second start never looked at the lock";
    // It looks for the mark at once and again every 50 ms for a while: a
    // look that finds none opens nothing, so no poll can see it; a moment
    // is left for it, shorter than that while by far.
    QThread::msleep(300);
    // the mark is written beside and watched before it is put in place (a
    // watch follows the file), so that the second start's read is seen
    QFile mark(lock + QStringLiteral(".ending.new"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write(QByteArray::number(first->pid()));
    mark.close();
    const OpenWatch markRead(mark.fileName());
    ASSERT_TRUE(markRead.watching());
    ASSERT_TRUE(mark.rename(lock + QStringLiteral(".ending")));
    // the second start has read the mark: it waits for the ending one
    ASSERT_TRUE(markRead.opened()) << "the second start never read the mark";
    first.reset(); // gone
    EXPECT_TRUE(second->waitForLine(kLogin, 20000)) << second->lines().join("\n").toStdString();
}

TEST_F(ProgramFolder, TheIdleLoginWindowHasMappedNothingThatOnlyLaterWorkNeeds)
{
    auto program = start();
    ASSERT_TRUE(program->waitForLine(QStringLiteral("[startup] login idle"))) << program->lines().join("\n").toStdString();
    // The network library (with its TLS, Kerberos, LDAP, SSH ... libraries)
    // loads on first network use, libzip and libxlsxwriter (with OpenSSL's
    // libcrypto) at the first archive or workbook; the login window draws
    // without image files, so no image plugin is opened.
    EXPECT_EQ(MappedFiles(program->pid(), {QStringLiteral("libcurl"), QStringLiteral("libzip"),
                                           QStringLiteral("libxlsxwriter"), QStringLiteral("libcrypto"),
                                           QStringLiteral("/imageformats/")}),
              QStringList());
}

TEST_F(ProgramFolder, MoreSoftAllowsExactlyOneMoreStart)
{
    auto first = start();
    ASSERT_TRUE(first->waitForLine(kLogin));
    {
        ConfigIni ini(file("config.ini"));
        ini.setInt("Other", "MoreSoft", 1);
        ini.save();
    }
    auto second = start();
    EXPECT_TRUE(second->waitForLine(kLogin)) << second->lines().join("\n").toStdString();
    EXPECT_EQ(moreSoft(), 0);
    auto third = start();
    EXPECT_TRUE(third->waitForEnd());
    EXPECT_EQ(third->lines(), QStringList());
}

TEST_F(ProgramFolder, EachMissingFileIsNamedInTheOrderOfTheChecks)
{
    const struct {
        QStringList missing;
        const char *message;
    } cases[] = {
        {{"TP_datacfg22.1.db"}, "数据文件丢失！"},
        {{"TP_gridcfg22.1.db", "TP_updatecfg22.1.db"}, "表格文件丢失！"},
        {{"TP_updatecfg22.1.db"}, "更新文件丢失！"},
        {{"TP_datacfg22.1.db", "TP_gridcfg22.1.db", "TP_updatecfg22.1.db"}, "数据文件丢失！"},
    };
    for (const auto &c : cases) {
        QTemporaryDir saved;
        for (const QString &name : c.missing)
            ASSERT_TRUE(QFile::rename(file(name), QDir(saved.path()).filePath(name)));
        auto run = start();
        EXPECT_TRUE(run->waitForEnd());
        EXPECT_EQ(run->lines(), QStringList{QStringLiteral("提示: ") + QString::fromUtf8(c.message)});
        EXPECT_FALSE(QDir(file("ErrorLog")).exists());
        for (const QString &name : c.missing)
            ASSERT_TRUE(QFile::rename(QDir(saved.path()).filePath(name), file(name)));
    }
}

// A main file that is not the program's database (garbage, or emptied) ends
// the start-up with the engine message; the file stays as it was and the log
// says what was found.
TEST_F(ProgramFolder, AMainFileThatIsNotTheProgramsDatabaseEndsTheStart)
{
    for (const QByteArray &content : {QByteArray(4096, '\x5a'), QByteArray()}) {
        QFile data(file("TP_datacfg22.1.db"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
        data.write(content);
        data.close();
        auto run = start();
        EXPECT_TRUE(run->waitForEnd());
        EXPECT_EQ(run->lines(), QStringList{"提示: 当前操作系统未安装数据库引擎！"});
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        EXPECT_TRUE(data.readAll() == content) << content.size();
        data.close();
        EXPECT_FALSE(QDir(file("ErrorLog")).isEmpty());
    }
}

namespace {

QString StoredVersion(const QString &dataPath)
{
    SqlConnection c = SqlConnection::openFile(dataPath);
    return c.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString();
}

// The bytes of the main database with its companions (the WAL index only
// when `withIndex`: a reader of a WAL writes its own marks into it).
QByteArray MainFiles(const QString &dataPath, bool withIndex = true)
{
    QByteArray all;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        if (!withIndex && QByteArray(suffix) == "-shm")
            continue;
        QFile f(dataPath + QLatin1String(suffix));
        all += suffix + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)"));
    }
    return all;
}

} // namespace

// A database that a newer program upgraded is refused before anything is
// written, with the text a restore gives for such a backup: the file and its
// companions stay byte for byte, also with a WAL beside it that the newer
// program left un-checkpointed (the newer version only in the WAL).
TEST_F(ProgramFolder, ADatabaseNewerThanTheProgramIsRefusedUntouched)
{
    const QString data = file("TP_datacfg22.1.db");
    for (const bool walLeft : {false, true}) {
        SCOPED_TRACE(walLeft ? "WAL left beside it" : "checkpointed");
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(data.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        if (walLeft) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_exec(db, "pragma wal_autocheckpoint=0", nullptr, nullptr, nullptr);
        }
        const QByteArray update = QStringLiteral("update xt_accountset set cfgvalues='%1' where cfgkey='dbver'")
                                      .arg(gDbSchemaVersion + (walLeft ? 2 : 1))
                                      .toUtf8();
        ASSERT_EQ(sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_EQ(QFile::exists(data + "-wal"), walLeft);
        const QByteArray before = MainFiles(data, !walLeft);
        auto run = start();
        EXPECT_TRUE(run->waitForEnd());
        EXPECT_EQ(run->lines(), QStringList{QStringLiteral("提示: 该数据来自更高版本的程序（数据库版本 %1，本程序为 %2），"
                                                           "本程序不能打开。请使用更高版本的程序。")
                                                .arg(gDbSchemaVersion + (walLeft ? 2 : 1))
                                                .arg(gDbSchemaVersion)});
        EXPECT_TRUE(MainFiles(data, !walLeft) == before);
        EXPECT_EQ(StoredVersion(data), QString::number(gDbSchemaVersion + (walLeft ? 2 : 1)));
    }
}

// An update database another program holds open (a database tool) while an
// upgrade needs it ends the start with what to close, not with a request to
// reinstall; once it is closed the next start upgrades.
TEST(ProgramFolderOfAnEarlierBuild, AnUpdateDatabaseHeldByAnotherProgramIsNamed)
{
    QTemporaryDir home, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    MakeOldProgramFolder(home.path(), OldFolder::MadeBeforeVersion11);
    const QString update = QDir(home.path()).filePath("TP_updatecfg22.1.db");
    const QString data = QDir(home.path()).filePath("TP_datacfg22.1.db");
    {
        SqlConnection other = SqlConnection::openFile(update); // WAL: open until this scope ends
        other.scalar("select count(*) from detaildb");
        ASSERT_TRUE(QFile::exists(update + "-wal"));
        Instance run(home.path(), runtime.path());
        EXPECT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.lines(), QStringList({kLogin,
                                            QStringLiteral("提示: 数据升级失败！更新文件 TP_updatecfg22.1.db 正被其他程序打开，"
                                                           "本程序无法读取其中的升级步骤。数据仍为第 10 版，未作任何修改。"
                                                           "请先关闭打开该文件的程序（例如数据库查看工具），再启动本程序；"
                                                           "无需重新安装。")}));
        EXPECT_EQ(StoredVersion(data), "10");
    }
    Instance again(home.path(), runtime.path());
    EXPECT_TRUE(again.waitForLine(QStringLiteral("[startup] login idle"))) << again.lines().join("\n").toStdString();
    QElapsedTimer waited; // the login window's upgrade runs on its worker
    waited.start();
    while (StoredVersion(data) != QString::number(gDbSchemaVersion) && waited.elapsed() < 60000)
        QThread::msleep(100);
    EXPECT_EQ(StoredVersion(data), QString::number(gDbSchemaVersion));
}

// A version without steps between the database's and the program's (nothing
// takes a database of version 5 to 6) ends the start with its message after
// the login window's upgrade; the database keeps its version.
TEST_F(ProgramFolder, AVersionWithoutStepsEndsTheStartAndTheDatabaseKeepsItsVersion)
{
    const QString data = file("TP_datacfg22.1.db");
    {
        SqlConnection c = SqlConnection::openFile(data);
        c.exec("update xt_accountset set cfgvalues='5' where cfgkey='dbver'");
    }
    auto run = start();
    EXPECT_TRUE(run->waitForEnd());
    EXPECT_EQ(run->lines(), QStringList({kLogin, QStringLiteral("提示: 数据升级失败！更新文件缺少第 6 版的升级步骤。数据仍为第 5 版，"
                                                                "未作任何修改。请重新安装本程序后再启动。")}));
    EXPECT_EQ(StoredVersion(data), "5");
    EXPECT_FALSE(QDir(file("ErrorLog")).isEmpty());
}

namespace {

// The messages of today's error log in the folder.
QStringList ErrorLogMessages(const QString &home)
{
    QFile f(QDir(home).filePath("ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    for (const QString &entry : SplitErrorLogEntries(QStringDecoder(QStringDecoder::Utf16LE)(f.readAll())))
        messages << entry.section(QStringLiteral("] "), 3).trimmed();
    return messages;
}

} // namespace

// An upgrade that fails (here its backup: a file stands where the backup
// folder should be) is told before the login with the reason the error log
// holds and what to do. Below version 15 (the program reads the house row a
// receipt line names, which version 15 adds) the program does not work on
// the data: at version 12 and at version 10 the start ends there and the
// database keeps its version. (At a version after the oldest the program
// works on, which only repairs data, the login goes on: the upgrade's own
// tests show it.)
TEST_F(ProgramFolder, AFailedUpgradeIsToldAndTheStartEndsBelowAVersionTheProgramWorksOn)
{
    QTemporaryDir oldHome;
    MakeOldProgramFolder(oldHome.path(), OldFolder::MadeBeforeVersion11);
    {
        SqlConnection c = SqlConnection::openFile(file("TP_datacfg22.1.db"));
        c.exec("update xt_accountset set cfgvalues='12' where cfgkey='dbver'");
    }
    const QString remedy = QStringLiteral("请确认备份文件夹可以写入、磁盘空间足够，再启动本程序");
    for (const auto &[home, version] : {std::pair{home_.path(), QStringLiteral("12")},
                                        std::pair{oldHome.path(), QStringLiteral("10")}}) {
        SCOPED_TRACE(version.toStdString());
        const QString backups = QDir(home).filePath(QStringLiteral("自动备份数据"));
        {
            QFile blocking(backups);
            ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
        }
        const QString reason =
            QStringLiteral("升级前无法备份数据：无法创建备份文件夹 %1。").arg(QDir::toNativeSeparators(backups));
        const QString told = QStringLiteral("提示: 数据升级失败！") + reason
                             + QStringLiteral("数据仍为第 %1 版，未作任何修改。").arg(version) + remedy
                             + QStringLiteral("。");
        Instance run(home, runtime_.path());
        EXPECT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.lines(), QStringList({kLogin, told}));
        EXPECT_EQ(StoredVersion(QDir(home).filePath("TP_datacfg22.1.db")), version);
        EXPECT_TRUE(ErrorLogMessages(home).contains(reason)) << ErrorLogMessages(home).join("\n").toStdString();
    }
}

// propfee-setup on a folder an earlier build made brings its update database
// up to the program's steps; the program then takes the folder to its version.
TEST(ProgramFolderOfAnEarlierBuild, TheSetupToolBringsItsUpdateDatabaseUp)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::MadeBeforeVersion11);
    const QString update = QDir(home.path()).filePath("TP_updatecfg22.1.db");
    const auto highestStep = [&] {
        SqlConnection c = SqlConnection::openFile(update);
        return c.scalar("select max(versionno) from detaildb").toInt();
    };
    ASSERT_EQ(highestStep(), 10);
    QProcess setup;
    setup.start(kSetup, {home.path()});
    ASSERT_TRUE(setup.waitForFinished(60000));
    EXPECT_EQ(setup.exitCode(), 0);
    // and the folder, which had no guide, gets the program's
    EXPECT_EQ(QString::fromUtf8(setup.readAllStandardOutput()),
              QStringLiteral("updated %1 to the program's update steps\nwrote the guide %2\n")
                  .arg(update, QDir(home.path()).filePath(QStringLiteral("使用说明.html"))));
    EXPECT_EQ(highestStep(), gDbSchemaVersion);
    EXPECT_EQ(StoredVersion(QDir(home.path()).filePath("TP_datacfg22.1.db")), "10");
}

// propfee-setup on a disk filled to 0, 4 and 16 KB free says that the disk
// is full, as every other writer does, and fails; with the room back it
// makes the folder.
TEST(ProgramOnAFullDisk, TheSetupSaysTheDiskIsFull)
{
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    for (const int freeKb : {0, 4, 16}) {
        SCOPED_TRACE(freeKb);
        const QString home = QDir(disk.path()).filePath(QStringLiteral("office%1").arg(freeKb));
        disk.fillUntilFree(qint64(freeKb) * 1024);
        QProcess setup; // started from this thread: it sees the small disk
        setup.start(kSetup, {home});
        ASSERT_TRUE(setup.waitForFinished(60000));
        const QString said = QString::fromUtf8(setup.readAllStandardError());
        EXPECT_EQ(setup.exitCode(), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith(QStringLiteral("propfee-setup: ")) && said.contains(QStringLiteral("磁盘空间不足")))
            << said.toStdString();
        disk.release();
        QDir(home).removeRecursively();
    }
    QProcess setup;
    setup.start(kSetup, {QDir(disk.path()).filePath(QStringLiteral("office"))});
    ASSERT_TRUE(setup.waitForFinished(60000));
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
}

// A start on a disk too full to open the databases (0 to 28 KB free: no room
// for the main database's shared-memory file) says that the disk is full,
// from the engine's code, not that a database engine is missing; the day's
// error log, which that disk cannot take, is not left behind empty. With the
// room back, the folder starts as before.
TEST(ProgramOnAFullDisk, TheStartSaysTheDiskIsFull)
{
    QTemporaryDir runtime; // on the real disk: the single-instance lock's folder
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SmallDisk disk(QStringLiteral("32m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const QString home = QDir(disk.path()).filePath(QStringLiteral("office"));
    QProcess setup; // started from this thread: it sees the small disk
    setup.start(kSetup, {home});
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    const QString told = QStringLiteral("提示: 磁盘空间不足，数据文件无法打开（程序文件夹 %1 所在的磁盘已满）。"
                                        "请先腾出磁盘空间，再启动本程序。")
                             .arg(QDir::toNativeSeparators(home));
    const QString log = QDir(home).filePath("ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    for (const int freeKb : {0, 8, 16, 28}) {
        SCOPED_TRACE(freeKb);
        disk.fillUntilFree(qint64(freeKb) * 1024);
        ASSERT_NEAR(double(disk.freeBytes()), freeKb * 1024.0, 4096.0);
        Instance run(home, runtime.path());
        EXPECT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.lines().join(u'\n').toStdString(), told.toStdString());
        EXPECT_TRUE(!QFileInfo::exists(log) || QFileInfo(log).size() > 0);
        disk.release();
        // the next round from the folder as a clean exit leaves it: without
        // the part of the shared-memory file this start could make
        for (const char *companion : {"-wal", "-shm"})
            QFile::remove(QDir(home).filePath(QStringLiteral("TP_datacfg22.1.db") + QLatin1String(companion)));
    }
    Instance again(home, runtime.path());
    EXPECT_TRUE(again.waitForLine(kLogin)) << again.lines().join("\n").toStdString();
}
