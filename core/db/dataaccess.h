#pragma once
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>

// A piece of SQL written by code with "?" for every value that comes from
// data or from the operator, and those values in order: {"tablecode=?", {code}}.
struct SqlCondition {
    QString sql;
    QList<QVariant> params;
    SqlCondition() = default;
    SqlCondition(const char *text) : sql(QString::fromUtf8(text)) {}
    SqlCondition(QString text, QList<QVariant> values = {}) : sql(std::move(text)), params(std::move(values)) {}
    bool isEmpty() const { return sql.isEmpty(); }
};

// Row and page count of a select, and its failure: the message of the
// error when the select failed (already written to the error log), else "".
struct QueryCounts {
    int recordCount = 0;
    int pageCount = 0;
    QString error;
};

// Copies of the counts of this thread's last OpenQueryToMemTable, for code
// that reads them right after its own call. Other threads never touch them.
extern thread_local int gRecordCount;
extern thread_local int gPageCount;

// Modes of OpenQueryToMemTable.
enum QueryMode {
    kQueryNoCount = -1, // ordered, no counts
    kQueryAll = 0,      // ordered, all rows, counts
    kQueryPage = 1,     // ordered, one page of CurrentSettings().pageSize rows, counts
    kQueryNoOrder = 2,  // no order part, no counts
};

// Loads "select <columns> from <from> where <condition or 1=1> [order by
// <order>]" into `target` on a connection of its own (definition
// gDbConnDefName). `params` are the values of the "?" in `from` and in
// `condition`, in that order (the column list takes none). Mode 1 first counts
// the rows and then reads page `page` (from 1). Column kinds follow the
// declared types; the target holds no pending changes afterwards.
// Never raises: a failure is logged as A_10000 with the statement, the target
// is closed, and the counts are those set before the failure.
QueryCounts OpenQueryToMemTable(MemTable &target, int mode, const QString &from, const QString &columns,
                                const QString &order, int page, const QString &condition,
                                const QList<QVariant> &params = {});
// The same on a connection the caller holds (inside its transaction).
QueryCounts OpenQueryToMemTable(SqlConnection &conn, MemTable &target, int mode, const QString &from,
                                const QString &columns, const QString &order, int page, const QString &condition,
                                const QList<QVariant> &params = {});

// The failure of a select: the target closed, the error written to the
// error log as A_10000 (with the statement, whose values are "?"), and the
// counts carrying its message.
void FailSelect(MemTable &target, QueryCounts &counts, const std::exception &error, const QString &statement);
// The log entry alone, for a select read without a table; returns the message.
QString LogFailedSelect(const std::exception &error, const QString &statement);
// Runs a select on a connection of its own (definition gDbConnDefName); a
// connection that cannot be opened fails the select.
QueryCounts SelectOnOwnConnection(MemTable &target, const std::function<QueryCounts(SqlConnection &conn)> &select);

// Fills `target` with the columns and all rows of a query. Columns with a
// declared type take its kind; expressions take the kind of their first
// non-null value. `expectedRows`, where the caller knows how many rows come
// (a page of known keys), sizes each column for them as its first value
// comes. The target is opened again for the rows (a small one keeps the
// memory of its cells). Throws SqlError, the target then holding the rows
// read so far: the caller closes it (FailSelect).
void FillMemTable(SqlQuery &query, MemTable &target, int expectedRows = 0);

// The condition of a word of the date and state trees of the query windows
// ("今日", "本周", "上月", "已作废", …) on the date column named by code; any other
// word gives "1=1".
QString QuickFilterCondition(const QString &word, const QString &dateColumn);

// The page count of `records` rows at `pageSize` rows a page (0 for none).
int PageCountOf(int records, int pageSize);

// "?,?,?" for n values.
QString SqlPlaceholders(qsizetype n);

// The text anywhere in any of the columns: " (c1 like ? or c2 like ? …)"
// with '%' + text + '%' bound for each. A quote in the text matches itself;
// a typed % or _ keeps its wildcard meaning. A text too long for SQLite's
// LIKE (50,000 bytes) is looked for with instr instead: the same match, A-Z
// folded as LIKE folds them, without wildcards.
SqlCondition LikeAnyOf(const QStringList &columns, const QString &text);
// Both conditions joined with "and" (an empty one is left out).
SqlCondition AndConditions(const SqlCondition &a, const SqlCondition &b);

// Table and column names come from code; these refuse anything that is not a
// plain name or not in the schema of the connection's database.
bool IsPlainSqlName(const QString &name);
void RequireTable(SqlConnection &conn, const QString &table);
void RequireColumns(SqlConnection &conn, const QString &table, const QStringList &columns);
