#pragma once
#include <QString>
#include <QStringList>

namespace fixtures {
// Runs a command-line tool and returns its standard output ("" when it fails
// to start or exits with an error).
QString runTool(const QString &program, const QStringList &args, int *exitCode = nullptr);
}
