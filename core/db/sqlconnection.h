#pragma once
#include "core/db/sqlerror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// --- connection definitions ---------------------------------------------
// A definition name stands for one database file, as the data module
// registers them at start-up. Connections opened by definition name come
// from a pool: a closed one waits, idle, for the next user of that name
// (keeping its prepared statements) and is closed after ten idle minutes.
// Safe to use from any thread.
void RegisterConnectionDefinition(const QString &name, const QString &path); // closes idle ones of the name
void ClearConnectionDefinitions();
QString ConnectionDefinitionPath(const QString &name); // empty when unknown
// Closes every idle pooled connection (before a database file is replaced).
void CloseIdleConnections();

class SqlConnection;
struct SqlKeptStatements; // a text's prepared statements waiting for reuse (internal)

// One prepared statement with its values bound; walk it with next().
// Borrowed from the connection's statement cache and given back when it
// goes out of scope. The connection must outlive it.
class SqlQuery {
public:
    SqlQuery(SqlQuery &&other) noexcept;
    SqlQuery &operator=(SqlQuery &&) = delete;
    SqlQuery(const SqlQuery &) = delete;
    ~SqlQuery();

    bool next(); // steps; false when done. Throws SqlError.
    int columnCount() const;
    QString columnName(int col) const;
    QString declaredType(int col) const; // "" for expressions
    bool isNull(int col) const;
    QVariant value(int col) const; // by storage class: qlonglong, double, QString, QByteArray or null
    qlonglong intValue(int col) const;
    double doubleValue(int col) const;
    QString textValue(int col) const; // null → ""
    sqlite3_stmt *handle() const { return stmt_; }

private:
    friend class SqlConnection;
    SqlQuery(SqlConnection *conn, sqlite3_stmt *stmt, SqlKeptStatements *kept);
    SqlConnection *conn_;
    sqlite3_stmt *stmt_;
    SqlKeptStatements *kept_; // where it waits after use; null: finalized then
};

// One open connection to a database file with WAL journal, a busy timeout,
// foreign keys on and our SQL functions registered. Statements go through
// TranslateSql; values are always bound. Not shared between threads: each
// worker opens its own by definition name and closes it when done.
class SqlConnection {
public:
    // Opens the file of a definition. The file must exist and must not be
    // empty (nothing is created here). Throws SqlError.
    explicit SqlConnection(const QString &definitionName);
    // Opens a file directly; with create set a missing or empty file is made
    // a database (only the creation tool does that).
    static SqlConnection openFile(const QString &path, bool create = false);
    // Makes `db`, a read-write connection already open on the definition's
    // file, one of the definition's idle connections, set up as every one is:
    // a check that read the file through it spares the next user reading the
    // schema again. Takes the handle (closed when setting it up fails, which
    // throws SqlError).
    static void AdoptIdle(const QString &definitionName, sqlite3 *db);
    SqlConnection(SqlConnection &&other) noexcept;
    SqlConnection &operator=(SqlConnection &&) = delete;
    ~SqlConnection(); // rolls back an open transaction

    sqlite3 *handle() const { return db_; }
    QString path() const;

    SqlQuery query(const QString &sql, const QList<QVariant> &params = {});
    int exec(const QString &sql, const QList<QVariant> &params = {}); // rows changed
    // Runs several statements without values (schema scripts).
    void execScript(const QString &sql);
    // First column of the first row, null when there is none.
    QVariant scalar(const QString &sql, const QList<QVariant> &params = {});
    qlonglong lastInsertRowId() const;
    bool inTransaction() const;

    // Names as the schema has them (checked case-insensitively).
    bool hasTable(const QString &table);
    QStringList columns(const QString &table); // empty for an unknown table
    bool hasColumn(const QString &table, const QString &column);
    // The table exists and has every one of the columns (remembered).
    bool hasColumns(const QString &table, const QStringList &columns);

    // The message of the last failure of this connection.
    QString lastErrorMessage() const;

    struct Handle; // the open database and what it keeps between uses (internal)

private:
    friend class SqlQuery;
    SqlConnection();
    void openPath(const QString &path, bool create);
    void setUp(); // the settings of every connection, on the open handle
    // A statement of `sql` (as SQLite runs it): one of `kept` when one waits
    // there, else newly prepared.
    sqlite3_stmt *prepare(const QString &sql, SqlKeptStatements *kept);
    void giveBack(sqlite3_stmt *stmt, SqlKeptStatements *kept);

    std::unique_ptr<Handle> h_;
    sqlite3 *db_ = nullptr;    // h_->db while open
    QString definition_;       // the pool it goes back to; empty: not pooled
    quint64 generation_ = 0;   // of the definition when it was taken
};

// BEGIN IMMEDIATE on construction; commit() makes it final; going out of
// scope without commit rolls back.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection &conn);
    ~SqlTransaction();
    void commit();
    void rollback();
    bool isOpen() const { return open_; }

private:
    SqlConnection &conn_;
    bool open_ = false;
};

// A named savepoint inside an open transaction. release() keeps its work;
// rollback() undoes it (and releases it). Going out of scope rolls back.
class SqlSavepoint {
public:
    SqlSavepoint(SqlConnection &conn, const QString &name);
    ~SqlSavepoint();
    void release();
    void rollback();

private:
    SqlConnection &conn_;
    QString name_;
    bool open_ = false;
};

// Binds one value: null/invalid → NULL, bool → 0/1, integers, doubles,
// QString → text, QDate → "yyyy-mm-dd", QDateTime → "yyyy-mm-dd hh:mm:ss",
// QByteArray → blob.
void BindValue(sqlite3_stmt *stmt, int index, const QVariant &value);
