// Picking a house with 20 charge items in the database of 100,000 houses and
// 1,000,000 receipt lines, as the receipt entry does it: the house's charge
// items read, 20 lines carried forward, each computed by the amount rule and
// posted into the receipt line table. Beside it the same select straight
// through the SQLite C API (prepared once, every column read).
#include "charging/pickrules.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "receipts/linerule.h"
#include "receipts/receiptlines.h"
#include "testsupport/bigdatabase.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr qint64 kPickedHouse = 4242;

FixtureDb &PickDatabase()
{
    static FixtureDb *fx = [] {
        auto *db = new FixtureDb(BigDatabase().path);
        SqlConnection conn = db->data();
        conn.execScript(QStringLiteral("BEGIN IMMEDIATE"));
        for (int item = 11; item <= 22; ++item) {
            conn.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,"
                                     "cycleflag,calcformulaid,stepid,gtflag,gtrate,dfrate,remark,useflag) "
                                     "values(?,?,?,'',2.5,0,1,0,0,0,1,1,'',0)"),
                      {item, QStringLiteral("S%1").arg(item), QStringLiteral("附加费%1").arg(item)});
            conn.exec(QStringLiteral("insert into aa_housechargeitem(houseid,chargeitemid,startdate,enddate,startqty,"
                                     "endqty,qty,price,amt) values(?,?,'2022-01-01','2023-12-31',0,0,1,2.5,0)"),
                      {kPickedHouse, item});
        }
        conn.execScript(QStringLiteral("COMMIT"));
        return db;
    }();
    return *fx;
}

void BM_HousePick_20Items(benchmark::State &state)
{
    PickDatabase();
    MemTable lines, tiers, items;
    LoadReceiptLines(lines, 0);
    InstallLineAmountRule(lines, tiers,
                          LineRuleContext{[] {
                                              return LineHeaderTexts{QStringLiteral("96.5"), QStringLiteral("2"),
                                                                     QStringLiteral("3")};
                                          },
                                          [] { return PeriodOffsets{-1, 1}; },
                                          [] { return AmountFormat{2, QStringLiteral("¥")}; }});
    for (auto _ : state) {
        LoadHouseChargeItems(items, kPickedHouse);
        ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{-1, 1});
        if (lines.rowCount() != 20)
            state.SkipWithError("lines");
        lines.mergeChangeLog();
    }
}
BENCHMARK(BM_HousePick_20Items)->Unit(benchmark::kMillisecond);

void BM_HousePick_RawSelect(benchmark::State &state)
{
    const QByteArray path = PickDatabase().dataPath().toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const QByteArray sql = QStringLiteral("select %1 from %2 where a.houseid=? order by b.tablecode asc")
                               .arg(kHouseChargeItemsColumns, kHouseChargeItemsFrom)
                               .toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, kPickedHouse);
        int rows = 0;
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                else
                    sum += sqlite3_column_double(st, c);
            }
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        if (rows != 20)
            state.SkipWithError("rows");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_HousePick_RawSelect)->Unit(benchmark::kMillisecond);

} // namespace
