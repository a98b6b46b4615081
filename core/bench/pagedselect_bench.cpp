// A page in the middle of 1,000,000 houses ordered by house number: read
// the plain way (count and page over the whole join view) and in two steps
// (count and keys over the house table alone, then the 30 rows with their
// joins), each beside the same statements run straight through the SQLite
// C API.
#include "core/bench/rawpagedread.h"
#include "core/bench/rawqueryread.h"
#include "core/db/dataaccess.h"
#include "core/db/databasefiles.h"
#include "core/db/joinviews.h"
#include "core/db/pagedselect.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kHouses = 1000000;
constexpr int kPageSize = 30;
constexpr int kPage = kHouses / kPageSize / 2;
const QString kOrder = QStringLiteral("a.tablecode asc");

FixtureDb &Houses()
{
    // removed with its folder when the run ends
    static const std::unique_ptr<FixtureDb> fx = [] {
        auto f = std::make_unique<FixtureDb>();
        sqlite3 *db = nullptr;
        sqlite3_open(f->dataPath().toUtf8().constData(), &db);
        sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values"
                     "(1,'一期',-1,'01','01'),(2,'二期',-1,'02','02')",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        const char *sql = "insert into aa_house(houseid,tablecode,name,namecode,phone,housetypeid,linkman,birthday,"
                          "marea,units,floors,useflag,startdate,updatetime,updateop,yjamt) "
                          "values(?,?,?,'YZ',?,?,?,?,?,?,?,0,'2024-01-02','2024-01-02 10:11:12','管理员',0)";
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        for (int i = 1; i <= kHouses; ++i) {
            const QByteArray code = QStringLiteral("A%1").arg(i, 7, 10, QChar(u'0')).toUtf8();
            const QByteArray name = QStringLiteral("业主%1").arg(i).toUtf8();
            const QByteArray phone = QStringLiteral("1390000%1").arg(i % 10000, 4, 10, QChar(u'0')).toUtf8();
            const QByteArray birthday = QStringLiteral("19%1-0%2-1%3").arg(60 + i % 40).arg(1 + i % 9).arg(i % 10).toUtf8();
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, phone.constData(), int(phone.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 5, 1 + i % 2);
            sqlite3_bind_text(st, 6, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 7, birthday.constData(), int(birthday.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 8, 60.0 + i % 90);
            sqlite3_bind_int(st, 9, 1 + i % 6);
            sqlite3_bind_int(st, 10, 1 + i % 30);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "analyze", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        SystemSettings s = CurrentSettings();
        s.pageSize = kPageSize;
        ReplaceSettings(s);
        return f;
    }();
    RegisterProgramConnections(fx->path()); // the layer's connections: this database, whatever ran before
    return *fx;
}

const PagedSelect &HouseSelect()
{
    static const PagedSelect s{
        QStringLiteral("aa_house a"),
        QStringLiteral("a.houseid"),
        {{QStringLiteral("b"), QStringLiteral("left join aa_housetype b on a.housetypeid=b.housetypeid")}},
        gHouseViewFields,
        kOrder};
    return s;
}

void BM_MiddlePage_Plain_Layer(benchmark::State &state)
{
    Houses();
    MemTable t;
    CountedLoop counted(state);
    for (auto _ : state) {
        const QueryCounts n = OpenQueryToMemTable(t, kQueryPage, gHouseViewFrom, gHouseViewFields, kOrder, kPage, {});
        if (t.rowCount() != kPageSize || n.recordCount != kHouses)
            state.SkipWithError("wrong page");
    }
}
BENCHMARK(BM_MiddlePage_Plain_Layer)->Unit(benchmark::kMillisecond);

// The count and the page straight through the C API on a kept connection,
// prepared once, every value of the page kept as the layer keeps it;
// checked to run the layer's statements.
void BM_MiddlePage_Plain_RawSqlite(benchmark::State &state)
{
    RawConnection raw(Houses().dataPath());
    RawQueryRead read(raw, RawQueryRead::CountOf(gHouseViewFrom, {}),
                      RawQueryRead::PageOf(gHouseViewFrom, gHouseViewFields, kOrder, {}), {}, kPage, kPageSize);
    MemTable t;
    if (!CheckSameStatements(
            state, [&] { OpenQueryToMemTable(t, kQueryPage, gHouseViewFrom, gHouseViewFields, kOrder, kPage, {}); },
            raw.handle(), [&] { read.run(); }))
        return;
    CountedLoop counted(state);
    for (auto _ : state) {
        if (read.run() != kHouses + kPageSize)
            state.SkipWithError("wrong page");
    }
}
BENCHMARK(BM_MiddlePage_Plain_RawSqlite)->Unit(benchmark::kMillisecond);

void BM_MiddlePage_KeysFirst_Layer(benchmark::State &state)
{
    Houses();
    MemTable t;
    CountedLoop counted(state);
    for (auto _ : state) {
        const QueryCounts n = OpenPagedQuery(t, kQueryPage, HouseSelect(), kPage, {});
        if (t.rowCount() != kPageSize || n.recordCount != kHouses)
            state.SkipWithError("wrong page");
    }
}
BENCHMARK(BM_MiddlePage_KeysFirst_Layer)->Unit(benchmark::kMillisecond);

// The layer's two steps (the count and the page's keys over the house
// table alone, then the 30 rows with their joins, in one read transaction)
// straight through the C API on a kept connection, prepared once, every
// value of the page kept (RawPagedRead); checked to run the layer's
// statements.
void BM_MiddlePage_KeysFirst_RawSqlite(benchmark::State &state)
{
    RawConnection raw(Houses().dataPath());
    RawKeyStep step;
    step.skip = qint64(kPage - 1) * kPageSize;
    RawPagedRead read(raw, HouseSelect(), {}, step);
    MemTable t;
    if (!CheckSameStatements(
            state, [&] { OpenPagedQuery(t, kQueryPage, HouseSelect(), kPage, {}); }, raw.handle(), [&] { read.run(); }))
        return;
    CountedLoop counted(state);
    for (auto _ : state) {
        if (read.run() != kHouses + kPageSize)
            state.SkipWithError("wrong page");
    }
}
BENCHMARK(BM_MiddlePage_KeysFirst_RawSqlite)->Unit(benchmark::kMillisecond);

} // namespace
