/*
 * Wraps one raw SQLite connection for bulk loading. The constructor opens the file and begins a
 * transaction, which the caller must end with exec("COMMIT"). prepare registers each statement so
 * that the destructor finalizes it before closing the connection. insert binds values and runs the
 * statement through step. Every error path goes through fail, which throws, so no method returns a
 * failure code.
 */
#include "testsupport/benchwriter.h"

#include "core/db/sqlconnection.h"

#include <QFile>

#include <sqlite3.h>

BenchDbWriter::BenchDbWriter(const QString &path, QString what) : what_(std::move(what))
{
    if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK)
        fail("open");
    // Turning off the journal and syncing and using a large page cache (a negative cache_size
    // counts kibibytes) speeds up bulk inserts, and BEGIN keeps every write in one transaction.
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-200000; BEGIN");
}

BenchDbWriter::~BenchDbWriter()
{
    for (sqlite3_stmt *s : statements_)
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

void BenchDbWriter::exec(const char *sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

sqlite3_stmt *BenchDbWriter::prepare(const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
        fail(sql);
    statements_.push_back(s);
    return s;
}

void BenchDbWriter::step(sqlite3_stmt *s)
{
    if (sqlite3_step(s) != SQLITE_DONE)
        fail(sqlite3_sql(s));
    // The reset lets the same prepared statement be bound and stepped again for the next row.
    sqlite3_reset(s);
}

void BenchDbWriter::insert(sqlite3_stmt *s, std::initializer_list<QVariant> values)
{
    int i = 0;
    for (const QVariant &v : values) {
        // SQLite parameters are 1-based, so the first value binds to parameter 1.
        ++i;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(s, i);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            sqlite3_bind_int64(s, i, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(s, i, v.toDouble());
            break;
        default: {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        }
    }
    step(s);
}

void BenchDbWriter::fail(const char *sql)
{
    throw SqlError(QStringLiteral("%1: %2: %3").arg(what_, QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(db_))));
}
