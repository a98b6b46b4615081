#include "admin/backuptemporaries.h"

#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "core/util/errorlog.h"
#include "core/util/fileutil.h"
#include "core/util/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kLongestNote = 64 * 1024;

} // namespace

QString ArchiveNotePath()
{
    return QDir(BackupWorkFolder()).filePath(QStringLiteral(".archive-being-written"));
}

ArchiveBeingWritten::ArchiveBeingWritten(const QString &archive)
{
    const QByteArray path = QFile::encodeName(ArchiveNotePath());
    fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw ArchiveError(QStringLiteral("无法在工作目录中记下正在写入的备份文件：") + SystemErrorText(errno));
    ::flock(fd_, LOCK_EX | LOCK_NB); // the start of another instance leaves a held note alone
    const QByteArray named = QFile::encodeName(QFileInfo(archive).absoluteFilePath());
    if (const int error = WriteWhole(fd_, named.constData(), named.size()); error != 0 || ::fdatasync(fd_) != 0) {
        const int why = error != 0 ? error : errno;
        ::unlink(path.constData());
        ::close(fd_);
        fd_ = -1;
        throw ArchiveError(QStringLiteral("无法在工作目录中记下正在写入的备份文件：") + SystemErrorText(why));
    }
}

ArchiveBeingWritten::~ArchiveBeingWritten()
{
    if (fd_ < 0)
        return;
    // only the note this object wrote (the work folder may have been emptied
    // and another note made since)
    struct stat mine {}, there {};
    const QByteArray path = QFile::encodeName(ArchiveNotePath());
    if (::fstat(fd_, &mine) == 0 && ::lstat(path.constData(), &there) == 0 && mine.st_dev == there.st_dev
        && mine.st_ino == there.st_ino)
        ::unlink(path.constData());
    ::close(fd_);
}

QStringList RemoveKilledBackupTemporaries()
{
    const QByteArray path = QFile::encodeName(ArchiveNotePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QStringList removed;
    struct stat st {};
    // a backup that runs (another instance on this folder) holds its note
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLongestNote
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        QByteArray named(qsizetype(st.st_size), Qt::Uninitialized);
        const ssize_t n = ::read(fd, named.data(), size_t(named.size()));
        const QString archive = n > 0 ? QFile::decodeName(named.left(qsizetype(n))) : QString();
        if (QFileInfo(archive).isAbsolute()) {
            for (const QString &file : TemporariesBesideTarget(archive)) {
                if (::unlink(QFile::encodeName(file).constData()) == 0)
                    removed << file;
                else
                    WriteErrorLog(0, -1, 0, kBackupErrorCode,
                                  QStringLiteral("被中断的备份留下的临时文件无法删除：%1（%2）")
                                      .arg(QDir::toNativeSeparators(file), SystemErrorText(errno)));
            }
        }
        ::unlink(path.constData());
    }
    ::close(fd);
    return removed;
}
