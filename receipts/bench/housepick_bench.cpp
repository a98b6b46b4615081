// Picking a house with 20 charge items in the database of 100,000 houses and
// 1,000,000 receipt lines, as the receipt entry does it: the house's charge
// items read, 20 lines carried forward, each computed by the amount rule and
// posted into the receipt line table.
//
// Beside it the same work in plain C++ on a connection of its own, its
// statements prepared once and checked to be the program's: the select, the
// carry-forward's period (the program's own row rule: from the paid-up day,
// never before the row's start, a proposed end for every kind), readings and
// remark (a row's own where the house holds its item twice), and the
// program's own amount rule on each line (period end, metered quantity, the
// step plan, the formula, the rounded amount and its digit columns). Before
// timing, both sides' lines are compared field by field: the raw side makes
// the program's lines. What is left to the program is its generality: lines
// addressed by field name in a table of typed columns, the before-post hook
// that runs the rule, and the change log of the line table.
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

#include <algorithm>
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
    MemTable lines, items;
    LoadReceiptLines(lines, 0);
    InstallLineAmountRule(lines, PickContext());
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
    sqlite3_int64 item = 0, row = 0;
    std::string code, name, remark, itemRemark, rowRemark;
    LineAmountInput in;
    LineAmountResult out;
};

QString ColumnText(sqlite3_stmt *st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

std::string ColumnUtf8(sqlite3_stmt *st, int c)
{
    const unsigned char *t = sqlite3_column_text(st, c);
    return t ? std::string(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(st, c))) : std::string();
}

std::optional<double> ColumnReading(sqlite3_stmt *st, int c)
{
    if (sqlite3_column_type(st, c) == SQLITE_NULL || sqlite3_column_bytes(st, c) == 0)
        return std::nullopt;
    return sqlite3_column_double(st, c);
}

// The pick in plain C++ on the kept statements: per row of the house, the
// row's next period by the program's own row rule (RowNextPeriod), readings,
// quantity and price, then the program's own amount rule (ComputeLineAmount: the period's end, the
// metered quantity, the step plan read by the program's statement, the
// formula evaluated, the amount rounded and its digit columns) on those
// values, as the receipt entry's before-post hook runs it for each line.
class RawCarryForward {
public:
    explicit RawCarryForward(RawPick &pick, const PeriodOffsets &offsets)
        : pick_(pick), offsets_(offsets), item_(pick.column("chargeitemid")), code_(pick.column("tablecode")),
          name_(pick.column("name")), remark_(pick.column("remark")), rowRemark_(pick.column("hc_remark")),
          row_(pick.column("hc_housechargeitemid")), paid_(pick.column("hc_enddate")),
          start_(pick.column("hc_startdate")), endQty_(pick.column("hc_endqty")), qty_(pick.column("hc_qty")),
          price_(pick.column("hc_price")), kind_(pick.column("chargeflag")), cycle_(pick.column("cycleflag")),
          step_(pick.column("stepid")), dfRate_(pick.column("dfrate")), formula_(pick.column("by_calcformula")),
          tiers_(pick.prepare("select startqty,endqty,price from aa_stepitem where stepid=? order by startqty asc"))
    {
    }
    size_t run(std::vector<RawLine> &lines)
    {
        lines.clear();
        sqlite3_stmt *st = pick_.bind();
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(RawTouchRow(st, n)); // every value, as the program loads them all
            RawLine &line = lines.emplace_back();
            line.item = sqlite3_column_int64(st, item_);
            line.row = sqlite3_column_int64(st, row_);
            line.code = ColumnUtf8(st, code_);
            line.name = ColumnUtf8(st, name_);
            line.itemRemark = ColumnUtf8(st, remark_);
            line.rowRemark = ColumnUtf8(st, rowRemark_);
            LineAmountInput &in = line.in;
            in.qty = sqlite3_column_double(st, qty_);
            in.price = sqlite3_column_double(st, price_);
            in.chargeFlag = sqlite3_column_int(st, kind_);
            in.cycleFlag = sqlite3_column_int(st, cycle_);
            const LinePeriod period = RowNextPeriod(ColumnText(st, paid_), ColumnText(st, start_), in.chargeFlag,
                                                    in.cycleFlag, in.qty, offsets_);
            in.startDate = period.start;
            in.endDate = period.end;
            in.startQty = ColumnReading(st, endQty_).value_or(0.0); // an empty reading carries as 0
            in.endQty = in.startQty;
            in.dfRate = sqlite3_column_double(st, dfRate_);
            in.stepId = sqlite3_column_int64(st, step_);
            in.formula = ColumnText(st, formula_);
            line.out = ComputeLineAmount(in, kHeader, offsets_, kFormat, in.stepId > 0 ? tiers(in.stepId) : QList<StepTier>());
        }
        sqlite3_reset(st);
        // of an item the house holds in more rows, the row's own remark
        // tells the lines apart
        for (RawLine &line : lines) {
            const auto held = std::count_if(lines.begin(), lines.end(),
                                            [&line](const RawLine &l) { return l.item == line.item; });
            line.remark = held > 1 && !line.rowRemark.empty() ? line.rowRemark : line.itemRemark;
        }
        return lines.size();
    }

private:
    QList<StepTier> tiers(sqlite3_int64 stepId)
    {
        QList<StepTier> plan;
        sqlite3_reset(tiers_);
        sqlite3_bind_int64(tiers_, 1, stepId);
        while (sqlite3_step(tiers_) == SQLITE_ROW)
            plan.append({sqlite3_column_double(tiers_, 0), sqlite3_column_double(tiers_, 1),
                         sqlite3_column_double(tiers_, 2)});
        sqlite3_reset(tiers_);
        return plan;
    }

    inline static const LineHeaderTexts kHeader{QStringLiteral("96.5"), QStringLiteral("2"), QStringLiteral("3")};
    inline static const AmountFormat kFormat{2, QStringLiteral("¥")};
    RawPick &pick_;
    const PeriodOffsets offsets_;
    const int item_, code_, name_, remark_, rowRemark_, row_, paid_, start_, endQty_, qty_, price_, kind_, cycle_, step_, dfRate_,
        formula_;
    sqlite3_stmt *tiers_;
};

// Whether the raw side's lines are the program's, field by field; the first
// difference is named.
QString FirstDifference(MemTable &program, const std::vector<RawLine> &raw)
{
    if (program.rowCount() != int(raw.size()))
        return QStringLiteral("%1 lines against %2").arg(program.rowCount()).arg(raw.size());
    const auto text = [](const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); };
    for (int r = 0; r < program.rowCount(); ++r) {
        const RawLine &l = raw[size_t(r)];
        QList<QPair<QString, QVariant>> expected = {
            {QStringLiteral("chargeitemid"), qlonglong(l.item)},
            {QStringLiteral("housechargeitemid"), qlonglong(l.row)},
            {QStringLiteral("by_chargeitemno"), text(l.code)},
            {QStringLiteral("by_chargeitemname"), text(l.name)},
            {QStringLiteral("d_remark"), text(l.remark)},
            {QStringLiteral("startdate"), l.in.startDate},
            {QStringLiteral("enddate"), l.out.endDate},
            {QStringLiteral("startqty"), l.out.startQty},
            {QStringLiteral("endqty"), l.out.endQty},
            {QStringLiteral("qty"), l.out.qty},
            {QStringLiteral("price"), l.in.price},
            {QStringLiteral("amt"), l.out.amt},
        };
        for (int p = 0; p < kAmountDigitCount; ++p)
            expected.append({AmountDigitColumns()[size_t(p)], l.out.digits[size_t(p)]});
        for (const auto &[field, value] : expected) {
            const QVariant got = program.value(r, field);
            const bool same = value.typeId() == QMetaType::QString
                                  ? got.toString() == value.toString()
                                  : got.toDouble() == value.toDouble();
            if (!same)
                return QStringLiteral("line %1 %2: program %3, raw %4")
                    .arg(r)
                    .arg(field, got.toString(), value.toString());
        }
    }
    return {};
}

void BM_HousePick_RawCarryForward(benchmark::State &state)
{
    RawPick pick;
    RawCarryForward carry(pick, PeriodOffsets{-1, 1});
    std::vector<RawLine> lines;
    MemTable programLines, items;
    LoadReceiptLines(programLines, 0);
    InstallLineAmountRule(programLines, PickContext());
    if (!CheckSameStatements(
            state,
            [&] {
                LoadHouseChargeItems(items, kPickedHouse);
                ReplaceLinesWithHouseItems(programLines, items, PeriodOffsets{-1, 1});
                programLines.mergeChangeLog();
            },
            pick.handle(), [&] { carry.run(lines); }))
        return;
    if (const QString diff = FirstDifference(programLines, lines); !diff.isEmpty()) {
        const std::string why = ("the raw side's lines are not the program's: " + diff).toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    CountedLoop counted(state);
    for (auto _ : state) {
        if (carry.run(lines) != 20)
            state.SkipWithError("rows");
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_HousePick_RawCarryForward)->Unit(benchmark::kMicrosecond);

} // namespace
