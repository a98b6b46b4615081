#pragma once
// Backup archives: zip files written and read through libzip.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromStdString(what()); }
};

// One file to pack: its name in the archive ("Print/ss_receipt1.fr3") and
// where it is read from.
struct ArchiveSource {
    QString name;
    QString path;
};

// Packs the files into a new zip archive at `target`: every entry deflated
// at level 6, names stored in UTF-8 with the zip's UTF-8 flag, no folder
// entries. The archive is written beside the target (FileBesideTarget: a
// target that is not a regular file is refused before anything is written),
// synced and renamed over it, so an existing file of that name is replaced
// only by a complete archive. Raises ArchiveError with the reason (the
// library, the refusal, the system's error); nothing is left behind.
// `announce` is told the writer's file before it is made (the note of
// ArchiveBeingWritten, admin/backuptemporaries.h).
// `comment` becomes the archive's comment (not an entry: a restore sees
// nothing of it).
//
// With `ownNames` (the names the archive may take, in their order: see
// OwnArchiveNames) the archive replaces nothing: it takes the first of them
// no file has, created exclusively, so that two backups of one name (two
// instances in the same second) never share a file. Returns the path the
// archive went to.
QString WriteBackupArchive(const QString &target, const QList<ArchiveSource> &sources,
                           const std::function<QString(const QString &)> &announce = {},
                           const QByteArray &comment = {}, const QStringList &ownNames = {});

// The names an archive of its own may take for `target`, in the order
// tried: `target`, then its stem with "_2" … "_99" before the suffix
// ("22.1_张三_退出备份_20261216093000_2.zip").
QStringList OwnArchiveNames(const QString &target);

// The regular files below `folder` (sub-folders included), named `prefix` +
// "/" + their path below the folder, in name order. None when the folder is
// missing. What is not packed is added to `leftOut`, each
// "“<name>”未备份：" and why: a symbolic link (never followed: it may point at
// a file of this computer), anything that is no regular file, a name that
// is not UTF-8 (shown as code page 936 has it), a folder that cannot be
// read, and a name the restore would refuse (UnsafeArchiveEntryReason:
// "Print/..\\x.fr3"), so that every entry written is one the restore reads.
// A file removed while the folder is listed is not the folder's: it is
// neither packed nor said. An entry name for which `skip` holds is passed
// over without a look (another's temporary files, which come and go).
QList<ArchiveSource> FolderArchiveSources(const QString &folder, const QString &prefix,
                                          QStringList *leftOut = nullptr,
                                          const std::function<bool(const QString &entry)> &skip = {});

// An archive entry name that may be extracted: not empty, no absolute path,
// no drive, no ".." component ("/" and "\" both separate names).
bool IsSafeArchiveEntryName(const QString &name);
// Why an entry name may not be extracted ("名称是绝对路径", "名称含有“..”，
// 指向解压文件夹之外", …); empty for a safe name.
QString UnsafeArchiveEntryReason(const QString &name);

// One entry of an archive opened for reading.
struct ArchiveMember {
    quint64 index = 0;
    QString name;       // decoded by the entry's UTF-8 flag (code page 936 without it)
    quint64 size = 0;   // declared uncompressed size
    bool directory = false;
    bool link = false;  // a symbolic link (Unix attributes)
};

// A zip archive opened for reading.
class BackupArchiveReader {
public:
    enum class State { Open, NotZip, Failed };
    explicit BackupArchiveReader(const QString &path);
    ~BackupArchiveReader();
    BackupArchiveReader(const BackupArchiveReader &) = delete;
    BackupArchiveReader &operator=(const BackupArchiveReader &) = delete;

    State state() const { return state_; }
    QString error() const { return error_; }
    QList<ArchiveMember> members() const;
    // At most the first `bytes` bytes of the entry (fewer when it is
    // shorter). Raises ArchiveError.
    QByteArray head(const ArchiveMember &member, qsizetype bytes) const;
    // Reads the whole entry, its bytes handed to `take` piece by piece, and
    // checks it: libzip's CRC over every byte, and exactly its declared
    // size. Raises ArchiveError ("“<entry>”：" and why).
    void readThrough(const ArchiveMember &member, const std::function<void(const char *, qint64)> &take) const;
    // The archive's comment (empty when it has none).
    QByteArray comment() const;
    // Writes the entry's bytes to `targetPath` (replacing a file there),
    // stopping as soon as they exceed its declared size, its CRC checked.
    // Raises ArchiveError ("“<entry>”：" and the reason, the name as
    // QuotedOutsideName shows it) and removes the partial file.
    void extract(const ArchiveMember &member, const QString &targetPath) const;

private:
    // Reads the entry from its start, each piece handed to `take`, up to its
    // end or `limit` bytes; the bytes read. Raises ArchiveError.
    quint64 readEntry(const ArchiveMember &member, quint64 limit,
                      const std::function<void(const char *, qint64)> &take) const;
    // An entry name the archive at `path` holds twice (libzip refuses such
    // an archive without naming it); empty when none is found.
    static QString NameStoredTwice(const QString &path);

    struct Impl;
    std::unique_ptr<Impl> d_;
    State state_ = State::Failed;
    QString error_;
};
