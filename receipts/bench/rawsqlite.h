#pragma once
// The receipt benchmarks' comparison side: the same statements as our code,
// straight through the SQLite C API, prepared once.
#include "receipts/itemlines.h"

#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <vector>

// A connection of its own with the program's pragmas (WAL, synchronous FULL,
// foreign keys) and SQL functions, its statements finalised when it goes;
// a statement that does not prepare ends the run.
class RawDb {
public:
    explicit RawDb(const QString &path);
    ~RawDb();
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;
    sqlite3_stmt *prepare(const char *sql);
    // Runs statements without values; false (and the message in error())
    // when one fails.
    bool exec(const char *sql);
    const char *error() const { return sqlite3_errmsg(db_); }
    sqlite3 *handle() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
    std::vector<sqlite3_stmt *> stmts_;
};

// The house state recompute of one receipt (the statements of
// UpdateHouseChargeItemState: per charge item of the receipt that keeps a
// state, its lines and its state rows with their kept bases read once, the
// rows decided by the program's rule (DecideItemRows, itemlines.h: no
// database) and written once: a new state row with its kept base, the bases
// kept, each row set, or the bases forgotten; then the house's deposits and
// latest bill date), inside the caller's transaction. The statement texts
// are the table kStatements at the top of rawsqlite.cpp, in the program's
// words: when the program's recompute changes, the benchmarks' statement
// check names the first statement that differs.
class RawHouseState {
public:
    explicit RawHouseState(RawDb &db);
    void run(sqlite3_int64 saleId);

private:
    QList<ItemLine> itemLines(sqlite3_int64 houseId, sqlite3_int64 item);
    QList<ItemRow> itemRows(sqlite3_int64 houseId, sqlite3_int64 item);
    void write(sqlite3_int64 houseId, sqlite3_int64 item, const ItemDecision &d);
    sqlite3_stmt *at(int which) const { return st_[size_t(which)]; }

    std::vector<sqlite3_stmt *> st_;
    int startDays_ = 0; // the start-day setting: a line starts that many days after the paid-up date
    double amountScale_ = 100; // 10 to the power of the amount decimals
};
