#pragma once
#include "core/auth/operator.h"

#include <QString>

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

// The session now. User-interface thread (it reads the globals).
Session CurrentSession();
