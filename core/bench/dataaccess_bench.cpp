// The select layer beside the same statements run straight through the
// SQLite C API, over 100,000 houses: one page of the paged house list and a
// whole load. Each side opens its own connection per load, as the list
// windows' workers do.
#include "core/bench/rawsqlite.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/settings/systemsettings.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <string>
#include <variant>
#include <vector>
#include <sqlite3.h>

namespace {

constexpr int kHouses = 100000;
constexpr int kPage = kHouses / 30 / 2; // a page in the middle of the list
const char *kOrder = "a.tablecode asc";

FixtureDb &Houses()
{
    static FixtureDb *fx = [] {
        auto *f = new FixtureDb;
        SqlConnection db = f->data();
        SqlTransaction tx(db);
        db.exec("insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values(1,'一期',-1,'01','01')");
        for (int i = 1; i <= kHouses; ++i)
            db.exec("insert into aa_house(houseid,tablecode,name,namecode,phone,housetypeid,sex,linkman,birthday,"
                    "housestatus_name,marea,units,floors,useflag,startdate,updatetime,updateop,yjamt) "
                    "values(?,?,?,?,?,1,'男',?,?,'已入住',?,?,?,0,'2024-01-02','2024-01-02 10:11:12','管理员',0)",
                    {i, QString("A%1").arg(i, 6, 10, QChar('0')), QString("业主%1").arg(i), "YZ",
                     QString("1390000%1").arg(i % 10000, 4, 10, QChar('0')), QString("联系人%1").arg(i),
                     QDate(1960 + i % 40, 1 + i % 12, 1 + i % 28), 60.0 + i % 90, 1 + i % 6, 1 + i % 30});
        tx.commit();
        SystemSettings s = CurrentSettings();
        s.pageSize = 30;
        ReplaceSettings(s);
        return f;
    }();
    return *fx;
}

QString Where() { return QStringLiteral("where 1=1"); }

sqlite3 *RawOpen()
{
    return RawOpen(Houses().dataPath());
}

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

void BM_HousePage_RawSqlite(benchmark::State &state)
{
    Houses();
    const QByteArray count = ("select count(1) as iCnt from " + gHouseViewFrom + " " + Where()).toUtf8();
    const QByteArray page = SelectSql() + " limit ? offset ?";
    for (auto _ : state) {
        sqlite3 *db = RawOpen();
        benchmark::DoNotOptimize(RawRun(db, count));
        benchmark::DoNotOptimize(RawRun(db, page, {30, (kPage - 1) * 30}));
        sqlite3_close_v2(db);
    }
}
BENCHMARK(BM_HousePage_RawSqlite)->Unit(benchmark::kMicrosecond);

void BM_HouseAll_Layer(benchmark::State &state)
{
    Houses();
    MemTable t;
    for (auto _ : state) {
        state.PauseTiming();
        t.close(); // freeing the previous result is not part of the load
        state.ResumeTiming();
        OpenQueryToMemTable(t, kQueryAll, gHouseViewFrom, gHouseViewFields, kOrder, 1, "");
        if (t.rowCount() != kHouses)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_HouseAll_Layer)->Unit(benchmark::kMillisecond);

void BM_HouseAll_RawSqlite(benchmark::State &state)
{
    Houses();
    const QByteArray all = SelectSql();
    for (auto _ : state) {
        sqlite3 *db = RawOpen();
        benchmark::DoNotOptimize(RawRun(db, all));
        sqlite3_close_v2(db);
    }
}
BENCHMARK(BM_HouseAll_RawSqlite)->Unit(benchmark::kMillisecond);

// The same, keeping every value in a plain C++ table (what a hand-written
// loader on the C API would have to do to hand the rows on).
void BM_HouseAll_RawSqliteKept(benchmark::State &state)
{
    Houses();
    const QByteArray all = SelectSql();
    using Cell = std::variant<std::monostate, qint64, double, std::string>;
    std::vector<Cell> cells;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Cell>().swap(cells);
        state.ResumeTiming();
        sqlite3 *db = RawOpen();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, all.constData(), int(all.size()), &st, nullptr);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: cells.emplace_back(qint64(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: cells.emplace_back(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT:
                    cells.emplace_back(std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                   size_t(sqlite3_column_bytes(st, c))));
                    break;
                default: cells.emplace_back(); break;
                }
            }
        }
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(BM_HouseAll_RawSqliteKept)->Unit(benchmark::kMillisecond);

} // namespace

