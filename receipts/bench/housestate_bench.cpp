// The house state recompute of a ten-line receipt of a house with five years
// of monthly receipts, in a database of 100,000 houses and 1,000,000
// receipt lines, beside the same statements straight through the SQLite C
// API (prepared once). Both run inside a transaction that is rolled back, so
// every iteration sees the same data.
#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"
#include "testsupport/bigdatabase.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

struct BigFixture {
    BigDatabaseInfo info;
    FixtureDb *db = nullptr;
    qint64 saleId = 0; // the history house's latest receipt
};

BigFixture &Big()
{
    static BigFixture f = [] {
        BigFixture b;
        b.info = BigDatabase();
        b.db = new FixtureDb(b.info.path);
        SqlConnection conn = b.db->data();
        b.saleId = conn.scalar(QStringLiteral("select max(saleid) from ss_sale where houseid=? and billstate=0"),
                               {b.info.historyHouse})
                       .toLongLong();
        return b;
    }();
    return f;
}

void BM_HouseStateRecompute(benchmark::State &state)
{
    BigFixture &big = Big();
    SqlConnection conn = big.db->data();
    for (auto _ : state) {
        conn.execScript(QStringLiteral("BEGIN IMMEDIATE"));
        UpdateHouseChargeItemState(conn, big.saleId);
        conn.execScript(QStringLiteral("ROLLBACK"));
    }
    state.counters["lines"] = double(big.info.lines);
    state.counters["houses"] = double(big.info.houses);
}
BENCHMARK(BM_HouseStateRecompute)->Unit(benchmark::kMicrosecond);

class Raw {
public:
    explicit Raw(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db_, 15000);
    }
    ~Raw()
    {
        for (sqlite3_stmt *s : stmts_)
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        stmts_.push_back(s);
        return s;
    }
    void exec(const char *sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3 *db_ = nullptr;
    std::vector<sqlite3_stmt *> stmts_;
};

void BM_HouseStateRecompute_RawSqlite(benchmark::State &state)
{
    BigFixture &big = Big();
    Raw raw(big.db->dataPath());
    sqlite3_stmt *house = raw.prepare("select houseid from ss_sale where saleid=?");
    sqlite3_stmt *items = raw.prepare(
        "select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
        "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid");
    sqlite3_stmt *latestByDate = raw.prepare(
        "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
        "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? order by a.enddate desc limit 1");
    sqlite3_stmt *latestByQty = raw.prepare(
        "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
        "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? order by a.endqty desc limit 1");
    sqlite3_stmt *rows = raw.prepare("select count(*) from aa_housechargeitem where houseid=? and chargeitemid=?");
    sqlite3_stmt *update = raw.prepare(
        "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where houseid=? and chargeitemid=?");
    sqlite3_stmt *deposits = raw.prepare(
        "select coalesce(sum(a.amt),0) from (ss_sale b cross join ss_saledetail a on a.saleid=b.saleid) "
        "inner join aa_chargeitem c on a.chargeitemid=c.chargeitemid "
        "where b.billstate=0 and b.houseid=? and c.chargeflag=3");
    sqlite3_stmt *lastDate =
        raw.prepare("select billdate from ss_sale where houseid=? and billstate=0 order by billdate desc limit 1");
    sqlite3_stmt *houseUpdate = raw.prepare("update aa_house set yjamt=?,newchargedate=? where houseid=?");

    for (auto _ : state) {
        raw.exec("BEGIN IMMEDIATE");
        sqlite3_bind_int64(house, 1, big.saleId);
        sqlite3_step(house);
        const sqlite3_int64 houseId = sqlite3_column_int64(house, 0);
        sqlite3_reset(house);
        std::vector<std::pair<sqlite3_int64, int>> seen;
        sqlite3_bind_int64(items, 1, big.saleId);
        while (sqlite3_step(items) == SQLITE_ROW) {
            const sqlite3_int64 item = sqlite3_column_int64(items, 0);
            bool known = false;
            for (const auto &s : seen)
                known = known || s.first == item;
            if (!known)
                seen.emplace_back(item, sqlite3_column_int(items, 1));
        }
        sqlite3_reset(items);
        for (const auto &[item, kind] : seen) {
            if (kind != 0 && kind != 1 && kind != 4)
                continue;
            sqlite3_stmt *latest = kind == 1 ? latestByQty : latestByDate;
            sqlite3_bind_int64(latest, 1, houseId);
            sqlite3_bind_int64(latest, 2, item);
            if (sqlite3_step(latest) == SQLITE_ROW) {
                sqlite3_bind_int64(rows, 1, houseId);
                sqlite3_bind_int64(rows, 2, item);
                sqlite3_step(rows);
                sqlite3_reset(rows);
                sqlite3_bind_value(update, 1, sqlite3_column_value(latest, 1));
                sqlite3_bind_value(update, 2, sqlite3_column_value(latest, 3));
                sqlite3_bind_value(update, 3, sqlite3_column_value(latest, 4));
                sqlite3_bind_value(update, 4, sqlite3_column_value(latest, 5));
                sqlite3_bind_int64(update, 5, houseId);
                sqlite3_bind_int64(update, 6, item);
                sqlite3_step(update);
                sqlite3_reset(update);
            }
            sqlite3_reset(latest);
        }
        sqlite3_bind_int64(deposits, 1, houseId);
        sqlite3_step(deposits);
        sqlite3_bind_int64(lastDate, 1, houseId);
        sqlite3_step(lastDate);
        sqlite3_bind_value(houseUpdate, 1, sqlite3_column_value(deposits, 0));
        sqlite3_bind_value(houseUpdate, 2, sqlite3_column_value(lastDate, 0));
        sqlite3_bind_int64(houseUpdate, 3, houseId);
        sqlite3_step(houseUpdate);
        sqlite3_reset(houseUpdate);
        sqlite3_reset(deposits);
        sqlite3_reset(lastDate);
        raw.exec("ROLLBACK");
    }
}
BENCHMARK(BM_HouseStateRecompute_RawSqlite)->Unit(benchmark::kMicrosecond);

} // namespace
