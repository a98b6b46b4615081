#pragma once
#include <QString>

#include <functional>

class SqlConnection;

// Brings the main database up to the version the program expects, from the
// statements of the update database (table detaildb: recid, versionno, flag,
// content). The stored version is xt_accountset's row typeflag 1, cfgkey
// 'dbver'; a database without it is never upgraded.
//
// Every version between the stored one and the target must have its steps:
// at least one row in detaildb (a version that changes nothing still
// carries one, empty or a comment). A version without any is an error,
// logged as U_10002 with 0, and nothing is run: the database stays at its
// version rather than being marked with steps it never got.
//
// For every missing version in ascending order the first-pass statements
// (flag true) run, then for every missing version the second-pass ones (flag
// false), each version's rows by recid, every statement of a row's content
// in its order (SplitSqlStatements), empty contents skipped; then the work
// of the versions' step hooks (SetUpgradeStepHook), in version order; then
// the stored version is set. All of it is one transaction: either the
// database is at the new version with every statement applied, or nothing
// changed and the next start tries again.
//
// Failures are written to the error log (first number 0, third -1): a
// first-pass statement as U_10000 with its recid, a second-pass statement, a
// step hook or storing the version as U_10001 with the recid last run,
// anything else (connecting, reading or converting 'dbver', a version
// without steps) as U_10002 with 0. Nothing is shown and nothing is raised.

struct UpgradeResult {
    bool ok = false;        // the database is now at (or above) the target version
    int missingVersion = 0; // the first version without steps (the database left as it was)
    int storedVersion = 0;  // the version the database has now
    // the update database could not be read or replaced because another
    // program holds it open (the start-up form only)
    QString updateInUse;
    // rows the step hooks changed and listed for the office to check
    // (NoteUpgradeRowChanged, NoteUpgradeRowListed), once committed
    int rowsChanged = 0;
    int rowsListed = 0;
    explicit operator bool() const { return ok; }
};

// Upgrades the database of the connection definition `dataDefinition` to
// `targetVersion` from the database of `updateDefinition`.
UpgradeResult UpgradeDatabase(const QString &dataDefinition, const QString &updateDefinition, int targetVersion);

// The start-up form: first brings the update database of the program's
// folder up to the steps built into the program (RefreshUpdateDatabase; a
// failure there is logged as U_10002 and the folder's steps are used as they
// are), then upgrades gDbConnDefName to gDbSchemaVersion from
// gUpdateCfgConnDefName.
UpgradeResult UpgradeDatabase();

// Whether the start must end: the upgrade found a version without steps, or
// could not complete because another program holds the update database.
bool UpgradeRefused(const UpgradeResult &result);

// What the start says then: the program cannot work on that database and
// ends; for a held update database, which program to close.
QString MissingUpgradeStepsText(const UpgradeResult &result);

// Work of a version that its statements cannot do themselves (the rules it
// needs live above this layer; the program registers them before the
// upgrade runs). Runs on the upgrade's connection inside its transaction,
// after both passes of every version; what it raises undoes the whole
// upgrade. An empty hook removes it; a version without a hook has none.
using UpgradeStepHook = std::function<void(SqlConnection &data)>;
void SetUpgradeStepHook(int version, UpgradeStepHook hook);

// A line of what a step hook did ("按收据重算：水费 2 行"), for the upgrade
// log: kept with the upgrade under way on this thread and, once that upgrade
// has committed, written into the upgrade log (AddUpgradeLogEntry) under the
// date and the version reached. An upgrade undone writes none of its lines;
// a line outside an upgrade is dropped. A log that cannot be written is
// logged as U_10002 (the upgrade stays done).
void NoteUpgradeWork(const QString &line);

// A row of data a step hook changed ("1-101 水费：2024-03-31 / 150 → 2024-04-30
// / 190") or could not decide and lists for the office to check, one line
// each, kept like NoteUpgradeWork's lines and counted into the result of the
// upgrade under way (rowsChanged, rowsListed).
void NoteUpgradeRowChanged(const QString &line);
void NoteUpgradeRowListed(const QString &line);

// The stored database version of an open main database; raises SqlError when
// it is missing or no number.
int StoredDatabaseVersion(SqlConnection &data);

// "该<what>来自更高版本的程序（数据库版本 N，本程序为 M）": a database (or a backup
// of one) that a newer program has upgraded, which this program must not
// open or restore.
QString NewerDatabaseText(const QString &what, int databaseVersion);
