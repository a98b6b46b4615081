#include "admin/upgradebackup.h"

#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "admin/databasecopy.h"
#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/db/sqlerror.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/util/datetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace {

class UpgradeBackupError : public std::runtime_error {
public:
    explicit UpgradeBackupError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

QString NameStem(int fromVersion, const QDateTime &time)
{
    return VersionText() + QStringLiteral("_升级前备份_第%1版_").arg(fromVersion)
           + time.toString(DelphiToQtDateFormat(QStringLiteral("yyyymmddhhnnss")));
}

// The folder: B_path when it names a folder, else the default one.
QString Folder()
{
    BackupSettings settings;
    settings.B_path = ReadConfigText(kBakCfgSection, QStringLiteral("B_path"));
    const QString folder = BackupFolderFor(settings);
    if (!QFileInfo(folder).isDir())
        throw UpgradeBackupError(QStringLiteral("无法创建备份文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    return folder;
}

// What a killed upgrade backup left beside the name of its archive: the
// hidden file it was writing (FileBesideTarget: "." + the name's stem +
// "-XXXXXX.part") and the one libzip writes beside that one while it closes
// the archive ("<that name>.XXXXXX"). Only names of this form, for an
// upgrade backup's stem, are removed.
void RemoveLeftPartialArchives(const QDir &folder)
{
    const QRegularExpression left(
        QStringLiteral("^\\.") + QRegularExpression::escape(VersionText())
        + QStringLiteral("_升级前备份_第\\d+版_\\d{14}(_\\d+)?-[A-Za-z0-9]{6}\\.part(\\.[A-Za-z0-9]{6})?$"));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (left.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
}

// The archive's comment: what it holds, for a later upgrade of the same
// data to know it by.
QByteArray BackupComment(int fromVersion, const QByteArray &digest)
{
    return QByteArrayLiteral("propfee upgrade backup\nversion=") + QByteArray::number(fromVersion)
           + QByteArrayLiteral("\ncontent=") + digest + '\n';
}

// The upgrade backups of `fromVersion` in the folder, the newest first.
QStringList BackupsOfVersion(const QDir &folder, int fromVersion)
{
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(VersionText() + QStringLiteral("_升级前备份_第%1版_").arg(fromVersion))
        + QStringLiteral("(\\d{14})(?:_(\\d+))?\\.zip")));
    QList<std::pair<QString, QString>> found; // (time and number, name)
    for (const QString &file : folder.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch())
            found.append({m.captured(1) + m.captured(2).rightJustified(6, u'0'), file});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList paths;
    for (const auto &f : found)
        paths << folder.filePath(f.second);
    return paths;
}

// Whether the bytes begin as a whole SQLite database of `size` bytes says it
// is: the header's mark, and its page size times its page count.
bool WholeDatabaseHeader(const QByteArray &head, quint64 size)
{
    const DatabaseHead h = ReadDatabaseHead(head);
    if (!h.complete || h.pageSize < 512 || (h.pageSize & (h.pageSize - 1)) != 0 || size % h.pageSize != 0)
        return false;
    return h.vouchedPages == 0 || h.vouchedPages * h.pageSize == size;
}

// Whether `archive` is a whole upgrade backup of the database as it stands
// (content digest `digest`, at `fromVersion`): a consistent zip whose
// comment names this version and this content, holding one entry, the
// database copy, which reads whole (libzip's CRC over every byte, its
// declared size) and begins as the database it says it is.
bool HoldsThisDatabase(const QString &archive, int fromVersion, const QByteArray &digest)
{
    if (digest.isEmpty())
        return false;
    try {
        const BackupArchiveReader reader(archive);
        if (reader.state() != BackupArchiveReader::State::Open || reader.comment() != BackupComment(fromVersion, digest))
            return false;
        const QList<ArchiveMember> members = reader.members();
        if (members.size() != 1 || members[0].directory || members[0].link
            || !members[0].name.endsWith(QStringLiteral("_data.bak")))
            return false;
        QByteArray head;
        reader.readThrough(members[0], [&head](const char *data, qint64 size) {
            if (head.size() < 100)
                head.append(data, qMin<qint64>(size, 100 - head.size()));
        });
        return WholeDatabaseHeader(head, members[0].size);
    } catch (const std::exception &) {
        return false; // not whole: a new backup is written
    }
}

} // namespace

QString UpgradeBackupName(int fromVersion, const QDateTime &time)
{
    return NameStem(fromVersion, time) + QStringLiteral(".zip");
}

QString WriteUpgradeBackup(const QString &databasePath, int fromVersion)
{
    const QDir folder(Folder());
    RemoveLeftPartialArchives(folder);
    // a backup of this very data that an upgrade killed before its commit
    // wrote already serves: no second copy of the database on the disk
    QByteArray digest;
    try {
        digest = DatabaseContentDigest(databasePath);
    } catch (const std::exception &) {
        // unreadable here: the copy below says why, if it fails too
    }
    for (const QString &earlier : BackupsOfVersion(folder, fromVersion)) {
        if (HoldsThisDatabase(earlier, fromVersion, digest)) {
            NoteUpgradeWork(QStringLiteral("升级前的备份沿用上次未完成的升级已写好的备份（其中的数据与升级前的数据相同）。"));
            return earlier;
        }
    }
    const QString stem = NameStem(fromVersion, QDateTime::currentDateTime());
    QString archive = folder.filePath(stem + QStringLiteral(".zip"));
    for (int n = 2; QFileInfo::exists(archive) || QFileInfo(archive).isSymLink(); ++n)
        archive = folder.filePath(stem + QStringLiteral("_%1.zip").arg(n));
    try {
        WriteDatabaseArchive(databasePath, stem, archive, digest.isEmpty() ? QByteArray() : BackupComment(fromVersion, digest));
    } catch (const std::exception &e) {
        throw UpgradeBackupError(
            QStringLiteral("无法写入备份文件 %1：%2").arg(QDir::toNativeSeparators(archive), ExceptionText(e)));
    }
    return archive;
}

void RegisterUpgradeBackup()
{
    SetUpgradeBackupWriter(WriteUpgradeBackup);
}
