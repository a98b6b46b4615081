#pragma once
#include <QString>

// The program folder. Every file the program reads or writes lives below it.
// It is the executable's folder unless the environment variable
// PROPFEE_HOME names another one (tests and the run script use that).
// Written by InitExeDir at the start, before any window or worker exists
// (and by test fixtures between tests); read through ProgramFolder() and
// ExePath(). Work that a window asks for gets it with its Session
// (core/session.h).
extern QString gExeDir;
QString ProgramFolder();

// Sets gExeDir from PROPFEE_HOME or the executable's folder. Needs a
// QCoreApplication for the latter.
void InitExeDir();

// gExeDir joined with a relative path ("ErrorLog/2023-08-18.txt").
QString ExePath(const QString &relative);

// The print-style folder ("Print"): the receipt templates, kept by backups.
QString PrintFolder();

// The most one print style's template may hold: the report engine reads no
// larger file, so a restore takes none larger either.
inline constexpr qint64 kMaxPrintStyleBytes = qint64(16) << 20;

// The clerk's guide the program ships into its folder (propfee-setup writes
// it, admin/userguide.h).
inline const QString kUserGuideFileName = QStringLiteral("使用说明.html");
// The guide 使用说明 and the login window's link open: 使用说明.CHM or
// 使用说明.doc where the program folder holds one, else the program's own
// 使用说明.html; empty when the folder holds none of them.
QString HelpFilePath();
