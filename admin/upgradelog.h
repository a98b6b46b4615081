#pragma once
// The upgrade log file the maker delivers next to the program.

#include "core/upgrade/upgradelogfile.h" // UpgradeLogPath, DecodeLogText

#include <QString>

// The text of the upgrade log; empty when it is missing or unreadable.
QString ReadUpgradeLog();

// The entries of upgrades that the database keeps (or that wait in it for
// the log) and `fileText` (the log file's text) does not hold, newest first,
// under a line saying so: a folder whose log file is missing or another one
// (a restore onto a new installation) still shows what its upgrades did.
// "" when there are none or the database cannot be read. Any thread.
QString UpgradeLogEntriesOnlyInTheDatabase(const QString &fileText);

// The program's own upgrade log.
QString DefaultUpgradeLogText();
// Writes the program's own upgrade log (UTF-8 with a byte-order mark) into
// the program folder when the folder has none; true when it is there
// afterwards, else false with the reason.
bool InstallUpgradeLog(const QString &programDir, QString *error);
