/*
 * Makes, locks and removes per-work folders inside a work folder through flock on the folder's own
 * descriptor. The constructor creates a unique folder with mkdtemp and holds its lock until the
 * destructor removes it. RemoveWorkFolderIfNotHeld takes the same lock, so it empties only a
 * folder that no live descriptor holds. IsHeldWorkFolderName tells which names in the work folder
 * to try.
 */
#include "core/heldworkfolder.h"

#include "core/util/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder at `path`, open and locked; -1 when it is held, gone or no folder.
int LockFolder(const QString &path)
{
    // O_DIRECTORY and O_NOFOLLOW make a plain file or a symbolic link fail here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat open {}, named {};
    // After locking, the opened folder must still be the one the path names (same device and
    // inode). A folder removed and made again between the open and the lock would otherwise leave
    // the lock on a folder that is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &open) != 0
        || ::lstat(QFile::encodeName(path).constData(), &named) != 0 || open.st_dev != named.st_dev
        || open.st_ino != named.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

HeldWorkFolder::HeldWorkFolder(const QString &workFolder, const QString &prefix)
{
    if (!QDir().mkpath(workFolder))
        throw std::runtime_error(QStringLiteral("无法创建工作目录 %1").arg(QDir::toNativeSeparators(workFolder)).toStdString());
    // Reported when all ten attempts made a folder but lost each one before its lock.
    int error = EAGAIN;
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        QByteArray name = QFile::encodeName(
            QDir(workFolder).filePath(QStringLiteral("%1-%2-XXXXXX").arg(prefix).arg(QCoreApplication::applicationPid())));
        // A failing mkdtemp is not retried; its errno becomes the reason.
        if (!::mkdtemp(name.data())) {
            error = errno;
            break;
        }
        // an emptying by another instance may take it between its making
        // and its lock: then it is theirs to remove, and another is made
        fd_ = LockFolder(QFile::decodeName(name));
        if (fd_ >= 0)
            path_ = QFile::decodeName(name);
    }
    if (fd_ < 0)
        throw std::runtime_error(QStringLiteral("无法在工作目录 %1 中建立文件夹：%2")
                                     .arg(QDir::toNativeSeparators(workFolder), SystemErrorText(error))
                                     .toStdString());
}

HeldWorkFolder::~HeldWorkFolder()
{
    // Removed while still locked, so no other instance can lock and empty it halfway.
    QDir(path_).removeRecursively();
    ::close(fd_); // the lock goes after the folder
}

QString HeldWorkFolder::filePath(const QString &name) const
{
    return QDir(path_).filePath(name);
}

bool IsHeldWorkFolderName(const QString &name)
{
    // A lowercase prefix, the digits of a process id and the six letters or digits that mkdtemp
    // puts in place of XXXXXX.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[a-z]+-[0-9]+-[A-Za-z0-9]{6}")));
    return form.match(name).hasMatch();
}

bool RemoveWorkFolderIfNotHeld(const QString &path)
{
    const int fd = LockFolder(path);
    if (fd < 0)
        return false;
    // Emptied under the lock; false when the folder is held, or when it could not be removed
    // completely.
    const bool gone = QDir(path).removeRecursively();
    ::close(fd);
    return gone;
}
