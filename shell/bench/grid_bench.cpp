// Building and grouping a 100,000-row grid.
#include "core/db/memtable.h"
#include "core/db/memtablemodel.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridarrangement.h"
#include "shell/grid/gridmodel.h"
#include "testsupport/benchmain.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

// FillLines picks a surname by i % 8 and appends i % 997, so owner texts repeat every 7,976 rows
// (8 × 997, the two being coprime), which gives the owner grouping its roughly 8,000 groups.
const QStringList kSurnames = {QStringLiteral("张"), QStringLiteral("李"), QStringLiteral("王"), QStringLiteral("赵"),
                               QStringLiteral("刘"), QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("黄")};

// Opens `t` with six typed columns and appends `rows` rows from one reused six-slot buffer, filled
// in the field order; finishLoad closes the load after the last row.
void FillLines(MemTable &t, int rows)
{
    t.open({{"houseno", FieldKind::Text}, {"owner", FieldKind::Text}, {"building", FieldKind::Text},
            {"amt", FieldKind::Real}, {"qty", FieldKind::Integer}, {"billdate", FieldKind::Date}});
    t.reserveRows(rows);
    QVariant v[6];
    for (int i = 0; i < rows; ++i) {
        // 7919 shares no factor with 40, so (i * 7919) % 40 steps through all 40 residues every 40
        // rows: i = 0 gives building 1, and i = 1 gives 7919 % 40 = 39, building 40.
        const int building = (i * 7919) % 40 + 1;
        // House numbers are unique because they end in the row index, e.g. row 1 gives "40-1".
        v[0] = QStringLiteral("%1-%2").arg(building).arg(i);
        v[1] = kSurnames.at(i % kSurnames.size()) + QString::number(i % 997);
        v[2] = QStringLiteral("%1栋").arg(building);
        // Amounts cycle through 0.00 to 99.99: row 3 gives (111 % 10000) / 100 = 1.11.
        v[3] = double((i * 37) % 10000) / 100.0;
        v[4] = i % 9;
        // The day is at most 28, so every month stays valid; row 13 gives "2023-02-14".
        v[5] = QStringLiteral("2023-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        t.appendLoadedRow(v);
    }
    t.finishLoad();
}

// One 100,000-row table with its model and a spec over all six columns; each ArrangeRows benchmark
// copies `spec` and sets its own sort, group and summary options on the copy.
struct Table100k {
    Table100k()
    {
        FillLines(table, 100000);
        model.setTable(&table);
        spec.sourceColumns = {0, 1, 2, 3, 4, 5};
    }
    MemTable table;
    MemTableModel model;
    ArrangeSpec spec;
};

// Built on the first call and kept for the process, so the 100,000-row fill is paid once, before
// any timed loop that uses it.
Table100k &Shared()
{
    static Table100k t;
    return t;
}

// Times only the fill: a new table per iteration, destroyed at the end of it, with rowCount passed
// to DoNotOptimize so the work is kept.
void BM_FillTable100k(benchmark::State &state)
{
    for (auto _ : state) {
        MemTable t;
        FillLines(t, 100000);
        benchmark::DoNotOptimize(t.rowCount());
    }
}
BENCHMARK(BM_FillTable100k)->Unit(benchmark::kMillisecond);

void BM_Arrange100kUnsorted(benchmark::State &state)
{
    Table100k &t = Shared();
    ArrangeSpec spec = t.spec;
    // Footer totals of amt (column 3) and qty (column 4), with no sort or group set on the copy.
    spec.footerSummaries = {{3, SummaryKind::Sum}, {4, SummaryKind::Sum}};
    for (auto _ : state)
        benchmark::DoNotOptimize(ArrangeRows(t.model, spec).rows.size());
}
BENCHMARK(BM_Arrange100kUnsorted)->Unit(benchmark::kMillisecond);

void BM_Arrange100kSortedByText(benchmark::State &state)
{
    Table100k &t = Shared();
    ArrangeSpec spec = t.spec;
    spec.sortColumn = 0; // 100,000 distinct texts
    for (auto _ : state)
        benchmark::DoNotOptimize(ArrangeRows(t.model, spec).rows.size());
}
BENCHMARK(BM_Arrange100kSortedByText)->Unit(benchmark::kMillisecond);

void BM_Arrange100kGroupedWithSubtotals(benchmark::State &state)
{
    Table100k &t = Shared();
    ArrangeSpec spec = t.spec;
    // Grouped by building text and sorted by bill date; the Count summary on column 0 counts house
    // numbers per group.
    spec.groupColumn = 2; // 40 buildings
    spec.sortColumn = 5;
    spec.groupSummaries = {{3, SummaryKind::Sum}, {4, SummaryKind::Sum}, {0, SummaryKind::Count}};
    spec.footerSummaries = {{3, SummaryKind::Sum}, {4, SummaryKind::Sum}};
    for (auto _ : state)
        benchmark::DoNotOptimize(ArrangeRows(t.model, spec).groups.size());
}
BENCHMARK(BM_Arrange100kGroupedWithSubtotals)->Unit(benchmark::kMillisecond);

void BM_Arrange100kGroupedByOwner(benchmark::State &state)
{
    Table100k &t = Shared();
    ArrangeSpec spec = t.spec;
    // Owner texts repeat every 7,976 rows, so each group holds about 12 or 13 rows.
    spec.groupColumn = 1; // ~8,000 owners
    spec.groupSummaries = {{3, SummaryKind::Sum}};
    spec.footerSummaries = {{3, SummaryKind::Sum}};
    for (auto _ : state)
        benchmark::DoNotOptimize(ArrangeRows(t.model, spec).groups.size());
}
BENCHMARK(BM_Arrange100kGroupedByOwner)->Unit(benchmark::kMillisecond);

void BM_Arrange100kSortedByDate(benchmark::State &state)
{
    Table100k &t = Shared();
    ArrangeSpec spec = t.spec;
    // Month and day both come from i and lcm(12, 28) = 84, so only 84 distinct dates repeat across
    // the 100,000 rows: many equal keys.
    spec.sortColumn = 5;
    for (auto _ : state)
        benchmark::DoNotOptimize(ArrangeRows(t.model, spec).rows.size());
}
BENCHMARK(BM_Arrange100kSortedByDate)->Unit(benchmark::kMillisecond);
void BM_Arrange100kSortedByNumber(benchmark::State &state)
{
    Table100k &t = Shared();
    ArrangeSpec spec = t.spec;
    // (i * 37) % 10000 with 37 coprime to 10000 takes every value once per 10,000 rows, so each of
    // the 10,000 amounts appears ten times.
    spec.sortColumn = 3;
    for (auto _ : state)
        benchmark::DoNotOptimize(ArrangeRows(t.model, spec).rows.size());
}
BENCHMARK(BM_Arrange100kSortedByNumber)->Unit(benchmark::kMillisecond);

// Captions, widths, editors and display formats for the six table columns, in table order.
QVector<GridColumn> LineColumns()
{
    return {MakeGridColumn("houseno", QStringLiteral("门牌号"), 90),
            MakeGridColumn("owner", QStringLiteral("业主姓名"), 90),
            MakeGridColumn("building", QStringLiteral("楼栋"), 70),
            MakeGridColumn("amt", QStringLiteral("金额"), 100, EditorKind::Currency, QStringLiteral("#,##0.00")),
            MakeGridColumn("qty", QStringLiteral("数量"), 60, EditorKind::Calc, QStringLiteral("0")),
            MakeGridColumn("billdate", QStringLiteral("开单日期"), 100, EditorKind::Date)};
}

// A list window's load: the grid model takes the table, its columns and its
// footer total.
void BM_GridModelBuild100k(benchmark::State &state)
{
    // Each iteration builds a fresh GridModel over the shared table model, so the time covers
    // setting columns, the footer summary and attaching the source.
    Table100k &t = Shared();
    for (auto _ : state) {
        GridModel m;
        m.setColumns(LineColumns());
        m.setFooterSummaries({{3, SummaryKind::Sum, QStringLiteral("#,##0.00")}});
        m.setSourceModel(&t.model);
        benchmark::DoNotOptimize(m.rowCount());
    }
}
BENCHMARK(BM_GridModelBuild100k)->Unit(benchmark::kMillisecond);

// 分组小计: grouping an open 100,000-row grid with subtotals.
void BM_GridModelGroup100k(benchmark::State &state)
{
    Table100k &t = Shared();
    GridModel m;
    m.setColumns(LineColumns());
    m.setFooterSummaries({{3, SummaryKind::Sum, QStringLiteral("#,##0.00")}});
    m.setSourceModel(&t.model);
    for (auto _ : state) {
        // Ungrouping first makes each iteration go from an ungrouped model to one grouped by
        // building (column 2), with the subtotal and count summaries set in between.
        m.setGroupColumn(-1);
        m.setGroupSummaries({{3, SummaryKind::Sum, QStringLiteral("#,##0.00")}, {0, SummaryKind::Count, {}, QStringLiteral("小计")}});
        m.setGroupColumn(2);
        benchmark::DoNotOptimize(m.rowCount());
    }
}
BENCHMARK(BM_GridModelGroup100k)->Unit(benchmark::kMillisecond);

// Scrolling a shown 100,000-row grid by a page and painting it.
void BM_DataGridScrollPage100k(benchmark::State &state)
{
    Table100k &t = Shared();
    DataGrid grid;
    grid.setColumns(LineColumns());
    grid.addFooterSummary({3, SummaryKind::Sum, QStringLiteral("#,##0.00")});
    grid.setSourceModel(&t.model);
    // Sized, shown and given one event pass before the loop, so layout and the scroll bar's range
    // and page step are in place when the loop reads them.
    grid.resize(900, 600);
    grid.show();
    QApplication::processEvents();
    QScrollBar *bar = grid.verticalScrollBar();
    QPixmap canvas(grid.size());
    for (auto _ : state) {
        // One page down, wrapping to the top past the end: with maximum 5000 and page step 20,
        // value 4990 would give 5010, so the next value is 0.
        int next = bar->value() + bar->pageStep();
        if (next > bar->maximum())
            next = 0;
        bar->setValue(next);
        // Paints the grid into the off-screen pixmap, so each iteration pays for a full paint at
        // the new scroll position.
        grid.render(&canvas);
    }
    state.counters["rows"] = grid.dataRowCount();
}
BENCHMARK(BM_DataGridScrollPage100k)->Unit(benchmark::kMillisecond);

} // namespace

// The widgets mode is passed because the DataGrid benchmark creates and shows real widgets.
int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, BenchApp::Widgets);
}
