/*
 * Reads an earlier build's scripts from the source tree's fixture folders and builds database
 * files from them; an unreadable script throws SqlError.
 */
#include "testsupport/earlierbuild.h"

#include "core/db/sqlconnection.h"

#include <QFile>

QString EarlierBuildScript(const QString &build, const QString &name)
{
    QFile f(QStringLiteral(PROPFEE_SOURCE_DIR "/testsupport/fixtures/%1/%2").arg(build, name));
    if (!f.open(QIODevice::ReadOnly))
        throw SqlError(QStringLiteral("fixture script missing: %1").arg(f.fileName()));
    return QString::fromUtf8(f.readAll());
}

void MakeDatabaseFromScript(const QString &path, const QString &script)
{
    // Any file already at the path is removed first, so the script always starts from an empty
    // database.
    QFile::remove(path);
    SqlConnection c = SqlConnection::openFile(path, true);
    c.execScript(QStringLiteral("BEGIN IMMEDIATE;\n") + script + QStringLiteral("\nCOMMIT;"));
}
