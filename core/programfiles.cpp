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

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path as a fallback for one the kernel could not open: made absolute
// and cleaned as text.
QString TextualPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The path with every existing part resolved, so that two spellings of one
// place compare equal; one that cannot be resolved (KernelPath) is cleaned
// as text.
QString ResolvedPath(const QString &path)
{
    return KernelPath(path).value_or(TextualPath(path));
}

// Both exist and are one file (a hard link, or a link the path did not show).
bool SameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

std::optional<QString> KernelPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // the kernel follows at most 40 links in one lookup
    constexpr int kMaxLinks = 40;
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QStringList todo = absolute.split(u'/', Qt::SkipEmptyParts);
    QString real = QStringLiteral("/"); // what is resolved so far: exists, no link in it
    QStringList rest;                   // the parts after the first one that does not exist
    int links = 0;
    const auto join = [](const QString &folder, const QString &name) {
        return folder == u'/' ? u'/' + name : folder + u'/' + name;
    };
    while (!todo.isEmpty()) {
        const QString part = todo.takeFirst();
        if (!rest.isEmpty()) {
            // below a missing folder nothing is looked up: the kernel would
            // fail, and ".." there names no folder of its own
            if (part == u"..")
                return std::nullopt;
            if (part != u'.')
                rest.append(part);
            continue;
        }
        if (part == u'.')
            continue;
        if (part == u"..") { // the parent of the real folder reached, links already followed
            const qsizetype slash = real.lastIndexOf(u'/');
            real = slash <= 0 ? QStringLiteral("/") : real.left(slash);
            continue;
        }
        const QString next = join(real, part);
        const QByteArray encoded = QFile::encodeName(next);
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0) {
            if (errno != ENOENT)
                return std::nullopt; // a folder it may not look into, a name too long …
            rest.append(part);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return std::nullopt;
            QByteArray target(qMax<qsizetype>(st.st_size, 255) + 1, Qt::Uninitialized);
            const ssize_t n = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
            if (n <= 0 || n >= target.size())
                return std::nullopt;
            target.truncate(n);
            const QString to = QFile::decodeName(target);
            // the link's text takes its place; an absolute one starts anew
            todo = to.split(u'/', Qt::SkipEmptyParts) + todo;
            if (to.startsWith(u'/'))
                real = QStringLiteral("/");
            continue;
        }
        if (!todo.isEmpty() && !S_ISDIR(st.st_mode))
            return std::nullopt; // a file taken for a folder
        real = next;
    }
    for (const QString &part : std::as_const(rest))
        real = join(real, part);
    return real;
}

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
