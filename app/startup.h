#pragma once
// The program's start-up, in its fixed order: process-wide values, the single
// instance, the three database files, the data module, the database engine,
// the login (which first upgrades the database), the company request for an
// administrator while the factory entry stands, the main window and the
// message loop. Every check that fails ends the program: the single-instance
// check silently while another instance runs on (one that is ending is
// waited for a while, then "程序正在退出，请稍候再启动"), the others with
// their own message; none writes the error log.

#include "core/startup/programstart.h"

#include <QString>

#include <functional>

class QApplication;
class SingleInstanceLock;

// Qt's own texts (standard buttons, file dialogs) in Chinese: installs Qt's
// qtbase_zh_CN translation from `folder` (Qt's translations folder at
// start-up). False, and nothing else, when the file is not there.
bool LoadQtTranslation(QApplication &app, const QString &folder);

// Entry steps 1 to 4: defaults, connection definition names, the program
// folder, Qt's translation and the Chinese default locale, the title and the
// information box; and the database upgrade's step hooks (the house state
// repair of version 12).
void PrepareProcess(QApplication &app);

// Steps 5 to 8. False when the program must end (the message, if any, has
// been shown; a MoreSoft switch that cannot be set back shows
// "系统启动失败！详细信息：" and the reason). Once the single-instance check
// passed, removes what a backup killed in an earlier run left beside its
// archive (RemoveKilledBackupTemporaries, admin/backuptemporaries.h).
// Creates the data module into Clt_DM1.
bool PassStartupChecks(SingleInstanceLock &lock);

// Steps 9 and 10.1-10.2: the login window in start-up mode, then the notice
// of a database upgrade not yet shown (ShowUpgradeNotice), then, for an
// administrator while the first company name still holds the factory word,
// the company request. True when an operator is logged in.
bool LogInAtStartup();

// After the login: the notice of the upgrades since the last login
// (core/upgrade/upgradereport.h), in the information box, once: what the
// upgrade changed and listed, where to read it (升级日志) and its backup.
// A notice that cannot be noted as shown is shown again at the next login.
void ShowUpgradeNotice();

// The whole entry function; 0 in every case. After a restore that asked
// for a restart (gRestartRequested) it starts the program anew, once this
// run has closed its data module and released the single-instance lock, so
// the new instance takes the lock as every start does.
int RunProgram(QApplication &app);
// What starts the program anew (default: this executable, watched by
// StartProgramAndWatch for kRestartWatchMs). Replaceable for tests, an
// empty one restores the default.
void SetProgramStarter(std::function<ProgramStart()> starter);

// How long a restart waits at most for the new instance to say it is up
// (it does once it holds the single-instance lock) or to end.
inline constexpr int kRestartWatchMs = 10000;

// The message when the program cannot be started again after a restore.
inline const QString kRestartFailedText = QStringLiteral("恢复成功，但程序无法自动重启，请手动启动。");

// Starts the program anew after a restore. When it cannot be started (the
// executable moved or not runnable) or the new instance ends at once (a
// missing library), says kRestartFailedText and writes it with the reason
// to the error log (kStartupLogCode); the restored data is in place either
// way.
void StartProgramAgain();

// Registers the windows of every subsystem with the main window's registry,
// and the hand-offs between subsystems (the house-state recompute of a
// save, the SMS notices): what the program does once an operator has logged
// in. The tests of the whole program call it too.
void RegisterProgramWindows();

// Runs the program (the entry function) and catches what escapes it: the
// failure is written to the error log (kStartupLogCode) and shown in an
// error box titled with the application title, its text the exception's
// message (empty for an exception that is no std::exception). 0 then.
int RunCatchingEscapes(const std::function<int()> &program);

// With PROPFEE_ECHO_MESSAGES=1 in the environment, every information box and
// each start-up stage is also written to stderr (tests of the real program
// read it); PROPFEE_MESSAGE_TIMEOUT_MS closes information boxes after that
// many milliseconds. Both only add to what the operator sees.
void EchoStartupStage(const char *stage);
