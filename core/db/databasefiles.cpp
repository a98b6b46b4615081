#include "core/db/databasefiles.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/fileutil.h"

#include <QDir>
#include <QFile>

static void InitSchemaResource() { Q_INIT_RESOURCE(schema); }

namespace {

QString Stem(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::Data: return QStringLiteral("TP_datacfg");
    case DatabaseKind::GridCfg: return QStringLiteral("TP_gridcfg");
    case DatabaseKind::UpdateCfg: return QStringLiteral("TP_updatecfg");
    }
    return {};
}

QString ScriptName(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::Data: return QStringLiteral("datacfg.sql");
    case DatabaseKind::GridCfg: return QStringLiteral("gridcfg.sql");
    case DatabaseKind::UpdateCfg: return QStringLiteral("updatecfg.sql");
    }
    return {};
}

void RemoveWithCompanions(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

QString DatabaseFileName(DatabaseKind kind) { return Stem(kind) + VersionText() + QStringLiteral(".db"); }

QString DatabaseFilePath(DatabaseKind kind, const QString &folder)
{
    return QDir(folder.isEmpty() ? ProgramFolder() : folder).filePath(DatabaseFileName(kind));
}

namespace {

QString ResourceScript(const QString &name)
{
    InitSchemaResource();
    QFile f(QStringLiteral(":/schema/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw SqlError(QStringLiteral("schema script missing: %1").arg(name));
    return QString::fromUtf8(f.readAll());
}

} // namespace

QString SchemaScript(DatabaseKind kind)
{
    return ResourceScript(ScriptName(kind));
}

QString StarterEntriesScript()
{
    return ResourceScript(QStringLiteral("datacfg_starter.sql"));
}

QStringList CreateMissingDatabases(const QString &folder, bool starterEntries)
{
    QStringList created;
    if (!QDir().mkpath(folder))
        throw SqlError(QStringLiteral("cannot create the folder %1").arg(folder));
    for (DatabaseKind kind : kAllDatabaseKinds) {
        const QString path = DatabaseFilePath(kind, folder);
        if (QFile::exists(path))
            continue;
        const QString building = path + QStringLiteral(".new");
        RemoveWithCompanions(building);
        try {
            SqlConnection conn = SqlConnection::openFile(building, true);
            const QString starter = kind == DatabaseKind::Data && starterEntries ? StarterEntriesScript() : QString();
            conn.execScript(QStringLiteral("BEGIN IMMEDIATE;\n") + SchemaScript(kind) + QStringLiteral("\n") + starter +
                            QStringLiteral("\nCOMMIT;"));
        } catch (...) {
            RemoveWithCompanions(building);
            throw;
        }
        // the connection is closed: the WAL is checkpointed and removed
        if (!ReplaceFile(building, path)) {
            RemoveWithCompanions(building);
            throw SqlError(QStringLiteral("cannot create %1").arg(path));
        }
        created << DatabaseFileName(kind);
    }
    return created;
}

void RegisterProgramConnections(const QString &folder)
{
    if (gDbConnDefName.isEmpty())
        InitGlobalDefaults();
    RegisterConnectionDefinition(gDbConnDefName, DatabaseFilePath(DatabaseKind::Data, folder));
    RegisterConnectionDefinition(gGridCfgConnDefName, DatabaseFilePath(DatabaseKind::GridCfg, folder));
    RegisterConnectionDefinition(gUpdateCfgConnDefName, DatabaseFilePath(DatabaseKind::UpdateCfg, folder));
}
