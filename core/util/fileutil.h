#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;
class QFileInfo;
class QIODevice;

// Folder helpers. None of them raises; what cannot be copied or deleted is
// left as it is.

// Copies the folder `source` with everything below it into `target`
// (created with its parents), overwriting files of the same name. Nothing
// happens when the source does not exist. Symbolic links to folders are not
// followed, and a target inside the source is not copied into itself.
void CopyFolder(const QString &source, const QString &target);

// Deletes everything below `folder` (hidden entries included); the folder
// itself stays, and so does every entry at its top that `keep` accepts.
// Nothing happens for an empty path or a missing folder. Symbolic links are
// removed, never followed.
void DeleteFolderContents(const QString &folder, const std::function<bool(const QFileInfo &)> &keep = {});

// Removes gExeDir/Tmp with everything in it (at shut-down).
void ClearTmpFolder();

// A bare file name made from data (an operator name, a house number, an
// archive entry): the text after the last "/" or "\\", with control
// characters and < > : " | ? * replaced by "_", leading blanks and trailing
// blanks and dots removed, at most 120 characters. A name that ends up empty,
// "." or ".." becomes "_". Never a path: joined to a folder it stays inside.
QString SanitizedFileName(const QString &name);

// The stem of a file name made of data, cleaned as BoundedFileName cleans
// it (below); with `visibleOnly`, every character that shows nothing or may
// not be shown as itself (zero-width spaces, direction marks and overrides,
// private-use and unassigned code points, line and paragraph separators)
// becomes "_" as well. Empty when nothing is left.
QString CleanFileStem(QStringView stem, bool visibleOnly = false);

// A file name made of data for a file the program writes into a folder of
// its own choosing (an exported receipt named by its number, date, house and
// owner): "/", "\\", ":", "*", "?", "\"", "<", ">", "|" and control characters
// become "_", every run of dots that could climb (".." and longer) becomes
// "_", leading blanks and dots and trailing blanks are removed, and the stem
// is cut (never inside a character) so that stem + extension fits `maxBytes`
// bytes of UTF-8. An empty stem becomes `fallback` (sanitised the same way).
// Never a path: joined to a folder it stays inside.
QString BoundedFileName(const QString &stem, const QString &extension, const QString &fallback = QStringLiteral("_"),
                        int maxBytes = 255);

// A file read within bounds: only a regular file (or a link to one), opened
// without waiting (a FIFO in its place cannot hang the reader), and only
// when it holds at most `maxBytes` bytes (a file that grows while it is read
// counts as too large).
struct BoundedFile {
    enum Status { Read, Missing, NotRegular, TooLarge, Failed };
    Status status = Missing;
    QByteArray bytes; // with Read
    qint64 size = 0;  // the size found (Read, TooLarge)
    QString error;    // the system's reason (Failed)
};
BoundedFile ReadBoundedFile(const QString &path, qint64 maxBytes);

// The rule for every file the operator chose to read (a backup, a workbook,
// a text of phone numbers, a print style, a picture): it is opened without
// waiting (a FIFO or a device cannot hang the reader, not even one put in
// the file's place after a look at it) and read only when the opened file is
// a regular file (or a link to one). A database of the program, or its
// -wal/-shm, is refused without being opened (IsProgramDatabaseFile,
// core/programfiles.h): "不能读取“x”：它是程序正在使用的数据库文件，请另选文件！",
// with the status NotRegular. Otherwise error() is the refusal, in
// the words of the writers' refusal (NonRegularTargetRefusal): "不能读取“x”：
// 它是设备、管道等特殊文件，不是普通文件，请另选文件！", or the system's reason
// in the operator's words (SystemErrorText: "文件或文件夹不存在").
class ChosenFile {
public:
    enum Status { Open, Missing, NotRegular, Failed };
    explicit ChosenFile(const QString &path);
    ~ChosenFile();
    ChosenFile(const ChosenFile &) = delete;
    ChosenFile &operator=(const ChosenFile &) = delete;

    Status status() const { return status_; }
    bool isOpen() const { return fd_ >= 0; }
    QString error() const { return error_; }
    qint64 size() const { return size_; }
    // A name that opens this very file, for readers that take a name (also
    // a helper process started meanwhile): "/proc/<pid>/fd/<n>" while this
    // object lives.
    QString readName() const;
    // Up to `bytes` bytes from the file's start (fewer when it is shorter).
    QByteArray head(qsizetype bytes) const;
    // Hands the open file to `file` (which closes it; isOpen() is false
    // then); false when not open.
    bool openIn(QFile &file);

private:
    QString path_;
    int fd_ = -1;
    Status status_ = Failed;
    qint64 size_ = 0;
    QString error_;
};

// ChosenFile's refusal of `path` when it is no regular file or is a database
// of the program; empty when it is one it reads, or missing, or unreadable
// (the reader says that in its words).
QString NonRegularSourceRefusal(const QString &path);

// Up to `bytes` bytes of the open file `fd` from its start (fewer when it is
// shorter or a read fails).
QByteArray ReadFromStart(int fd, qsizetype bytes);

// "无法读取“<the file's name, quoted>”：" + the reason.
QString ReadFailureText(const QString &path, const QString &reason);

// Writes all `size` bytes to the open descriptor (short writes continued,
// interruptions retried). 0, or the errno of the write that failed.
int WriteWhole(int fd, const char *data, qint64 size);

// Why a write failed, in the operator's words (SystemErrorText): "磁盘空间
// 不足" for a full disk, likewise a read-only disk, a missing right, a file
// over the system's size limit; any other reason as "写入失败（文件名太长）".
QString WriteFailureText(int error);

// Makes `path`'s data durable (fsync); false when it cannot be opened or
// synced.
bool SyncFileToDisk(const QString &path);

// The one durable writer. Every file the program replaces goes through it, so
// that a write says done only when its bytes are on the disk, and after a
// power loss the name points at either the whole old or the whole new
// contents: every write is checked, the new file's data is synced (and the
// sync checked) before the rename, the folder (which holds the name) after
// it. On any failure the file it replaces is untouched, the temporary file is
// removed and the system's reason (errno) is returned.

// Puts the temporary file `temporary`, open as `fd` (written through it, or
// by a library that wrote the file by its name), in place of `target`: syncs
// its data, closes it, renames it over the target and syncs the target's
// folder. `fd` is closed in every case (-1: only the name is synced). 0, or
// the errno of the step that failed; the temporary file is then removed.
int FinishReplacing(int fd, const QString &temporary, const QString &target);

// Syncs `from`, renames it over `to` (replacing an existing file in one step)
// and syncs the folder of `to`. False, with `to` untouched and errno set,
// when it fails (`from` is then left as it is).
bool ReplaceFile(const QString &from, const QString &to);

// The rule for every file written at a place the operator chose (a backup,
// an export, a style, a picture): only a regular file (or a link to one) is
// ever replaced. Empty when `target` does not exist or is a regular file;
// otherwise the message that refuses it (a device, a FIFO, a socket, a
// folder), to be shown before anything is written.
QString NonRegularTargetRefusal(const QString &target);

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
