/*
 * Process and file helpers for tests: a tool's printed text, and a file read whole or replaced
 * whole.
 */
#include "receipts/testing/tools.h"

#include <QFile>
#include <QProcess>

namespace fixtures {

QString runTool(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.start(program, args);
    // A tool that fails to start or runs past 60 s gives exit code -1 and an empty string;
    // otherwise its standard output followed by its standard error.
    if (!p.waitForFinished(60000)) {
        if (exitCode) *exitCode = -1;
        return {};
    }
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace fixtures
