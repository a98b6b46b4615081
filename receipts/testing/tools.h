#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fixtures {
// Runs a command-line tool and returns its standard output ("" when it fails
// to start or exits with an error).
QString runTool(const QString &program, const QStringList &args, int *exitCode = nullptr);
// A file's bytes ("" when it cannot be read); writing replaces the file and
// answers false when it cannot be written.
QByteArray readBytes(const QString &path);
bool writeBytes(const QString &path, const QByteArray &bytes);
}
