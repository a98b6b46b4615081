#include "admin/restore.h"

#include "admin/backupengine.h"
#include "admin/backuparchive.h"
#include "admin/databasecopy.h"
#include "admin/restorednames.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/heldworkfolder.h"
#include "core/paths.h"
#include "core/programfiles.h"
#include "core/settings/runtimestate.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/util/errorlog.h"
#include "core/util/durablewriter.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kInvalidBackup = QStringLiteral("无效的备份文件！");
const QString kRestoreFailed = QStringLiteral("恢复备份文件失败！详细信息：");

class RestoreError : public std::runtime_error {
public:
    explicit RestoreError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

// The style name of a template entry: its file name without ".fr3". One
// that is blank (".fr3", " .fr3", "..fr3") names no style: restored it
// would be a hidden file that no style can use.
bool HasStyleName(const QString &entry)
{
    const QString file = EntryFileName(entry);
    const QString stem = file.left(file.size() - 4);
    return std::any_of(stem.begin(), stem.end(), [](QChar c) { return !c.isSpace() && c != u'.'; });
}

// The kind of an entry: a data file (".bak"), a print style (".fr3" with a
// style name), or none (-1: skipped).
int KindOfName(const QString &name)
{
    if (name.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive))
        return FoundBackupFile::DataFile;
    if (name.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive) && HasStyleName(name))
        return FoundBackupFile::PrintStyle;
    return -1;
}

// The name of a file as a message quotes it: “name”.
QString QuotedFileName(const QString &path)
{
    return QStringLiteral("“%1”").arg(QuotedOutsideName(QFileInfo(path).fileName()));
}

std::function<qint64(const QString &)> &FreeSpaceHook()
{
    static std::function<qint64(const QString &)> hook;
    return hook;
}
QMutex gFreeSpaceMutex;

// The bytes free for the program on the disk of `folder`.
quint64 AvailableBytes(const QString &folder)
{
    {
        QMutexLocker lock(&gFreeSpaceMutex);
        if (FreeSpaceHook())
            return quint64(qMax<qint64>(FreeSpaceHook()(folder), 0));
    }
    const QStorageInfo disk(folder);
    return disk.isValid() ? quint64(qMax<qint64>(disk.bytesAvailable(), 0)) : 0;
}

// What the disk keeps free after unpacking or copying a backup.
constexpr quint64 kFreeSpaceReserve = quint64(64) << 20;

// Whether `total` bytes (`overflow`: more than 64 bits hold) and then
// `replacement` bytes for putting a data file into the live database
// (ReplacementRoom) fit on the disk of `work`, less the reserve. The working
// folder and the database are both in the program folder, on one disk.
// Empty when they do, otherwise the refusal's reason.
QString RoomRefusal(quint64 total, bool overflow, const QString &work, const QString &verb = QStringLiteral("解压"),
                    quint64 replacement = 0)
{
    const quint64 available = AvailableBytes(work);
    const quint64 room = available > kFreeSpaceReserve ? available - kFreeSpaceReserve : 0;
    quint64 needed = 0;
    overflow = overflow || qAddOverflow(total, replacement, &needed);
    if (overflow)
        return QStringLiteral("%1需要超过 %2 MB，磁盘只剩 %3 MB").arg(verb).arg(std::numeric_limits<quint64>::max() >> 20).arg(available >> 20);
    if (needed <= room)
        return {};
    if (replacement == 0)
        return QStringLiteral("%1需要 %2 MB，磁盘只剩 %3 MB").arg(verb).arg((total >> 20) + 1).arg(available >> 20);
    return QStringLiteral("%1需要 %2 MB，替换数据库还需要 %3 MB，磁盘只剩 %4 MB")
        .arg(verb)
        .arg((total >> 20) + 1)
        .arg((replacement >> 20) + 1)
        .arg(available >> 20);
}

// The room the live database needs to take a data file of `bytes` bytes
// (none when the program has no database yet).
quint64 ReplacementRoomFor(quint64 bytes)
{
    const QString live = ConnectionDefinitionPath(gDbConnDefName);
    return live.isEmpty() ? 0 : ReplacementRoom(bytes, live);
}

// Copies `source` (only a regular file, opened without waiting) to a new
// file `target`. With `roomFolder`, the copy must fit that folder's disk
// (RoomRefusal; with `dataFile`, and then the database's replacement by it)
// before a byte is written, and the source may not give more than the size
// that was checked. Raises RestoreError with the reason: the refusal of a
// file that is none, why it cannot be read, why the copy cannot be written;
// a partial copy is removed.
void CopyInto(const QString &source, const QString &target, const QString &roomFolder = {}, bool dataFile = false)
{
    ChosenFile chosen(source);
    QFile in;
    if (chosen.status() == ChosenFile::NotRegular)
        throw RestoreError(chosen.error());
    const quint64 size = quint64(qMax<qint64>(chosen.size(), 0));
    if (!roomFolder.isEmpty()) {
        const quint64 replacement = dataFile ? ReplacementRoomFor(size) : 0;
        if (const QString refusal = RoomRefusal(size, false, roomFolder, QStringLiteral("复制"), replacement);
            !refusal.isEmpty())
            throw RestoreError(QuotedFileName(source) + QStringLiteral("：") + refusal);
    }
    if (!chosen.openIn(in))
        throw RestoreError(ReadFailureText(source, chosen.error()));
    QFile::remove(target);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0)
        throw RestoreError(QuotedFileName(target) + QStringLiteral("：") + WriteFailureText(errno));
    ::fchmod(out, 0644);
    const auto fail = [&](const QString &reason) {
        ::close(out);
        QFile::remove(target);
        throw RestoreError(reason);
    };
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    quint64 copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.handle(), buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(ReadFailureText(source, SystemErrorText(errno)));
        if (n == 0)
            break;
        copied += quint64(n);
        if (!roomFolder.isEmpty() && copied > size)
            fail(QuotedFileName(source) + QStringLiteral("：复制时文件变大了，请稍候再试"));
        if (const int error = WriteWhole(out, buffer.constData(), n))
            fail(QuotedFileName(target) + QStringLiteral("：") + WriteFailureText(error));
    }
    ::close(out);
}

// Whether a template entry lies where the backup keeps the working styles:
// at the top of its Print folder ("Print/ss_receipt1.fr3", any case) or of
// the archive. A copy in a sub-folder ("Print/old/ss_receipt1.fr3") is
// none: printing uses only the styles at the top of Print.
bool AtTheTopOfPrint(const QString &entry)
{
    const qsizetype slash = entry.lastIndexOf(u'/');
    return slash < 0 || QStringView(entry).left(slash).compare(u"Print", Qt::CaseInsensitive) == 0;
}

// Why a template entry is not unpacked (a style printing could not use, or
// a copy in a sub-folder), empty for one that is; checked from its name and
// declared size before anything is unpacked.
QString StyleSkipReason(const ArchiveMember &m)
{
    if (!HasStyleName(m.name))
        return QStringLiteral("没有样式名称");
    if (!AtTheTopOfPrint(m.name))
        return QStringLiteral("在子文件夹中，打印只用 Print 中的样式（可从备份文件中取出）");
    if (m.size > quint64(kMaxPrintStyleBytes))
        return QStringLiteral("打印样式大于 %1 MB，不能打印").arg(kMaxPrintStyleBytes >> 20);
    return {};
}

// An entry that is skipped: "“<entry>”未恢复：" + why.
QString SkippedText(const QString &entry, const QString &reason)
{
    return QStringLiteral("“%1”未恢复：%2").arg(QuotedOutsideName(entry), reason);
}

// The check that a style is one the report engine loads (SetPrintStyleCheck).
PrintStyleCheck &StyleCheck()
{
    static PrintStyleCheck check;
    return check;
}
QMutex gStyleCheckMutex;

// Why the report engine would not load the template at `path`; empty when
// it loads.
QString StyleLoadProblem(const QString &path)
{
    PrintStyleCheck check;
    {
        QMutexLocker lock(&gStyleCheckMutex);
        check = StyleCheck();
    }
    return check ? check(path) : QStringLiteral("无法检查打印样式");
}

// Whether the declared sizes of what is unpacked (`unpacked`) fit the free
// space of the working folder (less a reserve), together with the
// database's replacement by the largest data file. Empty when they do,
// otherwise the refusal's reason.
QString DeclaredSizeRefusal(const QList<ArchiveMember> &unpacked, const QString &work)
{
    quint64 total = 0;
    quint64 largestData = 0;
    bool overflow = false; // the sizes add up to more than 64 bits hold
    for (const ArchiveMember &m : unpacked) {
        overflow = overflow || qAddOverflow(total, m.size, &total);
        if (KindOfName(m.name) == FoundBackupFile::DataFile)
            largestData = qMax(largestData, m.size);
    }
    return RoomRefusal(total, overflow, work, QStringLiteral("解压"), overflow ? 0 : ReplacementRoomFor(largestData));
}

// A data file that declares more than this must show, in its first bytes,
// the database it claims to be before it is unpacked (smaller ones are
// unpacked and checked by the restore as a whole).
constexpr quint64 kHeadCheckAbove = quint64(1) << 20;

// A data file must begin as a SQLite database does; its header's page size
// times page count, when the header vouches for it, must be the declared
// size. Empty when it does, otherwise the refusal's reason.
QString DataFileHeadRefusal(const ArchiveMember &m, const QByteArray &head)
{
    const QString name = QStringLiteral("“%1”").arg(QuotedOutsideName(m.name));
    const DatabaseHead h = ReadDatabaseHead(head);
    if (!h.marked)
        return QStringLiteral("%1：不是数据库文件").arg(name);
    if (!h.complete)
        return QStringLiteral("%1：数据库文件头不完整").arg(name);
    if (h.vouchedPages > 0 && h.pageSize * h.vouchedPages != m.size)
        return QStringLiteral("%1：声明的大小与数据库文件头不符").arg(name);
    return {};
}

void UnpackArchive(const QString &archive, const QString &work, BackupCheck &out)
{
    const ChosenFile chosen(archive);
    if (chosen.status() == ChosenFile::NotRegular)
        throw RestoreError(chosen.error());
    if (!chosen.isOpen())
        throw RestoreError(ReadFailureText(archive, chosen.error()));
    BackupArchiveReader reader(chosen.readName());
    if (reader.state() == BackupArchiveReader::State::NotZip) {
        out.error = QStringLiteral("备份文件不是有效的zip压缩文件！");
        return;
    }
    if (reader.state() != BackupArchiveReader::State::Open)
        throw RestoreError(reader.error());
    const QList<ArchiveMember> members = reader.members();
    for (const ArchiveMember &m : members) {
        const QString unsafe = m.link ? QStringLiteral("是符号链接") : UnsafeArchiveEntryReason(m.name);
        if (!unsafe.isEmpty()) { // nothing is unpacked from such an archive
            out.error = kInvalidBackup + QStringLiteral("“%1”：%2").arg(QuotedOutsideName(m.name), unsafe);
            return;
        }
    }
    // the data files and the styles printing can use; every other entry
    // is named with why it is skipped
    QList<ArchiveMember> unpacked;
    for (const ArchiveMember &m : members) {
        if (m.directory)
            continue;
        QString reason;
        if (m.name.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive))
            reason = StyleSkipReason(m);
        else if (KindOfName(m.name) < 0)
            reason = QStringLiteral("不是数据文件（.bak）或打印样式（.fr3）");
        if (reason.isEmpty())
            unpacked.append(m);
        else
            out.skipped.append(SkippedText(m.name, reason));
    }
    if (const QString refusal = DeclaredSizeRefusal(unpacked, work); !refusal.isEmpty())
        throw RestoreError(refusal);
    // each entry is unpacked under a name of the working folder's own (its
    // place in the archive), never under the entry's: a name the disk
    // cannot hold, a colon or a sub-folder costs nothing here, and the
    // styles get their names in Print by the name rule (restorednames.h)
    const QDir root(work);
    for (const ArchiveMember &m : std::as_const(unpacked)) {
        const int kind = KindOfName(m.name);
        if (kind == FoundBackupFile::DataFile && m.size > kHeadCheckAbove) {
            if (const QString refusal = DataFileHeadRefusal(m, reader.head(m, 100)); !refusal.isEmpty())
                throw RestoreError(refusal);
        }
        const QString target = root.filePath(QStringLiteral("%1.%2").arg(m.index).arg(kind == FoundBackupFile::DataFile
                                                                                           ? QStringLiteral("bak")
                                                                                           : QStringLiteral("fr3")));
        reader.extract(m, target);
        if (kind == FoundBackupFile::PrintStyle) { // only a style printing can load replaces one
            if (const QString problem = StyleLoadProblem(target); !problem.isEmpty()) {
                QFile::remove(target);
                out.skipped.append(SkippedText(m.name, problem));
                continue;
            }
        }
        out.files.append({m.name, kind, target});
    }
}

// After a failed restore: the failure goes to the error log, and the
// copies it was given are removed from the working folder at once (a
// data file's copy can take as much room as the database).
void ForgetFailedRestore(const QList<FoundBackupFile> &ticked, const QString &error)
{
    const QString work = QDir::cleanPath(BackupWorkFolder()) + u'/';
    for (const FoundBackupFile &f : ticked) {
        if (QDir::cleanPath(f.path).startsWith(work)) // only the program's own copies
            QFile::remove(f.path);
    }
    WriteErrorLog(0, 0, 0, kRestoreErrorCode, error); // a full disk has room for it now
}

// Whether the restore fits the disk before anything is replaced: the
// styles' copies in Print and the database's replacement by the data file
// (ReplacementRoom), less the reserve. Empty when it does, otherwise why not.
QString RestoreRoomRefusal(const QString &dataFile, const QStringList &styleFiles)
{
    quint64 styles = 0;
    for (const QString &path : styleFiles)
        styles += quint64(qMax<qint64>(QFileInfo(path).size(), 0)); // each at most kMaxPrintStyleBytes
    const quint64 replacement = dataFile.isEmpty() ? 0 : ReplacementRoomFor(quint64(qMax<qint64>(QFileInfo(dataFile).size(), 0)));
    return RoomRefusal(styles + replacement, false, PrintFolder(), QStringLiteral("恢复"));
}

bool StopSenderWithin15Seconds()
{
    QElapsedTimer clock;
    clock.start();
    if (StopSmsSender(15, [&clock] { return clock.elapsed(); },
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }))
        return true;
    gSmsSenderStop.store(0); // it goes on as before
    return false;
}

// The print styles of a restore: written beside their targets under
// temporary names a backup skips (StyleSwapStagedName), then renamed over
// them. The old files stay reachable
// (hard links) until the whole restore has succeeded, so a failure puts
// them back; at every moment each target is either the old or the new file.
class StyleSwap {
public:
    explicit StyleSwap(QString folder) : folder_(std::move(folder)) {}
    ~StyleSwap() { rollback(); }

    void stage(const QString &source, const QString &name)
    {
        const QString target = QDir(folder_).filePath(name);
        const QString staged = QDir(folder_).filePath(StyleSwapStagedName(name));
        items_.append({staged, target, QDir(folder_).filePath(StyleSwapAsideName(name))}); // rolled back from here on
        CopyInto(source, staged);
        if (!SyncFileToDisk(staged))
            throw RestoreError(QStringLiteral("“%1”：无法写入磁盘").arg(QuotedOutsideName(name)));
    }

    void place()
    {
        for (Item &item : items_) {
            if (QFileInfo(item.target).isFile()) {
                QFile::remove(item.aside);
                if (::link(QFile::encodeName(item.target).constData(), QFile::encodeName(item.aside).constData()) != 0)
                    CopyInto(item.target, item.aside);
                item.hadOld = true;
            }
            if (!ReplaceFile(item.staged, item.target))
                throw RestoreError(QStringLiteral("%1：无法替换").arg(QuotedFileName(item.target)));
            item.placed = true;
        }
    }

    void finish()
    {
        for (const Item &item : std::as_const(items_))
            QFile::remove(item.aside);
        items_.clear();
    }

    void rollback()
    {
        for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
            QFile::remove(it->staged);
            if (it->placed && it->hadOld)
                ReplaceFile(it->aside, it->target);
            else if (it->placed)
                QFile::remove(it->target);
            else
                QFile::remove(it->aside);
        }
        items_.clear();
    }

private:
    struct Item {
        QString staged, target, aside;
        bool hadOld = false;
        bool placed = false;
    };
    QString folder_;
    QList<Item> items_;
};

} // namespace

QString FoundFileKindText(int kind)
{
    return kind == FoundBackupFile::DataFile ? QStringLiteral("数据文件") : QStringLiteral("打印样式");
}

BackupCheck CheckBackup(const QString &backupFile, const QString &workFolder)
{
    BackupCheck out;
    try {
        if (QFileInfo(workFolder).isDir())
            EmptyWorkFolder(workFolder);
        else if (!QDir().mkpath(workFolder))
            throw RestoreError(QStringLiteral("无法创建文件夹 %1").arg(workFolder));
        const QString extension = QFileInfo(backupFile).suffix().toLower();
        if (extension == QStringLiteral("bak") || extension == QStringLiteral("zip")) {
            // the unpacked files in a folder of the restore's own: a backup
            // or a start of another instance empties T_Zip around it
            out.unpacked = std::make_shared<const HeldWorkFolder>(workFolder, QStringLiteral("restore"));
        }
        if (extension == QStringLiteral("bak")) {
            const QString name = QFileInfo(backupFile).fileName();
            const QString copy = out.unpacked->filePath(SanitizedFileName(name));
            CopyInto(backupFile, copy, workFolder, true);
            out.files.append({name, FoundBackupFile::DataFile, copy});
        } else if (extension == QStringLiteral("zip")) {
            UnpackArchive(backupFile, out.unpacked->path(), out);
        } else {
            out.error = kInvalidBackup;
        }
    } catch (const std::exception &e) {
        out.error = QStringLiteral("验证备份文件失败！详细信息：") + ExceptionText(e);
    }
    if (!out.error.isEmpty()) {
        out.files.clear();
        out.unpacked.reset(); // nothing of a refused backup stays
        EmptyWorkFolder(workFolder);
    }
    return out;
}

RestoreResult RestoreFiles(const QList<FoundBackupFile> &ticked, const RestoreSteps &steps)
{
    RestoreResult result;
    const FoundBackupFile *data = nullptr;
    for (const FoundBackupFile &f : ticked) {
        if (f.kind == FoundBackupFile::DataFile)
            data = &f; // of several, the last one wins
    }
    if (data) {
        const DataFileVerdict verdict = CheckDataFile(data->path, gDbSchemaVersion);
        if (verdict.kind == DataFileVerdict::Invalid)
            result.error = kInvalidBackup;
        else if (verdict.kind == DataFileVerdict::Newer)
            result.error =
                kRestoreFailed + NewerDatabaseText(QStringLiteral("备份"), verdict.version) + QStringLiteral("，不能恢复。");
        if (!result.error.isEmpty()) {
            ForgetFailedRestore(ticked, result.error);
            return result;
        }
    }
    QStringList styleEntries;
    QStringList stylePaths;
    for (const FoundBackupFile &f : ticked) {
        if (f.kind == FoundBackupFile::PrintStyle) {
            styleEntries << f.name;
            stylePaths << f.path;
        }
    }
    // a changed name takes no name Print holds now
    const QStringList styleNames = RestoredStyleNames(
        styleEntries, QDir(PrintFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    StyleSwap styles(PrintFolder());
    try {
        if (!QDir().mkpath(PrintFolder()))
            throw RestoreError(QStringLiteral("无法创建文件夹 %1").arg(PrintFolder()));
        if (const QString refusal = RestoreRoomRefusal(data ? data->path : QString(), stylePaths); !refusal.isEmpty())
            throw RestoreError(refusal);
        for (qsizetype i = 0; i < styleNames.size(); ++i) {
            styles.stage(stylePaths[i], styleNames[i]);
            if (styleNames[i] != EntryFileName(styleEntries[i]))
                result.renamed << QStringLiteral("“%1”恢复为“%2”").arg(QuotedOutsideName(styleEntries[i]),
                                                                      QuotedOutsideName(styleNames[i]));
        }
        const bool stopped = steps.stopSender ? steps.stopSender() : StopSenderWithin15Seconds();
        if (!stopped)
            throw RestoreError(QStringLiteral("短信发送未能停止"));
        result.senderStopped = gSmsSenderStop.load() == 2;
        styles.place();
        if (data) {
            const QString live = ConnectionDefinitionPath(gDbConnDefName);
            if (live.isEmpty())
                throw RestoreError(QStringLiteral("找不到数据库文件"));
            CloseIdleConnections();
            ReplaceDatabaseContents(data->path, live);
        }
        styles.finish();
    } catch (const DatabaseCopyError &e) {
        if (e.afterCommit())
            styles.finish(); // the data they belong to is the database's now
        else
            styles.rollback();
        result.error = kRestoreFailed + ExceptionText(e);
    } catch (const std::exception &e) {
        styles.rollback();
        result.error = kRestoreFailed + ExceptionText(e);
    }
    if (!result.error.isEmpty()) {
        result.renamed.clear();
        ForgetFailedRestore(ticked, result.error);
    }
    return result;
}

QString RestoreDoneText(const QStringList &skipped, const QStringList &renamed)
{
    const QStringList notes = skipped + renamed;
    return QStringLiteral("恢复成功！系统将重启！") + (notes.isEmpty() ? QString() : u'\n' + notes.join(u'\n'));
}

void SetPrintStyleCheck(PrintStyleCheck check)
{
    QMutexLocker lock(&gStyleCheckMutex);
    StyleCheck() = std::move(check);
}

void SetFreeSpaceHookForTests(std::function<qint64(const QString &folder)> hook)
{
    QMutexLocker lock(&gFreeSpaceMutex);
    FreeSpaceHook() = std::move(hook);
}
