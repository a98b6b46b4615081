#pragma once
// The one durable writer: the one door through which the program replaces a
// file. Every file the program replaces goes through it, so that a write says
// done only when its bytes are on the disk, and after a power loss the name
// points at either the whole old or the whole new contents: every write is
// checked, the new file's data is synced (and the sync checked) before the
// rename, the folder (which holds the name) after it, and that sync checked
// too. On any failure the file it replaces is untouched (or, when only the
// folder's sync failed, holds the new contents that a power cut may still
// undo), the temporary file is removed and the system's reason (errno) is
// returned.
#include "core/util/fileutil.h" // NonRegularTargetRefusal, WriteFailureText

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

// Makes `path`'s data durable (fsync); false when it cannot be opened or
// synced.
bool SyncFileToDisk(const QString &path);

// Puts the temporary file `temporary`, open as `fd` (written through it, or
// by a library that wrote the file by its name), in place of `target`: syncs
// its data, closes it, renames it over the target and syncs the target's
// folder. `fd` is closed in every case (-1: only the name is synced). 0, or
// the errno of the step that failed; the temporary file is then removed
// (when the folder's sync fails, the target already holds the new contents,
// which a power cut may undo: that is a failure too).
int FinishReplacing(int fd, const QString &temporary, const QString &target);

// Syncs `from`, renames it over `to` (replacing an existing file in one step)
// and syncs the folder of `to`. False, with errno set, when it fails: `to`
// untouched and `from` left as it is, or, when the folder's sync failed,
// `to` holding the new contents that a power cut may undo.
bool ReplaceFile(const QString &from, const QString &to);

// A file written beside its target and then put in its place: the durable
// writer's file. The constructor applies NonRegularTargetRefusal and creates
// the temporary file exclusively (O_EXCL, a name nobody else uses: "." + the
// target's stem + "-XXXXXX.part" in the target's folder), with the target's
// permissions when it exists (or `mode`). Only that file is ever deleted: by
// discard(), by the destructor when not committed, by a failed write or
// commit, or replaced by commit(). The program writes it through write() or
// device(); writers that reopen the file by name (libzip, libxlsxwriter)
// write over this reserved file, and commit() syncs what they wrote.
class FileBesideTarget {
public:
    // Told the temporary file's full name before the file is made, so that a
    // note naming it can be written and synced first (a killed writer's file
    // is then known by its exact name); a non-empty answer is why that
    // cannot be done, and nothing is made.
    using Announce = std::function<QString(const QString &temporaryPath)>;

    explicit FileBesideTarget(const QString &target, int mode = -1, const Announce &announce = {});
    ~FileBesideTarget();
    FileBesideTarget(const FileBesideTarget &) = delete;
    FileBesideTarget &operator=(const FileBesideTarget &) = delete;

    bool isReady() const { return !tempPath_.isEmpty(); }
    // Why the file could not be made, written or committed: the refusal, or
    // the system's reason in the operator's words (WriteFailureText: "磁盘空间
    // 不足", "没有写入权限").
    QString error() const { return error_; }
    // The errno behind error(); 0 for a refusal or no failure.
    int errorNumber() const { return errorNumber_; }
    QString tempPath() const { return tempPath_; }
    QString target() const { return target_; }

    // Appends the bytes to the temporary file, every one checked. False at
    // the first failure (error() says why; the file is removed, and every
    // later write and the commit fail too).
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // The temporary file as a device (random access, its writes and reads
    // checked the same way) for writers that take one (QPdfWriter,
    // QImageWriter); it lives as long as this object.
    QIODevice *device();

    // Checks the target again and puts the written file in its place
    // (FinishReplacing). False, with error() set and the temporary file
    // removed, when it cannot (a failed write before included).
    bool commit();
    // Puts the written file in place under the first of `names` that no
    // file or folder takes (each name created exclusively: a file that
    // appears under it meanwhile is never replaced), and syncs the folder.
    // The name taken; empty, with error() set and the temporary file
    // removed, when it cannot (every name taken: "文件已存在").
    QString commitUnderANewName(const QStringList &names);
    // Removes the temporary file.
    void discard();

private:
    class Device;
    void fail(int error);

    QString target_;
    QString tempPath_;
    QString error_;
    int errorNumber_ = 0;
    int fd_ = -1;
    std::unique_ptr<Device> device_;
};

// Writes `bytes` as the whole new contents of `target` through
// FileBesideTarget (`mode` as there). Empty when the bytes are on the disk
// in the target's place; otherwise why not (the refusal, or the system's
// reason in the operator's words), the target untouched.
QString WriteFileDurably(const QString &target, const QByteArray &bytes, int mode = -1);

// "无法写入“<the file's name>”：" + the reason: how the callers that name
// the file say a failed write.
QString WriteFileFailureText(const QString &path, const QString &reason);

// What a writer killed while it wrote the temporary file `temporary` of a
// FileBesideTarget left: that file when it is there, and the temporary files
// libzip writes beside it while it closes an archive ("<its name>.XXXXXX",
// X a letter or digit). None when `temporary` has not the form of such a
// file (". + stem + "-XXXXXX.part"): nothing else is ever named. The folder is
// listed, no file opened.
QStringList LeftTemporaryFiles(const QString &temporary);

// How many characters of the target's stem the names of FileBesideTarget's
// temporary files keep (a longer stem is cut to these).
inline constexpr qsizetype kBesideStemKept = 40;

// The temporary files that FileBesideTarget objects for `target` made and
// that are there now, with libzip's beside them, found by their form alone
// (for a note that named only its target): in the target's folder, "." +
// the target's stem + "-XXXXXX.part", and that name + ".XXXXXX". The names
// keep the first kBesideStemKept characters of a stem, so a stem of that
// many or more cannot be told from another target's that begins the same
// way: then none are given.
QStringList TemporariesBesideTarget(const QString &target);

// Files being written that an end of the process without unwinding
// (EndProcessNow) would leave behind, and their removal:
// - a FileBesideTarget's temporary file (registered while it is neither
//   committed nor discarded) with the temporary file libzip writes beside it
//   ("<its name>.XXXXXX");
// - the temporary file of a QSaveFile, or of libzip, that this process has
//   opened and holds open for writing: "<target>.XXXXXX" (Linux gives a
//   QSaveFile an unnamed file where the file system can, which goes with the
//   process; elsewhere it is named). The standard streams and files handed
//   to the process at its start are never taken for one.
// A name is removed, never its target: a commit renames the temporary file
// over the target, after which its old name is gone.
QStringList UnfinishedFiles();
// Removes them (errors ignored); what is removed is listed.
QStringList RemoveUnfinishedFiles();
