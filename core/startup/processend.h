#pragma once
// The end of a process whose exit cannot wait any longer for work that still
// runs (a worker that does not answer an interruption, past the exit's
// bound). The process ends at once, without unwinding: no destructor runs,
// no thread is joined, so no window or object is taken from under a worker.
// What such a worker may leave, and why nothing is left:
// - its database transaction is not committed: SQLite never reads a
//   transaction without its commit (a WAL frame without a commit frame, or a
//   rollback journal), so the next open finds the data as it was before it;
//   what was committed is on disk already (synchronous=FULL);
// - a file it writes goes under a temporary name and is renamed over its
//   target only when whole (FileBesideTarget, QSaveFile, libzip): those
//   temporary files are removed here (RemoveUnfinishedFiles), and the target
//   keeps its old contents or is not there;
// - the Tmp folder is removed, as the exit removes it;
// - an error-log entry is written by one call, whole or not at all;
// - the single-instance lock and its ending mark go, so a start that waits
//   for this instance runs at once.
// An entry kProcessEndLogCode says in the error log that the process ended so
// and why.

#include <QString>

inline const QString kProcessEndLogCode = QStringLiteral("P_10001");

// "退出时仍有 1 项操作未结束，已等待 30 秒，程序就此结束；其未完成的修改不会保存。"
QString ProcessEndLogText(int works, int waitedSeconds);

// Writes `logText` to the error log, lets go of the single-instance lock,
// removes what the running work would leave (above), flushes the standard
// streams and ends the process with the end code (0).
[[noreturn]] void EndProcessNow(const QString &logText);

// The code the process ends with there: 0 in the program. Test programs set
// another, so that an end no test expected cannot pass for a success.
void SetProcessEndCode(int code);
// The code of the test programs.
inline constexpr int kTestProgramEndedCode = 86;
