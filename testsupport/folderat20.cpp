#include "testsupport/folderat20.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "testsupport/earlierbuild.h"

#include <QDir>

void MakeFolderThePreviousBuildFilled(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw SqlError(QStringLiteral("cannot create %1").arg(folder));
    const auto script = [](const char *name) {
        return EarlierBuildScript(QStringLiteral("ate3dcf51"), QString::fromLatin1(name));
    };
    MakeDatabaseFromScript(DatabaseFilePath(DatabaseKind::Data, folder), script("filled.sql"));
    MakeDatabaseFromScript(DatabaseFilePath(DatabaseKind::UpdateCfg, folder), script("updatecfg.sql"));
    MakeDatabaseFromScript(DatabaseFilePath(DatabaseKind::GridCfg, folder), SchemaScript(DatabaseKind::GridCfg));
}
