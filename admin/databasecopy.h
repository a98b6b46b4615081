#pragma once
// Whole-database work below the data layer: the consistent copy a backup
// packs, the checks of a data file to restore, putting a restored copy in
// place and compacting. Each opens its own SQLite connections.

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

class Interruption;

class DatabaseCopyError : public std::runtime_error {
public:
    // `code`: SQLite's result code of the failed step, 0 when none.
    // `afterCommit`: the step failed after the new data was committed.
    explicit DatabaseCopyError(const QString &reason, int code = 0, bool afterCommit = false)
        : std::runtime_error(reason.toStdString()), code_(code), afterCommit_(afterCommit)
    {
    }
    QString reason() const { return QString::fromStdString(what()); }
    int code() const { return code_; }
    bool afterCommit() const { return afterCommit_; }

private:
    int code_;
    bool afterCommit_;
};

// Writes a consistent copy of the database at `sourcePath` to `targetPath`:
// the committed state at one moment (a transaction open elsewhere is not in
// it), as one self-contained file in rollback-journal mode. An existing file
// of that name is replaced. Raises DatabaseCopyError.
void SnapshotDatabase(const QString &sourcePath, const QString &targetPath);

// Checks a copy SnapshotDatabase made before anything is built on it: it
// opens, PRAGMA integrity_check says "ok", and it holds the same tables as
// the database at `sourcePath`. Raises DatabaseCopyError with
// "数据库副本校验失败：" + what is wrong.
void CheckDatabaseCopy(const QString &sourcePath, const QString &copyPath);

// A digest (SHA-256, as hex) of what the database at `path` holds: its
// schema and every row of every table in key order, each value with its
// storage class, read in one read transaction. Two databases of the same
// content give the same digest whatever their page layout, journal mode or
// header (a snapshot and its source do). Raises DatabaseCopyError.
QByteArray DatabaseContentDigest(const QString &path);

// What the first bytes of a SQLite database file (its 100-byte header) say
// of it.
struct DatabaseHead {
    bool marked = false;   // it begins with SQLite's mark ("SQLite format 3")
    bool complete = false; // marked, and all 100 bytes of the header there
    // With a complete header: the page size it states, and its page count
    // where the header vouches for it (written with the change counter it
    // holds now, and not 0); 0 where it does not.
    quint64 pageSize = 0;
    quint64 vouchedPages = 0;
};
DatabaseHead ReadDatabaseHead(const QByteArray &head);

// What a data file offered for restore is.
struct DataFileVerdict {
    enum Kind { Valid, Invalid, Newer } kind = Invalid;
    int version = 0; // its stored database version (xt_accountset 'dbver')
};

// A data file is valid when it starts with the SQLite header, passes
// integrity_check and holds xt_accountset with a numeric 'dbver' not above
// `newestVersion`. Read only; never raises.
DataFileVerdict CheckDataFile(const QString &path, int newestVersion);

// Replaces the contents of the live database at `livePath` with the
// database at `sourcePath` in one transaction of the live database (other
// connections see the old or the new data, and a kill at any moment leaves
// one of them whole), then checkpoints it. A source of another page size is
// first rebuilt at the live one (the source file is changed). Waits up to
// `busyWaitMs` for other writers. Raises DatabaseCopyError; the live
// database is then unchanged, except when the checkpoint after the commit
// fails: then the new data stays in the database's log and the error says
// so (afterCommit()).
void ReplaceDatabaseContents(const QString &sourcePath, const QString &livePath, int busyWaitMs = 5000);

// The bytes of disk space ReplaceDatabaseContents needs beyond what the
// live database at `livePath` holds, for a source of `sourceBytes` bytes:
// its log (every page of the source, with a frame header each, in WAL mode;
// the old pages in rollback-journal mode) and the growth of its file to the
// source's size. The live database's page size and journal mode are read
// through SQLite (a file the program opened itself would drop the process's
// locks on it when closed); never raises.
quint64 ReplacementRoom(quint64 sourceBytes, const QString &livePath);

// Rebuilds the database at `path` in place (VACUUM), then checkpoints and
// truncates its WAL. Waits up to `busyWaitMs` for another writer; `stop`
// (when given) ends the rebuild at once, with DatabaseCopyError
// "interrupted". Raises DatabaseCopyError; the data is then unchanged.
void VacuumDatabase(const QString &path, int busyWaitMs, Interruption *stop = nullptr);

// For tests: runs at named steps ("snapshot" before a copy is taken, "swap"
// half-way through ReplaceDatabaseContents, "vacuum" every few steps of a
// compaction's rebuild); what it raises fails the step.
// An empty hook removes it.
void SetDatabaseCopyFaultHook(std::function<void(const char *step)> hook);
