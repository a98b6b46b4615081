#include "core/util/durablewriter.h"

#include "core/util/fileutil.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary files of the FileBesideTarget objects alive.
std::mutex gBesideMutex;
QSet<QString> gBesideFiles;

void NoteBesideFile(const QString &path, bool alive)
{
    if (path.isEmpty())
        return;
    std::lock_guard lock(gBesideMutex);
    if (alive)
        gBesideFiles.insert(path);
    else
        gBesideFiles.remove(path);
}

// "<name>.XXXXXX": the temporary name QSaveFile and libzip give a file they
// write before renaming it over <name>.
bool TemporaryNameOf(const QString &fileName)
{
    static const QRegularExpression temporary(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));
    return temporary.match(fileName).hasMatch();
}

// The named regular files this process has opened for writing itself: not
// the standard streams, nor any file it was handed by the one that started
// it (a file handed over has no close-on-exec mark; Qt and SQLite open every
// file with one).
QStringList FilesOpenForWriting()
{
    QStringList paths;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.toInt() <= STDERR_FILENO)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        int flags = -1;
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("flags:"))
                flags = int(line.mid(6).trimmed().toInt(nullptr, 8));
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || !(flags & O_CLOEXEC))
            continue;
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (n <= 0 || target[0] != '/')
            continue;
        target[n] = '\0';
        const QString path = QFile::decodeName(QByteArray(target, int(n)));
        struct stat st {};
        if (path.endsWith(QLatin1String(" (deleted)")) || ::stat(target, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

// Syncs the file or folder `path`: 0, or the errno of the step that failed.
int SyncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (error == EINVAL) // a file system that has no sync for this kind of file: nothing more to do
        error = 0;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

} // namespace

bool SyncFileToDisk(const QString &path)
{
    return SyncPath(path, O_RDONLY) == 0;
}

namespace {

// Syncs the data of the file `path`, open as `fd` when that is the same
// file (a library may have renamed another file over the name since). 0, or
// the errno.
int SyncData(int fd, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat open {}, named {};
    if (fd >= 0 && ::fstat(fd, &open) == 0 && ::stat(name.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino)
        return ::fsync(fd) == 0 ? 0 : errno;
    const int byName = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (byName < 0)
        return errno;
    int error = ::fsync(byName) == 0 ? 0 : errno;
    if (::close(byName) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

namespace {

// Syncs the temporary file's data and closes it (`fd`, -1: by its name):
// 0, or the errno of the step that failed.
int SyncAndClose(int fd, const QString &temporary)
{
    int error = SyncData(fd, temporary);
    if (fd >= 0 && ::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno; // a file system that reports a lost write only here
    return error;
}

// Gives the file `from` the name `to` only when no file has it: 0, or the
// errno (EEXIST: the name is taken, nothing changed). A file system without
// such a rename gets a hard link under the new name and loses the old one.
int RenameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

} // namespace

int FinishReplacing(int fd, const QString &temporary, const QString &target)
{
    int error = SyncAndClose(fd, temporary);
    if (error == 0
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(QFile::encodeName(temporary).constData());
        return error;
    }
    // the folder holds the new name: until it is synced, a power cut may undo the rename
    return SyncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

bool ReplaceFile(const QString &from, const QString &to)
{
    int error = SyncData(-1, from);
    if (error == 0
        && std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        error = errno;
    if (error != 0) {
        errno = error;
        return false;
    }
    if (const int synced = SyncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY); synced != 0) {
        errno = synced;
        return false;
    }
    return true;
}

namespace {

// "." + the target's stem, at most kBesideStemKept characters (the name
// must leave room for the suffix): how the temporary files beside a target
// begin.
QString BesideNameStart(const QFileInfo &target)
{
    QString stem = target.completeBaseName();
    if (stem.size() > kBesideStemKept) {
        stem.truncate(kBesideStemKept);
        if (stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return u'.' + stem;
}

// libzip writes an archive beside the file it is to become: "<name>.XXXXXX".
const QString kLibzipTemporarySuffix = QStringLiteral("\\.[A-Za-z0-9]{6}");

// The form of every temporary file a FileBesideTarget makes.
const QString kBesideSuffix = QStringLiteral("-[A-Za-z0-9]{6}\\.part");

// Six letters or digits, as mkstemp would choose them.
QString RandomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < 6; ++i)
        out += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return out;
}

} // namespace

// The temporary file as a random-access device: writes at the device's
// position, each checked through the owner.
class FileBesideTarget::Device : public QIODevice {
public:
    explicit Device(FileBesideTarget &owner) : owner_(owner) { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    qint64 size() const override
    {
        struct stat st {};
        return owner_.fd_ >= 0 && ::fstat(owner_.fd_, &st) == 0 ? qint64(st.st_size) : 0;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (owner_.fd_ < 0)
            return -1;
        for (;;) {
            const ssize_t n = ::pread(owner_.fd_, data, size_t(maxSize), off_t(pos()));
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (owner_.fd_ >= 0 && done < size) {
            const ssize_t n = ::pwrite(owner_.fd_, data + done, size_t(size - done), off_t(pos() + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                owner_.fail(n < 0 ? errno : ENOSPC);
                return -1;
            }
            done += n;
        }
        return owner_.fd_ >= 0 ? done : -1;
    }

private:
    FileBesideTarget &owner_;
};

FileBesideTarget::FileBesideTarget(const QString &target, int mode, const Announce &announce) : target_(target)
{
    error_ = NonRegularTargetRefusal(target);
    if (!error_.isEmpty())
        return;
    const QFileInfo info(target);
    struct stat st {};
    const mode_t permissions = mode >= 0 ? mode_t(mode)
                               : ::stat(QFile::encodeName(target).constData(), &st) == 0 ? (st.st_mode & 07777)
                                                                                        : mode_t(0644);
    const QString start = QDir(info.absolutePath()).filePath(BesideNameStart(info) + u'-');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = start + RandomSuffix() + QStringLiteral(".part");
        if (announce) {
            if (const QString refused = announce(candidate); !refused.isEmpty()) {
                error_ = refused;
                return;
            }
        }
        fd_ = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     permissions);
        if (fd_ >= 0) {
            ::fchmod(fd_, permissions); // whatever the umask took away
            tempPath_ = candidate;
            NoteBesideFile(tempPath_, true);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    errorNumber_ = errno;
    error_ = WriteFailureText(errorNumber_);
}

FileBesideTarget::~FileBesideTarget()
{
    discard();
}

void FileBesideTarget::fail(int error)
{
    errorNumber_ = error;
    error_ = WriteFailureText(error);
    discard();
}

bool FileBesideTarget::write(const char *data, qint64 size)
{
    if (fd_ < 0)
        return false;
    if (const int error = WriteWhole(fd_, data, size); error != 0) {
        fail(error);
        return false;
    }
    return true;
}

QIODevice *FileBesideTarget::device()
{
    if (!device_)
        device_ = std::make_unique<Device>(*this);
    return device_.get();
}

bool FileBesideTarget::commit()
{
    if (tempPath_.isEmpty())
        return false;
    error_ = NonRegularTargetRefusal(target_);
    if (!error_.isEmpty()) {
        discard();
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    const int error = FinishReplacing(fd, tempPath_, target_);
    NoteBesideFile(tempPath_, false);
    tempPath_.clear(); // renamed into place, or removed by the failure
    if (error != 0) {
        errorNumber_ = error;
        error_ = WriteFailureText(error);
        return false;
    }
    return true;
}

QString FileBesideTarget::commitUnderANewName(const QStringList &names)
{
    if (tempPath_.isEmpty())
        return {};
    int error = SyncAndClose(std::exchange(fd_, -1), tempPath_);
    QString placed;
    for (const QString &name : names) {
        if (error != 0)
            break;
        // a name taken by anything (a file, a folder, a link) is passed over
        error = RenameWithoutReplacing(tempPath_, name);
        if (error == 0) {
            placed = name;
            break;
        }
        if (error == EEXIST)
            error = 0;
    }
    if (placed.isEmpty()) {
        ::unlink(QFile::encodeName(tempPath_).constData());
        errorNumber_ = error != 0 ? error : EEXIST;
        error_ = WriteFailureText(errorNumber_);
    } else if (const int synced = SyncPath(QFileInfo(placed).absolutePath(), O_RDONLY | O_DIRECTORY); synced != 0) {
        errorNumber_ = synced; // the name is there, but a power cut may undo it
        error_ = WriteFailureText(synced);
        ::unlink(QFile::encodeName(placed).constData());
        placed.clear();
    }
    NoteBesideFile(tempPath_, false);
    tempPath_.clear();
    return placed;
}

void FileBesideTarget::discard()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!tempPath_.isEmpty())
        ::unlink(QFile::encodeName(tempPath_).constData());
    NoteBesideFile(tempPath_, false);
    tempPath_.clear();
}

QString WriteFileDurably(const QString &target, const QByteArray &bytes, int mode)
{
    FileBesideTarget out(target, mode);
    if (out.isReady() && out.write(bytes) && out.commit())
        return {};
    return out.error();
}

QString WriteFileFailureText(const QString &path, const QString &reason)
{
    return QStringLiteral("无法写入“%1”：%2")
        .arg(QuotedOutsideName(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName()), reason);
}

QStringList UnfinishedFiles()
{
    QStringList files;
    QList<QString> beside;
    {
        std::lock_guard lock(gBesideMutex);
        beside = gBesideFiles.values();
    }
    for (const QString &path : std::as_const(beside)) {
        const QFileInfo info(path);
        if (info.exists())
            files << path;
        const QRegularExpression zipTemp(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(info.fileName()) + kLibzipTemporarySuffix));
        for (const QString &name : info.dir().entryList(QDir::Files | QDir::Hidden))
            if (zipTemp.match(name).hasMatch())
                files << info.dir().filePath(name);
    }
    for (const QString &path : FilesOpenForWriting())
        if (TemporaryNameOf(QFileInfo(path).fileName()) && !files.contains(path))
            files << path;
    return files;
}

namespace {

// The files of `folder` whose names match `pattern` whole.
QStringList FilesMatching(const QDir &folder, const QString &pattern)
{
    const QRegularExpression form(QRegularExpression::anchoredPattern(pattern));
    QStringList found;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (form.match(name).hasMatch())
            found << folder.filePath(name);
    return found;
}

} // namespace

QStringList LeftTemporaryFiles(const QString &temporary)
{
    const QFileInfo info(temporary);
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("\\..*") + kBesideSuffix));
    if (!info.isAbsolute() || !form.match(info.fileName()).hasMatch())
        return {};
    return FilesMatching(info.dir(), QRegularExpression::escape(info.fileName()) + u'(' + kLibzipTemporarySuffix
                                         + QStringLiteral(")?"));
}

QStringList TemporariesBesideTarget(const QString &target)
{
    const QFileInfo info(target);
    if (info.fileName().isEmpty() || info.completeBaseName().size() >= kBesideStemKept)
        return {};
    return FilesMatching(QDir(info.absolutePath()), QRegularExpression::escape(BesideNameStart(info)) + kBesideSuffix
                                                        + u'(' + kLibzipTemporarySuffix + QStringLiteral(")?"));
}

QStringList RemoveUnfinishedFiles()
{
    QStringList removed;
    for (const QString &path : UnfinishedFiles())
        if (QFile::remove(path))
            removed << path;
    return removed;
}
