/*
 * Packs files into zip backups and reads them back, every libzip call going through the function
 * table of LibZip(). On the writing side, FolderArchiveSources walks a folder by its path bytes
 * and collects regular files as name and path pairs, noting what it leaves out. WriteBackupArchive
 * then adds each pair as a deflated entry to a zip at the temporary path of a FileBesideTarget,
 * closes it, and commits it over the target or under the first free name of OwnArchiveNames. On
 * the reading side, BackupArchiveReader opens an archive read-only with consistency checks and
 * sorts a failed open into NotZip or Failed. It lists entries as ArchiveMember values, names
 * decoded by EntryName, and streams them through readEntry or extract, checking sizes.
 * UnsafeArchiveEntryReason serves both sides, so nothing is packed that a restore would refuse.
 */
#include "admin/backuparchive.h"

#include "core/libs/libzip.h"
#include "core/util/codepage.h"
#include "core/util/durablewriter.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The level handed to zip_set_file_compression for every entry.
constexpr int kDeflateLevel = 6;

// Only valid once LibZip().loaded() holds, which WriteBackupArchive and the reader's constructor
// check before any other call.
const LibZipApi &Zip() { return LibZip().api(); }

QString ZipErrorText(const zip_error_t *error) { return ::ZipErrorText(error->zip_err, error->sys_err); }

// For failures that libzip records on the archive handle rather than on a source or an open entry.
QString ArchiveErrorText(zip_t *za) { return ZipErrorText(Zip().zip_get_error(za)); }

// "“<entry>”：" + the reason, the entry's name as an outside name is shown.
QString EntryFailure(const QString &entry, const QString &reason)
{
    return QStringLiteral("“%1”：%2").arg(QuotedOutsideName(entry), reason);
}

// An entry's name by its archive's rule: UTF-8 when the entry carries the
// zip's UTF-8 flag (or a Unicode name field), otherwise code page 936, the
// code page of the archivers of the offices' computers (UTF-8 after all when
// the bytes are no code page 936 but UTF-8). libzip gives the stored bytes
// (ZIP_FL_ENC_RAW) and, strictly by the flag, those bytes unchanged or
// turned from code page 437: they agree exactly when the name is UTF-8 by
// the flag, or plain ASCII.
QString EntryName(zip_t *za, zip_uint64_t index)
{
    zip_stat_t raw, strict;
    Zip().zip_stat_init(&raw);
    Zip().zip_stat_init(&strict);
    if (Zip().zip_stat_index(za, index, ZIP_FL_ENC_RAW, &raw) != 0
        || Zip().zip_stat_index(za, index, ZIP_FL_ENC_STRICT, &strict) != 0)
        throw ArchiveError(ArchiveErrorText(za));
    const QByteArray bytes(raw.name ? raw.name : "");
    if (bytes == QByteArray(strict.name ? strict.name : ""))
        return QString::fromUtf8(bytes);
    QString name;
    // Order of tries: code page 936 first; bytes that are not valid code page 936 are tried as
    // UTF-8; bytes that are neither are still decoded by FromCp936, so a name is always returned.
    if (DecodeCodePage("CP936", bytes, &name))
        return name;
    QStringDecoder utf8(QStringDecoder::Utf8);
    name = utf8(bytes);
    return utf8.hasError() ? FromCp936(bytes) : name;
}
} // namespace

// --- writing -------------------------------------------------------------------------

QStringList OwnArchiveNames(const QString &target)
{
    // Example: "/b/x.zip" gives stem "/b/x" and suffix ".zip", so the names are "/b/x.zip",
    // "/b/x_2.zip" … "/b/x_99.zip", 99 in all. completeBaseName keeps all but the last suffix, so
    // "a.tar.gz" gives "a.tar_2.gz". A target with no suffix gets no dot: "/b/x_2".
    const QFileInfo info(target);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = QDir(info.path()).filePath(info.completeBaseName());
    QStringList names{target};
    for (int n = 2; n <= 99; ++n)
        names << stem + QStringLiteral("_%1").arg(n) + suffix;
    return names;
}

QString WriteBackupArchive(const QString &target, const QList<ArchiveSource> &sources,
                           const std::function<QString(const QString &)> &announce, const QByteArray &comment,
                           const QStringList &ownNames)
{
    if (!LibZip().loaded())
        throw ArchiveError(LibZip().error());
    // The archive is built at out.tempPath() and never at `target` itself; `target` only receives
    // it through commit.
    FileBesideTarget out(target, -1, announce);
    if (!out.isReady())
        throw ArchiveError(out.error());
    int code = 0;
    // libzip writes the file only in zip_close; on failure `code` holds libzip's error code.
    zip_t *za = Zip().zip_open(QFile::encodeName(out.tempPath()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw ArchiveError(ZipErrorText(code));
    // each entry's source, kept past the archive's close: a file that
    // cannot be read when the archive is written (gone since the listing)
    // fails the close, and its source tells which one it was
    QList<std::pair<QString, zip_source_t *>> added;
    // Drops the references taken by zip_source_keep; clearing `added` lets a second call do
    // nothing.
    const auto freeSources = [&] {
        for (const auto &entry : std::as_const(added))
            Zip().zip_source_free(entry.second);
        added.clear();
    };
    // Never returns: zip_discard abandons the archive without writing it, then the kept sources
    // are released before the throw.
    const auto fail = [&](const QString &reason) {
        Zip().zip_discard(za);
        freeSources();
        throw ArchiveError(reason);
    };
    for (const ArchiveSource &s : sources) {
        // Start 0 and length 0 take the whole file; libzip opens it only when zip_close writes the
        // archive, so a file gone since the listing fails there.
        zip_source_t *src = Zip().zip_source_file(za, QFile::encodeName(s.path).constData(), 0, 0);
        if (!src)
            fail(EntryFailure(s.name, ArchiveErrorText(za)));
        // With ZIP_FL_OVERWRITE, a name given twice replaces the earlier entry instead of failing
        // the add.
        const zip_int64_t index = Zip().zip_file_add(za, s.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A source that failed to be added still belongs to the caller, so it is freed here,
            // before it could join `added`.
            Zip().zip_source_free(src);
            fail(EntryFailure(s.name, ArchiveErrorText(za)));
        }
        // The extra reference keeps the source alive after zip_close drops libzip's own, so the
        // close-failure loop can still read zip_source_error from it.
        Zip().zip_source_keep(src);
        added.append({s.name, src});
        if (Zip().zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
            fail(ArchiveErrorText(za));
    }
    // The zip comment length is 16 bits, so a longer comment is cut: 70000 bytes store the first
    // 65535.
    if (!comment.isEmpty()
        && Zip().zip_set_archive_comment(za, comment.constData(), zip_uint16_t(qMin<qsizetype>(comment.size(), 65535))) != 0)
        fail(ArchiveErrorText(za));
    // On a failed close, the first source with an error names its entry; only when none has one is
    // the archive's own error reported. The handle is still open after a failed close, which is
    // why fail can discard it.
    if (Zip().zip_close(za) != 0) {
        for (const auto &[name, src] : std::as_const(added)) {
            const zip_error_t *error = Zip().zip_source_error(src);
            if (error && error->zip_err != ZIP_ER_OK)
                fail(EntryFailure(name, ZipErrorText(error)));
        }
        fail(ArchiveErrorText(za));
    }
    // After a successful close libzip has freed `za`; only the kept sources remain to release.
    freeSources();
    // With no names, the archive replaces `target`; otherwise commitUnderANewName returns the path
    // it took, or empty when it failed.
    if (ownNames.isEmpty()) {
        if (!out.commit())
            throw ArchiveError(out.error());
        return target;
    }
    const QString placed = out.commitUnderANewName(ownNames);
    if (placed.isEmpty())
        throw ArchiveError(out.error());
    return placed;
}

namespace {

// A name of the file system as the program writes it: UTF-8. One that is
// not (a name copied from a computer of code page 936) is shown as that
// code page has it; `readable` says whether it was UTF-8.
QString DirectoryEntryName(const QByteArray &raw, bool *readable)
{
    // Valid UTF-8 sets `readable`. Otherwise the name is decoded as code page 936, and failing
    // that by fromUtf8 with replacement characters; the decoded text only serves the note, since
    // CollectFolder packs no name that is not UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString name = utf8(raw);
    *readable = !utf8.hasError();
    if (!*readable && !DecodeCodePage("CP936", raw, &name))
        name = QString::fromUtf8(raw);
    return name;
}

// The files below the folder `raw` (its path's bytes), named `prefix` +
// "/" + their path below it; what is not packed goes to `left` with why.
void CollectFolder(const QByteArray &raw, const QString &prefix, QList<ArchiveSource> &out, QStringList &left,
                   const std::function<bool(const QString &)> &skip)
{
    // Each note is the quoted name, "未备份：" and the reason, appended to `left`.
    const auto leave = [&left](const QString &name, const QString &why) {
        left << QStringLiteral("“%1”未备份：%2").arg(QuotedOutsideName(name), why);
    };
    // The folder is opened by its raw bytes, so folders whose names are not UTF-8 are still
    // reached; one that cannot be opened is noted under `prefix` and adds nothing.
    DIR *dir = ::opendir(raw.constData());
    if (!dir) {
        leave(prefix, QStringLiteral("无法读取文件夹（%1）").arg(SystemErrorText(errno)));
        return;
    }
    // readdir gives no set order; FolderArchiveSources sorts the result.
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        // The path is built from the listed bytes, not from the decoded name, so the file read
        // later is exactly the one listed.
        const QByteArray path = raw + '/' + name;
        bool readable = false;
        const QString entry = prefix + u'/' + DirectoryEntryName(name, &readable);
        struct stat st {};
        // `skip` is asked before the UTF-8 check and before lstat, so a skipped entry yields no
        // note of any kind.
        if (skip && skip(entry))
            continue;
        if (!readable)
            leave(entry, QStringLiteral("名称不是 UTF-8 编码（改名后才能备份）"));
        else if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT) // one removed since the listing is no longer the folder's
                leave(entry, SystemErrorText(errno));
        }
        else if (S_ISLNK(st.st_mode))
            leave(entry, QStringLiteral("是符号链接"));
        else if (S_ISDIR(st.st_mode))
            CollectFolder(path, entry, out, left, skip);
        else if (!S_ISREG(st.st_mode))
            leave(entry, QStringLiteral("不是普通文件"));
        else if (const QString unsafe = UnsafeArchiveEntryReason(entry); !unsafe.isEmpty())
            leave(entry, unsafe); // the restore would refuse the whole backup
        else
            out.append({entry, QFile::decodeName(path)});
    }
    ::closedir(dir);
}

} // namespace

QList<ArchiveSource> FolderArchiveSources(const QString &folder, const QString &prefix, QStringList *leftOut,
                                          const std::function<bool(const QString &)> &skip)
{
    QList<ArchiveSource> out;
    // A missing path, or one that is no folder, gives an empty list and adds nothing to `leftOut`.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return out;
    QStringList left;
    // cleanPath drops a trailing "/". Example: folder "/x/Print/" with prefix "Print" names
    // "/x/Print/a.fr3" "Print/a.fr3".
    CollectFolder(QFile::encodeName(QDir::cleanPath(folder)), prefix, out, left, skip);
    // QString's operator< compares UTF-16 code units, so the same files always come in the same
    // order.
    std::sort(out.begin(), out.end(), [](const ArchiveSource &a, const ArchiveSource &b) { return a.name < b.name; });
    left.sort();
    // The notes are added to what `leftOut` already holds, never replacing it.
    if (leftOut)
        *leftOut += left;
    return out;
}

// --- reading -------------------------------------------------------------------------

QString UnsafeArchiveEntryReason(const QString &name)
{
    // The checks run in this order and only the first failing one is reported.
    if (name.isEmpty())
        return QStringLiteral("名称为空");
    if (name.contains(QChar(0)))
        return QStringLiteral("名称含有空字符");
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return QStringLiteral("名称是绝对路径");
    // a drive ("C:x.bak", "C:/x.fr3"): a path outside the folder; a colon
    // further on is a character of the name, which the restore's name rule
    // cleans (nothing is unpacked under an entry's own name)
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 0x80)
        return QStringLiteral("名称含有盘符");
    QString unified = name;
    unified.replace(u'\\', u'/');
    // "Print/..\\x.fr3" splits into "Print", "..", "x.fr3" and is refused; "a..b" passes, since
    // only a whole component equal to ".." counts; empty components such as "a//b" pass.
    const QStringList parts = unified.split(u'/');
    if (std::any_of(parts.begin(), parts.end(), [](const QString &p) { return p == QStringLiteral(".."); }))
        return QStringLiteral("名称含有“..”，指向解压文件夹之外");
    return {};
}

bool IsSafeArchiveEntryName(const QString &name)
{
    return UnsafeArchiveEntryReason(name).isEmpty();
}

struct BackupArchiveReader::Impl {
    // Null whenever the open failed; members() then returns nothing.
    zip_t *za = nullptr;
};

BackupArchiveReader::BackupArchiveReader(const QString &path) : d_(std::make_unique<Impl>())
{
    if (!LibZip().loaded()) {
        error_ = LibZip().error();
        state_ = State::Failed;
        return;
    }
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency as it opens and refuse what
    // fails.
    d_->za = Zip().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (d_->za) {
        state_ = State::Open;
        return;
    }
    error_ = ZipErrorText(code);
    // These codes mean the file is no zip this reader can read, and give NotZip; every other
    // failure gives Failed.
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_MULTIDISK:
        state_ = State::NotZip;
        break;
    case ZIP_ER_EXISTS:
        state_ = State::Failed;
        // ZIP_ER_EXISTS is taken as a name stored twice; when the reopen finds it, the name goes
        // before libzip's text, otherwise libzip's text stands alone.
        if (const QString twice = NameStoredTwice(path); !twice.isEmpty())
            error_ = EntryFailure(twice, error_);
        break;
    default:
        state_ = State::Failed;
        break;
    }
}

QString BackupArchiveReader::NameStoredTwice(const QString &path)
{
    int code = 0;
    // Opened without ZIP_CHECKCONS, so the duplicate names that refused the first open are
    // accepted here; when even this open fails, the result is empty.
    zip_t *za = Zip().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code); // takes names twice
    if (!za)
        return {};
    QString twice;
    QSet<QByteArray> seen;
    const zip_int64_t count = Zip().zip_get_num_entries(za, 0);
    // Raw name bytes are compared, and the loop stops at the first name seen twice.
    for (zip_int64_t i = 0; i < count && twice.isEmpty(); ++i) {
        zip_stat_t st;
        Zip().zip_stat_init(&st);
        if (Zip().zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name)
            continue;
        const QByteArray name(st.name);
        if (seen.contains(name))
            twice = EntryName(za, zip_uint64_t(i));
        seen.insert(name);
    }
    Zip().zip_discard(za);
    return twice;
}

BackupArchiveReader::~BackupArchiveReader()
{
    // Opened read-only, so the archive is discarded rather than closed.
    if (d_->za)
        Zip().zip_discard(d_->za);
}

QList<ArchiveMember> BackupArchiveReader::members() const
{
    QList<ArchiveMember> out;
    if (!d_->za)
        return out;
    const zip_int64_t count = Zip().zip_get_num_entries(d_->za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        Zip().zip_stat_init(&st);
        if (Zip().zip_stat_index(d_->za, zip_uint64_t(i), 0, &st) != 0)
            throw ArchiveError(ArchiveErrorText(d_->za));
        ArchiveMember m;
        m.index = zip_uint64_t(i);
        m.name = EntryName(d_->za, m.index);
        // A size that libzip does not report counts as 0.
        m.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        // Only a trailing "/" or "\\" marks a directory.
        m.directory = m.name.endsWith(u'/') || m.name.endsWith(u'\\');
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Only entries made on Unix carry the mode in the high 16 bits: attributes 0xA1FF0000 give
        // 0xA1FF, masked to 0xA000, which is S_IFLNK. Entries from other systems keep `link`
        // false.
        if (Zip().zip_file_get_external_attributes(d_->za, m.index, 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX)
            m.link = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        out.append(m);
    }
    return out;
}

quint64 BackupArchiveReader::readEntry(const ArchiveMember &member, quint64 limit,
                                       const std::function<void(const char *, qint64)> &take) const
{
    // Expects an open archive (state Open); the ArchiveMember values come from members() of the
    // same reader.
    zip_file_t *zf = Zip().zip_fopen_index(d_->za, member.index, 0); // libzip checks the CRC at the end
    if (!zf)
        throw ArchiveError(EntryFailure(member.name, ArchiveErrorText(d_->za)));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    quint64 total = 0;
    // Each read asks for at most what is left of `limit`, so `total` never passes it; a limit of 0
    // reads nothing and returns 0.
    while (total < limit) {
        const zip_int64_t n =
            Zip().zip_fread(zf, buffer.data(), zip_uint64_t(qMin<quint64>(quint64(buffer.size()), limit - total)));
        if (n < 0) {
            const QString reason = ZipErrorText(Zip().zip_file_get_error(zf));
            Zip().zip_fclose(zf);
            throw ArchiveError(EntryFailure(member.name, reason));
        }
        if (n == 0)
            break;
        total += quint64(n);
        take(buffer.constData(), qint64(n));
    }
    Zip().zip_fclose(zf);
    return total;
}

void BackupArchiveReader::readThrough(const ArchiveMember &member,
                                      const std::function<void(const char *, qint64)> &take) const
{
    // The maximum limit reads to the end, so an entry longer than declared is read in full before
    // it is refused.
    if (readEntry(member, std::numeric_limits<quint64>::max(), take) != member.size)
        throw ArchiveError(EntryFailure(member.name, QStringLiteral("与声明的大小（%1 字节）不符").arg(member.size)));
}

QByteArray BackupArchiveReader::comment() const
{
    int length = 0;
    // The comment's bytes as stored, undecoded; with no open archive it is empty.
    const char *text = d_->za ? Zip().zip_get_archive_comment(d_->za, &length, ZIP_FL_ENC_RAW) : nullptr;
    return text && length > 0 ? QByteArray(text, length) : QByteArray();
}

QByteArray BackupArchiveReader::head(const ArchiveMember &member, qsizetype bytes) const
{
    QByteArray out;
    // A negative `bytes` counts as 0 and gives an empty result.
    readEntry(member, quint64(qMax<qsizetype>(bytes, 0)), [&out](const char *data, qint64 size) { out.append(data, size); });
    return out;
}

void BackupArchiveReader::extract(const ArchiveMember &member, const QString &targetPath) const
{
    // The entry is opened before the target is touched, so an entry that cannot be opened leaves
    // an existing file alone.
    zip_file_t *zf = Zip().zip_fopen_index(d_->za, member.index, 0);
    if (!zf)
        throw ArchiveError(EntryFailure(member.name, ArchiveErrorText(d_->za)));
    int out = -1;
    // The target is removed only once this call has opened it; before that, there is no file of
    // its making to remove.
    const auto fail = [&](const QString &reason) {
        Zip().zip_fclose(zf);
        if (out >= 0) {
            ::close(out);
            QFile::remove(targetPath);
        }
        throw ArchiveError(EntryFailure(member.name, reason));
    };
    // Whatever stands at the path is removed first; with O_NOFOLLOW, a link placed there in
    // between makes the open fail rather than be followed.
    if (QFileInfo(targetPath).isSymLink() || QFileInfo::exists(targetPath))
        QFile::remove(targetPath);
    out = ::open(QFile::encodeName(targetPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0)
        fail(WriteFailureText(errno));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const zip_int64_t n = Zip().zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            fail(ZipErrorText(Zip().zip_file_get_error(zf)));
        if (n == 0)
            break;
        total += quint64(n);
        // The size check comes before the write, so no more than the declared bytes ever reach the
        // file.
        if (total > member.size)
            fail(QStringLiteral("比声明的大小（%1 字节）大").arg(member.size));
        if (const int error = WriteWhole(out, buffer.constData(), n))
            fail(WriteFailureText(error));
    }
    if (total != member.size)
        fail(QStringLiteral("比声明的大小（%1 字节）小").arg(member.size));
    ::close(out);
    // The CRC is compared at zip_fclose, after the whole entry is written; on a mismatch the
    // finished file is removed.
    if (Zip().zip_fclose(zf) != 0) {
        QFile::remove(targetPath);
        throw ArchiveError(EntryFailure(member.name, ArchiveErrorText(d_->za)));
    }
}
