// The select layer beside the same statements run straight through the
// SQLite C API, over 100,000 houses: one page of the paged house list and a
// whole load (also over 10,000 houses, and its peak memory against the size
// of the database file). The layer takes its connection from the pool (open,
// with its prepared statements); the raw side keeps one connection with its
// statements prepared once.
#include "core/bench/childmeasure.h"
#include "core/bench/keptmemory.h"
#include "core/bench/rawsqlite.h"
#include "core/db/dataaccess.h"
#include "core/db/databasefiles.h"
#include "core/db/joinviews.h"
#include "core/settings/systemsettings.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kHouses = 100000;
constexpr int kPage = kHouses / 30 / 2; // a page in the middle of the list
const char *kOrder = "a.tablecode asc";

// A program folder with `count` houses, made once per run and removed at
// its end; the connections the layer opens by name go to it from here on.
FixtureDb &Houses(int count = kHouses)
{
    static std::map<int, std::unique_ptr<FixtureDb>> made;
    std::unique_ptr<FixtureDb> &fx = made[count];
    if (!fx) {
        auto f = std::make_unique<FixtureDb>();
        SqlConnection db = f->data();
        SqlTransaction tx(db);
        db.exec("insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values(1,'一期',-1,'01','01')");
        for (int i = 1; i <= count; ++i)
            db.exec("insert into aa_house(houseid,tablecode,name,namecode,phone,housetypeid,sex,linkman,birthday,"
                    "housestatus_name,marea,units,floors,useflag,startdate,updatetime,updateop,yjamt) "
                    "values(?,?,?,?,?,1,'男',?,?,'已入住',?,?,?,0,'2024-01-02','2024-01-02 10:11:12','管理员',0)",
                    {i, QString("A%1").arg(i, 6, 10, QChar('0')), QString("业主%1").arg(i), "YZ",
                     QString("1390000%1").arg(i % 10000, 4, 10, QChar('0')), QString("联系人%1").arg(i),
                     QDate(1960 + i % 40, 1 + i % 12, 1 + i % 28), 60.0 + i % 90, 1 + i % 6, 1 + i % 30});
        tx.commit();
        db.exec("pragma wal_checkpoint(truncate)");
        SystemSettings s = CurrentSettings();
        s.pageSize = 30;
        ReplaceSettings(s);
        fx = std::move(f);
    }
    RegisterProgramConnections(fx->path());
    return *fx;
}

QString Where() { return QStringLiteral("where 1=1"); }


QByteArray SelectSql()
{
    return ("select " + gHouseViewFields + " from " + gHouseViewFrom + " " + Where() + " order by " + kOrder).toUtf8();
}

void BM_HousePage_Layer(benchmark::State &state)
{
    Houses();
    MemTable t;
    for (auto _ : state) {
        const QueryCounts n = OpenQueryToMemTable(t, kQueryPage, gHouseViewFrom, gHouseViewFields, kOrder, kPage, "");
        if (t.rowCount() != 30 || n.recordCount != kHouses)
            state.SkipWithError("wrong page");
    }
}
BENCHMARK(BM_HousePage_Layer)->Unit(benchmark::kMicrosecond);

// The count and the page kept as the layer keeps them (RawColumns).
void BM_HousePage_RawSqlite(benchmark::State &state)
{
    RawConnection raw(Houses().dataPath());
    sqlite3_stmt *count = raw.statement(("select count(*) as iCnt from " + gHouseViewFrom + " " + Where()).toUtf8());
    sqlite3_stmt *page = raw.statement(SelectSql() + " limit ? offset ?");
    RawColumns rows;
    const auto once = [&] {
        const qint64 n = RawScalar(count);
        rows.clear();
        sqlite3_reset(page);
        sqlite3_bind_int64(page, 1, 30);
        sqlite3_bind_int64(page, 2, qint64(kPage - 1) * 30);
        rows.load(page, 30);
        return n;
    };
    MemTable t;
    if (!CheckSameStatements(
            state,
            [&] { OpenQueryToMemTable(t, kQueryPage, gHouseViewFrom, gHouseViewFields, kOrder, kPage, ""); },
            raw.handle(), once))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
}
BENCHMARK(BM_HousePage_RawSqlite)->Unit(benchmark::kMicrosecond);

// The whole load of 10,000 or 100,000 houses (the argument).
void BM_HouseAll_Layer(benchmark::State &state)
{
    const int count = int(state.range(0));
    Houses(count);
    const KeptFreedMemory kept;
    MemTable t;
    // the pool's connection and its statement ready, as the raw side's
    OpenQueryToMemTable(t, kQueryAll, gHouseViewFrom, gHouseViewFields, kOrder, 1, "");
    CountedLoop counted(state);
    for (auto _ : state) {
        state.PauseTiming();
        t.close(); // freeing the previous result is not part of the load
        state.ResumeTiming();
        OpenQueryToMemTable(t, kQueryAll, gHouseViewFrom, gHouseViewFields, kOrder, 1, "");
        if (t.rowCount() != count)
            state.SkipWithError("wrong row count");
    }
    state.counters["columns"] = t.fieldCount();
}
BENCHMARK(BM_HouseAll_Layer)->Arg(10000)->Arg(kHouses)->Unit(benchmark::kMillisecond);

double HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// The memory of one whole load, measured in a forked process so that the
// peak belongs to this load alone: the child gives its free heap back to the
// system, resets its peak resident size (clear_refs 5) and loads; the peak
// growth (VmHWM over the resident size before), the heap the loaded table
// holds (malloc statistics) and the memory its cells took (the table's own
// count, mapped regions included) come back through a pipe. Counters in MB
// and as multiples of the database file's size.
void BM_HouseAll_LayerMemory(benchmark::State &state)
{
    const int count = int(state.range(0));
    FixtureDb &fx = Houses(count);
    const double file = double(QFileInfo(fx.dataPath()).size());
    double peak = 0, held = 0, cells = 0;
    for (auto _ : state) {
        std::array<double, 3> in;
        const bool measured = MeasureInChild<3>(in, [&](std::array<double, 3> &out) {
            const long before = StatusKb("VmRSS");
            const double heapBefore = HeapInUse();
            MemTable t;
            OpenQueryToMemTable(t, kQueryAll, gHouseViewFrom, gHouseViewFields, kOrder, 1, "");
            out[0] = t.rowCount() == count ? double(StatusKb("VmHWM") - before) * 1024.0 : -1;
            out[1] = HeapInUse() - heapBefore;
            out[2] = double(t.cellMemory());
        });
        if (!measured) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        peak = in[0];
        held = in[1];
        cells = in[2];
    }
    const double mb = 1024.0 * 1024.0;
    state.counters["file_MB"] = file / mb;
    state.counters["peak_MB"] = peak / mb;
    state.counters["held_MB"] = held / mb;
    state.counters["cells_MB"] = cells / mb;
    state.counters["peak_x_file"] = peak / file;
}
BENCHMARK(BM_HouseAll_LayerMemory)->Arg(10000)->Arg(kHouses)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same load kept whole as economically as the program keeps it, in
// plain C++ (RawColumns: fixed blocks, nulls not stored), on a kept
// connection with the statement prepared once; checked to run the layer's
// statements.
void BM_HouseAll_RawSqliteKept(benchmark::State &state)
{
    const int count = int(state.range(0));
    RawConnection raw(Houses(count).dataPath());
    sqlite3_stmt *all = raw.statement(SelectSql());
    const KeptFreedMemory kept;
    RawColumns table;
    const auto once = [&] {
        table.clear();
        table.load(all);
    };
    MemTable t;
    if (!CheckSameStatements(
            state, [&] { OpenQueryToMemTable(t, kQueryAll, gHouseViewFrom, gHouseViewFields, kOrder, 1, ""); },
            raw.handle(), once))
        return;
    CountedLoop counted(state);
    for (auto _ : state) {
        state.PauseTiming();
        table.clear(); // freeing the previous result is not part of the load, as above
        state.ResumeTiming();
        table.load(all);
        if (table.rows() != size_t(count))
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_HouseAll_RawSqliteKept)->Arg(10000)->Arg(kHouses)->Unit(benchmark::kMillisecond);

} // namespace

