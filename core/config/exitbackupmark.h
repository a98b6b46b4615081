#pragma once
// An exit backup that was not made, or not recorded, is known at the next
// login, even when its exit could write nothing at all (the program
// folder's disk full) or never came (the program killed).
//
// A run that logs in while the exit backup is switched on ([Bak_Cfg]
// B_flag0=1) leaves a mark in the program folder,
// ".exit-backup-owed-<pid>-XXXXXX" holding its login time, made while the
// disk has room, and keeps it locked (flock) as long as it runs. Its exit
// removes the mark once the exit backup is made and recorded (its date, or
// the notice of its failure, written to config.ini), or when none is due:
// removing a file needs no room. The next login tells every mark whose run
// is gone (the lock not held) and removes it; the marks of runs that still
// go on (another instance on the folder) are left to them.
#include <QString>

// The error-log code of a mark that cannot be made.
inline const QString kExitBackupMarkLogCode = QStringLiteral("K_10001");

// What the next login says of a run logged in at `loginTime` whose exit
// backup was not recorded.
QString MissedExitBackupText(const QString &loginTime);

// At the first start-up load after the login: the marks of runs that are
// gone, removed and told as one text (a line each, MissedExitBackupText;
// empty when there are none); then, while the exit backup is switched on,
// this run's own mark (once per run). A mark that cannot be made is written
// to the error log.
QString TakeMissedExitBackupsAndMarkThisRun();

// This run's exit backup is made and recorded, or not due: its mark goes.
void SettleExitBackupMark();

// For tests: this run's mark let go without being removed, as a run that
// ends without recording its exit backup leaves it.
void AbandonExitBackupMarkForTests();
