#include "admin/upgradebackup.h"

#include "admin/backupengine.h"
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

} // namespace

QString UpgradeBackupName(int fromVersion, const QDateTime &time)
{
    return NameStem(fromVersion, time) + QStringLiteral(".zip");
}

QString WriteUpgradeBackup(const QString &databasePath, int fromVersion)
{
    const QDir folder(Folder());
    RemoveLeftPartialArchives(folder);
    const QString stem = NameStem(fromVersion, QDateTime::currentDateTime());
    QString archive = folder.filePath(stem + QStringLiteral(".zip"));
    for (int n = 2; QFileInfo::exists(archive) || QFileInfo(archive).isSymLink(); ++n)
        archive = folder.filePath(stem + QStringLiteral("_%1.zip").arg(n));
    try {
        WriteDatabaseArchive(databasePath, stem, archive);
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
