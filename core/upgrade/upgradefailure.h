#pragma once
// Why an upgrade failed and what the clerk can do about it, in the clerk's
// words: the same reason goes into the error log and into the message at the
// login.
#include <QString>

#include <exception>

// Where the upgrade was when it failed.
enum class UpgradeStage {
    Open,         // opening the main database, reading its stored version
    ReadSteps,    // reading the steps of the update database
    Begin,        // taking the main database for the upgrade's transaction
    Backup,       // the backup before the steps
    FirstPass,    // a first-pass statement
    SecondPass,   // a second-pass statement
    StepHook,     // a version's step hook
    StoreVersion, // storing the new version, committing
};

struct UpgradeFailure {
    QString reason; // a whole sentence (or more), ending in "。"
    QString remedy; // what to do, ending in "。"
};

// The failure at `stage` of `version` (the statement `recid` in the passes)
// from what was raised. A database error is told by its kind (in use, disk
// full, not writable, damaged) with the engine's own message in brackets;
// what the backup raised is its reason as it stands. `goesOn`: the program
// goes on at the old version (the remedy may then point at its windows).
UpgradeFailure DescribeUpgradeFailure(UpgradeStage stage, int version, int recid, const std::exception &e,
                                      bool goesOn);
// The update database lacks the steps of `version`.
UpgradeFailure MissingStepsFailure(int version);
// The update database `fileName` is held open by another program.
UpgradeFailure UpdateInUseFailure(const QString &fileName);

// The message at the login: "数据升级失败！" + the reason, the version the data
// stays at (`storedVersion`, 0 when it is not known), whether the program
// goes on at it, and the remedy.
QString UpgradeFailureMessage(const UpgradeFailure &failure, int storedVersion, bool goesOn);
