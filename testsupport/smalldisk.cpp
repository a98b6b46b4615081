#include "testsupport/smalldisk.h"

#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString FillerPath(const QString &disk) { return QDir(disk).filePath(QStringLiteral(".filler")); }

} // namespace

SmallDisk::SmallDisk(const QString &size)
{
    if (::geteuid() != 0) {
        unavailable_ = QStringLiteral("mounting a small disk needs root");
        return;
    }
    const QByteArray options = "size=" + size.toLatin1();
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", QFile::encodeName(mountPoint_.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        unavailable_ = QStringLiteral("no small disk can be mounted here: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
    MakeFixtureTemplates(); // on the real disk: the next small disk needs them too
    previousTmp_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(mountPoint_.path()));
}

SmallDisk::~SmallDisk()
{
    if (!mounted_)
        return;
    if (previousTmp_.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTmp_);
    ::umount2(QFile::encodeName(mountPoint_.path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    return QStorageInfo(mountPoint_.path()).bytesAvailable();
}

void SmallDisk::fillUntilFree(qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(FillerPath(path())).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'f');
    for (qint64 over = freeBytes() - bytes; over > 0; over = freeBytes() - bytes) {
        const qsizetype chunk = qsizetype(qMin<qint64>(over, qint64(1) << 20));
        const QByteArray piece = chunk >= qsizetype(1) << 20 ? QByteArray(chunk, 'f') : block.left(qMax<qsizetype>(chunk, 1));
        if (::write(fd, piece.constData(), size_t(piece.size())) <= 0)
            break;
    }
    ::close(fd);
}

void SmallDisk::release()
{
    QFile::remove(FillerPath(path()));
}
