#include "core/db/databasefiles.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/durablewriter.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include <cerrno>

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

namespace {

// Builds the database of `kind` from its script under a temporary name beside
// `path` and renames it over `path` when complete: a failure or a kill leaves
// `path` as it was (and at most the temporary file, removed by the next try).
void BuildDatabaseFile(DatabaseKind kind, const QString &path, bool starterEntries)
{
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
        const int error = errno;
        RemoveWithCompanions(building);
        throw SqlError(WriteFileFailureText(path, WriteFailureText(error)));
    }
}

// Every update step of an update database, in a fixed order; raises SqlError
// when the file is no update database.
QList<QStringList> UpdateSteps(SqlConnection &conn)
{
    QList<QStringList> steps;
    SqlQuery q = conn.query(
        QStringLiteral("select versionno,flag,recid,content from detaildb order by versionno,flag,recid,detaildbid"));
    while (q.next())
        steps.append({q.textValue(0), q.textValue(1), q.textValue(2), q.textValue(3)});
    return steps;
}

QList<QStringList> ProgramUpdateSteps()
{
    SqlConnection memory = SqlConnection::openFile(QStringLiteral(":memory:"), true);
    memory.execScript(SchemaScript(DatabaseKind::UpdateCfg));
    return UpdateSteps(memory);
}

// Whether the failure says the file holds no update database (no database,
// a damaged one, or one without the steps' table), rather than that it
// could not be read (a full disk, a read error, no permission).
bool NoUpdateDatabase(const SqlError &e)
{
    switch (e.code() & 0xff) {
    case 0: // refused before the engine ran: an empty file
    case SQLITE_ERROR:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return true;
    default:
        return false;
    }
}

// The folder's steps; empty when the file is no update database. A file
// another program holds locked raises (SQLITE_BUSY); one that cannot be
// read raises with the engine's code (SQLITE_FULL for a full disk).
QList<QStringList> FolderUpdateSteps(const QString &path)
{
    try {
        SqlConnection conn = SqlConnection::openFile(path);
        return UpdateSteps(conn);
    } catch (const SqlError &e) {
        if (HeldByAnotherWriter(e))
            throw SqlError(QStringLiteral("%1 is in use by another program: %2").arg(path, e.message()), {}, SQLITE_BUSY);
        if (NoUpdateDatabase(e))
            return {};
        throw;
    }
}

} // namespace

bool RefreshUpdateDatabase(const QString &folder)
{
    const QString path = DatabaseFilePath(DatabaseKind::UpdateCfg, folder);
    if (!QFile::exists(path))
        return false;
    if (FolderUpdateSteps(path) == ProgramUpdateSteps())
        return false;
    // The folder's file was read through a connection of its own, now closed:
    // its WAL is checkpointed and gone. One that stays belongs to a
    // connection still open, whose frames must not meet the new file.
    if (QFile::exists(path + QStringLiteral("-wal")))
        throw SqlError(QStringLiteral("%1 is in use and cannot be replaced").arg(path), {}, SQLITE_BUSY);
    BuildDatabaseFile(DatabaseKind::UpdateCfg, path, false);
    return true;
}

QStringList CreateMissingDatabases(const QString &folder, bool starterEntries, QStringList *refreshed)
{
    QStringList created;
    if (!QDir().mkpath(folder))
        throw SqlError(QStringLiteral("cannot create the folder %1").arg(folder));
    for (DatabaseKind kind : kAllDatabaseKinds) {
        const QString path = DatabaseFilePath(kind, folder);
        if (QFile::exists(path)) {
            if (kind == DatabaseKind::UpdateCfg && RefreshUpdateDatabase(folder) && refreshed)
                *refreshed << DatabaseFileName(kind);
            continue;
        }
        BuildDatabaseFile(kind, path, starterEntries);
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
