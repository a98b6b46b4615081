#pragma once
// The raw side of a paged list read: the statements OpenPagedQuery runs for
// one page (kQueryPage), straight through the C API on a kept connection,
// each prepared once. The benchmark says how the page's keys are reached
// (as the layer would choose for that page); the statements themselves are
// checked against the layer's with RequireSameStatements.
#include "core/bench/rawsqlite.h"
#include "core/db/pagedselect.h"

#include <algorithm>
#include <vector>

// How the keys of one page are read: `take` keys after skipping `skip`, on
// the select's order or against it (then turned around), from the first row
// or after `bound` ("a.houseid>?" with its value).
struct RawKeyStep {
    qint64 skip = 0;
    qint64 take = 30;
    bool reversed = false;
    QString bound = {};
    QVariant boundValue = {};
};

class RawPagedRead {
public:
    // `step` as the layer takes it for the page; the count decides, as in
    // the layer, whether a small condition reads its rows by their own index.
    RawPagedRead(RawConnection &raw, const PagedSelect &select, const SqlCondition &condition, const RawKeyStep &step)
        : raw_(raw), select_(select), condition_(condition), step_(step)
    {
        const QString where = WhereOf(condition.sql);
        count_ = raw.statement(select.countStatement(condition).toUtf8());
        const qint64 total = RawScalar(count_, condition.params);
        if (total == 0)
            step_.take = 0; // no rows: no keys to read
        const StoredCount *stored = select.storedCount(condition);
        const bool few = stored && !stored->fewRowsTable.isEmpty() && total <= StoredCount::kFewRows;
        const QString from = few ? select.keyFrom(condition.sql, stored->fewRowsTable) : select.keyFrom(condition.sql);
        QString filter = where;
        if (!step.bound.isEmpty())
            filter = where.isEmpty() ? "where " + step.bound : "where (" + condition.sql + ") and " + step.bound;
        const bool ascending = select.order.simplified().toLower() != select.key.toLower() + " desc";
        const QString order = step.reversed ? select.key + (ascending ? " desc" : " asc") : select.order;
        keys_ = raw.statement(
            ("select " + select.key + " from " + from + u' ' + filter + " order by " + order + " limit ? offset ?").toUtf8());
        keyValues_ = condition.params;
        if (!step.bound.isEmpty())
            keyValues_ << step.boundValue;
        keyValues_ << step_.take << step_.skip;
        empty_ = raw.statement(("select " + select.columns + " from " + select.from() + " where 1=0").toUtf8());
    }

    // One page: the count, the keys and their rows in one read transaction,
    // every value of the rows kept (RawColumns). Returns the count plus the
    // rows kept.
    qint64 run()
    {
        raw_.exec("begin");
        qint64 sum = RawScalar(count_, condition_.params);
        found_.clear();
        if (step_.take > 0) {
            sqlite3_reset(keys_);
            RawBind(keys_, keyValues_);
            while (sqlite3_step(keys_) == SQLITE_ROW)
                found_.push_back(sqlite3_column_int64(keys_, 0));
            sqlite3_reset(keys_);
        }
        if (step_.reversed)
            std::reverse(found_.begin(), found_.end());
        // the page's rows kept whole, as the list keeps its page (the page
        // before freed first, as the list's load frees it)
        page_.clear();
        sqlite3_stmt *rows = found_.empty() ? empty_ : rowsOf(found_.size());
        sqlite3_reset(rows);
        for (size_t i = 0; i < found_.size(); ++i)
            sqlite3_bind_int64(rows, int(i + 1), found_[i]);
        page_.load(rows, found_.size());
        raw_.exec("commit");
        return sum + qint64(page_.rows());
    }

    // The keys of the last page read.
    const std::vector<qint64> &keys() const { return found_; }

private:
    static QString WhereOf(const QString &condition)
    {
        const QString c = condition.trimmed();
        return c.isEmpty() || c == QLatin1String("1=1") ? QString() : "where " + condition;
    }

    // The rows of `n` keys with every join, prepared once per n.
    sqlite3_stmt *rowsOf(size_t n)
    {
        if (rows_.size() <= n)
            rows_.resize(n + 1, nullptr);
        if (!rows_[n])
            rows_[n] = raw_.statement(("select " + select_.columns + " from " + select_.from() + " where " + select_.key +
                                       " in (" + SqlPlaceholders(qsizetype(n)) + ") order by " + select_.order)
                                          .toUtf8());
        return rows_[n];
    }

    RawConnection &raw_;
    const PagedSelect select_;
    const SqlCondition condition_;
    RawKeyStep step_;
    sqlite3_stmt *count_ = nullptr;
    sqlite3_stmt *keys_ = nullptr;
    sqlite3_stmt *empty_ = nullptr;
    QList<QVariant> keyValues_;
    std::vector<sqlite3_stmt *> rows_;
    std::vector<qint64> found_;
    RawColumns page_;
};
