// The receipt query's loads on the statistics database (100,000 houses,
// 1,000,000 receipt lines in about 333,000 receipts spread over the five years
// up to today, every twentieth void): the first page (the count and 30 rows)
// of each node of the period tree, 尾页 of 全部, and 按业主查询 and 按收费编号查询
// within 本月 and over 全部; each beside the same statements straight through
// the SQLite C API on a connection held open.
#include "core/bench/rawsqlite.h"
#include "core/db/memtable.h"
#include "core/db/pagedselect.h"
#include "core/settings/systemsettings.h"
#include "reports/salequery.h"
#include "testsupport/fixturedb.h"
#include "testsupport/statsdatabase.h"

#include <QDate>
#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace {

constexpr int kPageSize = 30;

struct Big {
    FixtureDb *db = nullptr;
    QDate today; // the newest receipts' day
    sqlite3 *raw = nullptr;
};

Big &Data()
{
    static Big b = [] {
        Big big;
        const StatsDatabaseInfo info = StatsDatabase();
        big.db = new FixtureDb(info.path);
        big.today = info.today;
        big.raw = RawOpen(big.db->dataPath());
        SystemSettings s = CurrentSettings();
        s.pageSize = kPageSize;
        ReplaceSettings(s);
        return big;
    }();
    return b;
}

// What a node (empty: 全部) and a search give the list's load.
SqlCondition Condition(const QString &node, int mode = kSaleSearchShowAll, const QString &text = {})
{
    const SqlCondition search = text.isEmpty() ? SqlCondition(QStringLiteral(" 1=1")) : *SaleSearchCondition(mode, text);
    return AndConditions(search, SalePeriodCondition(node, Data().today));
}

// The page as the window reads it: the count and the rows of the page.
void Layer(benchmark::State &state, const SqlCondition &condition, bool lastPage = false)
{
    Data();
    int page = 1;
    if (lastPage) {
        MemTable probe;
        page = std::max(1, OpenPagedQuery(probe, kQueryPage, SaleQuerySelect(), 1, condition).pageCount);
    }
    qint64 records = 0;
    for (auto _ : state) {
        MemTable rows;
        const QueryCounts counts = OpenPagedQuery(rows, kQueryPage, SaleQuerySelect(), page, condition);
        if (!counts.error.isEmpty() || (counts.recordCount > 0 && rows.rowCount() == 0))
            state.SkipWithError("no rows");
        records = counts.recordCount;
        benchmark::DoNotOptimize(rows.rowCount());
    }
    state.counters["records"] = double(records);
}

void BindAll(sqlite3_stmt *st, const QList<QVariant> &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray v = params[i].toString().toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
}

// The same three statements through the C API: the count and the page's
// keys over the base table (with the joins the condition names), then the
// rows of those keys with the house.
void Raw(benchmark::State &state, const SqlCondition &condition, bool lastPage = false)
{
    Big &big = Data();
    const PagedSelect select = SaleQuerySelect();
    const QByteArray where = condition.sql.toUtf8();
    const QByteArray keyFrom = select.keyFrom(condition.sql).toUtf8();
    const QByteArray countSql = "select count(1) from " + keyFrom + " where " + where;
    const auto count = [&] {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(big.raw, countSql.constData(), -1, &st, nullptr);
        BindAll(st, condition.params);
        qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return n;
    };
    const qint64 pages = (count() + kPageSize - 1) / kPageSize;
    const qint64 offset = lastPage && pages > 1 ? (pages - 1) * kPageSize : 0;
    const QByteArray keysSql = "select a.saleid from " + keyFrom + " where " + where +
                               " order by a.saleid desc limit 30 offset " + QByteArray::number(offset);
    for (auto _ : state) {
        const qint64 n = count();
        sqlite3_stmt *keys = nullptr;
        sqlite3_prepare_v2(big.raw, keysSql.constData(), -1, &keys, nullptr);
        BindAll(keys, condition.params);
        QByteArray list;
        while (sqlite3_step(keys) == SQLITE_ROW)
            list += (list.isEmpty() ? "" : ",") + QByteArray::number(sqlite3_column_int64(keys, 0));
        sqlite3_finalize(keys);
        const qint64 rows = list.isEmpty() ? 0
                                           : RawRun(big.raw, "select " + select.columns.toUtf8() + " from " +
                                                                 select.from().toUtf8() + " where a.saleid in (" +
                                                                 list + ") order by a.saleid desc");
        benchmark::DoNotOptimize(rows);
        if (n > 0 && list.isEmpty())
            state.SkipWithError("no rows");
    }
}

#define SALE_BENCH(name, ...)                                                                                         \
    void BM_##name##_Layer(benchmark::State &state) { Layer(state, __VA_ARGS__); }                                  \
    BENCHMARK(BM_##name##_Layer)->Unit(benchmark::kMillisecond);                                                     \
    void BM_##name##_SqliteCApi(benchmark::State &state) { Raw(state, __VA_ARGS__); }                               \
    BENCHMARK(BM_##name##_SqliteCApi)->Unit(benchmark::kMillisecond)

SALE_BENCH(Today, Condition(QStringLiteral("今日")));
SALE_BENCH(Yesterday, Condition(QStringLiteral("昨日")));
SALE_BENCH(ThisWeek, Condition(QStringLiteral("本周")));
SALE_BENCH(LastWeek, Condition(QStringLiteral("上周")));
SALE_BENCH(ThisMonth, Condition(QStringLiteral("本月")));
SALE_BENCH(LastMonth, Condition(QStringLiteral("上月")));
SALE_BENCH(ThisYear, Condition(QStringLiteral("今年")));
SALE_BENCH(LastYear, Condition(QStringLiteral("去年")));
SALE_BENCH(Void, Condition(QStringLiteral("已作废")));
SALE_BENCH(All, Condition({}));
SALE_BENCH(AllLastPage, Condition({}), true);
SALE_BENCH(OwnerThisMonth, Condition(QStringLiteral("本月"), 5, QStringLiteral("业主12")));
SALE_BENCH(OwnerAll, Condition({}, 5, QStringLiteral("业主12")));
// Charge items C070-C079: 10 of the 200 items.
SALE_BENCH(ItemCodeThisMonth, Condition(QStringLiteral("本月"), 16, QStringLiteral("C07")));
SALE_BENCH(ItemCodeAll, Condition({}, 16, QStringLiteral("C07")));

// 今日 written as the datediff() on every row, as the period word reads.
void BM_Today_DateDiffOnEveryRow_Layer(benchmark::State &state)
{
    QString datediff = QuickFilterCondition(QStringLiteral("今日"), QStringLiteral("a.billdate"));
    Layer(state, SqlCondition(QStringLiteral(" 1=1 and ") + datediff));
}
BENCHMARK(BM_Today_DateDiffOnEveryRow_Layer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
