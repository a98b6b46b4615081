// One lookup search over 100,000 houses, as a keystroke in the house box
// starts it: the first page (30 rows) of the in-use houses whose name,
// mnemonic code, number, linkman, phone or remark contains the text, on a
// connection of its own. The counted form (the paged lists' count first) is
// measured beside it. Each beside the lookup's own statements straight
// through the SQLite C API on a kept connection, prepared once, the page kept
// as the layer keeps it (checked to be the program's statements).
#include "core/bench/rawqueryread.h"
#include "core/db/dataaccess.h"
#include "shell/lookup/lookupquery.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <functional>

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
constexpr int kPageSize = 30;

LookupLoad HouseLoad(const QString &text)
{
    return BuildLookupLoad(LookupKind::TwoColumn, QStringLiteral("aa_house"), QStringLiteral("houseid"),
                           QStringLiteral("*"), {}, text, kPageSize);
}

void BM_LookupHouseSearch(benchmark::State &state)
{
    Houses();
    const QString text = QString::fromUtf8(kTexts[state.range(0)]);
    int rows = 0;
    CountedLoop counted(state);
    for (auto _ : state) {
        MemTable t;
        RunLookupLoad(t, HouseLoad(text));
        rows = t.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    state.SetLabel(text.isEmpty() ? "empty text" : text.toStdString());
}
BENCHMARK(BM_LookupHouseSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The counted form: the first page of the lookup's select with the count
// before it, as the paged lists read.
void CountedLoad(MemTable &t, const LookupLoad &load)
{
    OpenQueryToMemTable(t, kQueryPage, load.from, QStringLiteral("*"), load.order, 1, load.where.sql, load.where.params);
}

void BM_LookupHouseSearchCounted(benchmark::State &state)
{
    Houses();
    const QString text = QString::fromUtf8(kTexts[state.range(0)]);
    const LookupLoad load = HouseLoad(text);
    CountedLoop counted(state);
    for (auto _ : state) {
        MemTable t;
        CountedLoad(t, load);
        benchmark::DoNotOptimize(t.rowCount());
    }
    state.SetLabel(text.isEmpty() ? "empty text" : text.toStdString());
}
BENCHMARK(BM_LookupHouseSearchCounted)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The load's select in SQLite's words: the program's "top 30" becomes a
// LIMIT at the end of its own select.
QByteArray LimitedSelect(const LookupLoad &load)
{
    return ("select * from " + load.from + " where " + load.where.sql + " order by " + load.order + " LIMIT " +
            QString::number(kPageSize))
        .toUtf8();
}

// Runs `read` checked against the program's `load` of the same text.
void RunRaw(benchmark::State &state, RawConnection &raw, RawQueryRead &read, const std::function<void()> &program)
{
    if (!CheckSameStatements(state, program, raw.handle(), [&] { read.run(); }))
        return;
    {
        CountedLoop counted(state);
        for (auto _ : state)
            benchmark::DoNotOptimize(read.run());
    }
    state.counters["rows"] = double(read.rows());
    const QString text = QString::fromUtf8(kTexts[state.range(0)]);
    state.SetLabel(text.isEmpty() ? "empty text" : text.toStdString());
}

void BM_LookupHouseSearch_RawSqlite(benchmark::State &state)
{
    RawConnection raw(Houses().dataPath());
    const LookupLoad load = HouseLoad(QString::fromUtf8(kTexts[state.range(0)]));
    RawQueryRead read(raw, LimitedSelect(load), load.where.params);
    RunRaw(state, raw, read, [&] {
        MemTable t;
        RunLookupLoad(t, load);
    });
}
BENCHMARK(BM_LookupHouseSearch_RawSqlite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The count, then the first page.
void BM_LookupHouseSearchCounted_RawSqlite(benchmark::State &state)
{
    RawConnection raw(Houses().dataPath());
    const LookupLoad load = HouseLoad(QString::fromUtf8(kTexts[state.range(0)]));
    RawQueryRead read(raw, RawQueryRead::CountOf(load.from, load.where.sql),
                      RawQueryRead::PageOf(load.from, QStringLiteral("*"), load.order, load.where.sql),
                      load.where.params, 1, kPageSize);
    RunRaw(state, raw, read, [&] {
        MemTable t;
        CountedLoad(t, load);
    });
}
BENCHMARK(BM_LookupHouseSearchCounted_RawSqlite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
