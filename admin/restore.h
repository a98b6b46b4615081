#pragma once
// Restoring a backup: checking a chosen archive or database copy into the
// working folder, then putting the ticked files back in place.

#include <QList>
#include <QString>

#include <functional>

// A usable file found in a backup, unpacked into the working folder.
struct FoundBackupFile {
    enum Kind { DataFile = 0, PrintStyle = 1 };
    QString name; // as shown: the entry name ("Print/ss_receipt1.fr3") or the copy's file name
    int kind = DataFile;
    QString path; // the unpacked copy
};

// The error-log code of a failed restore.
inline const QString kRestoreErrorCode = QStringLiteral("R_10000");

// "数据文件" / "打印样式".
QString FoundFileKindText(int kind);

struct BackupCheck {
    QString error; // empty when the backup was usable (the list may still be empty)
    QList<FoundBackupFile> files;
};

// Empties (or makes) the working folder and unpacks the backup into it.
// The backup is read only when it is a regular file (ChosenFile).
// A ".bak" is copied under its own file name when it fits the disk (less a
// reserve of 64 MB), as the declared sizes of an archive must. A ".zip" must be a zip
// archive ("备份文件不是有效的zip压缩文件！") whose every entry has a safe
// name and none is a link ("无效的备份文件！“<entry>”：" and why, nothing
// unpacked); the declared sizes must fit the disk; its ".bak"
// and ".fr3" entries (any case) are unpacked under their names, in archive
// order, each checked against its size and CRC; other entries are skipped,
// and so are templates without a style name (".fr3", " .fr3"). Entry names
// are decoded by their UTF-8 flag (code page 936 without it).
// Other extensions: "无效的备份文件！". Other failures:
// "验证备份文件失败！详细信息：" + the reason.
BackupCheck CheckBackup(const QString &backupFile, const QString &workFolder);

// How a restore stops the program's other database user, the SMS sender.
struct RestoreSteps {
    // Stops the sender; false when it did not stop in time. Default: the
    // shut-down's stop handshake with 15 s.
    std::function<bool()> stopSender;
};

struct RestoreResult {
    QString error;              // empty on success
    bool senderStopped = false; // the sender was stopped (start it again after a failure)
};

// Puts the ticked files back: of the data files the last one wins, print
// styles go to Print/ under their sanitised base names. The data file is
// checked first ("无效的备份文件！"; one from a newer program version is
// refused with its own text), then the sender is stopped, the styles are
// written under temporary names and swapped in (the old ones kept aside),
// and the live database takes the data file's contents in one transaction.
// Any failure puts everything back as it was: "恢复备份文件失败！详细信息："
// + the reason in Chinese (a disk that fills while the database is
// replaced: "磁盘空间不足"); the failure is written to the error log
// (kRestoreErrorCode) and the given copies in the working folder are
// removed at once.
RestoreResult RestoreFiles(const QList<FoundBackupFile> &ticked, const RestoreSteps &steps = {});

// For tests: the free space the restore finds on a disk (an empty hook: the
// disk's own).
void SetFreeSpaceHookForTests(std::function<qint64(const QString &folder)> hook);
