/*
 * Builds the one data module. The constructor removes updater files left by an earlier update,
 * empties the zip work folder, derives the update addresses, registers the connections for the
 * program folder and loads the backup settings. Both accessors of the backup settings take
 * backupMutex_, and the settings are only swapped whole.
 */
#include "core/db/datamodule.h"

#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/programfiles.h"
#include "core/settings/runtimestate.h"
#include "core/util/fileutil.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

TClt_DM1 *Clt_DM1 = nullptr;

TClt_DM1::TClt_DM1()
{
    gUpdateCancelled = true; // no download under way
    // an updater left from an earlier update, and a half-made backup
    for (const char *name : {"QelUpgrader", "QelUpgrader.exe", "QelUpgrader.sig", "QelUpgrader.exe.sig"}) {
        const QString path = ExePath(QLatin1String(name));
        if (QFile::exists(path))
            QFile::remove(path);
    }
    const QString zipWork = ProgramWorkFolder();
    if (QDir(zipWork).exists())
        EmptyWorkFolder(zipWork);
    // Both addresses share this base, e.g. gOfficialUrl + "/down/upload/soft/x86/" + VersionText()
    // + "/c/clt.ini" for the check.
    const QString base = gOfficialUrl + QStringLiteral("/down/upload/soft/x86/") + VersionText();
    UpdaterDownloadUrl = base + QStringLiteral("/c/cltupdate.exe");
    UpdateCheckUrl = base + QStringLiteral("/c/clt.ini");
    SetupConnectionPool();
    LoadBackupSettings();
}

TClt_DM1::~TClt_DM1() = default;

void TClt_DM1::SetupConnectionPool() { RegisterProgramConnections(ProgramFolder()); }

void TClt_DM1::LoadBackupSettings()
{
    // The settings file is read into a local copy first, so the lock is held only for the
    // assignment and not while the file is read.
    BackupSettings loaded;
    ::LoadBackupSettings(loaded);
    replaceBackupSettings(loaded);
}

BackupSettings TClt_DM1::backupSettings() const
{
    QMutexLocker lock(&backupMutex_);
    return backupSettings_;
}

void TClt_DM1::replaceBackupSettings(const BackupSettings &settings)
{
    QMutexLocker lock(&backupMutex_);
    backupSettings_ = settings;
}
