#pragma once
// The raw side of one list load by OpenQueryToMemTable: its statements
// straight through the C API on a kept connection, each prepared once, the
// rows kept whole as the layer keeps them (RawColumns), the rows read before
// freed first as the layer frees them. The texts are written out by the
// benchmark in SQLite's words (what the layer's statement becomes on the
// connection) and checked against the layer's with the statement trace.
#include "core/bench/rawsqlite.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>

class RawQueryRead {
public:
    // The whole select of a load without counts (kQueryNoCount, kQueryAll).
    RawQueryRead(RawConnection &raw, const QByteArray &select, const QList<QVariant> &values)
        : rows_(raw.statement(select)), values_(values)
    {
    }
    // One page with its count (kQueryPage): `count` and `paged` (the select
    // ending in "limit ? offset ?") with the condition's `values`, page
    // `page` (from 1) of `pageSize` rows.
    RawQueryRead(RawConnection &raw, const QByteArray &count, const QByteArray &paged, const QList<QVariant> &values,
                 int page, int pageSize)
        : count_(raw.statement(count)), rows_(raw.statement(paged)), values_(values), expected_(size_t(pageSize))
    {
        values_ << pageSize << qlonglong(std::max(page - 1, 0)) * pageSize;
        countValues_ = values;
    }

    // The layer's texts of a page of `columns` from `from` under `condition`
    // (empty: every row) in `order`: the count, then the page.
    static QByteArray CountOf(const QString &from, const QString &condition)
    {
        return ("select count(*) as iCnt from " + from + u' ' + WherePart(condition)).toUtf8();
    }
    static QByteArray PageOf(const QString &from, const QString &columns, const QString &order, const QString &condition)
    {
        return ("select " + columns + " from " + from + u' ' + WherePart(condition) + " order by " + order +
                " limit ? offset ?")
            .toUtf8();
    }

    // One load: the count (for a page) plus the rows kept.
    qint64 run()
    {
        const qint64 sum = count_ ? RawScalar(count_, countValues_) : 0;
        kept_.clear();
        sqlite3_reset(rows_);
        RawBind(rows_, values_);
        kept_.load(rows_, expected_);
        return sum + qint64(kept_.rows());
    }
    size_t rows() const { return kept_.rows(); }

private:
    static QString WherePart(const QString &condition)
    {
        return condition.isEmpty() ? QStringLiteral("where 1=1") : "where " + condition;
    }

    sqlite3_stmt *count_ = nullptr;
    sqlite3_stmt *rows_;
    QList<QVariant> values_;
    QList<QVariant> countValues_;
    size_t expected_ = 0;
    RawColumns kept_;
};
