#include "admin/restore.h"

#include "admin/backupengine.h"
#include "admin/backuparchive.h"
#include "admin/databasecopy.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/runtimestate.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/util/fileutil.h"
#include "core/util/textutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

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

int KindOfName(const QString &name)
{
    if (name.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive))
        return FoundBackupFile::DataFile;
    if (name.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive))
        return FoundBackupFile::PrintStyle;
    return -1;
}

// The name of a file as a message quotes it.
QString QuotedFileName(const QString &path)
{
    return QuotedOutsideName(QFileInfo(path).fileName());
}

// Copies `source` (only a regular file, opened without waiting) to a new
// file `target`. Raises RestoreError with the reason: the refusal of a file
// that is none, why it cannot be read, why the copy cannot be written.
void CopyInto(const QString &source, const QString &target)
{
    ChosenFile chosen(source);
    QFile in;
    if (chosen.status() == ChosenFile::NotRegular)
        throw RestoreError(chosen.error());
    if (!chosen.openIn(in))
        throw RestoreError(ReadFailureText(source, chosen.error()));
    QFile::remove(target);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0)
        throw RestoreError(QuotedFileName(target) + QStringLiteral("：") + WriteFailureText(errno));
    ::fchmod(out, 0644);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            ::close(out);
            QFile::remove(target);
            throw RestoreError(ReadFailureText(source, in.errorString()));
        }
        if (n == 0)
            break;
        if (const int error = WriteWhole(out, buffer.constData(), n)) {
            ::close(out);
            QFile::remove(target);
            throw RestoreError(QuotedFileName(target) + QStringLiteral("：") + WriteFailureText(error));
        }
    }
    ::close(out);
}

// The most one print style may unpack to; the report templates of the
// program are a few hundred kilobytes.
constexpr quint64 kMaxPrintStyleBytes = quint64(64) << 20;
// What the disk keeps free after unpacking.
constexpr quint64 kFreeSpaceReserve = quint64(64) << 20;

// The first bytes of every SQLite database file.
const QByteArray kSqliteMagic("SQLite format 3\0", 16);

// Whether the declared sizes of what is unpacked fit: each print style its
// limit, all of them together the free space of the working folder (less a
// reserve). Empty when they do, otherwise the refusal's reason.
QString DeclaredSizeRefusal(const QList<ArchiveMember> &members, const QString &work)
{
    quint64 total = 0;
    bool overflow = false; // the sizes add up to more than 64 bits hold
    for (const ArchiveMember &m : members) {
        if (m.directory || KindOfName(m.name) < 0)
            continue;
        if (KindOfName(m.name) == FoundBackupFile::PrintStyle && m.size > kMaxPrintStyleBytes)
            return QStringLiteral("%1：打印样式大于 %2 MB").arg(QuotedOutsideName(m.name)).arg(kMaxPrintStyleBytes >> 20);
        overflow = overflow || qAddOverflow(total, m.size, &total);
    }
    const QStorageInfo disk(work);
    const quint64 available = disk.isValid() ? quint64(qMax<qint64>(disk.bytesAvailable(), 0)) : 0;
    const quint64 room = available > kFreeSpaceReserve ? available - kFreeSpaceReserve : 0;
    if (overflow)
        return QStringLiteral("解压需要超过 %1 MB，磁盘只剩 %2 MB").arg(std::numeric_limits<quint64>::max() >> 20).arg(available >> 20);
    if (total > room)
        return QStringLiteral("解压需要 %1 MB，磁盘只剩 %2 MB").arg((total >> 20) + 1).arg(available >> 20);
    return {};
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
    const QString name = QuotedOutsideName(m.name);
    if (!head.startsWith(kSqliteMagic))
        return QStringLiteral("%1：不是数据库文件").arg(name);
    if (head.size() < 100)
        return QStringLiteral("%1：数据库文件头不完整").arg(name);
    const auto be = [&head](int at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(head[at + i]);
        return v;
    };
    const quint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const quint64 pages = be(28, 4);
    const bool vouched = be(92, 4) == be(24, 4) && pages > 0;
    if (vouched && pageSize * pages != m.size)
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
    if (const QString refusal = DeclaredSizeRefusal(members, work); !refusal.isEmpty())
        throw RestoreError(refusal);
    const QDir root(work);
    for (const ArchiveMember &m : members) {
        const int kind = KindOfName(m.name);
        if (m.directory || kind < 0)
            continue;
        if (kind == FoundBackupFile::DataFile && m.size > kHeadCheckAbove) {
            if (const QString refusal = DataFileHeadRefusal(m, reader.head(m, 100)); !refusal.isEmpty())
                throw RestoreError(refusal);
        }
        QString relative = m.name;
        relative.replace(u'\\', u'/');
        const QString target = root.filePath(relative);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw RestoreError(QStringLiteral("%1：无法创建文件夹").arg(QuotedOutsideName(m.name)));
        reader.extract(m, target);
        out.files.append({m.name, kind, target});
    }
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
// temporary names, then renamed over them. The old files stay reachable
// (hard links) until the whole restore has succeeded, so a failure puts
// them back; at every moment each target is either the old or the new file.
class StyleSwap {
public:
    explicit StyleSwap(QString folder) : folder_(std::move(folder)) {}
    ~StyleSwap() { rollback(); }

    void stage(const QString &source, const QString &name)
    {
        const QString target = QDir(folder_).filePath(name);
        const QString staged = QDir(folder_).filePath(u'.' + name + QStringLiteral(".restoring"));
        CopyInto(source, staged);
        if (!SyncFileToDisk(staged))
            throw RestoreError(QStringLiteral("%1：无法写入磁盘").arg(QuotedOutsideName(name)));
        if (const auto it = byTarget_.constFind(target); it != byTarget_.constEnd()) {
            items_[*it].staged = staged; // the later one of the same name wins
            return;
        }
        byTarget_.insert(target, items_.size());
        items_.append({staged, target, target + QStringLiteral(".restore-old")});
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
    QHash<QString, qsizetype> byTarget_;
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
            DeleteFolderContents(workFolder);
        else if (!QDir().mkpath(workFolder))
            throw RestoreError(QStringLiteral("无法创建文件夹 %1").arg(workFolder));
        const QString extension = QFileInfo(backupFile).suffix().toLower();
        if (extension == QStringLiteral("bak")) {
            const QString name = QFileInfo(backupFile).fileName();
            const QString copy = QDir(workFolder).filePath(SanitizedFileName(name));
            CopyInto(backupFile, copy);
            out.files.append({name, FoundBackupFile::DataFile, copy});
        } else if (extension == QStringLiteral("zip")) {
            UnpackArchive(backupFile, workFolder, out);
        } else {
            out.error = kInvalidBackup;
        }
    } catch (const std::exception &e) {
        out.error = QStringLiteral("验证备份文件失败！详细信息：") + ExceptionText(e);
    }
    if (!out.error.isEmpty()) {
        out.files.clear();
        DeleteFolderContents(workFolder); // nothing of a refused backup stays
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
        if (verdict.kind == DataFileVerdict::Invalid) {
            result.error = kInvalidBackup;
            return result;
        }
        if (verdict.kind == DataFileVerdict::Newer) {
            result.error =
                kRestoreFailed + NewerDatabaseText(QStringLiteral("备份"), verdict.version) + QStringLiteral("，不能恢复。");
            return result;
        }
    }
    StyleSwap styles(PrintFolder());
    try {
        if (!QDir().mkpath(PrintFolder()))
            throw RestoreError(QStringLiteral("无法创建文件夹 %1").arg(PrintFolder()));
        for (const FoundBackupFile &f : ticked) {
            if (f.kind == FoundBackupFile::PrintStyle)
                styles.stage(f.path, SanitizedFileName(f.name));
        }
        const bool stopped = steps.stopSender ? steps.stopSender() : StopSenderWithin15Seconds();
        if (!stopped)
            throw RestoreError(QStringLiteral("短信发送未能停止"));
        result.senderStopped = gSmsSenderStop.load() == 2;
        styles.place();
        if (data) {
            const QString live = ConnectionDefinitionPath(gDbConnDefName);
            if (live.isEmpty())
                throw RestoreError(QStringLiteral("no database"));
            CloseIdleConnections();
            ReplaceDatabaseContents(data->path, live);
        }
        styles.finish();
    } catch (const std::exception &e) {
        styles.rollback();
        result.error = kRestoreFailed + ExceptionText(e);
    }
    return result;
}
