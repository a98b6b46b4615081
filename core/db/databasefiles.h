#pragma once
#include <QString>
#include <QStringList>

// The three database files of a program folder and their creation from the
// schema scripts of the source tree (schema/*.sql, built into the program).
enum class DatabaseKind { Data, GridCfg, UpdateCfg };

inline constexpr DatabaseKind kAllDatabaseKinds[] = {DatabaseKind::Data, DatabaseKind::GridCfg,
                                                     DatabaseKind::UpdateCfg};

// "TP_datacfg22.1.db", "TP_gridcfg22.1.db", "TP_updatecfg22.1.db".
QString DatabaseFileName(DatabaseKind kind);
// The file inside a folder (gExeDir when the folder is empty).
QString DatabaseFilePath(DatabaseKind kind, const QString &folder = {});

// The schema script of a database: tables, indexes and factory rows.
QString SchemaScript(DatabaseKind kind);

// The starter entries of a new program folder's main database (a few
// payment methods, house states and charge formulas;
// schema/datacfg_starter.sql).
QString StarterEntriesScript();

// Creates each database file of the folder that does not exist yet; an
// existing main or grid database is never touched, an existing update
// database is brought up to the program's steps (RefreshUpdateDatabase; its
// name then goes to *refreshed). A file is built under a temporary name and
// renamed when complete, so a failure leaves no half-made database. A new
// main database gets the starter entries too, unless `starterEntries` is
// false (test fixtures, which fill the lists themselves). Returns the names
// of the files created. Throws SqlError.
QStringList CreateMissingDatabases(const QString &folder, bool starterEntries = true,
                                   QStringList *refreshed = nullptr);

// The update steps travel with the program: when the update database of the
// folder (gExeDir when empty) holds other steps than the update script built
// into the program (schema/updatecfg.sql) - a folder made by an earlier
// build, or a file that is no update database - it is replaced by one made
// from that script, built beside it and renamed over it. Answers whether it
// was replaced; a missing file is left missing (false). Throws SqlError (the
// file is then as it was); with the code SQLITE_BUSY when another program
// holds the file open or locked. Connections to the file must be closed first.
bool RefreshUpdateDatabase(const QString &folder = {});

// Points the connection definitions of this run (gDbConnDefName,
// gGridCfgConnDefName, gUpdateCfgConnDefName; made first when still empty)
// at the three files of the folder (gExeDir when empty).
void RegisterProgramConnections(const QString &folder = {});
