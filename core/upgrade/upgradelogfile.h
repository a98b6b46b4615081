#pragma once
// The upgrade log file (升级日志) beside the program: the maker's notes of
// each version, and the records of the database upgrades this folder went
// through.
#include <QByteArray>
#include <QString>

// gExeDir + "/TP_updatelog" + the version text + ".txt".
QString UpgradeLogPath();

// The text of a file: UTF-8 or UTF-16 (either byte order) by its byte-order
// mark, without one code page 936.
QString DecodeLogText(const QByteArray &bytes);

// Puts `entry` (lines ending in "\n") into the upgrade log as its newest
// part: after the file's opening paragraph (up to its first empty line),
// else at its end; a missing file is made with the entry alone. The file is
// written anew in UTF-8 with a byte-order mark and replaced whole (a kill
// leaves the old one). False with the reason when it cannot be written.
bool AddUpgradeLogEntry(const QString &entry, QString *error = nullptr);
