#pragma once
// The upgrade log file the maker delivers next to the program.

#include <QByteArray>
#include <QString>

// gExeDir + "/TP_updatelog" + the version text + ".txt".
QString UpgradeLogPath();

// The text of a file: UTF-8 or UTF-16 (either byte order) by its byte-order
// mark, without one code page 936.
QString DecodeLogText(const QByteArray &bytes);

// The text of the upgrade log; empty when it is missing or unreadable.
QString ReadUpgradeLog();

// The program's own upgrade log.
QString DefaultUpgradeLogText();
// Writes the program's own upgrade log (UTF-8 with a byte-order mark) into
// the program folder when the folder has none; true when it is there
// afterwards, else false with the reason.
bool InstallUpgradeLog(const QString &programDir, QString *error);
