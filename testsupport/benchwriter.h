#pragma once
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Writes a benchmark database straight through the SQLite C API: one
// connection without journal or syncing, one transaction begun at the start
// (the builder commits it), prepared statements kept until the end. Every
// failure throws SqlError with `what` ("building the benchmark database")
// and SQLite's message.
class BenchDbWriter {
public:
    BenchDbWriter(const QString &path, QString what);
    ~BenchDbWriter();
    BenchDbWriter(const BenchDbWriter &) = delete;
    BenchDbWriter &operator=(const BenchDbWriter &) = delete;

    void exec(const char *sql);
    sqlite3_stmt *prepare(const char *sql);
    // Runs a bound statement to its end and resets it.
    void step(sqlite3_stmt *s);
    // Binds the values in order (null, integers, doubles, texts) and steps.
    void insert(sqlite3_stmt *s, std::initializer_list<QVariant> values);
    [[noreturn]] void fail(const char *sql);

private:
    sqlite3 *db_ = nullptr;
    QString what_;
    std::vector<sqlite3_stmt *> statements_;
};
