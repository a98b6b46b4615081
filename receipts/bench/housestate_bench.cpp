// The house state recompute of a ten-line receipt of a house with five years
// of monthly receipts (each line naming the house row it pays, each meter
// line keeping what it did to its row: historyasnow.h), in a
// database of 100,000 houses and 1,000,000 receipt lines, beside the same
// statements straight through the SQLite C API (prepared once; checked to
// be the program's statements; the rows decided by the program's own rule,
// DecideItemRows, on the values read), each side on a copy of the database
// of its own. Both run inside a transaction that is
// rolled back, so every iteration sees the same data.
#include "core/bench/rawsqlite.h"
#include "core/db/sqlconnection.h"
#include "historyasnow.h"
#include "rawsqlite.h"
#include "receipts/housestate.h"
#include "testsupport/benchmain.h"
#include "testsupport/bigdatabase.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

struct BigFixture {
    BigDatabaseInfo info;
    FixtureDb *db = nullptr;    // the program's
    FixtureDb *rawDb = nullptr; // the raw side's
    qint64 saleId = 0; // the history house's latest receipt
};

BigFixture &Big()
{
    static BigFixture f = [] {
        BigFixture b;
        b.info = BigDatabase();
        b.rawDb = KeepForRun(new FixtureDb(b.info.path));
        b.db = KeepForRun(new FixtureDb(b.info.path)); // the program's connections go here
        // the history house as a folder of this version holds it: its lines
        // naming their rows, its meter lines' kept decisions, its rows' set-up
        for (FixtureDb *side : {b.db, b.rawDb})
            KeepHistoryAsNow(*side, b.info.historyHouse);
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

void BM_HouseStateRecompute_RawSqlite(benchmark::State &state)
{
    BigFixture &big = Big();
    RawDb raw(big.rawDb->dataPath());
    RawHouseState recompute(raw);
    const auto once = [&] {
        raw.exec("BEGIN IMMEDIATE");
        recompute.run(big.saleId);
        raw.exec("ROLLBACK");
    };
    std::optional<SqlConnection> conn;
    const auto program = [&] {
        if (!conn)
            conn.emplace(big.db->data());
        conn->execScript(QStringLiteral("BEGIN IMMEDIATE"));
        UpdateHouseChargeItemState(*conn, big.saleId);
        conn->execScript(QStringLiteral("ROLLBACK"));
    };
    if (!CheckSameStatements(state, program, raw.handle(), once))
        return;
    conn.reset();
    for (auto _ : state) {
        raw.exec("BEGIN IMMEDIATE");
        recompute.run(big.saleId);
        raw.exec("ROLLBACK");
    }
}
BENCHMARK(BM_HouseStateRecompute_RawSqlite)->Unit(benchmark::kMicrosecond);

} // namespace
