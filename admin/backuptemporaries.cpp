#include "admin/backuptemporaries.h"

#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "core/programfiles.h"
#include "core/util/errorlog.h"
#include "core/util/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kLongestNote = 64 * 1024;

// What a backup that cannot take or write its note says, before why.
const QString kNoteUnwritten = QStringLiteral("无法在工作目录中记下正在写入的备份文件：");

const QString kArchiveKey = QStringLiteral("archive");
const QString kTemporaryKey = QStringLiteral("temporary");

// Whether `fd` is still the file at `path` (a clean-up may have removed the
// note between its opening and its lock).
bool IsFileAt(int fd, const QString &path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The bytes of an open note (at most kLongestNote).
QByteArray NoteBytes(int fd)
{
    return ReadFromStart(fd, kLongestNote);
}

void LogUnremoved(const QString &file, const QString &why)
{
    WriteErrorLog(0, -1, 0, kBackupErrorCode,
                  QStringLiteral("被中断的备份留下的临时文件无法删除：%1（%2）").arg(QDir::toNativeSeparators(file), why));
}

// Removes what a writer that is gone left, as its note names it; the files
// removed go to `removed`.
void RemoveNamedBy(const QByteArray &note, QStringList &removed)
{
    QString archive, temporary;
    if (note.startsWith('{')) {
        const QJsonObject named = QJsonDocument::fromJson(note).object();
        archive = named.value(kArchiveKey).toString();
        temporary = named.value(kTemporaryKey).toString();
    } else { // an earlier build's note: the archive's path alone
        archive = QFile::decodeName(note);
    }
    if (!QFileInfo(archive).isAbsolute())
        return;
    QStringList files;
    if (!note.startsWith('{')) {
        files = TemporariesBesideTarget(archive);
        const QString stem = QFileInfo(archive).completeBaseName();
        if (stem.size() >= kBesideStemKept) // the form keeps only that much of it
            WriteErrorLog(0, -1, 0, kBackupErrorCode,
                          QStringLiteral("被中断的备份 %1 可能留下了临时文件（以“.%2”开头、以“.part”结尾），"
                                         "但无法与其他名称相近的备份区分，未删除")
                              .arg(QDir::toNativeSeparators(archive), stem.left(kBesideStemKept)));
    } else if (!temporary.isEmpty()
               && QFileInfo(temporary).absolutePath() == QFileInfo(archive).absolutePath()) { // nothing elsewhere
        files = LeftTemporaryFiles(temporary);
    }
    for (const QString &file : std::as_const(files)) {
        if (::unlink(QFile::encodeName(file).constData()) == 0)
            removed << file;
        else
            LogUnremoved(file, SystemErrorText(errno));
    }
}

// Takes the note at `path` when its writer is gone (open, locked, still the
// file of that name). -1 when it is held, gone or no regular file.
int TakeNote(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLongestNote
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !IsFileAt(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

[[noreturn]] void FailNote(int error)
{
    throw ArchiveError(kNoteUnwritten + SystemErrorText(error));
}

} // namespace

QString ArchiveNotePath()
{
    return QDir(BackupWorkFolder()).filePath(kArchiveNoteName);
}

QStringList ArchiveNotePaths()
{
    const QDir work(BackupWorkFolder());
    QStringList notes;
    for (const QString &name : work.entryList({kArchiveNoteName + u'*'}, QDir::Files | QDir::Hidden | QDir::System))
        if (IsArchiveNoteName(name))
            notes << work.filePath(name);
    return notes;
}

ArchiveBeingWritten::ArchiveBeingWritten(const QString &archive) : archive_(QFileInfo(archive).absoluteFilePath())
{
    // the work folder's note, locked before anything in it changes; a note
    // left by a writer that is gone is cleared of what it names first
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        const QString common = ArchiveNotePath();
        const int fd = ::open(QFile::encodeName(common).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            FailNote(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // another instance's backup holds it
            break;
        }
        if (!IsFileAt(fd, common)) { // removed by a clean-up meanwhile
            ::close(fd);
            continue;
        }
        QStringList removed;
        RemoveNamedBy(NoteBytes(fd), removed);
        fd_ = fd;
        path_ = common;
    }
    // else a note of its own, under a name nobody else uses
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        QByteArray own = QFile::encodeName(ArchiveNotePath() + QStringLiteral("-XXXXXX"));
        const int fd = ::mkostemp(own.data(), O_CLOEXEC);
        if (fd < 0)
            FailNote(errno);
        const QString path = QFile::decodeName(own);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !IsFileAt(fd, path)) { // taken by a clean-up meanwhile
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
    }
    if (fd_ < 0)
        FailNote(EAGAIN);
    if (const QString why = write(QString()); !why.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
        fd_ = -1;
        throw ArchiveError(kNoteUnwritten + why);
    }
}

ArchiveBeingWritten::~ArchiveBeingWritten()
{
    if (fd_ < 0)
        return;
    if (IsFileAt(fd_, path_)) // only the note this object holds
        ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_); // lets go of the lock after the name is gone
}

QString ArchiveBeingWritten::write(const QString &temporaryPath)
{
    QJsonObject named{{kArchiveKey, archive_}};
    if (!temporaryPath.isEmpty())
        named.insert(kTemporaryKey, QFileInfo(temporaryPath).absoluteFilePath());
    const QByteArray bytes = QJsonDocument(named).toJson(QJsonDocument::Compact);
    // a note cut by a kill names no file, and none exists yet: the file is
    // made after this returns
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        return WriteFailureText(errno);
    if (const int error = WriteWhole(fd_, bytes.constData(), bytes.size()); error != 0)
        return WriteFailureText(error);
    return ::fdatasync(fd_) == 0 ? QString() : WriteFailureText(errno);
}

QString ArchiveBeingWritten::nameTemporary(const QString &temporaryPath)
{
    if (const QString why = write(temporaryPath); !why.isEmpty())
        return kNoteUnwritten + why;
    return {};
}

FileBesideTarget::Announce ArchiveBeingWritten::announcement()
{
    return [this](const QString &temporaryPath) { return nameTemporary(temporaryPath); };
}

QStringList RemoveKilledBackupTemporaries()
{
    QStringList removed;
    for (const QString &note : ArchiveNotePaths()) {
        // a backup that runs (another instance on this folder) holds its note
        const int fd = TakeNote(note);
        if (fd < 0)
            continue;
        RemoveNamedBy(NoteBytes(fd), removed);
        ::unlink(QFile::encodeName(note).constData());
        ::close(fd);
    }
    return removed;
}
