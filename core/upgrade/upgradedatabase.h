#pragma once
#include "core/globals.h"
#include "core/upgrade/upgradefailure.h"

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
// Before any step the upgrade writes a backup of the main database
// (SetUpgradeBackupWriter) as it stands, inside the upgrade's transaction,
// so nothing can change it in between; an upgrade whose backup cannot be
// written does not run. Then for every missing version in ascending order
// the first-pass statements (flag true) run, then for every missing version
// the second-pass ones (flag false), each version's rows by recid, every
// statement of a row's content in its order (SplitSqlStatements), empty
// contents skipped (and a statement that adds a column its table has
// already: SQLite knows no ADD COLUMN IF NOT EXISTS); then the work of the
// versions' step hooks
// (SetUpgradeStepHook), in version order; then the report of what the hooks
// did (upgradereport.h) is stored and the stored version is set. All of it
// is one transaction: either the database is at the new version with every
// statement applied and its report, or nothing changed and the next start
// tries again. After the commit the report's entry goes into the upgrade
// log (升级日志).
//
// Failures are written to the error log (first number 0, third -1) with the
// reason in Chinese (upgradefailure.h): a first-pass statement as U_10000
// with its recid, a second-pass statement, a step hook or storing the
// version as U_10001 with the recid last run, anything else (connecting,
// reading or converting 'dbver', a version without steps, the backup) as
// U_10002 with 0. Nothing is shown and nothing is raised. The backup of an
// upgrade that failed is removed again: the database is as it holds it.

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
    // why the upgrade failed and what to do (empty reason: nothing failed;
    // a database without a stored version is not upgraded and fails nothing)
    UpgradeFailure failure;
    // the backup written before the steps (full path); empty when none was
    // written or the upgrade failed
    QString backupFile;
    explicit operator bool() const { return ok; }
};

// The oldest database version the program works on: its own. The house
// pick, the save and the void read the columns and tables of every version
// up to it, so a folder whose upgrade failed (a full disk at the backup)
// is refused with the reason and what to do, never worked at the version
// it stays at.
inline constexpr int kOldestWorkableDbVersion = gDbSchemaVersion;

// Whether the program goes on at a database of this stored version.
bool UpgradeGoesOnAt(int storedVersion);

// Upgrades the database of the connection definition `dataDefinition` to
// `targetVersion` from the database of `updateDefinition`.
UpgradeResult UpgradeDatabase(const QString &dataDefinition, const QString &updateDefinition, int targetVersion);

// The start-up form: first brings the update database of the program's
// folder up to the steps built into the program (RefreshUpdateDatabase; a
// failure there is logged as U_10002 and the folder's steps are used as they
// are), then upgrades gDbConnDefName to gDbSchemaVersion from
// gUpdateCfgConnDefName.
UpgradeResult UpgradeDatabase();

// Whether the start must end: the upgrade failed and the database stays at
// a version the program does not work on (UpgradeGoesOnAt).
bool UpgradeEndsTheStart(const UpgradeResult &result);

// What the login says after a failed upgrade (UpgradeFailureMessage): the
// reason, the version the data stays at, whether the program goes on and
// what to do. Empty when nothing failed.
QString UpgradeFailureText(const UpgradeResult &result);

// Writes the backup that an upgrade keeps before its steps of the database
// at `databasePath` (stored version `fromVersion`) and returns the backup's
// full path; raises with the reason (Chinese) when it cannot. The program
// registers it at start (the backup's format lives above this layer); without
// one an upgrade runs without a backup.
using UpgradeBackupWriter = std::function<QString(const QString &databasePath, int fromVersion)>;
void SetUpgradeBackupWriter(UpgradeBackupWriter writer);

// Work of a version that its statements cannot do themselves (the rules it
// needs live above this layer; the program registers them before the
// upgrade runs). Runs on the upgrade's connection inside its transaction,
// after both passes of every version; what it raises undoes the whole
// upgrade. An empty hook removes it; a version without a hook has none.
using UpgradeStepHook = std::function<void(SqlConnection &data)>;
void SetUpgradeStepHook(int version, UpgradeStepHook hook);
// The work of the versions `first` through `last` done at once, where one
// upgrade runs all of them: in their place, at `last`'s turn (the steps read
// the same data; doing them together reads it once). An upgrade that runs
// only some of them runs their own hooks. An empty hook removes it; so does
// setting the hook of any of its versions again (it stood for the hooks they
// had).
void SetJointUpgradeStepHook(int first, int last, UpgradeStepHook hook);

// A line of what a step hook did ("按收据重算：水费 2 行"), for the upgrade
// log: kept with the upgrade under way on this thread and, once that upgrade
// has committed, written into the upgrade log (UpgradeLogEntryText) under the
// date, the version reached and the backup. An upgrade undone writes none of
// its lines; a line outside an upgrade is dropped. A log that cannot be
// written is logged as U_10002 (the upgrade stays done; the entry is written
// at the next start).
void NoteUpgradeWork(const QString &line);

// A row of data a step hook changed ("1-101 水费：2024-03-31 / 150 → 2024-04-30
// / 190") or could not decide and lists for the office to check, one line
// each, kept like NoteUpgradeWork's lines (under their own headings, in the
// order noted) and counted into the result of the upgrade under way
// (rowsChanged, rowsListed) and into the notice at the next login.
void NoteUpgradeRowChanged(const QString &line);
void NoteUpgradeRowListed(const QString &line);
// A listed line that covers the rows of the houses `houses` (their numbers,
// as the entry names the houses of the lines it does not show).
void NoteUpgradeRowListed(const QString &line, const QStringList &houses);
// The rows and houses the listed lines of the upgrade under way cover (each
// marked where it is charged), for its notice and result: without it a
// line counts one; and of them, those earlier upgrades had listed.
void NoteUpgradeRowsListed(int rowsAndHouses, int earlierMarked);

// The stored database version of an open main database; raises SqlError when
// it is missing or no number.
int StoredDatabaseVersion(SqlConnection &data);

// "该<what>来自更高版本的程序（数据库版本 N，本程序为 M）": a database (or a backup
// of one) that a newer program has upgraded, which this program must not
// open or restore.
QString NewerDatabaseText(const QString &what, int databaseVersion);
