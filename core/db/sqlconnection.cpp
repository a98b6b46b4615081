#include "core/db/sqlconnection.h"

#include "core/db/accessfunctions.h"
#include "core/db/sqltranslate.h"
#include "core/util/datetext.h"

#include <QFileInfo>
#include <QMutex>
#include <sqlite3.h>

namespace {

QMutex gDefinitionsMutex;
QHash<QString, QString> &Definitions()
{
    static QHash<QString, QString> defs;
    return defs;
}

constexpr int kBusyTimeoutMs = 15000;
constexpr int kCachedStatements = 64;

QString ErrorText(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no connection"); }

} // namespace

void RegisterConnectionDefinition(const QString &name, const QString &path)
{
    QMutexLocker lock(&gDefinitionsMutex);
    Definitions().insert(name, path);
}

void ClearConnectionDefinitions()
{
    QMutexLocker lock(&gDefinitionsMutex);
    Definitions().clear();
}

QString ConnectionDefinitionPath(const QString &name)
{
    QMutexLocker lock(&gDefinitionsMutex);
    return Definitions().value(name);
}

// --- binding -------------------------------------------------------------

void BindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case QMetaType::QDate:
        v.toDate().isValid() ? void(BindValue(stmt, index, DateText(v.toDate()))) : void(sqlite3_bind_null(stmt, index));
        return;
    case QMetaType::QDateTime:
        v.toDateTime().isValid() ? void(BindValue(stmt, index, DateTimeText(v.toDateTime())))
                                 : void(sqlite3_bind_null(stmt, index));
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QString s = v.toString();
        sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        return;
    }
    }
}

// --- SqlQuery --------------------------------------------------------------

SqlQuery::SqlQuery(SqlConnection *conn, sqlite3_stmt *stmt, QString sql)
    : conn_(conn), stmt_(stmt), sql_(std::move(sql))
{
}

SqlQuery::SqlQuery(SqlQuery &&o) noexcept : conn_(o.conn_), stmt_(o.stmt_), sql_(std::move(o.sql_))
{
    o.stmt_ = nullptr;
}

SqlQuery::~SqlQuery()
{
    if (stmt_)
        conn_->giveBack(stmt_, sql_);
}

bool SqlQuery::next()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqlError(ErrorText(conn_->db_), QString::fromUtf8(sqlite3_sql(stmt_)), rc);
}

int SqlQuery::columnCount() const { return sqlite3_column_count(stmt_); }

QString SqlQuery::columnName(int col) const { return QString::fromUtf8(sqlite3_column_name(stmt_, col)); }

QString SqlQuery::declaredType(int col) const
{
    const char *t = sqlite3_column_decltype(stmt_, col);
    return t ? QString::fromUtf8(t) : QString();
}

bool SqlQuery::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

QVariant SqlQuery::value(int col) const
{
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt_, col));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, col);
    case SQLITE_TEXT: return textValue(col);
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(stmt_, col);
        return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, col));
    }
    default: return {};
    }
}

qlonglong SqlQuery::intValue(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqlQuery::doubleValue(int col) const { return sqlite3_column_double(stmt_, col); }

QString SqlQuery::textValue(int col) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
}

// --- SqlConnection -----------------------------------------------------------

SqlConnection::SqlConnection(const QString &definitionName)
{
    const QString path = ConnectionDefinitionPath(definitionName);
    if (path.isEmpty())
        throw SqlError(QStringLiteral("unknown connection definition: %1").arg(definitionName));
    openPath(path, false);
}

SqlConnection SqlConnection::openFile(const QString &path, bool create)
{
    SqlConnection c;
    c.openPath(path, create);
    return c;
}

SqlConnection::SqlConnection(SqlConnection &&o) noexcept
    : db_(o.db_), path_(std::move(o.path_)), cache_(std::move(o.cache_)), columns_(std::move(o.columns_))
{
    o.db_ = nullptr;
    o.cache_.clear();
}

void SqlConnection::openPath(const QString &path, bool create)
{
    path_ = path;
    if (!create && !QFileInfo::exists(path))
        throw SqlError(QStringLiteral("database file not found: %1").arg(path));
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = ErrorText(db_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqlError(msg, {}, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    RegisterAccessFunctions(db_);
    execScript(QStringLiteral("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL;"));
    // WAL is kept in the file; asking again costs nothing once it is set.
    const QString mode = scalar(QStringLiteral("PRAGMA journal_mode")).toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
}

SqlConnection::~SqlConnection()
{
    if (!db_)
        return;
    for (sqlite3_stmt *s : std::as_const(cache_))
        sqlite3_finalize(s);
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

sqlite3_stmt *SqlConnection::prepare(const QString &sql)
{
    const auto it = cache_.find(sql);
    if (it != cache_.end()) {
        sqlite3_stmt *s = it.value();
        cache_.erase(it);
        return s;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw SqlError(ErrorText(db_), sql, rc);
    }
    if (!stmt)
        throw SqlError(QStringLiteral("empty statement"), sql);
    return stmt;
}

void SqlConnection::giveBack(sqlite3_stmt *stmt, const QString &sql)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (cache_.size() >= kCachedStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    cache_.insert(sql, stmt);
}

SqlQuery SqlConnection::query(const QString &sql, const QList<QVariant> &params)
{
    if (!db_)
        throw SqlError(QStringLiteral("connection is closed"), sql);
    const TranslatedSql t = TranslateSql(sql, params);
    sqlite3_stmt *stmt = prepare(t.sql);
    SqlQuery q(this, stmt, t.sql);
    if (sqlite3_bind_parameter_count(stmt) != t.params.size())
        throw SqlError(QStringLiteral("statement takes %1 values, %2 given")
                           .arg(sqlite3_bind_parameter_count(stmt))
                           .arg(t.params.size()),
                       sql);
    for (qsizetype i = 0; i < t.params.size(); ++i)
        BindValue(stmt, int(i + 1), t.params[i]);
    return q;
}

int SqlConnection::exec(const QString &sql, const QList<QVariant> &params)
{
    SqlQuery q = query(sql, params);
    while (q.next()) {
    }
    return sqlite3_changes(db_);
}

void SqlConnection::execScript(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : ErrorText(db_);
        sqlite3_free(err);
        throw SqlError(msg, sql.left(200), rc);
    }
    columns_.clear();
}

QVariant SqlConnection::scalar(const QString &sql, const QList<QVariant> &params)
{
    SqlQuery q = query(sql, params);
    if (!q.next())
        return {};
    const QVariant v = q.value(0);
    while (q.next()) {
    }
    return v;
}

qlonglong SqlConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool SqlConnection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

QString SqlConnection::lastErrorMessage() const { return ErrorText(db_); }

QStringList SqlConnection::columns(const QString &table)
{
    const QString key = table.toLower();
    const auto it = columns_.constFind(key);
    if (it != columns_.cend())
        return it.value();
    QStringList cols;
    {
        SqlQuery q = query(QStringLiteral("select name from pragma_table_info(?)"), {table});
        while (q.next())
            cols << q.textValue(0);
    }
    columns_.insert(key, cols);
    return cols;
}

bool SqlConnection::hasTable(const QString &table) { return !columns(table).isEmpty(); }

bool SqlConnection::hasColumn(const QString &table, const QString &column)
{
    return columns(table).contains(column, Qt::CaseInsensitive);
}

// --- transactions ---------------------------------------------------------------

SqlTransaction::SqlTransaction(SqlConnection &conn) : conn_(conn)
{
    conn_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    open_ = true;
}

SqlTransaction::~SqlTransaction()
{
    if (open_)
        rollback();
}

void SqlTransaction::commit()
{
    if (!open_)
        throw SqlError(QStringLiteral("no open transaction to commit"));
    if (!conn_.inTransaction()) { // the engine ended it after a failure
        open_ = false;
        throw SqlError(QStringLiteral("the transaction was rolled back by the database"));
    }
    conn_.exec(QStringLiteral("COMMIT"));
    open_ = false;
}

void SqlTransaction::rollback()
{
    open_ = false;
    if (conn_.inTransaction())
        sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

SqlSavepoint::SqlSavepoint(SqlConnection &conn, const QString &name) : conn_(conn), name_(name)
{
    conn_.execScript(QStringLiteral("SAVEPOINT \"%1\"").arg(name_));
    open_ = true;
}

SqlSavepoint::~SqlSavepoint()
{
    if (open_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void SqlSavepoint::release()
{
    if (!open_)
        return;
    open_ = false;
    conn_.execScript(QStringLiteral("RELEASE \"%1\"").arg(name_));
}

void SqlSavepoint::rollback()
{
    if (!open_)
        return;
    open_ = false;
    if (!conn_.inTransaction())
        throw SqlError(QStringLiteral("the transaction ended before the savepoint %1 was undone").arg(name_));
    conn_.execScript(QStringLiteral("ROLLBACK TO \"%1\"; RELEASE \"%1\"").arg(name_));
}
