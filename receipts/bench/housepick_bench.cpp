// Picking a house with 20 charge items in the database of 100,000 houses and
// 1,000,000 receipt lines, as the receipt entry does it: the house's charge
// items read, 20 lines carried forward, each computed by the amount rule and
// posted into the receipt line table.
//
// Beside it the same work in plain C++ on a connection of its own, its
// statements prepared once and checked to be the program's: the select, the
// carry-forward's dates and readings, and the program's own amount rule on
// each line (period end, metered quantity, the step plan, the formula, the
// rounded amount and its digit columns). What is left to the program is its
// generality: lines addressed by field name in a table of typed columns, the
// before-post hook that runs the rule, and the change log of the line table.
#include "charging/pickrules.h"
#include "core/bench/rawsqlite.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "receipts/lineamount.h"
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
#include <optional>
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

// The receipt header's texts, the period offsets and the amount format the
// line rule takes.
LineRuleContext PickContext()
{
    return LineRuleContext{
        [] { return LineHeaderTexts{QStringLiteral("96.5"), QStringLiteral("2"), QStringLiteral("3")}; },
        [] { return PeriodOffsets{-1, 1}; }, [] { return AmountFormat{2, QStringLiteral("¥")}; }};
}

void BM_HousePick_20Items(benchmark::State &state)
{
    PickDatabase();
    MemTable lines, tiers, items;
    LoadReceiptLines(lines, 0);
    InstallLineAmountRule(lines, tiers, PickContext());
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
        const QByteArray sql = QStringLiteral("select %1 from %2 where a.houseid=? order by %3")
                                   .arg(kHouseChargeItemsColumns, kHouseChargeItemsFrom, kHouseChargeItemsOrder)
                                   .toUtf8();
        sqlite3_prepare_v2(db_, sql.constData(), -1, &st_, nullptr);
        for (int c = 0; c < sqlite3_column_count(st_); ++c)
            columns_.push_back(sqlite3_column_name(st_, c));
    }
    ~RawPick()
    {
        for (sqlite3_stmt *st : more_)
            sqlite3_finalize(st);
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
    static int column(sqlite3_stmt *st, const char *name)
    {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (std::strcmp(sqlite3_column_name(st, c), name) == 0)
                return c;
        return -1;
    }
    sqlite3 *handle() const { return db_; }
    // Another statement on the same connection, kept with it.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        more_.push_back(st);
        return st;
    }

private:
    std::vector<sqlite3_stmt *> more_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *st_ = nullptr;
    std::vector<const char *> columns_;
};

// A carried-forward line as the plain C++ side keeps it: the charge item's
// values, the carried dates and readings, and what the amount rule made of
// them.
struct RawLine {
    sqlite3_int64 item = 0;
    std::string code, name, remark;
    LineAmountInput in;
    LineAmountResult out;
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

QString RawDateText(const year_month_day &d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return QString::fromLatin1(buf);
}

QString ColumnText(sqlite3_stmt *st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

std::optional<double> ColumnReading(sqlite3_stmt *st, int c)
{
    if (sqlite3_column_type(st, c) == SQLITE_NULL || sqlite3_column_bytes(st, c) == 0)
        return std::nullopt;
    return sqlite3_column_double(st, c);
}

// The pick in plain C++ on the kept statements: per charge item of the
// house, the carried-forward start (the day after the paid-up date, else
// the item's own start), end, readings, quantity and price, then the
// program's own amount rule (ComputeLineAmount: the period's end, the
// metered quantity, the step plan read by the program's statement, the
// formula evaluated, the amount rounded and its digit columns) on those
// values, as the receipt entry's before-post hook runs it for each line.
class RawCarryForward {
public:
    explicit RawCarryForward(RawPick &pick, const PeriodOffsets &offsets)
        : pick_(pick), offsets_(offsets), item_(pick.column("chargeitemid")), code_(pick.column("tablecode")),
          name_(pick.column("name")), remark_(pick.column("remark")), paid_(pick.column("hc_enddate")),
          start_(pick.column("hc_startdate")), endQty_(pick.column("hc_endqty")), qty_(pick.column("hc_qty")),
          price_(pick.column("hc_price")), kind_(pick.column("chargeflag")), cycle_(pick.column("cycleflag")),
          step_(pick.column("stepid")), dfRate_(pick.column("dfrate")), formula_(pick.column("by_calcformula")),
          tiers_(pick.prepare("select * from aa_stepitem where stepid=? order by startqty asc"))
    {
    }
    size_t run(std::vector<RawLine> &lines)
    {
        lines.clear();
        sqlite3_stmt *st = pick_.bind();
        while (sqlite3_step(st) == SQLITE_ROW) {
            RawLine &line = lines.emplace_back();
            line.item = sqlite3_column_int64(st, item_);
            line.code = reinterpret_cast<const char *>(sqlite3_column_text(st, code_));
            line.name = reinterpret_cast<const char *>(sqlite3_column_text(st, name_));
            if (const unsigned char *r = sqlite3_column_text(st, remark_))
                line.remark = reinterpret_cast<const char *>(r);
            LineAmountInput &in = line.in;
            year_month_day start;
            if (RawDate(sqlite3_column_text(st, paid_), sqlite3_column_bytes(st, paid_), start)) {
                in.startDate = RawDateText(year_month_day{std::chrono::sys_days(start) +
                                                          std::chrono::days(offsets_.autoAddStartDays)});
                in.endDate = ColumnText(st, paid_);
            } else {
                in.startDate = ColumnText(st, start_);
            }
            in.startQty = ColumnReading(st, endQty_);
            in.endQty = in.startQty;
            in.qty = sqlite3_column_double(st, qty_);
            in.price = sqlite3_column_double(st, price_);
            in.chargeFlag = sqlite3_column_int(st, kind_);
            in.cycleFlag = sqlite3_column_int(st, cycle_);
            in.dfRate = sqlite3_column_double(st, dfRate_);
            in.stepId = sqlite3_column_int64(st, step_);
            in.formula = ColumnText(st, formula_);
            line.out = ComputeLineAmount(in, kHeader, offsets_, kFormat, in.stepId > 0 ? tiers(in.stepId) : QList<StepTier>());
        }
        sqlite3_reset(st);
        return lines.size();
    }

private:
    QList<StepTier> tiers(sqlite3_int64 stepId)
    {
        QList<StepTier> plan;
        sqlite3_reset(tiers_);
        sqlite3_bind_int64(tiers_, 1, stepId);
        const int s = pick_.column(tiers_, "startqty"), e = pick_.column(tiers_, "endqty"),
                  p = pick_.column(tiers_, "price");
        while (sqlite3_step(tiers_) == SQLITE_ROW)
            plan.append({sqlite3_column_double(tiers_, s), sqlite3_column_double(tiers_, e),
                         sqlite3_column_double(tiers_, p)});
        sqlite3_reset(tiers_);
        return plan;
    }

    inline static const LineHeaderTexts kHeader{QStringLiteral("96.5"), QStringLiteral("2"), QStringLiteral("3")};
    inline static const AmountFormat kFormat{2, QStringLiteral("¥")};
    RawPick &pick_;
    const PeriodOffsets offsets_;
    const int item_, code_, name_, remark_, paid_, start_, endQty_, qty_, price_, kind_, cycle_, step_, dfRate_,
        formula_;
    sqlite3_stmt *tiers_;
};

void BM_HousePick_RawCarryForward(benchmark::State &state)
{
    RawPick pick;
    RawCarryForward carry(pick, PeriodOffsets{-1, 1});
    std::vector<RawLine> lines;
    MemTable programLines, tiers, items;
    LoadReceiptLines(programLines, 0);
    InstallLineAmountRule(programLines, tiers, PickContext());
    if (!CheckSameStatements(
            state,
            [&] {
                LoadHouseChargeItems(items, kPickedHouse);
                ReplaceLinesWithHouseItems(programLines, items, PeriodOffsets{-1, 1});
                programLines.mergeChangeLog();
            },
            pick.handle(), [&] { carry.run(lines); }))
        return;
    CountedLoop counted(state);
    for (auto _ : state) {
        if (carry.run(lines) != 20)
            state.SkipWithError("rows");
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_HousePick_RawCarryForward)->Unit(benchmark::kMicrosecond);

} // namespace
