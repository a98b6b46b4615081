#pragma once
// The raw side of the data-access benchmarks: statements run straight
// through the SQLite C API on a connection of their own.
#include "core/db/accessfunctions.h"

#include <QByteArray>
#include <QString>

#include <vector>
#include <sqlite3.h>

// Opens a database file as the program's connections do (busy timeout, our
// SQL functions for the views' format()).
inline sqlite3 *RawOpen(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 15000);
    RegisterAccessFunctions(db);
    return db;
}

// Steps a prepared statement to its end and touches every value; the first
// column of each row goes into `firsts` when asked, the number of rows into
// `rows`.
inline qint64 RawStepRows(sqlite3_stmt *st, std::vector<qint64> *firsts = nullptr, qint64 *rows = nullptr)
{
    qint64 sum = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (rows)
            ++*rows;
        if (firsts)
            firsts->push_back(sqlite3_column_int64(st, 0));
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: sum += sqlite3_column_bytes(st, c) + *sqlite3_column_text(st, c); break;
            default: break;
            }
        }
    }
    return sum;
}

// Steps one statement with its integer parameters and touches every value;
// the first column of each row goes into `firsts` when asked.
inline qint64 RawRun(sqlite3 *db, const QByteArray &sql, const std::vector<qint64> &params = {},
                     std::vector<qint64> *firsts = nullptr)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_int64(st, int(i + 1), params[i]);
    const qint64 sum = RawStepRows(st, firsts);
    sqlite3_finalize(st);
    return sum;
}
