#include "core/util/fileutil.h"

#include "core/paths.h"
#include "core/programfiles.h"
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
#include <cstdlib>
#include <cstring>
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

constexpr QDir::Filters kAllEntries =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

void CopyFolderInto(const QString &source, const QString &target, const QString &skip)
{
    if (!QDir().mkpath(target))
        return;
    const QFileInfoList entries = QDir(source).entryInfoList(kAllEntries);
    for (const QFileInfo &entry : entries) {
        const QString to = QDir(target).filePath(entry.fileName());
        if (entry.isDir()) {
            if (entry.isSymLink() || entry.absoluteFilePath() == skip)
                continue;
            CopyFolderInto(entry.absoluteFilePath(), to, skip);
        } else if (entry.isFile()) {
            if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
                QFile::remove(to);
            QFile::copy(entry.absoluteFilePath(), to);
        }
    }
}

} // namespace

void CopyFolder(const QString &source, const QString &target)
{
    const QFileInfo src(source);
    if (source.isEmpty() || !src.isDir())
        return;
    const QString targetPath = QFileInfo(target).absoluteFilePath();
    CopyFolderInto(src.absoluteFilePath(), targetPath, QDir::cleanPath(targetPath));
}

void DeleteFolderContents(const QString &folder, const std::function<bool(const QFileInfo &)> &keep)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(kAllEntries);
    for (const QFileInfo &entry : entries) {
        if (keep && keep(entry))
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            DeleteFolderContents(entry.absoluteFilePath());
            QDir().rmdir(entry.absoluteFilePath());
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

void ClearTmpFolder()
{
    const QString tmp = ExePath(QStringLiteral("Tmp"));
    if (!QFileInfo(tmp).isDir())
        return;
    DeleteFolderContents(tmp);
    QDir().rmdir(tmp);
}

QString SanitizedFileName(const QString &name)
{
    constexpr qsizetype kMaxLength = 120;
    QString base = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    for (QChar &c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"<>:\"|?*").contains(c))
            c = u'_';
    }
    while (!base.isEmpty() && base.front().isSpace())
        base.remove(0, 1);
    while (!base.isEmpty() && (base.back().isSpace() || base.back() == u'.'))
        base.chop(1);
    if (base.size() > kMaxLength) {
        base.truncate(kMaxLength);
        if (base.back().isHighSurrogate())
            base.chop(1);
    }
    if (base.isEmpty())
        return QStringLiteral("_");
    return base;
}

namespace {

// Whether a character (a whole code point) shows nothing or may not be shown
// as itself: format characters (zero-width spaces, direction marks and
// overrides), controls, surrogates, private use, unassigned code points and
// line or paragraph separators.
bool Invisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString CleanFileStem(QStringView stem, bool visibleOnly)
{
    QString out;
    out.reserve(stem.size());
    for (qsizetype i = 0; i < stem.size();) {
        const QChar c = stem[i];
        if (c == u'.' && i + 1 < stem.size() && stem[i + 1] == u'.') {
            while (i < stem.size() && stem[i] == u'.')
                ++i;
            out += u'_';
            continue;
        }
        const bool pair = c.isHighSurrogate() && i + 1 < stem.size() && stem[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, stem[i + 1]) : c.unicode();
        if (code < 0x20 || code == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c) || (visibleOnly && Invisible(code)))
            out += u'_';
        else
            out += stem.mid(i, pair ? 2 : 1);
        i += pair ? 2 : 1;
    }
    while (!out.isEmpty() && (out.front().isSpace() || out.front() == u'.'))
        out.remove(0, 1);
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

QString BoundedFileName(const QString &stem, const QString &extension, const QString &fallback, int maxBytes)
{
    QString base = CleanFileStem(stem);
    if (base.isEmpty())
        base = CleanFileStem(fallback);
    if (base.isEmpty())
        base = QStringLiteral("_");
    const qsizetype room = maxBytes - extension.toUtf8().size();
    if (base.size() > room) // a character takes one byte at least
        base.truncate(qMax<qsizetype>(room, 0));
    if (!base.isEmpty() && base.back().isHighSurrogate())
        base.chop(1);
    while (!base.isEmpty() && base.toUtf8().size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + extension;
}

namespace {

bool SyncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Opens `path` for reading without waiting for a writer (a FIFO) or a
// device, and tells what it is. -1, with errno, when it cannot be opened.
int OpenWithoutWaiting(const QString &path, struct stat *st)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool IsMissing(const QString &path, int error)
{
    return error == ENOENT && !QFileInfo(path).isSymLink(); // a dangling link is there, but fails
}

// The words of both refusals of a file that is no regular file: the writer's
// ("不能保存到") and the reader's ("不能读取").
QString NotRegularText(const QString &path, mode_t mode, const QString &action, const QString &remedy)
{
    const QString name = QuotedOutsideName(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName());
    const QString what = S_ISDIR(mode) ? QStringLiteral("文件夹") : QStringLiteral("设备、管道等特殊文件");
    return QStringLiteral("%1“%2”：它是%3，不是普通文件，%4").arg(action, name, what, remedy);
}

} // namespace

BoundedFile ReadBoundedFile(const QString &path, qint64 maxBytes)
{
    BoundedFile out;
    struct stat st {};
    const int fd = OpenWithoutWaiting(path, &st);
    if (fd < 0) {
        const int error = errno;
        out.status = IsMissing(path, error) ? BoundedFile::Missing : BoundedFile::Failed;
        out.error = SystemErrorText(error);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.status = BoundedFile::NotRegular;
    } else if (st.st_size > maxBytes) {
        out.status = BoundedFile::TooLarge;
        out.size = st.st_size;
    } else {
        out.bytes.resize(maxBytes + 1);
        qsizetype got = 0;
        while (got < out.bytes.size()) {
            const ssize_t n = ::read(fd, out.bytes.data() + got, size_t(out.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        out.bytes.truncate(got);
        out.size = got;
        out.status = got > maxBytes ? BoundedFile::TooLarge : BoundedFile::Read;
        if (got > maxBytes)
            out.bytes.clear();
    }
    ::close(fd);
    return out;
}

ChosenFile::ChosenFile(const QString &path) : path_(path)
{
    struct stat st {};
    if (path.isEmpty()) {
        status_ = Missing;
        error_ = SystemErrorText(ENOENT);
        return;
    }
    if (IsProgramDatabaseFile(path)) { // never opened: its close would drop SQLite's locks
        status_ = NotRegular;
        error_ = QStringLiteral("不能读取“%1”：它是程序正在使用的数据库文件，请另选文件！")
                     .arg(QuotedOutsideName(QFileInfo(path).fileName()));
        return;
    }
    fd_ = OpenWithoutWaiting(path, &st);
    if (fd_ < 0) {
        const int error = errno;
        status_ = IsMissing(path, error) ? Missing : Failed;
        error_ = SystemErrorText(error);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        status_ = NotRegular;
        error_ = NotRegularText(path, st.st_mode, QStringLiteral("不能读取"), QStringLiteral("请另选文件！"));
        return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK); // a regular file never waits anyway
    status_ = Open;
    size_ = st.st_size;
}

ChosenFile::~ChosenFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString ChosenFile::readName() const
{
    if (fd_ < 0)
        return {};
    // The descriptor's entry under /proc opens the very file that was checked
    // (wherever its name went since), also in a helper process of ours.
    const QString name = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd_);
    return QFileInfo::exists(name) ? name : path_;
}

QByteArray ChosenFile::head(qsizetype bytes) const
{
    return ReadFromStart(fd_, bytes);
}

QByteArray ReadFromStart(int fd, qsizetype bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (fd >= 0 && got < bytes) {
        const ssize_t n = ::pread(fd, out.data() + got, size_t(bytes - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    out.truncate(got);
    return out;
}

bool ChosenFile::openIn(QFile &file)
{
    if (fd_ < 0)
        return false;
    if (!file.open(fd_, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    fd_ = -1; // the QFile closes it
    return true;
}

QString NonRegularSourceRefusal(const QString &path)
{
    const ChosenFile chosen(path);
    return chosen.status() == ChosenFile::NotRegular ? chosen.error() : QString();
}

QString ReadFailureText(const QString &path, const QString &reason)
{
    return QStringLiteral("无法读取“%1”：%2").arg(QuotedOutsideName(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName()), reason);
}

int WriteWhole(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC; // nothing written: the disk took no more
        data += n;
        size -= n;
    }
    return 0;
}

QString WriteFailureText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EFBIG:
        return SystemErrorText(error);
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    default:
        return QStringLiteral("写入失败（%1）").arg(SystemErrorText(error));
    }
}

bool SyncFileToDisk(const QString &path)
{
    return SyncPath(path, O_RDONLY);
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

int FinishReplacing(int fd, const QString &temporary, const QString &target)
{
    int error = SyncData(fd, temporary);
    if (fd >= 0 && ::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno; // a file system that reports a lost write only here
    if (error == 0
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(QFile::encodeName(temporary).constData());
        return error;
    }
    SyncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
    return 0;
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
    SyncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

QString NonRegularTargetRefusal(const QString &target)
{
    struct stat st {};
    if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return NotRegularText(target, st.st_mode, QStringLiteral("不能保存到"), QStringLiteral("请另选位置！"));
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
