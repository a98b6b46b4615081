#include "testsupport/smalldisk.h"

#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool gOwnUserNamespace = false;
QString gNamespaceRefusal = QStringLiteral("not asked for");

bool WriteProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// Keeps CAP_SYS_ADMIN (mounting in the namespace's own mounts) and drops every
// other capability the new user namespace gave, so that the file permissions
// bind the test program as they bind its user.
bool KeepOnlyMountCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[CAP_SYS_ADMIN / 32].effective = data[CAP_SYS_ADMIN / 32].permitted = 1u << (CAP_SYS_ADMIN % 32);
    return ::syscall(SYS_capset, &header, data) == 0;
}

QString FillerPath(const QString &disk) { return QDir(disk).filePath(QStringLiteral(".filler")); }

} // namespace

SmallDisk::SmallDisk(const QString &size)
{
    if (::geteuid() != 0 && !gOwnUserNamespace) {
        unavailable_ = QStringLiteral("mounting a small disk needs root or a user namespace of the test program's own: ")
                     + gNamespaceRefusal;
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

bool EnterSmallDiskNamespace()
{
    if (::geteuid() == 0)
        return true;
    const QByteArray uid = QByteArray::number(::geteuid());
    const QByteArray gid = QByteArray::number(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        gNamespaceRefusal = QStringLiteral("unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The user stays who it is inside (its id mapped onto itself): only the
    // mount capability is kept.
    if (!WriteProcFile("/proc/self/setgroups", "deny") || !WriteProcFile("/proc/self/uid_map", uid + ' ' + uid + " 1")
        || !WriteProcFile("/proc/self/gid_map", gid + ' ' + gid + " 1") || !KeepOnlyMountCapability()) {
        gNamespaceRefusal = QStringLiteral("the new user namespace could not be set up: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    gOwnUserNamespace = true;
    return true;
}
