#pragma once
#include "core/auth/operator.h"

#include <QString>
#include <QStringList>

// What a piece of work done for the operator needs to know of the session:
// who the operator is (id, name, department) and the program folder. A
// window takes it on the user-interface thread with CurrentSession() when it
// asks for the work and hands it to the work as a value, so the work reads
// neither the operator globals (core/auth/operator.h) nor gExeDir
// (core/paths.h) and is not touched by a later change of either (a new
// login on the lock screen).
struct Session {
    OperatorSnapshot op;
    QString programFolder;

    // A path below the program folder ("Print", "导出打印图片").
    QString programPath(const QString &relative) const;
};

// The session now. User-interface thread (it reads the globals): the
// session's own check below sees every call made elsewhere.
Session CurrentSession();

// The session's own check: what reads the interface thread's values for a
// request (CurrentSession(), and the helpers that stamp a request with it)
// calls RequireInterfaceThread with its name. The program leaves the check
// off; the test programs switch it on for every test, and a call on any
// other thread (a worker, a std::thread) is then recorded, and the test
// that made it fails with the names recorded.
void RequireInterfaceThread(const char *what);
void SetInterfaceThreadCheck(bool on);
// The names recorded since the last take, in the order of the calls.
QStringList TakeInterfaceThreadViolations();
