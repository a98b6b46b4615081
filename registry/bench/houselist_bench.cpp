// The house list's reads on databases of 100,000 and 1,000,000 houses with
// three charge items each: the first, a middle, the next after the middle
// (下一页) and the last page (尾页) of the houses in use with their count, a
// 模糊查询 page for a rare and for a missing text, a category page, 全部, and
// one house's charge items; each beside the same statements run straight
// through the SQLite C API on a kept connection, prepared once (checked to
// be the layer's statements). Each size has its own database. Also the size of the search index and the cost
// of inserting houses with it.
#include "core/bench/keptmemory.h"
#include "core/bench/rawpagedread.h"
#include "core/db/dataaccess.h"
#include "core/db/databasefiles.h"
#include "core/db/housesearch.h"
#include "core/db/joinviews.h"
#include "core/db/pagedselect.h"
#include "core/settings/systemsettings.h"
#include "registry/houselist.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kPageSize = 30;

const QStringList &FuzzyColumns()
{
    static const QStringList c = {"a.tablecode", "a.name",  "a.namecode", "a.linkman",
                                  "a.phone",     "a.wxcode", "a.idcard",   "a.remark"};
    return c;
}

// Houses 1..n: number "A0000001", owner "业主1", phone, remark; every other
// one in category 1 (一期) or 2 (二期), except one in a thousand in the small
// category 3 (三期); every 20th stopped; items 1-3 each.
void Fill(const QString &path, int houses)
{
    sqlite3 *db = RawOpen(path);
    sqlite3_exec(db, "pragma journal_mode=wal; begin immediate", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'一期',-1,'01','01'),(2,'二期',-1,'02','02'),(3,'三期',-1,'03','03');"
                 "insert into aa_chargeitem(chargeitemid,tablecode,name,price,chargeflag,cycleflag) values"
                 "(1,'S01','物业费',2.5,0,1),(2,'S02','水费',3.2,1,4),(3,'S03','电费',0.6,1,5)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *h = nullptr, *i = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into aa_house(houseid,tablecode,name,namecode,phone,housetypeid,linkman,marea,units,"
                       "floors,useflag,remark,yjamt) values(?,?,?,'YZ',?,?,?,?,1,1,?,?,0)",
                       -1, &h, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,qty,"
                       "price) values(?,?,?,'2024-01-01','2024-06-30',1,2.5)",
                       -1, &i, nullptr);
    for (int n = 1; n <= houses; ++n) {
        const QByteArray code = QStringLiteral("A%1").arg(n, 7, 10, QChar(u'0')).toUtf8();
        const QByteArray name = QStringLiteral("业主%1").arg(n).toUtf8();
        const QByteArray phone = QStringLiteral("139%1").arg(n, 8, 10, QChar(u'0')).toUtf8();
        const QByteArray remark = QStringLiteral("朝南%1号").arg(n % 1000).toUtf8();
        sqlite3_bind_int(h, 1, n);
        sqlite3_bind_text(h, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(h, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(h, 4, phone.constData(), int(phone.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(h, 5, n % 1000 == 7 ? 3 : 1 + n % 2);
        sqlite3_bind_text(h, 6, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(h, 7, 60.0 + n % 90);
        sqlite3_bind_int(h, 8, n % 20 == 0 ? 1 : 0);
        sqlite3_bind_text(h, 9, remark.constData(), int(remark.size()), SQLITE_TRANSIENT);
        sqlite3_step(h);
        sqlite3_reset(h);
        for (int k = 1; k <= 3; ++k) {
            sqlite3_bind_int(i, 1, (n - 1) * 3 + k);
            sqlite3_bind_int(i, 2, n);
            sqlite3_bind_int(i, 3, k);
            sqlite3_step(i);
            sqlite3_reset(i);
        }
    }
    sqlite3_finalize(h);
    sqlite3_finalize(i);
    sqlite3_exec(db, "commit; analyze; pragma wal_checkpoint(truncate)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The database of `houses` houses, made once per run (removed at its end);
// the connections the layer opens by name go to it from here on, so that
// each case reads its own size whatever was made before it.
FixtureDb &Houses(int houses)
{
    static std::map<int, std::unique_ptr<FixtureDb>> made;
    auto &f = made[houses];
    if (!f) {
        f = std::make_unique<FixtureDb>();
        Fill(f->dataPath(), houses);
        SystemSettings s = CurrentSettings();
        s.pageSize = kPageSize;
        ReplaceSettings(s);
    }
    RegisterProgramConnections(f->path());
    return *f;
}

SqlCondition InUse(const SqlCondition &search = {})
{
    return AndConditions(search, HouseListFilter(HouseUseFilter::InUse, QString()));
}

// The anchor the list keeps after showing `page` (none for page 0).
PageAnchor ShownPage(int page, const SqlCondition &condition)
{
    PageAnchor shown;
    MemTable t;
    if (page > 0)
        OpenPagedQuery(t, kQueryPage, HouseListSelect(), page, condition, &shown);
    return shown;
}

// The list's load through the data layer; with `after`, each load comes
// after the page before it was shown (下一页: from that page's anchor).
void LayerPage(benchmark::State &state, int page, int mode, const SqlCondition &condition, int expectRows,
               bool after = false)
{
    Houses(int(state.range(0)));
    MemTable t;
    const PageAnchor shown = ShownPage(after ? page - 1 : 0, condition);
    const PagedSelect select = HouseListSelect(); // the window holds it
    {
        PageAnchor anchor = shown; // the pool's connection and its statements ready, as the raw side's
        OpenPagedQuery(t, mode, select, page, condition, &anchor);
    }
    CountedLoop counted(state);
    for (auto _ : state) {
        PageAnchor anchor = shown;
        OpenPagedQuery(t, mode, select, page, condition, &anchor);
        if (expectRows >= 0 && t.rowCount() != expectRows)
            state.SkipWithError("wrong page");
    }
}

// How the layer finds a page's keys: by its offset from the first row,
// after the last key of the page before (下一页), or back from the last row
// (尾页).
enum class RawKeys { Offset, AfterKey, FromEnd };

// The same statements straight through the C API on a kept connection,
// each prepared once: the count, the page's keys and the rows with their
// joins in one read transaction (one statement for 全部); checked against
// the statements the layer runs.
void RawPage(benchmark::State &state, int page, bool all, const SqlCondition &condition, RawKeys how = RawKeys::Offset)
{
    RawConnection raw(Houses(int(state.range(0))).dataPath());
    const PagedSelect s = HouseListSelect();
    const PageAnchor shown = ShownPage(how == RawKeys::AfterKey ? page - 1 : 0, condition);
    const QStringList program = ProgramStatements([&](SqlConnection &conn) {
        MemTable t;
        PageAnchor anchor = shown;
        OpenPagedQuery(conn, t, all ? kQueryAll : kQueryPage, s, page, condition, &anchor);
    });
    if (all) {
        const QString where = condition.sql.isEmpty() ? QStringLiteral("1=1") : condition.sql;
        sqlite3_stmt *every =
            raw.statement(("select " + s.columns + " from " + s.from() + " where " + where + " order by " + s.order).toUtf8());
        // every value of every row kept, as the list's load keeps them
        RawColumns rows;
        const auto once = [&] {
            sqlite3_reset(every);
            RawBind(every, condition.params);
            rows.load(every);
        };
        if (!RequireSameStatements(state, program, RawStatements(raw, once)))
            return;
        CountedLoop counted(state);
        for (auto _ : state) {
            rows.clear(); // the layer's load too frees the rows before it first
            once();
        }
        return;
    }
    RawKeyStep step;
    step.skip = qint64(page - 1) * kPageSize;
    if (how == RawKeys::AfterKey) {
        step.skip = 0;
        step.bound = s.key + ">?";
        step.boundValue = shown.lastKey;
    } else if (how == RawKeys::FromEnd) {
        const qint64 total = RawScalar(raw.statement(s.countStatement(condition).toUtf8()), condition.params);
        step.reversed = true;
        step.skip = 0;
        step.take = total - qint64(page - 1) * kPageSize; // the rows of the last page
    }
    RawPagedRead read(raw, s, condition, step);
    if (!RequireSameStatements(state, program, RawStatements(raw, [&] { read.run(); })))
        return;
    CountedLoop counted(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(read.run());
}

int MiddlePage(int houses)
{
    return houses * 19 / 20 / kPageSize / 2;
}

void BM_FirstPage_Layer(benchmark::State &s) { LayerPage(s, 1, kQueryPage, InUse(), kPageSize); }
void BM_FirstPage_RawSqlite(benchmark::State &s) { RawPage(s, 1, false, InUse()); }
void BM_MiddlePage_Layer(benchmark::State &s) { LayerPage(s, MiddlePage(int(s.range(0))), kQueryPage, InUse(), kPageSize); }
void BM_MiddlePage_RawSqlite(benchmark::State &s) { RawPage(s, MiddlePage(int(s.range(0))), false, InUse()); }
void BM_SearchRare_Layer(benchmark::State &s)
{
    LayerPage(s, 1, kQueryPage, InUse(HouseSearchCondition(FuzzyColumns(), QStringLiteral("A0077777"))), 1);
}
void BM_SearchRare_RawSqlite(benchmark::State &s)
{
    RawPage(s, 1, false, InUse(HouseSearchCondition(FuzzyColumns(), QStringLiteral("A0077777"))));
}
void BM_SearchMissing_Layer(benchmark::State &s)
{
    LayerPage(s, 1, kQueryPage, InUse(HouseSearchCondition(FuzzyColumns(), QStringLiteral("不存在的"))), 0);
}
void BM_SearchMissing_RawSqlite(benchmark::State &s)
{
    RawPage(s, 1, false, InUse(HouseSearchCondition(FuzzyColumns(), QStringLiteral("不存在的"))));
}
void BM_SearchMissing_LikeScan_Layer(benchmark::State &s)
{
    LayerPage(s, 1, kQueryPage, InUse(LikeAnyOf(FuzzyColumns(), QStringLiteral("不存在的"))), 0);
}
int LastPage(int houses)
{
    return (houses * 19 / 20 + kPageSize - 1) / kPageSize;
}

void BM_NextPageFromTheMiddle_Layer(benchmark::State &s)
{
    LayerPage(s, MiddlePage(int(s.range(0))) + 1, kQueryPage, InUse(), kPageSize, true);
}
void BM_NextPageFromTheMiddle_RawSqlite(benchmark::State &s)
{
    RawPage(s, MiddlePage(int(s.range(0))) + 1, false, InUse(), RawKeys::AfterKey);
}
void BM_LastPage_Layer(benchmark::State &s)
{
    const int houses = int(s.range(0));
    LayerPage(s, LastPage(houses), kQueryPage, InUse(), houses * 19 / 20 - (LastPage(houses) - 1) * kPageSize);
}
void BM_LastPage_RawSqlite(benchmark::State &s) { RawPage(s, LastPage(int(s.range(0))), false, InUse(), RawKeys::FromEnd); }
void BM_CategoryPage_Layer(benchmark::State &s)
{
    LayerPage(s, 1, kQueryPage, HouseListFilter(HouseUseFilter::InUse, QStringLiteral("01")), kPageSize);
}
void BM_CategoryPage_RawSqlite(benchmark::State &s)
{
    RawPage(s, 1, false, HouseListFilter(HouseUseFilter::InUse, QStringLiteral("01")));
}
void BM_SmallCategoryPage_Layer(benchmark::State &s)
{
    LayerPage(s, 1, kQueryPage, HouseListFilter(HouseUseFilter::InUse, QStringLiteral("03")), kPageSize);
}
void BM_SmallCategoryPage_RawSqlite(benchmark::State &s)
{
    RawPage(s, 1, false, HouseListFilter(HouseUseFilter::InUse, QStringLiteral("03")));
}
// the whole table built and freed on every pass: freed memory kept on both sides
void BM_All_Layer(benchmark::State &s)
{
    const KeptFreedMemory kept;
    LayerPage(s, 1, kQueryAll, InUse(), -1);
}
void BM_All_RawSqlite(benchmark::State &s)
{
    const KeptFreedMemory kept;
    RawPage(s, 1, true, InUse());
}

void BM_ChargeItems_Layer(benchmark::State &state)
{
    Houses(int(state.range(0)));
    const qint64 house = state.range(0) / 2;
    MemTable t;
    const auto load = [&] {
        OpenQueryToMemTable(t, kQueryAll, gHouseChargeItemViewFrom, gSaleDetailViewFields,
                            QStringLiteral("b.tablecode asc"), 1, QStringLiteral("a.houseid=?"), {house});
    };
    load(); // the pool's connection and its statement ready, as the raw side's
    CountedLoop counted(state);
    for (auto _ : state) {
        load();
        if (t.rowCount() != 3)
            state.SkipWithError("wrong items");
    }
}
sqlite3_stmt *ChargeItemsStatement(RawConnection &raw)
{
    return raw.statement(("select " + gSaleDetailViewFields + " from " + gHouseChargeItemViewFrom +
                          " where a.houseid=? order by b.tablecode asc")
                             .toUtf8());
}
// Every value kept as the layer keeps them (RawColumns: fixed blocks, nulls
// not stored), the previous load freed first; checked to run the layer's
// statement.
void BM_ChargeItems_RawSqliteKept(benchmark::State &state)
{
    RawConnection raw(Houses(int(state.range(0))).dataPath());
    const qint64 house = state.range(0) / 2;
    sqlite3_stmt *items = ChargeItemsStatement(raw);
    RawColumns kept;
    const auto once = [&] {
        kept.clear();
        sqlite3_reset(items);
        sqlite3_bind_int64(items, 1, house);
        kept.load(items);
    };
    const QStringList program = ProgramStatements([&](SqlConnection &conn) {
        MemTable t;
        OpenQueryToMemTable(conn, t, kQueryAll, gHouseChargeItemViewFrom, gSaleDetailViewFields,
                            QStringLiteral("b.tablecode asc"), 1, QStringLiteral("a.houseid=?"), {house});
    });
    if (!RequireSameStatements(state, program, RawStatements(raw, once)))
        return;
    CountedLoop counted(state);
    for (auto _ : state) {
        once();
        if (kept.rows() != 3)
            state.SkipWithError("wrong items");
    }
}

// 1,000 houses inserted in one transaction into the filled database, with
// the index kept by its triggers and without (the triggers dropped).
void InsertHouses(benchmark::State &state, bool withIndex)
{
    FixtureDb &fx = Houses(int(state.range(0)));
    sqlite3 *db = RawOpen(fx.dataPath());
    if (!withIndex)
        sqlite3_exec(db, "begin; drop trigger aa_house_fts_insert; drop trigger aa_house_fts_delete", nullptr, nullptr,
                     nullptr);
    qint64 next = 10000000;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "insert into aa_house(houseid,tablecode,name,phone,remark) values(?,?,?,?,?)", -1, &st,
                       nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "savepoint s", nullptr, nullptr, nullptr);
        for (int n = 0; n < 1000; ++n) {
            const QByteArray code = QStringLiteral("N%1").arg(++next).toUtf8();
            const QByteArray name = QStringLiteral("新业主%1").arg(next).toUtf8();
            sqlite3_bind_int64(st, 1, next);
            sqlite3_bind_text(st, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "rollback to s; release s", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    if (!withIndex)
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}
void BM_Insert1000Houses_WithIndex(benchmark::State &s) { InsertHouses(s, true); }
void BM_Insert1000Houses_WithoutIndex(benchmark::State &s) { InsertHouses(s, false); }

// The index's size: the pages of its shadow tables against the house table's.
void BM_IndexSize(benchmark::State &state)
{
    FixtureDb &fx = Houses(int(state.range(0)));
    sqlite3 *db = RawOpen(fx.dataPath());
    const auto pages = [db](const char *like) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select sum(pgsize) from dbstat where name like ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, like, -1, SQLITE_STATIC);
        qint64 n = 0;
        if (sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    qint64 index = 0, houses = 0;
    for (auto _ : state) {
        index = pages("aa_house_fts%");
        houses = pages("aa_house");
    }
    state.counters["index_MB"] = double(index) / 1e6;
    state.counters["houses_MB"] = double(houses) / 1e6;
    sqlite3_close_v2(db);
}

#define HOUSE_BENCH(name) BENCHMARK(name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
HOUSE_BENCH(BM_FirstPage_Layer);
HOUSE_BENCH(BM_FirstPage_RawSqlite);
HOUSE_BENCH(BM_MiddlePage_Layer);
HOUSE_BENCH(BM_MiddlePage_RawSqlite);
HOUSE_BENCH(BM_NextPageFromTheMiddle_Layer);
HOUSE_BENCH(BM_NextPageFromTheMiddle_RawSqlite);
HOUSE_BENCH(BM_LastPage_Layer);
HOUSE_BENCH(BM_LastPage_RawSqlite);
HOUSE_BENCH(BM_SearchRare_Layer);
HOUSE_BENCH(BM_SearchRare_RawSqlite);
HOUSE_BENCH(BM_SearchMissing_Layer);
HOUSE_BENCH(BM_SearchMissing_RawSqlite);
HOUSE_BENCH(BM_SearchMissing_LikeScan_Layer);
HOUSE_BENCH(BM_CategoryPage_Layer);
HOUSE_BENCH(BM_CategoryPage_RawSqlite);
HOUSE_BENCH(BM_SmallCategoryPage_Layer);
HOUSE_BENCH(BM_SmallCategoryPage_RawSqlite);
HOUSE_BENCH(BM_All_Layer);
HOUSE_BENCH(BM_All_RawSqlite);
HOUSE_BENCH(BM_ChargeItems_Layer);
HOUSE_BENCH(BM_ChargeItems_RawSqliteKept);
HOUSE_BENCH(BM_Insert1000Houses_WithIndex);
HOUSE_BENCH(BM_Insert1000Houses_WithoutIndex);
BENCHMARK(BM_IndexSize)->Arg(100000)->Arg(1000000)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
