#include "testsupport/smalldisk.h"

#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A user who is not root mounts through a small process of the test
// program's own, started before any thread: it alone holds the mount
// capability of the program's user namespace. The test program itself keeps
// no capability, so it stands to the processes it starts (a reader helper
// that opens /proc/<test>/fd/N, say) exactly as a program of that user does.
int gMounter = -1; // the socket to that process; -1 without it
std::mutex gMounterLock;
QString gNamespaceRefusal = QStringLiteral("not asked for");

struct MountRequest {
    char unmount = 0;   // 0: mount a tmpfs, 1: detach what is mounted there
    char size[32] = {}; // "200m"
    char path[PATH_MAX] = {};
};

bool WriteProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

bool SetCapabilities(quint32 mask)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[0].effective = data[0].permitted = mask;
    return ::syscall(SYS_capset, &header, data) == 0;
}

int MountNow(const MountRequest &r)
{
    if (r.unmount)
        return ::umount2(r.path, MNT_DETACH) == 0 ? 0 : errno;
    const QByteArray options = QByteArray("size=") + r.size;
    return ::mount("tmpfs", r.path, "tmpfs", 0, options.constData()) == 0 ? 0 : errno;
}

// The mounting process: answers each request with 0 or the errno of the
// mount, and ends with the test program (its socket closes, or the death
// signal comes).
[[noreturn]] void ServeMounts(int socket, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(0);
    // the mount capability alone: file permissions bind it as they bind its user
    SetCapabilities(1u << CAP_SYS_ADMIN);
    for (;;) {
        MountRequest r;
        const ssize_t n = ::recv(socket, &r, sizeof r, 0);
        if (n != ssize_t(sizeof r))
            ::_exit(0);
        r.size[sizeof r.size - 1] = r.path[sizeof r.path - 1] = 0;
        const int answer = MountNow(r);
        if (::send(socket, &answer, sizeof answer, MSG_NOSIGNAL) != ssize_t(sizeof answer))
            ::_exit(0);
    }
}

// 0, or the errno of the mount (EPIPE when the mounting process is gone).
int AskMounter(bool unmount, const QByteArray &size, const QByteArray &path)
{
    MountRequest r;
    r.unmount = unmount ? 1 : 0;
    if (size.size() >= qsizetype(sizeof r.size) || path.size() >= qsizetype(sizeof r.path))
        return ENAMETOOLONG;
    std::memcpy(r.size, size.constData(), size_t(size.size()));
    std::memcpy(r.path, path.constData(), size_t(path.size()));
    std::lock_guard<std::mutex> hold(gMounterLock);
    int answer = EPIPE;
    if (::send(gMounter, &r, sizeof r, MSG_NOSIGNAL) != ssize_t(sizeof r)
        || ::recv(gMounter, &answer, sizeof answer, 0) != ssize_t(sizeof answer))
        return EPIPE;
    return answer;
}

QString FillerPath(const QString &disk) { return QDir(disk).filePath(QStringLiteral(".filler")); }

} // namespace

SmallDisk::SmallDisk(const QString &size)
{
    const bool root = ::geteuid() == 0;
    if (!root && gMounter < 0) {
        unavailable_ = QStringLiteral("mounting a small disk needs root or a user namespace of the test program's own: ")
                     + gNamespaceRefusal;
        return;
    }
    const QByteArray where = QFile::encodeName(mountPoint_.path());
    int error = 0;
    if (root) {
        // root mounts in a mount namespace of the calling thread: no other
        // thread, and nothing outside the test program, sees the disk
        const QByteArray options = "size=" + size.toLatin1();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) != 0)
            error = errno;
    } else {
        // in the program's own mount namespace: nothing outside it sees the disk
        error = AskMounter(false, size.toLatin1(), where);
    }
    if (error != 0) {
        unavailable_ = QStringLiteral("no small disk can be mounted here: ") + QString::fromLocal8Bit(std::strerror(error));
        return;
    }
    mounted_ = true;
    MakeFixtureTemplates(); // on the real disk: the next small disk needs them too
    previousTmp_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", where);
}

SmallDisk::~SmallDisk()
{
    if (!mounted_)
        return;
    if (previousTmp_.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTmp_);
    const QByteArray where = QFile::encodeName(mountPoint_.path());
    if (::geteuid() == 0)
        ::umount2(where.constData(), MNT_DETACH);
    else
        AskMounter(true, QByteArray(), where);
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
    const auto refused = [](const char *what) {
        gNamespaceRefusal = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        SetCapabilities(0);
        return false;
    };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return refused("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    // The user stays who it is inside (its id mapped onto itself).
    if (!WriteProcFile("/proc/self/setgroups", "deny") || !WriteProcFile("/proc/self/uid_map", uid + ' ' + uid + " 1")
        || !WriteProcFile("/proc/self/gid_map", gid + ' ' + gid + " 1"))
        return refused("the new user namespace could not be set up");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return refused("the program's mounts could not be made its own");
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return refused("socketpair");
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return refused("fork");
    }
    if (child == 0) {
        ::close(pair[0]);
        ServeMounts(pair[1], parent);
    }
    ::close(pair[1]);
    // the test program itself keeps no capability at all
    if (!SetCapabilities(0)) {
        ::close(pair[0]);
        return refused("capset");
    }
    gMounter = pair[0];
    return true;
}
