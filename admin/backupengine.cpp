#include "admin/backupengine.h"

#include "admin/backuparchive.h"
#include "admin/backupretention.h"
#include "admin/backuptemporaries.h"
#include "admin/databasecopy.h"
#include "core/auth/operator.h"
#include "core/config/configini.h"
#include "core/db/datamodule.h"
#include "core/db/records.h"
#include "core/db/sqlerror.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/programfiles.h"
#include "core/net/backupftp.h"
#include "core/net/backupmail.h"
#include "core/paths.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"
#include "core/util/fileutil.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>

#include <functional>

namespace {

const QString kBackupFailed = QStringLiteral("备份失败！");
const QString kBackupFailedBecause = QStringLiteral("备份失败！详细信息：");

// Why a backup failed, for support: the kind and the reason.
void LogBackupFailure(int kind, const QString &reason)
{
    WriteErrorLog(0, -1, 0, kBackupErrorCode, BackupKindText(kind) + QStringLiteral("失败：") + reason);
}

// Backups share the working folder: one at a time.
QMutex gBackupMutex;

// The database copy at `databasePath` (and the print styles) packed into
// `archive` through the working folder, which the caller holds (the backup
// mutex) and empties; raises on any failure.
void PackArchive(const QString &databasePath, const QString &stem, const QString &archive, bool withPrintStyles)
{
    const QString copy = QDir(BackupWorkFolder()).filePath(stem + QStringLiteral("_data.bak"));
    SnapshotDatabase(databasePath, copy);
    QList<ArchiveSource> sources{{QFileInfo(copy).fileName(), copy}};
    if (withPrintStyles)
        sources += FolderArchiveSources(PrintFolder(), QStringLiteral("Print"));
    const ArchiveBeingWritten note(archive); // a kill meanwhile: the next start removes what it left
    WriteBackupArchive(archive, sources);
}

// The working folder made, and emptied of whatever an interrupted run left.
void PrepareWorkFolder()
{
    const QString work = BackupWorkFolder();
    if (!QDir().mkpath(work))
        throw ArchiveError(QStringLiteral("无法创建工作目录 %1").arg(QDir::toNativeSeparators(work)));
    DeleteFolderContents(work);
}

// The archive of one backup; raises on any failure.
QString WriteArchive(const BackupRequest &r, const QString &stem)
{
    const QString archive = r.kind == kBackupManual
                                ? r.target
                                : QDir(BackupFolderFor(r.settings)).filePath(stem + QStringLiteral(".zip"));
    if (archive.isEmpty())
        throw ArchiveError(QStringLiteral("没有选择备份文件"));
    PackArchive(ConnectionDefinitionPath(gDbConnDefName), stem, archive, r.settings.B_print0 == 1);
    return archive;
}

// What became of a backup's mail and upload: a line for each that did not
// go out, with why, and what to do about a password that cannot be unsealed.
struct SendReport {
    QStringList unsent;
    QString advice;
    bool sent() const { return unsent.isEmpty(); }
    // "邮件未发送：…\nftp未上传：…", with the advice on a line of its own.
    QString text(const QString &separator) const
    {
        return unsent.join(separator) + (advice.isEmpty() ? QString() : separator + advice);
    }
};

// One way a backup leaves the computer.
struct Channel {
    QString unsentTitle;     // "邮件未发送："
    QString passwordTitle;   // "邮件的授权码/密码无法解密，"
    QString logCode;         // the code of the channel's own failures
    bool configured;
    UnsealedSecret unsealable;
    std::function<QString()> send; // "" or "验证失败！详细信息：" + why
};

SendReport SendOrUpload(const BackupRequest &r, const QString &archive)
{
    const BackupTransferInfo info{r.companyName, VersionText(), archive, VersionText() + QStringLiteral(".zip"),
                                  QDateTime::currentDateTime()};
    const Channel channels[] = {
        {QStringLiteral("邮件未发送："), QStringLiteral("邮件的授权码/密码无法解密，"), QStringLiteral("E_10000"),
         BackupMailConfigured(r.settings), UnsealableMailPassword(r.settings),
         [&] { return SendBackupMail(r.settings, 1, info, r.transfer); }},
        {QStringLiteral("ftp未上传："), QStringLiteral("ftp服务器的密码无法解密，"), QStringLiteral("E_10001"),
         BackupFtpConfigured(r.settings), UnsealableFtpPassword(r.settings),
         [&] { return UploadBackupFtp(r.settings, 1, info, r.transfer); }},
    };
    const QString failurePrefix = QStringLiteral("验证失败！详细信息：");
    SendReport report;
    for (const Channel &c : channels) {
        if (c.unsealable.unreadable()) { // a send that cannot happen is a failed send
            report.unsent << c.unsentTitle + c.passwordTitle + c.unsealable.reason;
            report.advice = c.unsealable.advice;
            WriteErrorLog(0, -1, -1, c.logCode, c.unsentTitle + c.passwordTitle + c.unsealable.advice);
        } else if (c.configured) { // its failure is logged by the transfer
            QString failure = c.send();
            if (failure.isEmpty())
                continue;
            if (failure.startsWith(failurePrefix))
                failure.remove(0, failurePrefix.size());
            report.unsent << c.unsentTitle + failure;
        }
    }
    return report;
}

// The backup's log row (the newest of this archive at this time) tells what
// was not sent: its kind followed by the reasons.
void NoteUnsentInLogRow(const BackupRequest &r, const QString &archive, const SendReport &report)
{
    try {
        SqlConnection db(gDbConnDefName);
        SqlTransaction tx(db);
        db.exec(QStringLiteral("update xt_baklog set accountname=? where baklogid=(select max(baklogid) from "
                               "xt_baklog where bakfile=? and bakdate=?)"),
                {BackupKindText(r.kind) + QStringLiteral("（") + report.unsent.join(QStringLiteral("；"))
                     + QStringLiteral("）"),
                 archive, DateTimeText(r.time)});
        tx.commit();
    } catch (const std::exception &e) {
        LogBackupFailure(r.kind, QStringLiteral("备份日志未能记下备份文件未发出：") + ExceptionText(e));
    }
}

// What the next login tells of an exit backup that was not sent: one line.
QString UnsentNotice(const BackupRequest &r, const QString &archive, const SendReport &report)
{
    return QStringLiteral("上次%1（%2）的备份文件 %3 未能发出：")
               .arg(BackupKindText(r.kind), DateTimeText(r.time), QDir::toNativeSeparators(archive))
           + report.text(QStringLiteral("；"));
}

void WriteBackupDates(const BackupRequest &r, const QString &unsentNotice)
{
    try {
        if (r.kind == kBackupOnExit) {
            // the notice and the date in one write: a kill leaves both or neither
            UpdateConfig([&](ConfigIni &ini) {
                ini.setText(kBakCfgSection, QStringLiteral("B_lastdate0"), NowText());
                if (!unsentNotice.isEmpty())
                    ini.setText(kBakCfgSection, kUnsentBackupKey, unsentNotice);
            });
        } else if (r.kind == kBackupTimedProgram && !r.settings.B_nextdate1.isEmpty()) {
            const QDate today = QDate::currentDate();
            const QString at = u' ' + r.settings.BakTimeOfDay;
            UpdateConfig([&](ConfigIni &ini) {
                ini.setText(kBakCfgSection, QStringLiteral("B_lastdate1"), DateText(today) + at);
                ini.setText(kBakCfgSection, QStringLiteral("B_nextdate1"),
                            DateText(today.addDays(r.settings.B_intervaldays)) + at);
            });
        }
    } catch (const std::exception &e) {
        // the backup itself is made; the next one writes the dates again,
        // but a notice not stored is said now
        if (!unsentNotice.isEmpty())
            LogBackupFailure(r.kind, QStringLiteral("备份文件未能发出的说明未能写入 config.ini：") + ExceptionText(e));
    }
}

} // namespace

QString BackupKindText(int kind)
{
    switch (kind) {
    case kBackupOnExit: return QStringLiteral("退出备份");
    case kBackupTimedProgram: return QStringLiteral("软件定时备份");
    case kBackupTimedDatabase: return QStringLiteral("数据库定时备份");
    case kBackupManual: return QStringLiteral("手动备份");
    default: return {};
    }
}

QString BackupWorkFolder() { return ProgramWorkFolder(); }

void WriteDatabaseArchive(const QString &databasePath, const QString &stem, const QString &archive)
{
    QMutexLocker lock(&gBackupMutex);
    const auto emptied = qScopeGuard([] { DeleteFolderContents(BackupWorkFolder()); });
    PrepareWorkFolder();
    PackArchive(databasePath, stem, archive, false);
}

QString DefaultBackupFolder() { return ExePath(QStringLiteral("自动备份数据")); }

QString BackupNameStem(int kind, const QDateTime &time, const QString &operatorName)
{
    const QString op = operatorName.isEmpty() ? QString() : SanitizedFileName(operatorName);
    return VersionText() + u'_' + op + u'_' + BackupKindText(kind) + u'_'
           + time.toString(DelphiToQtDateFormat(QStringLiteral("yyyymmddhhnnss")));
}

QString BackupFolderFor(const BackupSettings &settings)
{
    if (!settings.B_path.isEmpty() && QFileInfo(settings.B_path).isDir())
        return settings.B_path;
    const QString folder = DefaultBackupFolder();
    QDir().mkpath(folder);
    return folder;
}

QString BackupData(const BackupRequest &r)
{
    if (r.kind == kBackupManual) { // the chosen target: never a file the program lives on
        if (const QString refusal = ProgramFileTargetRefusal(r.target); !refusal.isEmpty()) {
            LogBackupFailure(r.kind, refusal);
            return refusal;
        }
    }
    QMutexLocker lock(&gBackupMutex);
    const QString work = BackupWorkFolder();
    QString result;
    QString reason; // why it failed, when the log row's insert did not say
    QString archive;
    try {
        PrepareWorkFolder();
        archive = WriteArchive(r, BackupNameStem(r.kind, r.time, r.operatorName));
        result = InsertRecord({.table = QStringLiteral("xt_baklog"),
                               .columns = {QStringLiteral("accountname"), QStringLiteral("bakdate"),
                                           QStringLiteral("bakfile"), QStringLiteral("operator")},
                               .values = {BackupKindText(r.kind), DateTimeText(r.time), archive, r.operatorName},
                               .keyColumn = QStringLiteral("baklogid"),
                               .duplicate = SqlCondition(QStringLiteral("baklogid=0")),
                               .caption = QStringLiteral("备份日志")});
    } catch (const std::exception &e) {
        reason = ExceptionText(e);
        result = kBackupFailed;
    }
    if (!reason.isEmpty())
        LogBackupFailure(r.kind, reason); // the log row's insert logs its own failure
    else if (!result.isEmpty())
        reason = result;
    DeleteFolderContents(work);
    if (!result.isEmpty())
        return kBackupFailedBecause + reason;
    const SendReport sends = SendOrUpload(r, archive);
    if (!sends.sent())
        NoteUnsentInLogRow(r, archive, sends);
    PurgeOldBackups(r.settings.B_retentiondays);
    // the exit's answer nobody sees: the next login tells it
    WriteBackupDates(r, sends.sent() || r.kind != kBackupOnExit ? QString() : UnsentNotice(r, archive, sends));
    if (!sends.sent())
        return QStringLiteral("备份成功！但备份文件未能发出：\n") + sends.text(QStringLiteral("\n"));
    return r.kind == kBackupManual ? QStringLiteral("备份成功！") : QString();
}

namespace {

// The request of a backup run from the guarded copies (the operator, the
// settings, the data module's backup settings): safe on any thread, so the
// exit backup's worker reads no global of the UI thread.
BackupRequest RequestOfTheRun(int kind, const QDateTime &time, const QString &target)
{
    BackupRequest r;
    r.kind = kind;
    r.time = time;
    r.target = target;
    r.operatorName = CurrentOperator().name;
    r.companyName = CurrentSettings().companyName;
    if (Clt_DM1)
        r.settings = Clt_DM1->backupSettings();
    return r;
}

} // namespace

QString BackupData(int kind, const QDateTime &time, const QString &target)
{
    return BackupData(RequestOfTheRun(kind, time, target));
}

void BackupOnExit(TransferControl *transfer)
{
    if (!Clt_DM1 || Clt_DM1->backupSettings().B_flag0 != 1)
        return;
    if (transfer && transfer->progress)
        transfer->progress(TransferStage::Backup, 0, 0); // the exit says that it backs up now
    BackupRequest r = RequestOfTheRun(kBackupOnExit, QDateTime::currentDateTime(), QString());
    r.transfer = transfer;
    BackupData(r);
}
