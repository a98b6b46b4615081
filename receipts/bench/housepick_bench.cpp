// Picking a house with 20 charge items in the database of 100,000 houses and
// 1,000,000 receipt lines, as the receipt entry does it: the house's charge
// items read, 20 lines carried forward, each computed by the amount rule and
// posted into the receipt line table.
//
// Beside it two raw sides on a connection of their own, the statement
// prepared once: the same select with every value touched, and the same
// select with the carry-forward's date arithmetic and the amount in plain
// C++ (start after the paid-up date, the period's end by the cycle, qty ×
// price rounded to cents, the date texts written). What the raw sides leave
// out is the program's generality: lines addressed by field name in a table
// of typed columns, the before-post hook with its formula evaluation and
// amount digit columns, and the change log of the line table.
#include "charging/pickrules.h"
#include "core/bench/rawsqlite.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "receipts/linerule.h"
#include "receipts/receiptlines.h"
#include "testsupport/benchmain.h"
#include "testsupport/bigdatabase.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr qint64 kPickedHouse = 4242;

FixtureDb &PickDatabase()
{
    static FixtureDb *fx = [] {
        auto *db = KeepForRun(new FixtureDb(BigDatabase().path)); // its folder goes at the end of the run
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
    LoadHouseChargeItems(items, kPickedHouse); // the pick's statement prepared, as the raw sides'
    CountedLoop counted(state);
    for (auto _ : state) {
        LoadHouseChargeItems(items, kPickedHouse);
        ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{-1, 1});
        if (lines.rowCount() != 20)
            state.SkipWithError("lines");
        lines.mergeChangeLog();
    }
}
BENCHMARK(BM_HousePick_20Items)->Unit(benchmark::kMicrosecond);

// The pick's select on a kept connection, prepared once.
class RawPick {
public:
    RawPick()
    {
        db_ = RawOpen(PickDatabase().dataPath());
        const QByteArray sql = QStringLiteral("select %1 from %2 where a.houseid=? order by b.tablecode asc")
                                   .arg(kHouseChargeItemsColumns, kHouseChargeItemsFrom)
                                   .toUtf8();
        sqlite3_prepare_v2(db_, sql.constData(), -1, &st_, nullptr);
        for (int c = 0; c < sqlite3_column_count(st_); ++c)
            columns_.push_back(sqlite3_column_name(st_, c));
    }
    ~RawPick()
    {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    RawPick(const RawPick &) = delete;
    RawPick &operator=(const RawPick &) = delete;
    sqlite3_stmt *bind()
    {
        sqlite3_reset(st_);
        sqlite3_bind_int64(st_, 1, kPickedHouse);
        return st_;
    }
    int column(const char *name) const
    {
        for (size_t c = 0; c < columns_.size(); ++c)
            if (std::strcmp(columns_[c], name) == 0)
                return int(c);
        return -1;
    }

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *st_ = nullptr;
    std::vector<const char *> columns_;
};

void BM_HousePick_RawSelect(benchmark::State &state)
{
    RawPick pick;
    CountedLoop counted(state);
    for (auto _ : state) {
        qint64 rows = 0;
        benchmark::DoNotOptimize(RawStepRows(pick.bind(), nullptr, &rows));
        if (rows != 20)
            state.SkipWithError("rows");
    }
}
BENCHMARK(BM_HousePick_RawSelect)->Unit(benchmark::kMicrosecond);

// A carried-forward line as the plain C++ side keeps it.
struct RawLine {
    sqlite3_int64 item = 0;
    std::string code, name, start, end;
    double qty = 0, price = 0, amount = 0;
};

using std::chrono::year_month_day;

// "yyyy-mm-dd" (and anything after it) as a calendar date.
bool RawDate(const unsigned char *text, int bytes, year_month_day &out)
{
    if (!text || bytes < 10 || text[4] != '-' || text[7] != '-')
        return false;
    const auto n = [text](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    out = year_month_day{std::chrono::year(n(0, 4)), std::chrono::month(unsigned(n(5, 2))),
                         std::chrono::day(unsigned(n(8, 2)))};
    return out.ok();
}

std::string RawDateText(const year_month_day &d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

year_month_day AddDays(const year_month_day &d, int days)
{
    return year_month_day{std::chrono::sys_days(d) + std::chrono::days(days)};
}

// Whole months on, the day kept within the month (31 Jan + 1 month = 29 Feb).
year_month_day AddMonths(const year_month_day &d, int months)
{
    const std::chrono::year_month ym = std::chrono::year_month(d.year(), d.month()) + std::chrono::months(months);
    const std::chrono::day last = std::chrono::year_month_day_last(ym.year(), std::chrono::month_day_last(ym.month())).day();
    return year_month_day{ym.year(), ym.month(), std::min(d.day(), last)};
}

void BM_HousePick_RawCarryForward(benchmark::State &state)
{
    RawPick pick;
    const PeriodOffsets offsets{-1, 1};
    const int itemCol = pick.column("chargeitemid"), codeCol = pick.column("tablecode"), nameCol = pick.column("name"),
              paidCol = pick.column("hc_enddate"), startCol = pick.column("hc_startdate"),
              qtyCol = pick.column("hc_qty"), priceCol = pick.column("hc_price"), kindCol = pick.column("chargeflag"),
              cycleCol = pick.column("cycleflag");
    std::vector<RawLine> lines;
    CountedLoop counted(state);
    for (auto _ : state) {
        lines.clear();
        sqlite3_stmt *st = pick.bind();
        qint64 rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            RawLine line;
            line.item = sqlite3_column_int64(st, itemCol);
            line.code = reinterpret_cast<const char *>(sqlite3_column_text(st, codeCol));
            line.name = reinterpret_cast<const char *>(sqlite3_column_text(st, nameCol));
            line.qty = sqlite3_column_double(st, qtyCol);
            line.price = sqlite3_column_double(st, priceCol);
            // the start: the day after the paid-up date, else the item's own start
            year_month_day start;
            if (RawDate(sqlite3_column_text(st, paidCol), sqlite3_column_bytes(st, paidCol), start))
                start = AddDays(start, offsets.autoAddStartDays);
            else if (!RawDate(sqlite3_column_text(st, startCol), sqlite3_column_bytes(st, startCol), start))
                start = year_month_day{};
            if (start.ok()) {
                line.start = RawDateText(start);
                // a periodic line ends after qty cycles
                const int cycle = sqlite3_column_int(st, cycleCol);
                if (sqlite3_column_int(st, kindCol) == 0 && cycle >= 0 && cycle <= 3) {
                    const int count = int(line.qty);
                    const year_month_day end = cycle == 0 ? AddDays(start, count)
                                                          : AddMonths(start, count * (cycle == 1 ? 1 : cycle == 2 ? 3 : 12));
                    line.end = RawDateText(AddDays(end, offsets.autoAddEndDays));
                }
            }
            line.amount = std::round(line.qty * line.price * 100.0) / 100.0;
            lines.push_back(std::move(line));
        }
        benchmark::DoNotOptimize(lines.data());
        if (rows != 20)
            state.SkipWithError("rows");
    }
}
BENCHMARK(BM_HousePick_RawCarryForward)->Unit(benchmark::kMicrosecond);

} // namespace
