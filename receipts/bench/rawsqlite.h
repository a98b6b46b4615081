#pragma once
// The receipt benchmarks' comparison side: the same statements as our code,
// straight through the SQLite C API, prepared once.
#include <QString>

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
// UpdateHouseChargeItemState, with its choice between inserting the state
// row, updating it whole or only its reached end, and marking it unpaid),
// inside the caller's transaction.
class RawHouseState {
public:
    explicit RawHouseState(RawDb &db);
    void run(sqlite3_int64 saleId);

private:
    void recomputeItem(sqlite3_int64 houseId, sqlite3_int64 item, int kind);

    sqlite3_stmt *house_, *items_, *latestByDate_, *latestByQty_, *rows_, *update_, *deposits_, *lastDate_,
        *houseUpdate_, *key_, *insert_, *updateReached_, *updateUnpaid_;
};
