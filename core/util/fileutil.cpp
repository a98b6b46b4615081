/*
 * Helpers for removing folder contents, turning data into safe file names, reading chosen files
 * without hanging, writing whole buffers and making folders while keeping the errno.
 * ReadBoundedFile and ChosenFile both open through OpenWithoutWaiting, then check the opened
 * descriptor with fstat. Both sort open failures with IsMissing, and ChosenFile words its refusal
 * with NotRegularText, which NonRegularTargetRefusal shares. A ChosenFile owns its descriptor
 * until openIn hands it to a QFile; head reads it with pread. The caller turns errno values from
 * WriteWhole and MakeFolderPath into text through WriteFailureText and FolderFailureText.
 */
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

// Hidden and system entries are listed so that nothing is left behind; the dot entries are left
// out so the recursion never reaches the folder itself or its parent.
constexpr QDir::Filters kAllEntries =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

} // namespace

void DeleteFolderContents(const QString &folder, const std::function<bool(const QFileInfo &)> &keep)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(kAllEntries);
    for (const QFileInfo &entry : entries) {
        // `keep` is asked only at the top level, because the recursive call below passes no
        // filter.
        if (keep && keep(entry))
            continue;
        // A link to a folder goes through QFile::remove, which removes the link and leaves its
        // target alone.
        if (entry.isDir() && !entry.isSymLink()) {
            DeleteFolderContents(entry.absoluteFilePath());
            // rmdir fails quietly when something inside could not be deleted, so the folder stays.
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
    // lastIndexOf gives -1 when there is no separator, so the whole name is kept; for "a/b\\c.txt"
    // the start is after the backslash, giving "c.txt".
    QString base = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    for (QChar &c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"<>:\"|?*").contains(c))
            c = u'_';
    }
    while (!base.isEmpty() && base.front().isSpace())
        base.remove(0, 1);
    // Trailing dots go as well, so "." and ".." become empty here and then "_".
    while (!base.isEmpty() && (base.back().isSpace() || base.back() == u'.'))
        base.chop(1);
    if (base.size() > kMaxLength) {
        base.truncate(kMaxLength);
        // A cut at 120 units can split a surrogate pair, so a lone high surrogate at the end is
        // dropped.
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
        // A run of two or more dots becomes a single "_", while a single dot is kept; "v1..2"
        // becomes "v1_2".
        if (c == u'.' && i + 1 < stem.size() && stem[i + 1] == u'.') {
            while (i < stem.size() && stem[i] == u'.')
                ++i;
            out += u'_';
            continue;
        }
        // A high surrogate without its low partner is handled as its own code unit. It is
        // Other_Surrogate, so with `visibleOnly` it becomes "_".
        const bool pair = c.isHighSurrogate() && i + 1 < stem.size() && stem[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, stem[i + 1]) : c.unicode();
        if (code < 0x20 || code == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c) || (visibleOnly && Invisible(code)))
            out += u'_';
        else
            out += stem.mid(i, pair ? 2 : 1);
        i += pair ? 2 : 1;
    }
    // Leading dots are removed after runs have been collapsed, so ".bashrc" becomes "bashrc" and a
    // leading "..x" has already become "_x".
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
    // A UTF-8 character takes at least one byte, so a stem longer in units than `room` can never
    // fit and is cut before the byte loop.
    if (base.size() > room) // a character takes one byte at least
        base.truncate(qMax<qsizetype>(room, 0));
    if (!base.isEmpty() && base.back().isHighSurrogate())
        base.chop(1);
    // For example, stem "收据" (6 bytes), extension ".pdf" and maxBytes 8 give room 4. One chop
    // leaves "收" (3 bytes), and the result is "收.pdf".
    while (!base.isEmpty() && base.toUtf8().size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + extension;
}

namespace {

// Opens `path` for reading without waiting for a writer (a FIFO) or a
// device, and tells what it is. -1, with errno, when it cannot be opened.
int OpenWithoutWaiting(const QString &path, struct stat *st)
{
    // O_NONBLOCK makes opening a FIFO that has no writer return at once instead of blocking.
    // O_NOCTTY keeps a terminal from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0) {
        // close may change errno, so it is saved and put back for the caller, which reads it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool IsMissing(const QString &path, int error)
{
    // open on a dangling link also gives ENOENT. Such a link counts as Failed, not Missing.
    return error == ENOENT && !QFileInfo(path).isSymLink(); // a dangling link is there, but fails
}

// The words of both refusals of a file that is no regular file: the writer's
// ("不能保存到") and the reader's ("不能读取").
QString NotRegularText(const QString &path, mode_t mode, const QString &action, const QString &remedy)
{
    // For a path with an empty file name (one ending in "/", say), the whole path is quoted
    // instead.
    const QString name = QuotedOutsideName(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName());
    const QString what = S_ISDIR(mode) ? QStringLiteral("文件夹") : QStringLiteral("设备、管道等特殊文件");
    return QStringLiteral("%1“%2”：它是%3，不是普通文件，%4").arg(action, name, what, remedy);
}

} // namespace

BoundedFile ReadBoundedFile(const QString &path, qint64 maxBytes)
{
    BoundedFile out;
    struct stat st {};
    // The type check uses fstat on the opened descriptor, so a file swapped in after an earlier
    // look is still caught.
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
        // One byte more than allowed is requested so that growth after the fstat can be seen. With
        // maxBytes 100 and 101 bytes read, the result is TooLarge with size 101 and no bytes.
        out.bytes.resize(maxBytes + 1);
        qsizetype got = 0;
        while (got < out.bytes.size()) {
            const ssize_t n = ::read(fd, out.bytes.data() + got, size_t(out.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means end of file. Any other failure ends the loop with what was read so far.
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
    // An empty path is reported as missing without any attempt to open it.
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
    // The size is the one fstat saw at opening; later changes to the file are not reflected.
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
    // Where no /proc entry exists, the checked path is returned, and it may no longer name the
    // same file.
    return QFileInfo::exists(name) ? name : path_;
}

QByteArray ChosenFile::head(qsizetype bytes) const
{
    // When no descriptor is held, fd_ is -1 and ReadFromStart returns an empty array.
    return ReadFromStart(fd_, bytes);
}

QByteArray ReadFromStart(int fd, qsizetype bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (fd >= 0 && got < bytes) {
        // pread leaves the file offset alone, so head can be called any number of times, also
        // before openIn, without moving where the QFile starts reading.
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
    // On failure fd_ is still owned here and the destructor closes it.
    if (!file.open(fd_, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    fd_ = -1; // the QFile closes it
    return true;
}

QString NonRegularSourceRefusal(const QString &path)
{
    // The temporary ChosenFile closes its descriptor on return. Missing and Failed give an empty
    // string.
    const ChosenFile chosen(path);
    return chosen.status() == ChosenFile::NotRegular ? chosen.error() : QString();
}

QString ReadFailureText(const QString &path, const QString &reason)
{
    return QStringLiteral("无法读取“%1”：%2").arg(QuotedOutsideName(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName()), reason);
}

int WriteWhole(int fd, const char *data, qint64 size)
{
    // A size of zero writes nothing and returns 0.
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

namespace {

// MakeFolderPath for `absolute`, the folder asked for (`asked`) or one
// of its parents: a file in the way is EEXIST for the folder asked for and
// ENOTDIR for a parent.
int MakeFolderAndParents(const QString &absolute, bool asked)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as an existing folder.
    if (::stat(QFile::encodeName(absolute).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : asked ? EEXIST : ENOTDIR;
    const QString parent = QFileInfo(absolute).path();
    // The recursion stops at the root, where path() returns the path itself; "/a/b" first makes
    // "/a".
    if (parent != absolute) {
        if (const int error = MakeFolderAndParents(parent, false); error != 0)
            return error;
    }
    // The final mode is 0777 reduced by the process umask.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0777) == 0)
        return 0;
    const int error = errno;
    // made meanwhile by another
    return error == EEXIST && ::stat(QFile::encodeName(absolute).constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0
                                                                                                                : error;
}

} // namespace

int MakeFolderPath(const QString &path)
{
    // cleanPath removes "." and ".." parts and a trailing separator, so the parent comparison at
    // the root matches exactly.
    return MakeFolderAndParents(QDir::cleanPath(QFileInfo(path).absoluteFilePath()), true);
}

QString FolderFailureText(const QString &path, int error)
{
    return QStringLiteral("无法创建文件夹“%1”：%2").arg(QDir::toNativeSeparators(path), SystemErrorText(error));
}

QString WriteFailureText(int error)
{
    // These reasons already say enough in the system's words; a missing right gets fixed words,
    // and any other reason is wrapped with "写入失败".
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

QString NonRegularTargetRefusal(const QString &target)
{
    struct stat st {};
    // A target that is missing, cannot be stat'ed, or is a regular file (also through a link,
    // since stat follows it) gives no refusal.
    if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return NotRegularText(target, st.st_mode, QStringLiteral("不能保存到"), QStringLiteral("请另选位置！"));
}
