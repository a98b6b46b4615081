/*
 * As root the immutable attribute is set through the chattr command; otherwise every write bit is
 * cleared from the file and from its folder. Either way a write-append open is tried afterwards,
 * and ok_ is true only when that open fails; if it succeeds, undo restores the file at once.
 */
#include "testsupport/unwritablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kWrite = QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther;

bool Chattr(const QString &flag, const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {flag, path});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

UnwritableFile::UnwritableFile(QString path) : path_(std::move(path))
{
    if (geteuid() == 0) {
        immutable_ = Chattr(QStringLiteral("+i"), path_);
    } else {
        QFile::setPermissions(path_, QFile::permissions(path_) & ~kWrite);
        const QString dir = QFileInfo(path_).absolutePath();
        QFile::setPermissions(dir, QFile::permissions(dir) & ~kWrite);
    }
    QFile probe(path_);
    ok_ = !probe.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!ok_)
        undo();
}

UnwritableFile::~UnwritableFile()
{
    undo();
}

void UnwritableFile::undo()
{
    if (immutable_) {
        Chattr(QStringLiteral("-i"), path_);
        immutable_ = false;
        return;
    }
    // Root without the immutable attribute changed no permissions, so it has nothing to restore;
    // only the owner and user write bits come back.
    if (geteuid() != 0) {
        const QString dir = QFileInfo(path_).absolutePath();
        QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        QFile::setPermissions(path_, QFile::permissions(path_) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    }
}
