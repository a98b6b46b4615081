#pragma once
// The backup a database upgrade keeps before its steps
// (core/upgrade/upgradedatabase.h, SetUpgradeBackupWriter): the backup
// format's archive holding the database copy, in the office's backup folder
// (B_path of config.ini when it names an existing folder, else the default
// 自动备份数据, made when missing), named
//   <version text>_升级前备份_第<stored version>版_<yyyymmddhhmmss>.zip
// ("22.1_升级前备份_第12版_20240515093000.zip"; "_2", "_3", … before ".zip"
// when that name is taken: no backup is ever replaced). 恢复数据 reads it like
// any backup. It is not a row of the backup log: the retention purge never
// removes it; the upgrade log names it.
#include <QDateTime>
#include <QString>

QString UpgradeBackupName(int fromVersion, const QDateTime &time);

// Writes the backup of the database at `databasePath`, which is at
// `fromVersion`, and returns its full path. The archive is written beside
// its name and renamed into it once complete; the hidden partial archives a
// killed upgrade backup left in the folder (its own and libzip's temporary
// file, and only those) are removed first. Its comment carries the version
// and a digest of the database's content (DatabaseContentDigest). An upgrade
// backup of the same version already in the folder (an upgrade killed after
// its backup was written, before its commit) is used instead of a new one
// when it is whole and holds the same data: it opens as a consistent zip,
// its comment names this version and the content the database has now, and
// its one entry reads whole (CRC, declared size) and begins as the database
// it says it is; the upgrade log says so. Otherwise (a backup of an earlier
// build has no such comment) a new one is written. Raises with the reason in
// Chinese.
QString WriteUpgradeBackup(const QString &databasePath, int fromVersion);

// Registers WriteUpgradeBackup as the upgrade's backup (at start, before the
// login's upgrade).
void RegisterUpgradeBackup();
