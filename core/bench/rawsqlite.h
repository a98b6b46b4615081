#pragma once
// The raw side of the data-access benchmarks: the program's statements run
// straight through the SQLite C API on one connection kept over the
// iterations, each statement prepared once (as the program's connection
// pool and statement cache keep theirs).
#include "core/db/accessfunctions.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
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

// Binds values from `first` on: integers as integers, numbers as doubles,
// everything else as its UTF-8 text, null as null.
inline void RawBind(sqlite3_stmt *st, const QList<QVariant> &values, int first = 1)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        const int at = first + i;
        if (!v.isValid() || v.isNull())
            sqlite3_bind_null(st, at);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(st, at, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, at, v.toDouble());
        else {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
}

// One connection to a database file, kept over the iterations, with its
// statements prepared on first use and kept until it closes.
class RawConnection {
public:
    explicit RawConnection(const QString &path) : db_(RawOpen(path)) {}
    ~RawConnection()
    {
        for (auto &kept : statements_)
            sqlite3_finalize(kept.second);
        sqlite3_close_v2(db_);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    sqlite3 *handle() const { return db_; }

    // The statement of `sql`, reset and without values. Prepared once: fetch
    // it before the timed loop where the text is known there.
    sqlite3_stmt *statement(const QByteArray &sql)
    {
        sqlite3_stmt *&st = statements_[sql];
        if (!st)
            sqlite3_prepare_v3(db_, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        else {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        return st;
    }
    // Runs a statement without values or results ("begin", "commit").
    void exec(const char *sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3 *db_;
    std::map<QByteArray, sqlite3_stmt *> statements_;
};

// Steps a kept statement with its integer values and touches every value;
// the first column of each row goes into `firsts` when asked. Leaves the
// statement reset.
inline qint64 RawRun(sqlite3_stmt *st, const std::vector<qint64> &params = {}, std::vector<qint64> *firsts = nullptr)
{
    sqlite3_reset(st);
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_int64(st, int(i + 1), params[i]);
    const qint64 sum = RawStepRows(st, firsts);
    sqlite3_reset(st);
    return sum;
}

// A whole result kept by the tightest plain C++ that holds every value:
// a column of cells per result column (its storage class and the number, or
// the place of its text), the texts one after another in one arena. What a
// hand-written loader on the C API would do to hand the rows on.
class RawColumns {
public:
    struct Cell {
        int type = SQLITE_NULL;
        union {
            qint64 integer;
            double real;
            struct {
                quint32 offset, size;
            } text;
        };
    };

    // Steps `st` to its end keeping every value; `expectedRows`, when the
    // caller knows how many rows come (a page of known keys), is reserved
    // in each column at once.
    void load(sqlite3_stmt *st, size_t expectedRows = 0)
    {
        const int n = sqlite3_column_count(st);
        columns_.resize(size_t(n));
        if (expectedRows > 0)
            for (std::vector<Cell> &c : columns_)
                c.reserve(c.size() + expectedRows);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < n; ++c) {
                Cell &cell = columns_[size_t(c)].emplace_back();
                cell.type = sqlite3_column_type(st, c);
                switch (cell.type) {
                case SQLITE_INTEGER: cell.integer = sqlite3_column_int64(st, c); break;
                case SQLITE_FLOAT: cell.real = sqlite3_column_double(st, c); break;
                case SQLITE_TEXT: {
                    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    cell.text = {quint32(arena_.size()), quint32(sqlite3_column_bytes(st, c))};
                    arena_.append(p, cell.text.size);
                    break;
                }
                default: cell.integer = 0; break;
                }
            }
        sqlite3_reset(st);
    }
    size_t rows() const { return columns_.empty() ? 0 : columns_.front().size(); }
    // Frees the values, or with `keepMemory` only forgets them, keeping the
    // memory for the next load.
    void clear(bool keepMemory)
    {
        if (keepMemory) {
            for (std::vector<Cell> &c : columns_)
                c.clear();
            arena_.clear();
            return;
        }
        std::vector<std::vector<Cell>>().swap(columns_);
        std::string().swap(arena_);
    }

private:
    std::vector<std::vector<Cell>> columns_;
    std::string arena_;
};

// The first column of the first row of a kept statement with its values
// (a count); 0 when there is no row. Leaves the statement reset.
inline qint64 RawScalar(sqlite3_stmt *st, const QList<QVariant> &values = {})
{
    sqlite3_reset(st);
    RawBind(st, values);
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    return n;
}

// The texts of the statements a connection runs while this lives, so that
// a benchmark can check that its raw side runs the very statements of the
// program. Left out: triggers, and what a virtual table runs on its own
// behalf (the full-text index reads its shadow tables and asks
// "PRAGMA 'main'.data_version"; statements naming 'main'. so).
class StatementTrace {
public:
    explicit StatementTrace(sqlite3 *db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::seen, this); }
    ~StatementTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    StatementTrace(const StatementTrace &) = delete;
    StatementTrace &operator=(const StatementTrace &) = delete;

    const QStringList &texts() const { return texts_; }

private:
    static int seen(unsigned, void *self, void *, void *text)
    {
        const char *sql = static_cast<const char *>(text);
        if (sql && !(sql[0] == '-' && sql[1] == '-') && !std::strstr(sql, "'main'."))
            static_cast<StatementTrace *>(self)->texts_ << QString::fromUtf8(sql).simplified();
        return 0;
    }
    sqlite3 *db_;
    QStringList texts_;
};

// "" when both lists hold the same statements in the same order, else the
// first difference, for SkipWithError.
inline QByteArray StatementDifference(const QStringList &program, const QStringList &raw)
{
    for (qsizetype i = 0; i < std::max(program.size(), raw.size()); ++i) {
        const QString p = program.value(i), r = raw.value(i);
        if (p.compare(r, Qt::CaseInsensitive) != 0)
            return ("statement " + QString::number(i + 1) + " differs: program \"" + p + "\", raw \"" + r + "\"")
                .toUtf8();
    }
    return {};
}

// The statements `load` runs on a pooled connection of the program's data
// definition (load takes that SqlConnection &).
template <class Load> QStringList ProgramStatements(Load load)
{
    SqlConnection conn(gDbConnDefName);
    StatementTrace trace(conn.handle());
    load(conn);
    return trace.texts();
}

// The statements one run of the raw side (`once`) runs on `raw`.
template <class Once> QStringList RawStatements(RawConnection &raw, Once once)
{
    StatementTrace trace(raw.handle());
    once();
    return trace.texts();
}

// True when both sides run the same statements; else the benchmark is
// skipped with the first difference.
inline bool RequireSameStatements(benchmark::State &state, const QStringList &program, const QStringList &raw)
{
    const QByteArray difference = StatementDifference(program, raw);
    if (difference.isEmpty())
        return true;
    state.SkipWithError(difference.constData());
    return false;
}
