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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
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

// Touches every value of the row a statement stands on (its `n` columns):
// their sum, a text counting its length and first byte.
inline qint64 RawTouchRow(sqlite3_stmt *st, int n)
{
    qint64 sum = 0;
    for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
        case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(st, c)); break;
        case SQLITE_TEXT: sum += sqlite3_column_bytes(st, c) + *sqlite3_column_text(st, c); break;
        default: break;
        }
    }
    return sum;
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
        sum += RawTouchRow(st, n);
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

// Values of one kind in blocks of a fixed size: growing never moves or
// copies the values already there. The first block grows as a vector does
// (a page of 30 rows stays small), up to the block size.
template <typename T> class RawBlocks {
public:
    static constexpr size_t kShift = 12;
    static constexpr size_t kBlock = size_t(1) << kShift;

    RawBlocks() = default;
    RawBlocks(const RawBlocks &) = delete;
    RawBlocks &operator=(const RawBlocks &) = delete;
    RawBlocks(RawBlocks &&o) noexcept : blocks_(std::move(o.blocks_)), size_(o.size_), capacity_(o.capacity_)
    {
        o.size_ = o.capacity_ = 0;
    }
    ~RawBlocks() { clear(); }

    size_t size() const { return size_; }
    T &operator[](size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    // Sets value i, zeros between the end and i.
    void set(size_t i, T v)
    {
        while (size_ <= i) {
            if (size_ == capacity_)
                grow(i + 1);
            (*this)[size_++] = T{};
        }
        (*this)[i] = v;
    }
    void reserve(size_t n)
    {
        if (blocks_.empty() && n > 0)
            grow(n);
    }
    void clear()
    {
        for (T *b : blocks_)
            delete[] b;
        blocks_.clear();
        size_ = capacity_ = 0;
    }

private:
    void grow(size_t wanted)
    {
        if (blocks_.empty()) {
            capacity_ = std::min(kBlock, std::max<size_t>(wanted, 16));
            blocks_.push_back(new T[capacity_]);
        } else if (capacity_ < kBlock) { // the first block, doubled
            const size_t bigger = std::min(kBlock, std::max(wanted, capacity_ * 2));
            T *b = new T[bigger];
            std::memcpy(static_cast<void *>(b), blocks_[0], size_ * sizeof(T));
            delete[] blocks_[0];
            blocks_[0] = b;
            capacity_ = bigger;
        } else {
            blocks_.push_back(new T[kBlock]);
            capacity_ += kBlock;
        }
    }
    std::vector<T *> blocks_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// A whole result kept as economically as the program keeps it, in plain
// C++: per result column its values in fixed blocks (RawBlocks), 8 bytes a
// cell (the integer, the double, or where its text lies), a bit per cell
// that says the cell holds a value (a null stores nothing else, and a
// column null to its end stores nothing at all), the texts' UTF-8 bytes one
// after another in chunks of 64 KB (a text never crosses into the next
// chunk; a longer one gets a chunk of its own). What a hand-written loader
// on the C API keeps to hand the rows on.
class RawColumns {
public:
    RawColumns() = default;
    RawColumns(const RawColumns &) = delete;
    RawColumns &operator=(const RawColumns &) = delete;
    ~RawColumns() { clear(); }

    // Steps `st` to its end keeping every value; `expectedRows`, when the
    // caller knows how many rows come (a page of known keys), sizes each
    // column's first block at once.
    void load(sqlite3_stmt *st, size_t expectedRows = 0)
    {
        while (sqlite3_step(st) == SQLITE_ROW)
            keepRow(st, expectedRows);
        sqlite3_reset(st);
    }
    // Keeps every value of the row `st` stands on (a caller that steps
    // the statement itself, to read some values on the way).
    void keepRow(sqlite3_stmt *st, size_t expectedRows = 0)
    {
        const int n = sqlite3_column_count(st);
        while (columns_.size() < size_t(n))
            columns_.emplace_back();
        const size_t row = rows_;
        for (int c = 0; c < n; ++c) {
            Column &col = columns_[size_t(c)];
            quint64 cell;
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: cell = quint64(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, c);
                std::memcpy(&cell, &d, sizeof d);
                break;
            }
            case SQLITE_TEXT: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                cell = text(p, size_t(sqlite3_column_bytes(st, c)));
                break;
            }
            default: continue; // null: nothing stored
            }
            if (expectedRows > 0) {
                col.cells.reserve(expectedRows);
                col.valid.reserve((expectedRows + 63) / 64);
            }
            col.cells.set(row, cell);
            if ((row >> 6) >= col.valid.size())
                col.valid.set(row >> 6, 0);
            col.valid[row >> 6] |= quint64(1) << (row & 63);
        }
        rows_ = row + 1;
    }
    size_t rows() const { return rows_; }
    // Frees the values.
    void clear()
    {
        for (Column &c : columns_) {
            c.cells.clear();
            c.valid.clear();
        }
        for (char *chunk : chunks_)
            delete[] chunk;
        chunks_.clear();
        for (char *own : own_)
            delete[] own;
        own_.clear();
        rows_ = used_ = 0;
    }

private:
    static constexpr size_t kChunk = size_t(1) << 16;
    struct Column {
        RawBlocks<quint64> cells;
        RawBlocks<quint64> valid;
    };
    // Where the copy of a text lies, its length in the low 32 bits: in the
    // high ones its chunk and its offset there, or (top bit set) the number
    // of the piece of memory of its own that a text longer than a chunk gets.
    quint64 text(const char *p, size_t n)
    {
        if (n >= kChunk) {
            char *own = new char[n];
            std::memcpy(own, p, n);
            own_.push_back(own);
            return (quint64(1) << 63) | (quint64(own_.size() - 1) << 32) | n;
        }
        if (chunks_.empty() || used_ + n >= kChunk) {
            chunks_.push_back(new char[kChunk]);
            used_ = 0;
        }
        std::memcpy(chunks_.back() + used_, p, n);
        const quint64 at = (quint64(chunks_.size() - 1) << 16) | used_;
        used_ += n;
        return (at << 32) | n;
    }

    std::vector<Column> columns_;
    std::vector<char *> chunks_; // the last one being filled
    std::vector<char *> own_;
    size_t used_ = 0; // bytes used of the last chunk
    size_t rows_ = 0;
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

// True when both sides run the same statements (the counter
// same_statements then says how many, which scripts/benchtable.py shows);
// else the benchmark is skipped with the first difference (with the
// environment variable PROPFEE_BENCH_STATEMENTS set, both lists whole on
// standard error).
inline bool RequireSameStatements(benchmark::State &state, const QStringList &program, const QStringList &raw)
{
    const QByteArray difference = StatementDifference(program, raw);
    if (!difference.isEmpty() && qEnvironmentVariableIsSet("PROPFEE_BENCH_STATEMENTS")) {
        // both lists whole, to mend a raw side from
        std::fprintf(stderr, "program:\n");
        for (const QString &s : program)
            std::fprintf(stderr, "  %s\n", qPrintable(s));
        std::fprintf(stderr, "raw:\n");
        for (const QString &s : raw)
            std::fprintf(stderr, "  %s\n", qPrintable(s));
    }
    if (difference.isEmpty()) {
        state.counters["same_statements"] = double(program.size());
        return true;
    }
    state.SkipWithError(difference.constData());
    return false;
}

// The statements of every connection opened while it lives, whichever part
// of the program opens it (the pool's connections, a save engine's own, a
// worker's), in the order they run. The pool's idle connections are closed
// when it starts, so that the program opens new ones it sees, and again when
// it ends, so that no connection it traced is used for timing. Only what
// runs while record() is on counts: run the work once to open and ready the
// connections, then once recorded.
class ProcessTrace {
public:
    ProcessTrace()
    {
        CloseIdleConnections();
        std::lock_guard lock(Mutex());
        Current() = this;
        ++Generation();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&ProcessTrace::install));
    }
    ~ProcessTrace()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&ProcessTrace::install));
        {
            std::lock_guard lock(Mutex());
            Current() = nullptr;
            ++Generation(); // connections still open from now on record nothing
        }
        CloseIdleConnections();
    }
    ProcessTrace(const ProcessTrace &) = delete;
    ProcessTrace &operator=(const ProcessTrace &) = delete;

    void record(bool on)
    {
        std::lock_guard lock(Mutex());
        recording_ = on;
    }
    QStringList texts() const
    {
        std::lock_guard lock(Mutex());
        return texts_;
    }

    // The statements of `work` run a second time (the first readies it).
    template <class Work> QStringList ofSecondRun(Work work)
    {
        work();
        record(true);
        work();
        record(false);
        return texts();
    }

private:
    static std::mutex &Mutex()
    {
        static std::mutex m;
        return m;
    }
    static ProcessTrace *&Current()
    {
        static ProcessTrace *current = nullptr;
        return current;
    }
    static quintptr &Generation()
    {
        static quintptr generation = 0;
        return generation;
    }
    static int install(sqlite3 *db, char **, const void *)
    {
        std::lock_guard lock(Mutex());
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &ProcessTrace::seen, reinterpret_cast<void *>(Generation()));
        return SQLITE_OK;
    }
    static int seen(unsigned, void *generation, void *, void *text)
    {
        const char *sql = static_cast<const char *>(text);
        if (!sql || (sql[0] == '-' && sql[1] == '-') || std::strstr(sql, "'main'."))
            return 0;
        std::lock_guard lock(Mutex());
        ProcessTrace *t = Current();
        if (t && t->recording_ && reinterpret_cast<quintptr>(generation) == Generation())
            t->texts_ << QString::fromUtf8(sql).simplified();
        return 0;
    }

    bool recording_ = false;
    QStringList texts_;
};

// Checks before the timed loop that the raw side runs the program's very
// statements: `program` (the program's work, on whatever connections it
// opens) and `raw` (the raw side's, on `rawDb`) each run twice, the second
// run's statements compared (RequireSameStatements). Both change their
// databases: give them copies made for the check where the work writes.
template <class Program, class Raw>
bool CheckSameStatements(benchmark::State &state, Program program, sqlite3 *rawDb, Raw raw)
{
    QStringList programTexts;
    {
        ProcessTrace trace;
        programTexts = trace.ofSecondRun(program);
    }
    raw();
    StatementTrace trace(rawDb);
    raw();
    return RequireSameStatements(state, programTexts, trace.texts());
}
