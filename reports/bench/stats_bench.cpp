// The statistics on a database of 100,000 houses and 1,000,000 receipt lines
// (five years up to today): each case from the statement to the rows
// arranged as the grid shows them (grouping, group and footer sums), beside
// the same SQL straight through the SQLite C API (prepared once on a kept
// connection, stepped, every value touched) in the same run.
#include "core/bench/childmeasure.h"
#include "core/bench/rawsqlite.h"
#include "core/db/memtable.h"
#include "core/db/memtablemodel.h"
#include "core/db/sqltranslate.h"
#include "reports/statconditions.h"
#include "reports/statstatements.h"
#include "shell/grid/gridarrangement.h"
#include "shell/grid/gridlayout.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"
#include "testsupport/statsdatabase.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Shared {
    StatsDatabaseInfo info;
    std::unique_ptr<FixtureDb> db; // removed with its folder when the run ends
    QVector<GridLayoutRow> detailLayout, totalsLayout, arrearsLayout;
};

Shared &Big()
{
    static Shared s = [] {
        Shared b;
        b.info = StatsDatabase();
        b.db = std::make_unique<FixtureDb>(b.info.path);
        MemTable layout;
        LoadDefaultGridLayout(QStringLiteral("单据统计明细"), true, layout);
        b.detailLayout = GridLayoutRows(layout);
        LoadDefaultGridLayout(QStringLiteral("单据统计汇总0"), true, layout);
        b.totalsLayout = GridLayoutRows(layout);
        LoadDefaultGridLayout(QStringLiteral("业主欠费明细统计"), true, layout);
        b.arrearsLayout = GridLayoutRows(layout);
        return b;
    }();
    return s;
}

// --- the conditions ---------------------------------------------------------------

StatPanelValues Cleared()
{
    StatPanelValues v = DefaultStatPanelValues(QDate::currentDate());
    for (StatConditionValue &c : v)
        c.ticked = false;
    return v;
}

enum Range { kMonth, kLastMonth, kYear, kEverything, kOneHouse, kOwnerInMonth };

SqlCondition ConditionOf(Range range)
{
    const QDate today = QDate::currentDate();
    StatPanelValues v = DefaultStatPanelValues(today);
    switch (range) {
    case kMonth:
        break;
    case kLastMonth:
        v[kStatBillDate].from = QDate(today.year(), today.month(), 1).addMonths(-1);
        v[kStatBillDate].to = QDate(today.year(), today.month(), 1).addDays(-1);
        break;
    case kYear:
        v[kStatBillDate].from = today.addDays(-364);
        break;
    case kEverything:
        v = Cleared();
        break;
    case kOneHouse:
        v = Cleared();
        v[kStatHouse] = {true, QStringLiteral("A05-01234"), {}, {}, 1234};
        break;
    case kOwnerInMonth:
        v[kStatOwner] = {true, QStringLiteral("业主123"), {}, {}, 0};
        v[kStatOwner].ticked = true;
        break;
    }
    return StatPanelCondition(v);
}

// --- the layer: statement, rows, arrangement ---------------------------------------------

// The grid's arrangement of the loaded rows for the layout: each layout
// column's source column, grouping by `groupField`, the layout's footer and
// group summaries.
ArrangeSpec SpecFor(const MemTable &rows, const QVector<GridLayoutRow> &layout, const QString &groupField)
{
    ArrangeSpec spec;
    for (int i = 0; i < layout.size(); ++i) {
        const GridLayoutRow &r = layout.at(i);
        spec.sourceColumns << rows.fieldIndex(r.field);
        if (r.field.compare(groupField, Qt::CaseInsensitive) == 0)
            spec.groupColumn = i;
        if (r.footer)
            spec.footerSummaries.append({i, SummaryKindFromCode(r.footerKind)});
        if (r.groupFooter && !groupField.isEmpty())
            spec.groupSummaries.append({i, SummaryKindFromCode(r.groupFooterKind)});
    }
    return spec;
}

size_t LoadAndArrange(const StatStatement &s, const QVector<GridLayoutRow> &layout, const QString &groupField,
                      benchmark::State &state)
{
    MemTable rows;
    const QueryCounts counts = s.load(rows);
    if (!counts.error.isEmpty()) {
        state.SkipWithError(counts.error.toStdString().c_str());
        return 0;
    }
    MemTableModel model(&rows);
    const Arrangement a = ArrangeRows(model, SpecFor(rows, layout, groupField));
    return a.rows.size();
}

// --- the raw side ---------------------------------------------------------------------

// The statement as the layer runs it (translated once, as the layer's
// connection keeps the translation), prepared once on a kept connection and
// checked to be the layer's; every value of every row read once and none
// kept. The layer's side (RunLayer) keeps every row in its table and
// arranges them as the grid shows them (grouping, group and footer sums):
// the ratio holds the keeping and the arranging too.
void RunRaw(benchmark::State &state, const StatStatement &s)
{
    RawConnection raw(Big().db->dataPath());
    const TranslatedSql t = TranslateSql(s.sql(), s.params());
    sqlite3_stmt *st = raw.statement(t.sql.toUtf8());
    qint64 rows = 0;
    const auto once = [&] {
        sqlite3_reset(st);
        RawBind(st, t.params);
        rows = 0;
        const qint64 sum = RawStepRows(st, nullptr, &rows);
        sqlite3_reset(st);
        return sum;
    };
    const auto layer = [&] {
        MemTable loaded;
        s.load(loaded);
    };
    if (!CheckSameStatements(state, layer, raw.handle(), once))
        return;
    CountedLoop counted(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.counters["rows"] = double(rows);
}

// The layer's side: the statement loaded whole into a table (every value
// kept), then arranged for the layout (LoadAndArrange).
void RunLayer(benchmark::State &state, const StatStatement &s, const QVector<GridLayoutRow> &layout,
              const QString &groupField)
{
    size_t rows = 0;
    CountedLoop counted(state);
    for (auto _ : state)
        rows = LoadAndArrange(s, layout, groupField, state);
    state.counters["rows"] = double(rows);
}

// --- 单据明细统计 -------------------------------------------------------------------

StatStatement DetailStatement(Range range)
{
    QStringList fields;
    for (const GridLayoutRow &r : Big().detailLayout)
        fields << r.field;
    return SaleDetailStatement(ConditionOf(range), SaleDetailStatColumns(fields));
}

void BM_Detail_Layer(benchmark::State &state)
{
    RunLayer(state, DetailStatement(Range(state.range(0))), Big().detailLayout, QStringLiteral("by_chargeitemno"));
}

void BM_Detail_RawSqlite(benchmark::State &state)
{
    RunRaw(state, DetailStatement(Range(state.range(0))));
}

// kMonth the default condition, kLastMonth a whole month, kOneHouse every
// receipt of one house, kOwnerInMonth an owner text within the month,
// kYear the last 365 days, kEverything 全清.
#define DETAIL_RANGES ->Arg(kMonth)->Arg(kLastMonth)->Arg(kOneHouse)->Arg(kOwnerInMonth)->Arg(kYear)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Detail_Layer) DETAIL_RANGES;
BENCHMARK(BM_Detail_RawSqlite) DETAIL_RANGES;
BENCHMARK(BM_Detail_Layer)->Arg(kEverything)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detail_RawSqlite)->Arg(kEverything)->Iterations(2)->Unit(benchmark::kMillisecond);

// --- 单据汇总统计 -------------------------------------------------------------------

StatStatement TotalsStatement(const benchmark::State &state)
{
    return SaleTotalStatement(int(state.range(0)), state.range(1) != 0, ConditionOf(Range(state.range(2))));
}

void BM_Totals_Layer(benchmark::State &state)
{
    RunLayer(state, TotalsStatement(state), Big().totalsLayout,
             state.range(1) != 0 ? QStringLiteral("by_date") : QString());
}

void BM_Totals_RawSqlite(benchmark::State &state)
{
    RunRaw(state, TotalsStatement(state));
}

// Every dimension (0-11), split by month or not, for the month and a year;
// 全清 for house numbers and for months.
void TotalsArgs(benchmark::internal::Benchmark *b)
{
    for (int range : {int(kMonth), int(kYear)})
        for (int split : {0, 1})
            for (int d = 0; d < 12; ++d)
                b->Args({d, split, range});
    b->Args({0, 0, kEverything})->Args({0, 1, kEverything})->Args({11, 0, kEverything})->Args({9, 1, kEverything});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Totals_Layer)->Apply(TotalsArgs);
BENCHMARK(BM_Totals_RawSqlite)->Apply(TotalsArgs);

// --- 业主欠费明细统计 ---------------------------------------------------------------

StatStatement ArrearsOf(bool oneHouse)
{
    ArrearsFilters f;
    if (oneHouse) {
        f.houseTicked = true;
        f.house = QStringLiteral("A05-01234");
    }
    return ArrearsStatement(ArrearsCondition(f), QDate::currentDate());
}

void BM_Arrears_Layer(benchmark::State &state)
{
    RunLayer(state, ArrearsOf(state.range(0) != 0), Big().arrearsLayout, QStringLiteral("by_chargeitemno"));
}

void BM_Arrears_RawSqlite(benchmark::State &state)
{
    RunRaw(state, ArrearsOf(state.range(0) != 0));
}
BENCHMARK(BM_Arrears_Layer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrears_RawSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- memory of the detail list over every line -------------------------------------

// The detail list over every line with the factory layout's columns, in a
// forked process so that the peak belongs to this load alone: the peak
// resident size (VmHWM) of the child after load and arrangement, and the
// growth over its size before.
void BM_Detail_EveryLine_PeakMemory(benchmark::State &state)
{
    const StatStatement s = DetailStatement(kEverything);
    Big();
    double peak = 0, growth = 0, rows = 0;
    for (auto _ : state) {
        std::array<double, 3> in;
        const bool measured = MeasureInChild<3>(in, [&](std::array<double, 3> &out) {
            const long before = StatusKb("VmRSS");
            MemTable t;
            s.load(t);
            MemTableModel model(&t);
            const Arrangement a = ArrangeRows(model, SpecFor(t, Big().detailLayout, QStringLiteral("by_chargeitemno")));
            out[0] = double(StatusKb("VmHWM")) * 1024.0;
            out[1] = double(StatusKb("VmHWM") - before) * 1024.0;
            out[2] = double(a.rows.size());
        });
        if (!measured) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        peak = in[0];
        growth = in[1];
        rows = in[2];
    }
    state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
    state.counters["growth_MB"] = growth / (1024.0 * 1024.0);
    state.counters["rows"] = rows;
    state.counters["columns"] = double(s.columns.count(u',') + 1);
}
BENCHMARK(BM_Detail_EveryLine_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
