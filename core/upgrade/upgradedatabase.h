#pragma once
#include <QString>

// Brings the main database up to the version the program expects, from the
// statements of the update database (table detaildb: recid, versionno, flag,
// content). The stored version is xt_accountset's row typeflag 1, cfgkey
// 'dbver'; a database without it is never upgraded.
//
// For every missing version in ascending order the first-pass statements
// (flag true) run, then for every missing version the second-pass ones (flag
// false), each version's rows by recid, every statement of a row's content
// in its order (SplitSqlStatements), empty contents skipped; then
// the stored version is set. All of it is one transaction: either the
// database is at the new version with every statement applied, or nothing
// changed and the next start tries again.
//
// Failures are written to the error log (first number 0, third -1): a
// first-pass statement as U_10000 with its recid, a second-pass statement or
// storing the version as U_10001 with the recid last run, anything else
// (connecting, reading or converting 'dbver') as U_10002 with 0. Nothing is
// shown and nothing is raised; the program goes on with the old version.

// Upgrades the database of the connection definition `dataDefinition` to
// `targetVersion` from the database of `updateDefinition`. Answers true when
// the database is now at (or above) the target version.
bool UpgradeDatabase(const QString &dataDefinition, const QString &updateDefinition, int targetVersion);

// The start-up form: gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion.
void UpgradeDatabase();
