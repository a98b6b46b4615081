// One lookup search over 100,000 houses, as a keystroke in the house box
// starts it: the first page (30 rows) of the in-use houses whose name,
// mnemonic code, number, linkman, phone or remark contains the text, on a
// connection of its own. The counted form (the paged lists' count first) is
// measured beside it.
#include "core/db/dataaccess.h"
#include "shell/lookup/lookupquery.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kHouses = 100000;

FixtureDb &Houses()
{
    static FixtureDb *fx = [] {
        auto *f = KeepForRun(new FixtureDb);
        SqlConnection db = f->data();
        SqlTransaction tx(db);
        for (int i = 1; i <= kHouses; ++i)
            db.exec("insert into aa_house(houseid,tablecode,name,namecode,phone,linkman,remark,housestatus_name,"
                    "marea,units,floors,useflag,yjamt) values(?,?,?,?,?,?,?,'已入住',?,1,1,?,0)",
                    {i, QString("A%1").arg(i, 6, 10, QChar('0')), QString("业主%1").arg(i), "YZ",
                     QString("1390000%1").arg(i % 10000, 4, 10, QChar('0')), QString("联系人%1").arg(i),
                     i % 7 == 0 ? QString("备注%1").arg(i) : QString(), 60.0 + i % 90, i % 50 == 0 ? 1 : 0});
        tx.commit();
        return f; // the page size stays at its default of 30

    }();
    return *fx;
}

// The texts: empty (the list as it drops down), a common text (the page
// fills at once), a rare one (eleven houses, the whole table is read) and
// one that matches nothing.
const char *const kTexts[] = {"", "A0001", "业主9999", "无此业主"};

void BM_LookupHouseSearch(benchmark::State &state)
{
    Houses();
    const QString text = QString::fromUtf8(kTexts[state.range(0)]);
    int rows = 0;
    for (auto _ : state) {
        MemTable t;
        RunLookupLoad(t, BuildLookupLoad(LookupKind::TwoColumn, QStringLiteral("aa_house"), QStringLiteral("houseid"),
                                         QStringLiteral("*"), {}, text, 30));
        rows = t.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    state.SetLabel(text.isEmpty() ? "empty text" : text.toStdString());
}
BENCHMARK(BM_LookupHouseSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_LookupHouseSearchCounted(benchmark::State &state)
{
    Houses();
    const QString text = QString::fromUtf8(kTexts[state.range(0)]);
    const LookupLoad load = BuildLookupLoad(LookupKind::TwoColumn, QStringLiteral("aa_house"),
                                            QStringLiteral("houseid"), QStringLiteral("*"), {}, text, 30);
    for (auto _ : state) {
        MemTable t;
        OpenQueryToMemTable(t, kQueryPage, load.from, QStringLiteral("*"), load.order, 1, load.where.sql,
                            load.where.params);
        benchmark::DoNotOptimize(t.rowCount());
    }
    state.SetLabel(text.isEmpty() ? "empty text" : text.toStdString());
}
BENCHMARK(BM_LookupHouseSearchCounted)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
