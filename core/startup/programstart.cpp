/*
 * Starts a new instance with posix_spawn and hands it the write end of a close-on-exec pipe,
 * placed on descriptor 9 and named by an environment variable. The starter polls the read end: one
 * byte means the instance is up, and the end of the pipe means it closed it or ended, which
 * waitpid tells apart. SignalProgramUp is the child's side: it writes that byte once and removes
 * the variable.
 */
#include "core/startup/programstart.h"

#include "core/util/systemerror.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

// Where the new instance finds the pipe's writing end.
constexpr char kVariable[] = "PROPFEE_STARTED_FD";
constexpr int kChildFd = 9; // a number a shell can name too ("printf x >&9")

QString SystemText(int error)
{
    return SystemErrorText(error);
}

// How a reaped child ended.
QString EndText(int status)
{
    if (WIFEXITED(status))
        return QStringLiteral("新启动的程序随即退出，退出码 %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("新启动的程序随即被信号 %1 终止").arg(WTERMSIG(status));
    return QStringLiteral("新启动的程序随即退出");
}

// Moves `fd` off the child's number, so that dup2 in the child really
// makes a new descriptor without close-on-exec.
int AwayFromChildFd(int fd)
{
    // F_DUPFD_CLOEXEC picks the lowest free number from 10 up and keeps close-on-exec. Only the
    // child's dup2 target 9 is ever inherited.
    if (fd != kChildFd)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kChildFd + 1);
    ::close(fd);
    return moved;
}

} // namespace

ProgramStart StartProgramAndWatch(const QString &program, const QStringList &arguments, int limitMs)
{
    ProgramStart out;
    int fds[2];
    // Both ends are close-on-exec, so no process spawned meanwhile inherits them. The child gets
    // only the write end, and only through the dup2 below.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        out.reason = SystemText(errno);
        return out;
    }
    fds[0] = AwayFromChildFd(fds[0]);
    fds[1] = AwayFromChildFd(fds[1]);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> args{path};
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray prefix = QByteArray(kVariable) + '=';
    QByteArray own = prefix + QByteArray::number(kChildFd);
    std::vector<char *> envp;
    // Any inherited PROPFEE_STARTED_FD entry is dropped, so the child sees exactly one, with value
    // 9.
    for (char **e = environ; e && *e; ++e) {
        if (std::strncmp(*e, prefix.constData(), size_t(prefix.size())) != 0)
            envp.push_back(*e);
    }
    envp.push_back(own.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A session of its own detaches the child from this process's terminal. The mask is emptied
    // and SIGPIPE and SIGCHLD are reset to default, because a blocked mask and ignored signals
    // would otherwise carry over through exec.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        // posix_spawn returns its error number rather than setting errno.
        out.reason = SystemText(spawned);
        return out;
    }

    // Up, or the end of the pipe (the program ended or let go of it), or the limit.
    QElapsedTimer clock;
    clock.start();
    bool heard = false;
    for (;;) {
        // The time left is recomputed each round, so retries after EINTR do not stretch the total
        // past limitMs.
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout (0) or a poll error ends the wait, and the start counts as Up.
        if (ready <= 0)
            break;
        char byte = 0;
        const ssize_t n = ::read(fds[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // One byte read is the signal. A read of 0 means every write end is closed.
        heard = n == 1;
        if (!heard) { // the pipe's end: give the program a moment to be reaped
            // The child may close the pipe a moment before it exits, so it is polled up to 50
            // times 10 ms apart, about half a second. If it still runs, or waitpid fails, the
            // outcome is Up.
            for (int i = 0; i < 50; ++i) {
                int status = 0;
                const pid_t done = ::waitpid(pid, &status, WNOHANG);
                if (done == pid) {
                    ::close(fds[0]);
                    out.outcome = ProgramStart::Ended;
                    out.reason = EndText(status);
                    return out;
                }
                if (done < 0)
                    break;
                ::usleep(10'000);
            }
        }
        break;
    }
    ::close(fds[0]);
    out.outcome = ProgramStart::Up;
    return out;
}

void SignalProgramUp()
{
    const QByteArray value = qgetenv(kVariable);
    // Empty means this process was not started by StartProgramAndWatch.
    if (value.isEmpty())
        return;
    // Removed before use, so programs this instance starts later do not inherit the claim, and a
    // second call finds nothing.
    qunsetenv(kVariable);
    bool ok = false;
    const int fd = value.toInt(&ok);
    if (!ok || fd < 0)
        return;
    const char byte = '1';
    // Retried only when a signal interrupts the write. Any other failure is dropped, and the
    // descriptor is closed either way.
    while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}
