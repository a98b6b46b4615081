// The house list's reads on databases of 100,000 and 1,000,000 houses with
// three charge items each: the first, a middle, the next after the middle
// (下一页) and the last page (尾页) of the houses in use with their count, a
// 模糊查询 page for a rare and for a missing text, a category page, 全部, and
// one house's charge items; each beside the same statements run straight
// through the SQLite C API. Also the size of the search index and the cost
// of inserting houses with it.
#include "core/bench/rawsqlite.h"
#include "core/db/dataaccess.h"
#include "core/db/housesearch.h"
#include "core/db/joinviews.h"
#include "core/db/pagedselect.h"
#include "core/settings/systemsettings.h"
#include "registry/houselist.h"
#include "testsupport/fixturedb.h"

#include <QCoreApplication>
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
    return *f;
}

SqlCondition InUse(const SqlCondition &search = {})
{
    return AndConditions(search, HouseListFilter(HouseUseFilter::InUse, QString()));
}

// The list's load through the data layer; with `after`, each load comes
// after the page before it was shown (下一页: from that page's anchor).
void LayerPage(benchmark::State &state, int page, int mode, const SqlCondition &condition, int expectRows,
               bool after = false)
{
    Houses(int(state.range(0)));
    MemTable t;
    PageAnchor shown;
    if (after)
        OpenPagedQuery(t, mode, HouseListSelect(), page - 1, condition, &shown);
    for (auto _ : state) {
        PageAnchor anchor = shown;
        OpenPagedQuery(t, mode, HouseListSelect(), page, condition, &anchor);
        if (expectRows >= 0 && t.rowCount() != expectRows)
            state.SkipWithError("wrong page");
    }
}

// How the raw side finds a page's keys: by its offset from the first row,
// after the last key of the page before (下一页), or back from the last row
// (尾页: the count says how many rows the page has).
enum class RawKeys { Offset, AfterKey, FromEnd };

// The same statements straight through the C API: the count, the page's
// keys and the rows with their joins (one statement for 全部).
void RawPage(benchmark::State &state, int page, bool all, const SqlCondition &condition, RawKeys how = RawKeys::Offset)
{
    FixtureDb &fx = Houses(int(state.range(0)));
    const PagedSelect s = HouseListSelect();
    const QString where = condition.sql.isEmpty() ? QStringLiteral("1=1") : condition.sql;
    // the same count statement as the layer's (the kept count where there is one)
    const QByteArray count = s.countStatement(condition).toUtf8();
    const QString keyWhere = how == RawKeys::AfterKey ? "(" + where + ") and " + s.key + ">?" : where;
    const QString keyOrder = how == RawKeys::FromEnd ? s.key + " desc" : s.order;
    const QByteArray keys = ("select " + s.key + " from " + s.keyFrom(where) + " where " + keyWhere + " order by " +
                             keyOrder + " limit ? offset ?")
                                .toUtf8();
    const QByteArray rows = ("select " + s.columns + " from " + s.from() + " where " + s.key + " in (" +
                             SqlPlaceholders(kPageSize) + ") order by " + s.order)
                                .toUtf8();
    const QByteArray every = ("select " + s.columns + " from " + s.from() + " where " + where + " order by " + s.order).toUtf8();
    // one connection held over the iterations, as the layer holds its own
    sqlite3 *db = RawOpen(fx.dataPath());
    qint64 lastKeyBefore = 0;
    if (how == RawKeys::AfterKey) {
        MemTable before;
        OpenPagedQuery(before, kQueryPage, s, page - 1, condition);
        lastKeyBefore = before.value(before.rowCount() - 1, u"houseid").toLongLong();
    }
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        const auto bindText = [&](sqlite3_stmt *stmt) {
            for (int p = 0; p < condition.params.size(); ++p) {
                const QByteArray v = condition.params[p].toString().toUtf8();
                sqlite3_bind_text(stmt, p + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
        };
        if (all) {
            sqlite3_prepare_v2(db, every.constData(), -1, &st, nullptr);
            bindText(st);
            // every value of every row, as the list's load takes them
            benchmark::DoNotOptimize(RawStepRows(st));
            sqlite3_finalize(st);
        } else {
            // the count and the page's steps in one read transaction, as the layer reads them
            sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
            sqlite3_prepare_v2(db, count.constData(), -1, &st, nullptr);
            bindText(st);
            sqlite3_step(st);
            const qint64 total = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            sqlite3_prepare_v2(db, keys.constData(), -1, &st, nullptr);
            bindText(st);
            int n = int(condition.params.size());
            if (how == RawKeys::AfterKey)
                sqlite3_bind_int64(st, ++n, lastKeyBefore);
            const qint64 take = how == RawKeys::FromEnd ? total - qint64(page - 1) * kPageSize : kPageSize;
            sqlite3_bind_int64(st, n + 1, take);
            sqlite3_bind_int64(st, n + 2, how == RawKeys::Offset ? qint64(page - 1) * kPageSize : 0);
            std::vector<qint64> found;
            while (sqlite3_step(st) == SQLITE_ROW)
                found.push_back(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
            if (how == RawKeys::FromEnd)
                std::reverse(found.begin(), found.end());
            found.resize(kPageSize, 0);
            benchmark::DoNotOptimize(RawRun(db, rows, found));
            sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close_v2(db);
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
void BM_All_Layer(benchmark::State &s) { LayerPage(s, 1, kQueryAll, InUse(), -1); }
void BM_All_RawSqlite(benchmark::State &s) { RawPage(s, 1, true, InUse()); }

void BM_ChargeItems_Layer(benchmark::State &state)
{
    Houses(int(state.range(0)));
    const qint64 house = state.range(0) / 2;
    MemTable t;
    for (auto _ : state) {
        OpenQueryToMemTable(t, kQueryAll, gHouseChargeItemViewFrom, gSaleDetailViewFields,
                            QStringLiteral("b.tablecode asc"), 1, QStringLiteral("a.houseid=?"), {house});
        if (t.rowCount() != 3)
            state.SkipWithError("wrong items");
    }
}
void BM_ChargeItems_RawSqlite(benchmark::State &state)
{
    FixtureDb &fx = Houses(int(state.range(0)));
    const QByteArray sql = ("select " + gSaleDetailViewFields + " from " + gHouseChargeItemViewFrom +
                            " where a.houseid=? order by b.tablecode asc")
                               .toUtf8();
    sqlite3 *db = RawOpen(fx.dataPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(RawRun(db, sql, {state.range(0) / 2}));
    sqlite3_close_v2(db);
}

// 1,000 houses inserted in one transaction into the filled database, with
// the index kept by its triggers and without (the triggers dropped).
// Run one size per process (--benchmark_filter='/100000$'): the data layer's
// connections name the last database made.
void InsertHouses(benchmark::State &state, bool withIndex)
{
    FixtureDb &fx = Houses(int(state.range(0)));
    sqlite3 *db = RawOpen(fx.dataPath());
    if (!withIndex)
        sqlite3_exec(db, "begin; drop trigger aa_house_fts_insert; drop trigger aa_house_fts_delete", nullptr, nullptr,
                     nullptr);
    qint64 next = 10000000;
    for (auto _ : state) {
        sqlite3_exec(db, "savepoint s", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "insert into aa_house(houseid,tablecode,name,phone,remark) values(?,?,?,?,?)", -1, &st,
                           nullptr);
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
        sqlite3_finalize(st);
        sqlite3_exec(db, "rollback to s; release s", nullptr, nullptr, nullptr);
    }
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
HOUSE_BENCH(BM_ChargeItems_RawSqlite);
HOUSE_BENCH(BM_Insert1000Houses_WithIndex);
HOUSE_BENCH(BM_Insert1000Houses_WithoutIndex);
BENCHMARK(BM_IndexSize)->Arg(100000)->Arg(1000000)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
