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

// Makes the folder `path` with every missing parent: 0 when it is a folder
// then, otherwise the errno of the step that failed (ENOSPC on a full disk,
// EACCES, ENOTDIR where a file stands in the way), which QDir::mkpath does
// not tell.
int MakeFolderPath(const QString &path);

// "无法创建文件夹“<path>”：" + the reason in the operator's words.
QString FolderFailureText(const QString &path, int error);

// The rule for every file written at a place the operator chose (a backup,
// an export, a style, a picture): only a regular file (or a link to one) is
// ever replaced. Empty when `target` does not exist or is a regular file;
// otherwise the message that refuses it (a device, a FIFO, a socket, a
// folder), to be shown before anything is written.
QString NonRegularTargetRefusal(const QString &target);
