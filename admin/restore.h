#pragma once
// Restoring a backup: checking a chosen archive or database copy into the
// working folder, then putting the ticked files back in place.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class HeldWorkFolder;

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
    // The folder of its own in the working folder that holds the unpacked
    // files, locked while a copy of this lives (HeldWorkFolder): no backup
    // or start of another instance on the program folder empties it. The
    // last copy dropped removes it with its files.
    std::shared_ptr<const HeldWorkFolder> unpacked;
    // The entries that are not unpacked, each "“<entry>”未恢复：" and why: a
    // template without a style name, one in a sub-folder of Print, one
    // larger than printing reads (kMaxPrintStyleBytes) or one the report
    // engine does not load (empty, no template, cut short: the check's
    // reason), and any entry that is neither a data file nor a style.
    QStringList skipped;
};

// Whether the template at `path` is one the report engine loads: empty
// when it is, otherwise why not (printing's own check and words,
// "样式文件格式错误！（文件为空）"). The program sets it at start-up; without
// one, no style of a backup is taken ("无法检查打印样式").
using PrintStyleCheck = std::function<QString(const QString &path)>;
void SetPrintStyleCheck(PrintStyleCheck check);

// Empties (or makes) the working folder of what no work holds and unpacks
// the backup into a folder of its own there ("restore-<pid>-XXXXXX",
// `unpacked`), held until the check's result is dropped.
// The backup is read only when it is a regular file (ChosenFile).
// A ".bak" is copied under its own file name when it fits the disk (less a
// reserve of 64 MB) together with the database's replacement by it (its log
// and growth, ReplacementRoom), as the declared sizes of an archive must
// with the replacement by its largest data file. A ".zip" must be a zip
// archive ("备份文件不是有效的zip压缩文件！") whose every entry has a safe
// name and none is a link ("无效的备份文件！“<entry>”：" and why, nothing
// unpacked: an absolute path, a drive, ".."); the declared sizes must fit
// the disk; its ".bak" entries and the ".fr3" entries at the top of Print
// (any case) are unpacked in archive order, each under a name of its own in
// the working folder (its index; never the entry's name, so that no name
// costs the restore), each checked against its size and CRC, and every
// style then by the report engine (SetPrintStyleCheck). What is not
// unpacked, or not taken, is listed in `skipped`: the rest of the backup
// restores. Entry names are decoded by their UTF-8 flag (code page 936
// without it).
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
    // After a success, the styles restored under another name than their
    // entry's file name: "“<entry>”恢复为“<name>”".
    QStringList renamed;
};

// Puts the ticked files back: of the data files the last one wins, print
// styles go to Print/ under the names RestoredStyleNames gives them
// (restorednames.h: each keeps its ".fr3" and differs from the others, and
// a changed name from every name Print holds, so it replaces nothing). The
// data file is checked first ("无效的备份文件！"; one from a newer program
// version is refused with its own text), then the room: the styles' copies
// and the database's replacement must fit the disk less the reserve
// ("恢复需要 … MB，磁盘只剩 … MB"); then the sender is stopped, the styles are
// written under temporary names and swapped in (the old ones kept aside),
// and the live database takes the data file's contents in one transaction.
// Any failure puts everything back as it was: "恢复备份文件失败！详细信息："
// + the reason in Chinese (a disk that fills while the database is
// replaced: "磁盘空间不足"); the failure is written to the error log
// (kRestoreErrorCode) and the given copies in the working folder are
// removed at once. A checkpoint that fails after the commit fails the
// restore too, saying that the data is in the database's log only; the
// styles then stay with the data.
RestoreResult RestoreFiles(const QList<FoundBackupFile> &ticked, const RestoreSteps &steps = {});

// What a successful restore tells: "恢复成功！系统将重启！" and, a line each,
// the skipped templates of the check and the renamed styles.
QString RestoreDoneText(const QStringList &skipped, const QStringList &renamed);

// For tests: the free space the restore finds on a disk (an empty hook: the
// disk's own).
void SetFreeSpaceHookForTests(std::function<qint64(const QString &folder)> hook);
