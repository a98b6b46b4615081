#pragma once
#include "core/paths.h" // PrintFolder(): the print styles
// The backup engine: one backup of the office's data. A consistent copy of
// the main database and, when so configured, the print styles of Print/ are
// packed into one zip archive, recorded in xt_baklog, mailed and uploaded
// when those channels are configured; then expired backups are removed and
// the backup's time is noted in config.ini.

#include "core/config/backupsettings.h"
#include "core/net/transfercontrol.h"

#include <QDateTime>
#include <QString>

// Backup kinds; the kind text is part of every name and the log row's
// accountname. Nothing starts kinds 1 and 2 (timed backups).
enum BackupKind { kBackupOnExit = 0, kBackupTimedProgram = 1, kBackupTimedDatabase = 2, kBackupManual = 3 };

// "退出备份", "软件定时备份", "数据库定时备份", "手动备份"; empty for another number.
QString BackupKindText(int kind);

// gExeDir/T_Zip: where the database copy is made before packing (and where
// the restore unpacks).
QString BackupWorkFolder();
// An archive of the backup format holding the database copy alone: a
// consistent copy of the database at `databasePath` named `stem` +
// "_data.bak", packed into `archive` (written beside it and renamed over
// it). Goes through the working folder like every backup, one backup at a
// time, and leaves it empty. `comment` becomes the archive's comment.
// Raises with the reason.
void WriteDatabaseArchive(const QString &databasePath, const QString &stem, const QString &archive,
                          const QByteArray &comment = {});

// gExeDir/自动备份数据: backups of kinds 0 to 2 when B_path names no folder.
QString DefaultBackupFolder();

// version + "_" + operator + "_" + kind text + "_" + time as
// "yyyymmddhhmmss" ("22.1_张三_手动备份_20230818143005"); the operator's name
// reduced to a bare file name.
QString BackupNameStem(int kind, const QDateTime &time, const QString &operatorName);

// The folder of a backup of kinds 0 to 2: B_path when it names an existing
// folder, otherwise the default backup folder (created when missing).
QString BackupFolderFor(const BackupSettings &settings);

// Everything one backup needs, taken when it starts.
struct BackupRequest {
    int kind = kBackupManual;
    QDateTime time;          // the moment the names and the log row carry
    QString target;          // kind 3: the archive path chosen; else empty
    // Kind 3: the clerk agreed to replace the file the archive's name has
    // (ManualBackupReplaceQuestion): the archive is written beside it and
    // renamed over it, and the 备份日志 rows that named it go. Otherwise
    // the archive replaces no file (OwnArchiveNames).
    bool replace = false;
    QString operatorName;
    QString companyName;     // for the mail
    BackupSettings settings; // a copy of the data module's settings
    // Follows and may skip the mail and the upload (the exit's busy window).
    TransferControl *transfer = nullptr;
};

// The error-log code of a failed backup (the entry names the kind and why).
inline const QString kBackupErrorCode = QStringLiteral("K_10000");

// The answer of a backup whose archive is written but whose 备份日志 row is
// not: the archive's path and why the row is missing.
inline const QString kArchiveNotLoggedText =
    QStringLiteral("备份文件已写好：%1\n但它未记入备份日志（%2）：备份日志中没有这个文件，它也不会按保留天数自动删除。");

// The archive 手动备份 writes for the name the clerk chose: that name when
// it ends in ".zip" (any case), otherwise the name with ".zip" added
// ("备份2026.12" is written as "备份2026.12.zip"), so that 恢复数据 lists
// and reads every backup the program writes.
QString ManualBackupArchivePath(const QString &chosen);

// Why 手动备份 may not write for the name chosen (ProgramFileTargetRefusal
// of core/programfiles.h, for the name chosen and for the archive's name
// with ".zip" added): a file the program lives on, a folder, its work
// folder. Empty when it may.
QString ManualBackupTargetRefusal(const QString &chosen);

// The question 手动备份 asks when the archive's name (ManualBackupArchivePath
// of the name chosen) is a file already: "“<name>”已存在。\n您想要替换它吗？";
// empty when no file is replaced (nothing is asked).
QString ManualBackupReplaceQuestion(const QString &chosen);

// What 手动备份's answer adds when the archive is not where the clerk chose
// (".zip" added, or a file of that name there already: the archive took a
// name of its own, "x_2.zip").
inline const QString kArchiveWrittenAsText = QStringLiteral("\n备份文件写为：%1");

// Runs one backup on the calling thread. For kind 3 the answer is
// "备份成功！" (followed by kArchiveWrittenAsText when the archive is
// not at the target chosen), or "备份失败！详细信息：" + why (the archive library cannot be
// loaded, the disk is full, the folder cannot be written, the target is no
// regular file, "备份日志未能写入：" and why), or the refusal of
// ProgramFileTargetRefusal (core/programfiles.h) when the target is a file
// the program lives on, lies in T_Zip or is no regular file (then nothing
// is written); for the other kinds empty on success and otherwise
// "备份失败！详细信息：" + why. Every failure is written to the error log
// (kBackupErrorCode), so that a failing exit backup, whose answer nobody
// sees, leaves its trace; the exit's backup also stores it for the next
// login (config.ini [Bak_Cfg] B_unsent0: "上次退出备份（…）失败：…"). A failed
// copy or archive fails the backup: no mail, upload, purge or date then.
// A log row that cannot be written (the database held by work that the
// exit cut off) leaves the backup made: its mail and upload run, the purge
// waits for the next backup; 手动备份 answers kArchiveNotLoggedText (the
// archive written, where, and not in 备份日志), the exit's backup writes its
// date and the next login is told that its archive is not in 备份日志. Files of Print that are not packed (a link,
// anything that is no regular file, a name the restore would refuse:
// FolderArchiveSources) are named in the log row's accountname
// ("手动备份（“Print/x”未备份：是符号链接）"), in the answer ("备份成功！但有文件
// 未备份：\n" + a line each) and, for the exit, in the next login's notice.
// A mail or upload that fails, is skipped or cannot happen at all (its
// password is stored sealed and cannot be unsealed) leaves the backup made
// but unsent: it is logged (E_10000, E_10001, with why), the log row's
// accountname becomes the kind followed by the reasons ("手动备份（邮件未发送：
// 邮件的授权码/密码无法解密，…；ftp未上传：…）"), every kind answers
// "备份成功！但备份文件未能发出：\n" + a line for each + what to do about a
// key, and an exit backup stores that for the next login (config.ini
// [Bak_Cfg] B_unsent0, written with B_lastdate0). One backup runs at a
// time; a second waits. The archive replaces no file: where its name is
// taken (a backup of another instance in the same second, an earlier file
// of the name chosen) it gets a number ("…_2.zip", OwnArchiveNames), so
// that no two archives, nor two 备份日志 rows, share a file; except a
// 手动备份 whose clerk agreed to replace the file (`replace`), whose archive
// is renamed over it and whose row takes the place of the rows naming it.
QString BackupData(const BackupRequest &request);

// The same with the data module's settings, the logged-in operator and the
// company name of the system settings, each read as the copy its lock
// guards (Clt_DM1->backupSettings(), CurrentOperator(), CurrentSettings()):
// runs on any thread and reads no global of the UI thread.
QString BackupData(int kind, const QDateTime &time, const QString &target);

// At shut-down, on the exit's worker: a backup of kind 0 when B_flag0 is 1;
// the answer is dropped. Its values come as BackupData(kind, …) reads them.
// Its mail and upload report to `transfer` and end when it is skipped.
void BackupOnExit(TransferControl *transfer = nullptr);
