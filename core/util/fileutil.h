#pragma once
#include <QString>

class QSaveFile;

// Folder helpers. None of them raises; what cannot be copied or deleted is
// left as it is.

// Copies the folder `source` with everything below it into `target`
// (created with its parents), overwriting files of the same name. Nothing
// happens when the source does not exist. Symbolic links to folders are not
// followed, and a target inside the source is not copied into itself.
void CopyFolder(const QString &source, const QString &target);

// Deletes everything below `folder` (hidden entries included); the folder
// itself stays. Nothing happens for an empty path or a missing folder.
// Symbolic links are removed, never followed.
void DeleteFolderContents(const QString &folder);

// Removes gExeDir/Tmp with everything in it (at shut-down).
void ClearTmpFolder();

// A bare file name made from data (an operator name, a house number, an
// archive entry): the text after the last "/" or "\\", with control
// characters and < > : " | ? * replaced by "_", leading blanks and trailing
// blanks and dots removed, at most 120 characters. A name that ends up empty,
// "." or ".." becomes "_". Never a path: joined to a folder it stays inside.
QString SanitizedFileName(const QString &name);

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

// Makes `path`'s data durable (fsync); false when it cannot be opened or
// synced.
bool SyncFileToDisk(const QString &path);

// Every file the program replaces goes through one of the two below, so that
// after a power loss the name points at either the whole old or the whole new
// contents: the new file's data is synced before the rename, and the folder
// (which holds the name) after it.

// Syncs `from`, renames it over `to` (replacing an existing file in one step)
// and syncs the folder of `to`. False, with `to` untouched, when it fails.
bool ReplaceFile(const QString &from, const QString &to);

// Commits an open QSaveFile (it syncs its temporary file and renames it over
// the target) and then syncs the target's folder. False when the commit fails.
bool CommitDurably(QSaveFile &file);

// The rule for every file written at a place the operator chose (a backup,
// an export, a style, a picture): only a regular file (or a link to one) is
// ever replaced. Empty when `target` does not exist or is a regular file;
// otherwise the message that refuses it (a device, a FIFO, a socket, a
// folder), to be shown before anything is written.
QString NonRegularTargetRefusal(const QString &target);

// A file written beside a chosen target and then put in its place. The
// constructor applies NonRegularTargetRefusal and creates the temporary file
// exclusively (O_EXCL, a name nobody else uses: "." + the target's stem +
// "-XXXXXX.part" in the target's folder), with the target's permissions
// when it exists. Only that file is ever deleted: by discard(), by the
// destructor when not committed, or replaced by commit(). Writers that reopen
// the file by name (libzip, libxlsxwriter) write over this reserved file.
class FileBesideTarget {
public:
    explicit FileBesideTarget(const QString &target);
    ~FileBesideTarget();
    FileBesideTarget(const FileBesideTarget &) = delete;
    FileBesideTarget &operator=(const FileBesideTarget &) = delete;

    bool isReady() const { return !tempPath_.isEmpty(); }
    // Why the file could not be made (or committed): the refusal, or the
    // system's reason ("Permission denied", "No space left on device").
    QString error() const { return error_; }
    QString tempPath() const { return tempPath_; }
    QString target() const { return target_; }

    // Checks the target again and puts the written file in its place
    // (ReplaceFile). False, with error() set and the temporary file removed,
    // when it cannot.
    bool commit();
    // Removes the temporary file.
    void discard();

private:
    QString target_;
    QString tempPath_;
    QString error_;
};
