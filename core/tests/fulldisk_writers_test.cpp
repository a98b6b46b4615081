// The durable writer and its callers on a full disk: a small real disk (a
// tmpfs of its own) filled to 0 KB free. Every write fails with the
// system's reason ("磁盘空间不足"), leaves the file it would replace byte
// for byte, and leaves no temporary file behind. A write of Qt's QSaveFile
// said done here: its last flush failed after the file was "committed".
#include "core/auth/login.h"
#include "core/auth/rememberedlogin.h"
#include "core/export/exportwriters.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/upgrade/upgradereport.h"
#include "core/util/durablewriter.h"
#include "testsupport/fixturedb.h"
#include "testsupport/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

void PutBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray BytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry of the folder, hidden ones too: a temporary file left shows.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// An owner list of 2,000 rows: no export of it fits in the block a filled
// disk may have left.
ExportTable OwnerList()
{
    ExportTable t(QStringLiteral("业主目录"));
    t.addColumn({QStringLiteral("门牌号"), 90, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("业主姓名"), 80, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("面积"), 70, QStringLiteral("#,##0.00"), ExportAlign::Right});
    for (int i = 0; i < 2000; ++i)
        t.addRow(ExportRowKind::Data, {QStringLiteral("%1-%2").arg(i / 100 + 1).arg(i), QStringLiteral("业主%1").arg(i * 7919),
                                       88.5 + i},
                 {{}, {}, QStringLiteral("%1").arg(88.5 + i, 0, 'f', 2)});
    return t;
}

// 管理员 logs in (更换操作员) by the remembered login, 记住密码 ticked.
LoginResult LogInRememberedWithTheTick()
{
    LoginRequest request;
    request.mode = kLoginChangeOperator;
    request.name = QStringLiteral("管理员");
    request.useRememberedToken = true;
    request.remember = true;
    return RunLogin(request);
}

// A program folder on the ordinary disk (made before the small disk is
// mounted: the token file has room there); once it takes over from the
// fixture's, the databases stay on the small disk. The fixture's folder is
// put back when it goes.
class ProgramFolderOnTheOrdinaryDisk {
public:
    ProgramFolderOnTheOrdinaryDisk() = default;
    ~ProgramFolderOnTheOrdinaryDisk()
    {
        if (took_)
            gExeDir = fixtureFolder_;
    }
    ProgramFolderOnTheOrdinaryDisk(const ProgramFolderOnTheOrdinaryDisk &) = delete;
    ProgramFolderOnTheOrdinaryDisk &operator=(const ProgramFolderOnTheOrdinaryDisk &) = delete;
    bool isValid() const { return folder_.isValid(); }
    QString path() const { return folder_.path(); }
    void takeOver()
    {
        fixtureFolder_ = gExeDir;
        gExeDir = folder_.path();
        took_ = true;
    }

private:
    QTemporaryDir folder_;
    QString fixtureFolder_;
    bool took_ = false;
};

// A remembered login of 管理员 stored, then the database's log emptied: the
// next write needs room it has not once the disk is full.
void StoreALoginAndEmptyTheLog(FixtureDb &fx)
{
    SqlConnection c = fx.data();
    ASSERT_EQ(StoreRememberedLogin(c, 1, QStringLiteral("管理员")), QString());
    c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Fills the small disk with the database open through the fill, as in a
// program that runs when the disk fills up: the database's log and shared
// memory keep the room they have. The connection returned holds them.
SqlConnection FillWithTheDatabaseOpen(SmallDisk &disk, FixtureDb &fx)
{
    SqlConnection kept = fx.data();
    kept.scalar(QStringLiteral("select count(*) from xt_userloginpwd"));
    disk.fillUntilFree(0);
    return kept;
}

} // namespace

// The writer itself, with the bytes written through it and through its
// device, over an existing file and where none was.
TEST(DurableWriterOnAFullDisk, FailsWithTheReasonAndKeepsTheFileItWouldReplace)
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const QString folder = QDir(disk.path()).filePath(QStringLiteral("写入"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString earlier = QDir(folder).filePath(QStringLiteral("ss_receipt1.fr3"));
    PutBytes(earlier, "<?xml version=\"1.0\"?><TfrxReport/>");
    const QStringList before = EntriesOf(folder);
    disk.fillUntilFree(0);
    const QByteArray big(256 * 1024, 'x');
    for (const QString &target : {earlier, QDir(folder).filePath(QStringLiteral("新文件.txt"))}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(WriteFileDurably(target, big), QStringLiteral("磁盘空间不足"));
        FileBesideTarget through(target);
        ASSERT_TRUE(through.isReady()) << through.error().toStdString();
        EXPECT_EQ(through.device()->write(big), -1);
        EXPECT_FALSE(through.commit());
        EXPECT_EQ(through.error(), QStringLiteral("磁盘空间不足"));
        EXPECT_EQ(through.errorNumber(), ENOSPC);
        EXPECT_EQ(BytesOf(earlier), QByteArray("<?xml version=\"1.0\"?><TfrxReport/>"));
        EXPECT_EQ(EntriesOf(folder), before);
    }
    disk.release();
    EXPECT_EQ(WriteFileDurably(earlier, big), QString()); // with room again
    EXPECT_EQ(BytesOf(earlier), big);
    EXPECT_EQ(EntriesOf(folder), before);
}

// Each format of the grid export over an earlier export of the same name.
TEST(DurableWriterOnAFullDisk, EveryGridExportFormatFailsWithTheReasonAndKeepsTheEarlierExport)
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const QString folder = QDir(disk.path()).filePath(QStringLiteral("导出"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const ExportTable owners = OwnerList();
    const QList<ExportFormat> formats{ExportFormat::Xlsx, ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Html,
                                      ExportFormat::Xml};
    const auto targetOf = [&](ExportFormat f) { return QDir(folder).filePath(QStringLiteral("业主目录.") + ExportFormatExtension(f)); };
    for (ExportFormat f : formats) // an earlier export of each, made while there was room
        ASSERT_EQ(WriteExportFile(f, owners, targetOf(f)), QString()) << ExportFormatExtension(f).toStdString();
    QMap<ExportFormat, QByteArray> earlier;
    for (ExportFormat f : formats)
        earlier.insert(f, BytesOf(targetOf(f)));
    const QStringList before = EntriesOf(folder);
    ExportTable changed = OwnerList();
    changed.addRow(ExportRowKind::Data, {QStringLiteral("9-999"), QStringLiteral("新业主"), 1.0}, {{}, {}, QStringLiteral("1.00")});
    disk.fillUntilFree(0);
    for (ExportFormat f : formats) {
        SCOPED_TRACE(ExportFormatExtension(f).toStdString());
        const QString answer = WriteExportFile(f, changed, targetOf(f));
        EXPECT_TRUE(answer.contains(QStringLiteral("磁盘空间不足"))) << answer.toStdString();
        EXPECT_TRUE(BytesOf(targetOf(f)) == earlier.value(f)) << "the earlier export changed";
        EXPECT_EQ(EntriesOf(folder), before);
    }
}

// The upgrade log: an entry that cannot be written says why, and the log
// stays as it was.
TEST(DurableWriterOnAFullDisk, TheUpgradeLogEntryFailsWithTheReasonAndKeepsTheLog)
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    TempProgramDir dir; // on the small disk
    QByteArray log = "\xEF\xBB\xBF物业收费管理系统 升级日志\n\n";
    for (int i = 0; i < 200; ++i)
        log += QStringLiteral("2024-05-%1 数据升级到第 %2 版：\n升级前未备份数据。\n").arg(i % 28 + 1).arg(i).toUtf8();
    PutBytes(UpgradeLogPath(), log);
    const QStringList before = EntriesOf(dir.path());
    disk.fillUntilFree(0);
    QString error;
    EXPECT_FALSE(AddUpgradeLogEntry(QStringLiteral("2024-06-01 数据升级到第 21 版：\n升级前未备份数据。\n"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("磁盘空间不足"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("TP_updatelog"))) << error.toStdString();
    EXPECT_TRUE(BytesOf(UpgradeLogPath()) == log);
    EXPECT_EQ(EntriesOf(dir.path()), before);
}

// 记住密码 on a full disk: the operator logs in and is told that the
// remembered login could not be stored; the token file and the rows stay as
// they were, so the login remembered before still opens.
TEST(DurableWriterOnAFullDisk, ARememberedLoginThatCannotBeStoredIsToldAndTheOldOneStays)
{
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    FixtureDb fx; // on the small disk
    {
        SqlConnection c = fx.data();
        ASSERT_EQ(StoreRememberedLogin(c, 1, QStringLiteral("管理员")), QString());
    }
    const QByteArray token = BytesOf(RememberTokenPath());
    const QVariant hash = fx.data().scalar(QStringLiteral("select pwd from xt_userloginpwd"));
    const SqlConnection kept = FillWithTheDatabaseOpen(disk, fx);
    {
        SqlConnection c = fx.data();
        const QString answer = StoreRememberedLogin(c, 1, QStringLiteral("管理员"));
        EXPECT_EQ(answer, QStringLiteral("无法写入“login.token”：磁盘空间不足"));
    }
    const LoginResult result = LogInRememberedWithTheTick();
    EXPECT_EQ(result.message, QString()); // logged in
    EXPECT_EQ(result.notice, QStringLiteral("登录成功，但“记住密码”未能保存：无法写入“login.token”：磁盘空间不足"));
    EXPECT_TRUE(BytesOf(RememberTokenPath()) == token);
    EXPECT_EQ(fx.data().scalar(QStringLiteral("select pwd from xt_userloginpwd")), hash);
    SqlConnection c = fx.data();
    EXPECT_TRUE(LoadRememberedLogin(c).tokenValid);
}

// 记住密码 where the token file can be written but the database cannot
// (its disk full, the program folder on another): the operator logs in and
// is told that the remembered login was not stored and why, in the words
// every writer uses; the token file and the rows stay as they were, so the
// login remembered before still opens. Before, the rows' failure refused
// the login itself ("登陆错误！", the engine's "database or disk is full" in
// the error log) after the token file had already been replaced, so the
// remembered login no longer opened either.
TEST(DurableWriterOnAFullDisk, RememberedLoginRowsThatCannotBeWrittenAreToldAndTheOldLoginStays)
{
    ProgramFolderOnTheOrdinaryDisk programFolder;
    ASSERT_TRUE(programFolder.isValid());
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    FixtureDb fx; // the databases on the small disk
    programFolder.takeOver();
    StoreALoginAndEmptyTheLog(fx);
    if (HasFatalFailure())
        return;
    const QByteArray token = BytesOf(RememberTokenPath());
    const QVariant hash = fx.data().scalar(QStringLiteral("select pwd from xt_userloginpwd"));
    const SqlConnection kept = FillWithTheDatabaseOpen(disk, fx);
    const LoginResult result = LogInRememberedWithTheTick();
    EXPECT_EQ(result.message, QString()); // logged in
    EXPECT_EQ(result.notice, kRememberNotStoredText + kRememberedRowsUnwrittenText + QStringLiteral("磁盘空间不足"));
    EXPECT_TRUE(BytesOf(RememberTokenPath()) == token);
    EXPECT_EQ(EntriesOf(programFolder.path()).filter(QStringLiteral("login")), QStringList{QStringLiteral("login.token")});
    disk.release();
    EXPECT_EQ(fx.data().scalar(QStringLiteral("select pwd from xt_userloginpwd")), hash);
    SqlConnection c = fx.data();
    EXPECT_TRUE(LoadRememberedLogin(c).tokenValid);
}

// A login without the tick on a full database disk: the remembered login
// is forgotten (its token removed, which needs no room) and the operator
// logs in, the rows left for a later login. Before, emptying the rows
// failed first and refused the login ("登陆错误！"), the token kept.
TEST(DurableWriterOnAFullDisk, ALoginWithoutTheTickForgetsAndLetsTheOperatorIn)
{
    ProgramFolderOnTheOrdinaryDisk programFolder;
    ASSERT_TRUE(programFolder.isValid());
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    FixtureDb fx; // the databases on the small disk
    programFolder.takeOver();
    StoreALoginAndEmptyTheLog(fx);
    if (HasFatalFailure())
        return;
    const SqlConnection kept = FillWithTheDatabaseOpen(disk, fx);
    LoginRequest request;
    request.mode = kLoginChangeOperator;
    request.name = QStringLiteral("管理员");
    request.password = QString(); // the factory administrator has none
    const LoginResult result = RunLogin(request);
    EXPECT_EQ(result.message, QString()); // logged in
    EXPECT_FALSE(QFileInfo::exists(RememberTokenPath()));
    SqlConnection c = fx.data();
    EXPECT_FALSE(LoadRememberedLogin(c).tokenValid);
}

// The upgrade committed and its entry cannot go into the upgrade log on a
// full disk: the notice at the login says so and why, the log stays as it
// was, and the entry goes in once there is room.
TEST(DurableWriterOnAFullDisk, AnUpgradeLogEntryThatCannotBeWrittenIsToldWithTheNotice)
{
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    FixtureDb fx; // on the small disk
    const QByteArray log = "\xEF\xBB\xBF物业收费管理系统 升级日志\n\n2024-05-15 数据升级到第 20 版：\n升级前未备份数据。\n";
    PutBytes(UpgradeLogPath(), log);
    SqlConnection db = fx.data();
    {
        SqlTransaction tx(db);
        UpgradeReport report;
        report.date = QDate(2024, 6, 1);
        report.version = 21;
        report.changed = {QStringLiteral("1-101 水费：120 → 140")};
        StoreUpgradeReport(db, report);
        tx.commit();
    }
    disk.fillUntilFree(0);
    UpgradeNotice notice = PendingUpgradeNotice(db);
    ASSERT_TRUE(notice.due);
    EXPECT_FALSE(WritePendingUpgradeLog(db, &notice.logUnwritten));
    const QString why = QStringLiteral("无法写入“TP_updatelog22.1.txt”：磁盘空间不足");
    EXPECT_EQ(notice.logUnwritten, why);
    EXPECT_TRUE(UpgradeNoticeText(notice).endsWith(QStringLiteral("\n但升级日志未能写入（下次启动时再写）：") + why))
        << UpgradeNoticeText(notice).toStdString();
    EXPECT_TRUE(BytesOf(UpgradeLogPath()) == log);
    disk.release();
    EXPECT_TRUE(WritePendingUpgradeLog(db));
    EXPECT_TRUE(DecodeLogText(BytesOf(UpgradeLogPath())).contains(QStringLiteral("2024-06-01 数据升级到第 21 版：")));
}
