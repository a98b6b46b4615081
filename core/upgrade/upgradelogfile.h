#pragma once
// The upgrade log file (升级日志) beside the program: the maker's notes of
// each version, and the records of the database upgrades this folder went
// through.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// gExeDir + "/TP_updatelog" + the version text + ".txt".
QString UpgradeLogPath();

// The text of a file: UTF-8 or UTF-16 (either byte order) by its byte-order
// mark, without one code page 936.
QString DecodeLogText(const QByteArray &bytes);
// The folder's upgrade log as text (DecodeLogText); "" when it is missing or
// unreadable.
QString UpgradeLogText();

// Puts `entry` (lines ending in "\n") into the upgrade log as its newest
// part: after the file's opening paragraph (up to its first empty line),
// else at its end; a missing file is made with the entry alone. The file is
// written anew in UTF-8 with a byte-order mark and replaced whole (a kill
// leaves the old one). False with the reason when it cannot be written.
bool AddUpgradeLogEntry(const QString &entry, QString *error = nullptr);

// The heading of an upgrade's entry in the log: the day and the version the
// database of this folder reached ("2024-05-15 数据升级到第 13 版：" at the
// start of a line, as every build that kept the log wrote it).
struct UpgradeLogHeading {
    QDate date;
    int version = 0;
};
// The heading `line` (one line of the log) starts with; none when it starts
// with no heading.
std::optional<UpgradeLogHeading> UpgradeLogHeadingOf(const QString &line);
// The headings of `logText`, in the order they stand.
QList<UpgradeLogHeading> UpgradeLogHeadings(const QString &logText);
// Those of the folder's upgrade log; none when it is missing or unreadable.
QList<UpgradeLogHeading> UpgradeLogHeadings();
