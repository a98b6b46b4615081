// The receipt query's loads on the statistics database (100,000 houses,
// 1,000,000 receipt lines in about 333,000 receipts spread over the five years
// up to today, every twentieth void): the first page (the count and 30 rows)
// of each node of the period tree, 尾页 of 全部, and 按业主查询 and 按收费编号查询
// within 本月 and over 全部; each beside the same statements straight through
// the SQLite C API on a connection held open, each statement prepared once.
#include "core/bench/rawpagedread.h"
#include "core/db/memtable.h"
#include "core/db/pagedselect.h"
#include "core/settings/systemsettings.h"
#include "reports/salequery.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"
#include "testsupport/statsdatabase.h"

#include <QDate>
#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kPageSize = 30;

// The statistics database in a program folder (removed when the run ends)
// and the raw side's kept connection to it.
struct Big {
    std::unique_ptr<FixtureDb> db;
    QDate today; // the newest receipts' day
    std::unique_ptr<RawConnection> raw;
};

Big &Data()
{
    static Big b = [] {
        Big big;
        const StatsDatabaseInfo info = StatsDatabase();
        big.db = std::make_unique<FixtureDb>(info.path);
        big.today = info.today;
        big.raw = std::make_unique<RawConnection>(big.db->dataPath());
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

// 1, or the last page of the condition's receipts.
int LastPageOf(const SqlCondition &condition, bool lastPage)
{
    MemTable probe;
    return lastPage ? std::max(1, OpenPagedQuery(probe, kQueryPage, SaleQuerySelect(), 1, condition).pageCount) : 1;
}

// The page as the window reads it: the count and the rows of the page.
QueryCounts LayerPage(MemTable &rows, const PagedSelect &select, int page, const SqlCondition &condition)
{
    return OpenPagedQuery(rows, kQueryPage, select, page, condition);
}

void Layer(benchmark::State &state, const SqlCondition &condition, bool lastPage = false)
{
    Data();
    const int page = LastPageOf(condition, lastPage);
    const PagedSelect select = SaleQuerySelect(); // the window holds it
    qint64 records = 0;
    CountedLoop counted(state);
    for (auto _ : state) {
        MemTable rows;
        const QueryCounts counts = LayerPage(rows, select, page, condition);
        if (!counts.error.isEmpty() || (counts.recordCount > 0 && rows.rowCount() == 0))
            state.SkipWithError("no rows");
        records = counts.recordCount;
        benchmark::DoNotOptimize(rows.rowCount());
    }
    state.counters["records"] = double(records);
}

// The same statements through the C API on the kept connection, each
// prepared once: the count and the page's keys over the base table (with
// the joins the condition names), then the rows of those keys with the
// house; 尾页 reads its keys back from the last receipt, as the layer does.
// Checked before the timing to run the layer's very statements (counter
// same_statements; skipped on any difference).
void Raw(benchmark::State &state, const SqlCondition &condition, bool lastPage = false)
{
    Big &big = Data();
    const PagedSelect select = SaleQuerySelect();
    RawKeyStep step;
    if (lastPage) {
        const qint64 total = RawScalar(big.raw->statement(select.countStatement(condition).toUtf8()), condition.params);
        const qint64 pages = (total + kPageSize - 1) / kPageSize;
        if (pages > 1) {
            step.reversed = true;
            step.take = total - (pages - 1) * kPageSize;
        }
    }
    RawPagedRead read(*big.raw, select, condition, step);
    const int page = LastPageOf(condition, lastPage);
    const auto layer = [&] {
        MemTable rows;
        LayerPage(rows, select, page, condition);
    };
    if (!CheckSameStatements(state, layer, big.raw->handle(), [&] { read.run(); }))
        return;
    CountedLoop counted(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(read.run());
        if (read.keys().empty() && step.take > 0)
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

// 今日 written as the datediff() on every row, as the period word reads: a
// scan of every receipt, beside the same scan through the C API.
SqlCondition DateDiffToday()
{
    return SqlCondition(QStringLiteral(" 1=1 and ")
                        + QuickFilterCondition(QStringLiteral("今日"), QStringLiteral("a.billdate")));
}
void BM_Today_DateDiffOnEveryRow_Layer(benchmark::State &state) { Layer(state, DateDiffToday()); }
BENCHMARK(BM_Today_DateDiffOnEveryRow_Layer)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_Today_DateDiffOnEveryRow_SqliteCApi(benchmark::State &state) { Raw(state, DateDiffToday()); }
BENCHMARK(BM_Today_DateDiffOnEveryRow_SqliteCApi)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
