#include "core/session.h"

#include "core/paths.h"

#include <QDir>

QString Session::programPath(const QString &relative) const { return QDir(programFolder).filePath(relative); }

Session CurrentSession() { return {CurrentOperator(), ProgramFolder()}; }
