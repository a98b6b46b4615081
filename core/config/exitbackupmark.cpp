#include "core/config/exitbackupmark.h"

#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"
#include "core/util/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMarkPrefix = QStringLiteral(".exit-backup-owed-");

// This run's mark: its path and the descriptor that holds its lock.
QMutex gMarkMutex;
QString gMarkPath;
int gMarkFd = -1;

// The mark at `path`, open and locked: -1 when its run holds it, or it is
// gone or no file of its own.
int LockMark(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat open {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode)
        || ::lstat(QFile::encodeName(path).constData(), &named) != 0 || open.st_ino != named.st_ino
        || open.st_dev != named.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The login time a mark holds (at most one line).
QString LoginTimeOf(int fd)
{
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    return n > 0 ? QString::fromUtf8(text, int(n)).section(u'\n', 0, 0).trimmed() : QString();
}

// Makes and locks this run's mark; empty when it is made, otherwise why not.
QString MakeMark()
{
    const QByteArray text = NowText().toUtf8() + '\n';
    int error = EAGAIN;
    for (int attempt = 0; attempt < 10; ++attempt) {
        QByteArray name = QFile::encodeName(
            QDir(gExeDir).filePath(kMarkPrefix + QStringLiteral("%1-XXXXXX").arg(QCoreApplication::applicationPid())));
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            break;
        }
        // another login may take it between its making and its lock: then
        // it is theirs, and another is made
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (::write(fd, text.constData(), size_t(text.size())) != ssize_t(text.size()) || ::fsync(fd) != 0) {
            error = errno ? errno : ENOSPC;
            ::unlink(name.constData());
            ::close(fd);
            break;
        }
        gMarkPath = QFile::decodeName(name);
        gMarkFd = fd;
        return {};
    }
    return SystemErrorText(error);
}

} // namespace

QString MissedExitBackupText(const QString &loginTime)
{
    return QStringLiteral("上次退出备份未能完成或未能记下：%1 登录的那次运行退出时没有留下退出备份的记录"
                          "（程序文件夹所在的磁盘可能已满，或程序没有正常退出），请检查磁盘空间，并用“手动备份”备份一次数据。")
        .arg(loginTime.isEmpty() ? QStringLiteral("（时间不详）") : loginTime);
}

QString TakeMissedExitBackupsAndMarkThisRun()
{
    QMutexLocker lock(&gMarkMutex);
    QStringList told;
    const QDir folder(gExeDir);
    for (const QString &name :
         folder.entryList({kMarkPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = folder.filePath(name);
        if (path == gMarkPath)
            continue;
        const int fd = LockMark(path);
        if (fd < 0)
            continue; // its run goes on
        told << MissedExitBackupText(LoginTimeOf(fd));
        QFile::remove(path);
        ::close(fd);
    }
    if (gMarkFd < 0 && ReadConfigInt(kBakCfgSection, QStringLiteral("B_flag0"), 1) == 1) {
        if (const QString why = MakeMark(); !why.isEmpty())
            WriteErrorLog(0, -1, -1, kExitBackupMarkLogCode,
                          QStringLiteral("退出备份的标记未能写入程序文件夹（%1）：下次登录无法得知本次的退出备份是否完成").arg(why));
    }
    return told.join(u'\n');
}

void SettleExitBackupMark()
{
    QMutexLocker lock(&gMarkMutex);
    if (gMarkFd < 0)
        return;
    QFile::remove(gMarkPath);
    ::close(gMarkFd);
    gMarkFd = -1;
    gMarkPath.clear();
}

void AbandonExitBackupMarkForTests()
{
    QMutexLocker lock(&gMarkMutex);
    if (gMarkFd >= 0)
        ::close(gMarkFd);
    gMarkFd = -1;
    gMarkPath.clear();
}
