// One receipt line with a formula and a three-tier step plan: the pure
// computation, the whole before-post (inputs gathered, the tiers read from a
// kept statement, the results written) and, beside them, the same tier
// select straight through the SQLite C API.
#include "core/bench/rawsqlite.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "receipts/lineamount.h"
#include "receipts/linerule.h"
#include "receipts/receiptlines.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

namespace {

const LineHeaderTexts kHeader{QStringLiteral("88.5"), QStringLiteral("2"), QStringLiteral("3")};
const QString kFormula = QStringLiteral("面积*单价+阶梯金额");

FixtureDb &StepDatabase()
{
    static FixtureDb *fx = [] {
        auto *db = KeepForRun(new FixtureDb);
        SqlConnection conn = db->data();
        conn.exec(QStringLiteral("insert into aa_step(stepid,name) values(1,'阶梯水价')"));
        conn.exec(QStringLiteral("insert into aa_stepitem(stepitemid,stepid,startqty,endqty,price) values"
                                 "(1,1,0,10,3.2),(2,1,10,20,4.5),(3,1,20,100000,6)"));
        for (int plan = 2; plan <= 200; ++plan) // other plans around it
            conn.exec(QStringLiteral("insert into aa_stepitem(stepid,startqty,endqty,price) values(?,0,10,1),"
                                     "(?,10,20,2),(?,20,30,3)"),
                      {plan, plan, plan});
        return db;
    }();
    return *fx;
}

LineAmountInput Input()
{
    LineAmountInput in;
    in.chargeFlag = ChargeKind::Metered;
    in.cycleFlag = 6;
    in.startQty = 1200;
    in.endQty = 1226.5;
    in.dfRate = 1;
    in.stepId = 1;
    in.price = 2.5;
    in.formula = kFormula;
    return in;
}

void BM_LineAmount_Compute(benchmark::State &state)
{
    const QList<StepTier> tiers{{0, 10, 3.2}, {10, 20, 4.5}, {20, 100000, 6}};
    const LineAmountInput in = Input();
    const PeriodOffsets offsets{-1, 1};
    const AmountFormat fmt{2, QStringLiteral("¥")};
    for (auto _ : state) {
        const LineAmountResult r = ComputeLineAmount(in, kHeader, offsets, fmt, tiers);
        benchmark::DoNotOptimize(r.amt);
    }
}
BENCHMARK(BM_LineAmount_Compute)->Unit(benchmark::kMicrosecond);

void BM_LineAmount_BeforePost(benchmark::State &state)
{
    StepDatabase();
    MemTable lines;
    LoadReceiptLines(lines, 0);
    InstallLineAmountRule(lines,
                          LineRuleContext{[] { return kHeader; }, [] { return PeriodOffsets{-1, 1}; },
                                          [] { return AmountFormat{2, QStringLiteral("¥")}; }});
    lines.append();
    lines.setFieldValue(u"chargeitemid", 7);
    lines.setFieldValue(u"by_chargeflag", ChargeKind::Metered);
    lines.setFieldValue(u"by_cycleflag", 6);
    lines.setFieldValue(u"by_dfrate", 1.0);
    lines.setFieldValue(u"by_stepid", 1);
    lines.setFieldValue(u"by_calcformula", kFormula);
    lines.setFieldValue(u"startqty", 1200.0);
    lines.setFieldValue(u"price", 2.5);
    lines.post();
    double reading = 1226.5;
    for (auto _ : state) {
        lines.edit();
        lines.setFieldValue(u"endqty", reading);
        lines.post();
        reading = reading == 1226.5 ? 1227.5 : 1226.5; // a real change every time
    }
    if (lines.fieldDouble(u"amt") <= 0)
        state.SkipWithError("no amount");
}
BENCHMARK(BM_LineAmount_BeforePost)->Unit(benchmark::kMicrosecond);

// The tier read alone, as the rule makes it: the plan's tiers read from a
// kept statement on the thread's connection.
QList<StepTier> ProgramTiers() { return ReadStepTiers(1); }

void BM_StepTiers_Layer(benchmark::State &state)
{
    StepDatabase();
    CountedLoop counted(state);
    for (auto _ : state) {
        if (ProgramTiers().size() != 3)
            state.SkipWithError("tiers");
    }
}
BENCHMARK(BM_StepTiers_Layer)->Unit(benchmark::kMicrosecond);

// The same select straight through the C API on a kept connection, prepared
// once and checked to be the program's: every value of each row touched,
// the tiers taken by column position.
void BM_StepTiers_RawSqlite(benchmark::State &state)
{
    RawConnection raw(StepDatabase().dataPath());
    sqlite3_stmt *st = raw.statement("select startqty,endqty,price from aa_stepitem where stepid=? order by startqty asc");
    const auto once = [&] {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, 1);
        const int n = sqlite3_column_count(st);
        QList<StepTier> t;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(RawTouchRow(st, n));
            t.append({sqlite3_column_double(st, 0), sqlite3_column_double(st, 1), sqlite3_column_double(st, 2)});
        }
        sqlite3_reset(st);
        return t;
    };
    if (!CheckSameStatements(state, [&] { ProgramTiers(); }, raw.handle(), once))
        return;
    CountedLoop counted(state);
    for (auto _ : state) {
        if (once().size() != 3)
            state.SkipWithError("tiers");
    }
}
BENCHMARK(BM_StepTiers_RawSqlite)->Unit(benchmark::kMicrosecond);

} // namespace
