/*
 * Finds the POSIX locks a process holds on a file by matching its device and inode in /proc/locks.
 * DatabaseLocks gathers these for a database and its -wal and -shm files into one line. LostLocks
 * compares two such lines entry by entry.
 */
#include "testsupport/posixlocks.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

QStringList PosixLocksOn(const QString &path, qint64 pid)
{
    struct stat st {};
    // A file that cannot be stat'ed gives no entries, so a missing -wal or -shm adds nothing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // "1: POSIX  ADVISORY  READ 4242 08:02:131090 1073741826 1073741826"
    const QString device = QStringLiteral("%1:%2:%3")
                               .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(quint64(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/locks)")};
    QStringList held;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // After simplified, fields are: number, class, mode, kind, pid, device:inode, first byte,
        // last byte.
        const QStringList f = QString::fromLatin1(line).simplified().split(u' ');
        // a blocked request ("-> POSIX …") is no lock held
        if (f.size() < 8 || f[1] != QLatin1String("POSIX") || f[4].toLongLong() != pid || f[5] != device)
            continue;
        held << f[3] + u' ' + f[6] + u' ' + f[7];
    }
    // Sorting lets two readings compare equal whatever order /proc/locks listed them in.
    held.sort();
    return held;
}

std::string DatabaseLocks(const QString &databasePath, qint64 pid)
{
    QStringList held;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        // "-wal" becomes "wal" by skipping its dash; the empty suffix becomes "db".
        const QString name = *suffix ? QString::fromLatin1(suffix + 1) : QStringLiteral("db");
        for (const QString &lock : PosixLocksOn(databasePath + QLatin1String(suffix), pid))
            held << name + u' ' + lock;
    }
    return held.join(QStringLiteral("; ")).toStdString();
}

std::string LostLocks(const std::string &held, const std::string &now)
{
    const QString separator = QStringLiteral("; ");
    const QStringList still = QString::fromStdString(now).split(separator, Qt::SkipEmptyParts);
    QStringList lost;
    // Matching is on whole entry text, so a range that changed kind, such as READ to WRITE, counts
    // as lost.
    for (const QString &lock : QString::fromStdString(held).split(separator, Qt::SkipEmptyParts))
        if (!still.contains(lock))
            lost << lock;
    return lost.join(separator).toStdString();
}
