#include "admin/backupengine.h"

#include "admin/backuparchive.h"
#include "admin/backupretention.h"
#include "admin/backuptemporaries.h"
#include "admin/databasecopy.h"
#include "admin/restorednames.h"
#include "core/auth/operator.h"
#include "core/config/configini.h"
#include "core/config/exitbackupmark.h"
#include "core/db/datamodule.h"
#include "core/db/records.h"
#include "core/db/sqlerror.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/heldworkfolder.h"
#include "core/programfiles.h"
#include "core/net/backupftp.h"
#include "core/net/backupmail.h"
#include "core/paths.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"
#include "core/util/fileutil.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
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
// What Print holds that is not packed goes to `leftOut` (FolderArchiveSources).
// With `ownNames` the archive replaces no file and takes the first of
// them that is free (WriteBackupArchive): the path it went to is returned.
QString PackArchive(const QString &databasePath, const QString &stem, const QString &archive, bool withPrintStyles,
                    QStringList *leftOut = nullptr, const QByteArray &comment = {}, const QStringList &ownNames = {})
{
    // a folder of this backup's own: another instance backing up into the
    // same work folder in the same second takes and empties none of it
    const HeldWorkFolder work(BackupWorkFolder(), QStringLiteral("backup"));
    const QString copy = work.filePath(stem + QStringLiteral("_data.bak"));
    SnapshotDatabase(databasePath, copy);
    CheckDatabaseCopy(databasePath, copy); // the archive holds only a copy that was checked
    QList<ArchiveSource> sources{{QFileInfo(copy).fileName(), copy}};
    if (withPrintStyles) // a restore's swap in another instance comes and goes under the listing: passed over
        sources += FolderArchiveSources(PrintFolder(), QStringLiteral("Print"), leftOut, [](const QString &entry) {
            return entry.count(u'/') == 1 && IsStyleSwapTemporary(EntryFileName(entry));
        });
    ArchiveBeingWritten note(archive); // a kill meanwhile: the next start removes what it left
    return WriteBackupArchive(archive, sources, note.announcement(), comment, ownNames);
}

// The working folder made, and emptied of whatever an interrupted run left.
void PrepareWorkFolder()
{
    const QString work = BackupWorkFolder();
    if (!QDir().mkpath(work))
        throw ArchiveError(QStringLiteral("无法创建工作目录 %1").arg(QDir::toNativeSeparators(work)));
    EmptyWorkFolder(work);
}

// The names the archive `archive` may take (OwnArchiveNames), less those a
// 备份日志 row names already: a file deleted by hand leaves its row, which
// would otherwise name the new archive too (and take it along when it is
// deleted). All of them when the log cannot be read.
QStringList ArchiveNamesNoRowHas(const QString &archive)
{
    QStringList names = OwnArchiveNames(archive);
    try {
        SqlConnection db(gDbConnDefName);
        SqlQuery q = db.query(QStringLiteral("select bakfile from xt_baklog"));
        QSet<QString> logged;
        while (q.next())
            logged.insert(QDir::cleanPath(q.textValue(0)));
        names.removeIf([&logged](const QString &name) { return logged.contains(QDir::cleanPath(name)); });
    } catch (const std::exception &) {
        return OwnArchiveNames(archive); // the exclusive creation alone keeps two archives apart
    }
    if (names.isEmpty())
        throw ArchiveError(QStringLiteral("备份日志中已有“%1”及其编号的全部名称，请另选文件名")
                               .arg(QuotedOutsideName(QFileInfo(archive).fileName())));
    return names;
}

// The archive of one backup, under a name no file and no 备份日志 row has
// (the name asked for, or that name with a number: two backups of one name
// never share a file, nor two rows); the path it went to. Raises on any
// failure.
QString WriteArchive(const BackupRequest &r, const QString &stem, QStringList *leftOut)
{
    const QString archive = r.kind == kBackupManual
                                ? ManualBackupArchivePath(r.target)
                                : QDir(BackupFolderFor(r.settings)).filePath(stem + QStringLiteral(".zip"));
    if (archive.isEmpty())
        throw ArchiveError(QStringLiteral("没有选择备份文件"));
    const bool replace = r.kind == kBackupManual && r.replace; // written beside it, renamed over it
    return PackArchive(ConnectionDefinitionPath(gDbConnDefName), stem, archive, r.settings.B_print0 == 1, leftOut,
                       {}, replace ? QStringList() : ArchiveNamesNoRowHas(archive));
}

// The backup's kind, followed by what it left out or did not send
// ("手动备份（“Print/x”未备份：…；邮件未发送：…）"): its log row's accountname.
QString LogRowKindText(int kind, const QStringList &notes)
{
    return BackupKindText(kind)
           + (notes.isEmpty() ? QString() : QStringLiteral("（") + notes.join(QStringLiteral("；")) + QStringLiteral("）"));
}

// Inserts the backup's log row; empty when it is written, otherwise why not
// (a database held by other work: "数据库正被其他程序或操作使用"), which the
// error log then holds under the insert's code.
QString InsertLogRow(const BackupRequest &r, const QString &archive, const QStringList &leftOut)
{
    const InsertRecordRequest row{.table = QStringLiteral("xt_baklog"),
                                  .columns = {QStringLiteral("accountname"), QStringLiteral("bakdate"),
                                              QStringLiteral("bakfile"), QStringLiteral("operator")},
                                  .values = {LogRowKindText(r.kind, leftOut), DateTimeText(r.time), archive,
                                             r.operatorName},
                                  .keyColumn = QStringLiteral("baklogid"),
                                  .duplicate = SqlCondition(QStringLiteral("baklogid=0")),
                                  .caption = QStringLiteral("备份日志")};
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn); // waits for a writer as every write does
        if (r.kind == kBackupManual && r.replace) // the file they named holds this backup now
            conn.exec(QStringLiteral("delete from xt_baklog where bakfile=?"), {archive});
        if (QString refused = InsertRecord(conn, row); !refused.isEmpty())
            return refused;
        tx.commit();
        return {};
    } catch (const std::exception &e) {
        const auto *sql = dynamic_cast<const SqlError *>(&e);
        return sql && sql->code() != 0 ? DatabaseErrorText(sql->code()) : ExceptionText(e);
    }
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
// was not sent: its kind followed by what was left out and the reasons.
void NoteUnsentInLogRow(const BackupRequest &r, const QString &archive, const QStringList &leftOut,
                        const SendReport &report)
{
    try {
        SqlConnection db(gDbConnDefName);
        SqlTransaction tx(db);
        db.exec(QStringLiteral("update xt_baklog set accountname=? where baklogid=(select max(baklogid) from "
                               "xt_baklog where bakfile=? and bakdate=?)"),
                {LogRowKindText(r.kind, leftOut + report.unsent), archive, DateTimeText(r.time)});
        tx.commit();
    } catch (const std::exception &e) {
        LogBackupFailure(r.kind, QStringLiteral("备份日志未能记下备份文件未发出：") + ExceptionText(e));
    }
}

// What the next login tells of an exit backup that is not whole in every
// way (one line, empty when it is): its log row not written, its mail or
// upload not done, files of Print left out.
QString ExitBackupNotice(const BackupRequest &r, const QString &archive, const QString &rowFailure,
                         const QStringList &leftOut, const SendReport &report)
{
    QStringList parts;
    if (!rowFailure.isEmpty())
        parts << QStringLiteral("未记入备份日志（%1），不会按保留天数自动删除").arg(rowFailure);
    if (!report.sent())
        parts << QStringLiteral("未能发出：") + report.text(QStringLiteral("；"));
    if (!leftOut.isEmpty())
        parts << QStringLiteral("有文件未备份：") + leftOut.join(QStringLiteral("；"));
    if (parts.isEmpty())
        return {};
    return QStringLiteral("上次%1（%2）的备份文件 %3 ")
               .arg(BackupKindText(r.kind), DateTimeText(r.time), QDir::toNativeSeparators(archive))
           + parts.join(QStringLiteral("；"));
}

// The answer of a backup that is made: "备份成功！", and what it left out
// or did not send, a line each. An archive whose log row is not written
// (`rowFailure`) is said to be written, where, and not in 备份日志.
QString MadeBackupAnswer(const QString &archive, const QString &rowFailure, const QStringList &leftOut,
                         const SendReport &report)
{
    QStringList sections;
    if (!leftOut.isEmpty())
        sections << QStringLiteral("有文件未备份：\n") + leftOut.join(u'\n');
    if (!report.sent())
        sections << QStringLiteral("备份文件未能发出：\n") + report.text(QStringLiteral("\n"));
    if (rowFailure.isEmpty())
        return sections.isEmpty() ? QStringLiteral("备份成功！") : QStringLiteral("备份成功！但") + sections.join(u'\n');
    return kArchiveNotLoggedText.arg(QDir::toNativeSeparators(archive), rowFailure)
           + (sections.isEmpty() ? QString() : QStringLiteral("\n另外") + sections.join(u'\n'));
}

// The dates of a backup that is `made`, and for the exit's backup the
// notice the next login shows (empty: none).
void WriteBackupDates(const BackupRequest &r, const QString &unsentNotice, bool made = true)
{
    try {
        if (r.kind == kBackupOnExit) {
            if (!made && unsentNotice.isEmpty())
                return;
            // the notice and the date in one write: a kill leaves both or neither
            UpdateConfig([&](ConfigIni &ini) {
                if (made)
                    ini.setText(kBakCfgSection, QStringLiteral("B_lastdate0"), NowText());
                if (!unsentNotice.isEmpty())
                    ini.setText(kBakCfgSection, kUnsentBackupKey, unsentNotice);
            });
            // recorded: the next login need not tell it missing
            SettleExitBackupMark();
        } else if (made && r.kind == kBackupTimedProgram && !r.settings.B_nextdate1.isEmpty()) {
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
            LogBackupFailure(r.kind, QStringLiteral("给下次登录的说明未能写入 config.ini：") + ExceptionText(e));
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

void WriteDatabaseArchive(const QString &databasePath, const QString &stem, const QString &archive,
                          const QByteArray &comment)
{
    QMutexLocker lock(&gBackupMutex);
    const auto emptied = qScopeGuard([] { EmptyWorkFolder(BackupWorkFolder()); });
    PrepareWorkFolder();
    PackArchive(databasePath, stem, archive, false, nullptr, comment);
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

QString ManualBackupArchivePath(const QString &chosen)
{
    if (chosen.isEmpty() || chosen.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".zip");
}

QString ManualBackupReplaceQuestion(const QString &chosen)
{
    const QString archive = ManualBackupArchivePath(chosen);
    if (archive.isEmpty() || !QFileInfo(archive).isFile())
        return {};
    return QStringLiteral("“%1”已存在。\n您想要替换它吗？").arg(QuotedOutsideName(QFileInfo(archive).fileName()));
}

QString ManualBackupTargetRefusal(const QString &chosen)
{
    if (QString refusal = ProgramFileTargetRefusal(chosen); !refusal.isEmpty())
        return refusal;
    const QString archive = ManualBackupArchivePath(chosen);
    return archive == chosen ? QString() : ProgramFileTargetRefusal(archive);
}

QString BackupData(const BackupRequest &r)
{
    if (r.kind == kBackupManual) { // the chosen target: never a file the program lives on
        if (const QString refusal = ManualBackupTargetRefusal(r.target); !refusal.isEmpty()) {
            LogBackupFailure(r.kind, refusal);
            return refusal;
        }
    }
    QMutexLocker lock(&gBackupMutex);
    const QString work = BackupWorkFolder();
    QString failure;    // why no archive was made
    QString rowFailure; // why the archive's log row is not written
    QString archive;
    QStringList leftOut; // files of Print not packed, each with why
    try {
        PrepareWorkFolder();
        archive = WriteArchive(r, BackupNameStem(r.kind, r.time, r.operatorName), &leftOut);
        rowFailure = InsertLogRow(r, archive, leftOut);
    } catch (const std::exception &e) {
        failure = ExceptionText(e);
    }
    EmptyWorkFolder(work);
    if (!failure.isEmpty()) {
        LogBackupFailure(r.kind, failure);
        WriteBackupDates(r, QStringLiteral("上次%1（%2）失败：%3").arg(BackupKindText(r.kind), DateTimeText(r.time), failure),
                         false);
        return kBackupFailedBecause + failure;
    }
    if (!rowFailure.isEmpty()) {
        LogBackupFailure(r.kind, QStringLiteral("备份文件 %1 已写好，但备份日志未能写入：%2")
                                     .arg(QDir::toNativeSeparators(archive), rowFailure));
        // the backup is made all the same: the clerk of 手动备份 is told where
        // it is and that 备份日志 lacks it; the exit's, which nobody sees, is
        // told at the next login
    }
    const SendReport sends = SendOrUpload(r, archive);
    if (rowFailure.isEmpty()) {
        if (!sends.sent())
            NoteUnsentInLogRow(r, archive, leftOut, sends);
        PurgeOldBackups(r.settings.B_retentiondays);
    } // else the database is held: the purge waits for the next backup
    // the exit's answer nobody sees: the next login tells it
    WriteBackupDates(r, r.kind == kBackupOnExit ? ExitBackupNotice(r, archive, rowFailure, leftOut, sends) : QString());
    // the exit's missing row is told by the next login's notice instead
    const QString unlogged = r.kind == kBackupOnExit ? QString() : rowFailure;
    QString answer;
    if (!leftOut.isEmpty() || !sends.sent() || !unlogged.isEmpty())
        answer = MadeBackupAnswer(archive, unlogged, leftOut, sends);
    else if (r.kind == kBackupManual)
        answer = QStringLiteral("备份成功！");
    if (r.kind == kBackupManual && archive != r.target) // ".zip" added, or the name was taken
        answer += kArchiveWrittenAsText.arg(QDir::toNativeSeparators(archive));
    return answer;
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
    if (!Clt_DM1 || Clt_DM1->backupSettings().B_flag0 != 1) {
        SettleExitBackupMark(); // none is due
        return;
    }
    if (transfer && transfer->progress)
        transfer->progress(TransferStage::Backup, 0, 0); // the exit says that it backs up now
    BackupRequest r = RequestOfTheRun(kBackupOnExit, QDateTime::currentDateTime(), QString());
    r.transfer = transfer;
    BackupData(r);
}
