#include "admin/restore.h"

#include "admin/backupengine.h"
#include "admin/backuparchive.h"
#include "admin/databasecopy.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/runtimestate.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/util/fileutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

void CopyInto(const QString &source, const QString &target)
{
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw RestoreError(QStringLiteral("%1: cannot copy").arg(QFileInfo(source).fileName()));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void UnpackArchive(const QString &archive, const QString &work, BackupCheck &out)
{
    BackupArchiveReader reader(archive);
    if (reader.state() == BackupArchiveReader::State::NotZip) {
        out.error = QStringLiteral("备份文件不是有效的zip压缩文件！");
        return;
    }
    if (reader.state() != BackupArchiveReader::State::Open)
        throw RestoreError(reader.error());
    const QList<ArchiveMember> members = reader.members();
    for (const ArchiveMember &m : members) {
        if (m.link || !IsSafeArchiveEntryName(m.name)) {
            out.error = kInvalidBackup; // nothing is unpacked from such an archive
            return;
        }
    }
    const QDir root(work);
    for (const ArchiveMember &m : members) {
        const int kind = KindOfName(m.name);
        if (m.directory || kind < 0)
            continue;
        QString relative = m.name;
        relative.replace(u'\\', u'/');
        const QString target = root.filePath(relative);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw RestoreError(QStringLiteral("%1: cannot create its folder").arg(m.name));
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
            throw RestoreError(QStringLiteral("%1: cannot write").arg(name));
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
                throw RestoreError(QStringLiteral("%1: cannot replace").arg(QFileInfo(item.target).fileName()));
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
            throw RestoreError(QStringLiteral("cannot create %1").arg(workFolder));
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
    if (!out.error.isEmpty())
        out.files.clear();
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
            throw RestoreError(QStringLiteral("cannot create %1").arg(PrintFolder()));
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
