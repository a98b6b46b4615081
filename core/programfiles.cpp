#include "core/programfiles.h"

#include "core/auth/rememberedlogin.h"
#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/heldworkfolder.h"
#include "core/paths.h"
#include "core/util/fileutil.h"
#include "core/util/secretstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// The path with every existing part resolved (links, "..", "."), so that two
// spellings of one place compare equal; the part that does not exist yet
// is appended as written.
QString ResolvedPath(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList missing;
    while (!info.exists() && !info.isRoot() && !info.fileName().isEmpty()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString resolved = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString &part : std::as_const(missing))
        resolved = QDir(resolved).filePath(part);
    return QDir::cleanPath(resolved);
}

// Both exist and are one file (a hard link, or a link the path did not show).
bool SameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

QString ProgramWorkFolder()
{
    return ExePath(QStringLiteral("T_Zip"));
}

bool IsArchiveNoteName(const QString &fileName)
{
    static const QRegularExpression note(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(kArchiveNoteName) + QStringLiteral("(-[A-Za-z0-9]{6})?")));
    return note.match(fileName).hasMatch();
}

void EmptyWorkFolder(const QString &folder)
{
    DeleteFolderContents(folder, [](const QFileInfo &entry) {
        if (entry.isDir() && !entry.isSymLink() && IsHeldWorkFolderName(entry.fileName()))
            return !RemoveWorkFolderIfNotHeld(entry.absoluteFilePath()); // work of another instance stays
        return !entry.isDir() && IsArchiveNoteName(entry.fileName());
    });
}

QStringList ProgramFiles()
{
    QStringList files;
    for (DatabaseKind kind : kAllDatabaseKinds) {
        const QString db = DatabaseFilePath(kind);
        files << db << db + QStringLiteral("-wal") << db + QStringLiteral("-shm") << db + QStringLiteral("-journal");
    }
    files << ConfigIniPath() << SecretKeyPath() << RememberTokenPath();
    if (QCoreApplication::instance())
        files << QCoreApplication::applicationFilePath();
    return files;
}

bool IsProgramDatabaseFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString resolved = ResolvedPath(path);
    for (DatabaseKind kind : kAllDatabaseKinds) {
        const QString db = DatabaseFilePath(kind);
        for (const QString &file : {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")}) {
            if (resolved == ResolvedPath(file) || SameFile(resolved, file))
                return true;
        }
    }
    return false;
}

QString ProgramFileTargetRefusal(const QString &target)
{
    if (target.isEmpty())
        return QString();
    const QString resolved = ResolvedPath(target);
    const QString work = ResolvedPath(ProgramWorkFolder());
    if (resolved == work || resolved.startsWith(work + u'/'))
        return QStringLiteral("不能保存到程序的工作目录（%1），请另选位置！").arg(QDir::toNativeSeparators(work));
    for (const QString &file : ProgramFiles()) {
        if (resolved == ResolvedPath(file) || SameFile(resolved, file))
            return QStringLiteral("不能覆盖程序正在使用的文件（%1），请另选位置！")
                .arg(QDir::toNativeSeparators(QFileInfo(file).fileName()));
    }
    return NonRegularTargetRefusal(target);
}

QString ProgramFileReachedBy(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString resolved = ResolvedPath(path);
    for (const QString &file : ProgramFiles()) {
        if (resolved == ResolvedPath(file) || SameFile(resolved, file))
            return QDir::toNativeSeparators(file);
    }
    if (gExeDir.isEmpty())
        return {};
    const QString folder = ResolvedPath(gExeDir);
    if (resolved == folder || resolved.startsWith(folder == u'/' ? folder : folder + u'/'))
        return QDir::toNativeSeparators(resolved);
    return {};
}
