// 系统日志's load under 今日 (the row count and the first page, newest
// first) over 1,000,000 operation-log rows, and the same with the period
// written as a datediff() on every row, each beside the same statements
// straight through SQLite's C API.
#include "core/bench/rawpagedread.h"
#include "core/db/pagedselect.h"
#include "core/db/periodrange.h"
#include "core/settings/systemsettings.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <QDate>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace {

constexpr int kRows = 1000000;
constexpr int kPerDay = 1000; // 1,000 days of 1,000 rows, the last one today

FixtureDb &Log()
{
    static FixtureDb *fx = [] {
        auto *f = KeepForRun(new FixtureDb);
        sqlite3 *db = nullptr;
        sqlite3_open(f->dataPath().toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) "
                           "values(?,'张三',?,'【新增】收款收据',?,?,0)",
                           -1, &st, nullptr);
        const QDateTime first(QDate::currentDate().addDays(-(kRows / kPerDay - 1)), QTime(8, 0));
        for (int i = 1; i <= kRows; ++i) {
            const QDateTime at = first.addDays((i - 1) / kPerDay).addSecs((i - 1) % kPerDay * 30);
            const QByteArray date = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            const QByteArray code = QStringLiteral("SK%1").arg(i, 10, 10, QChar(u'0')).toUtf8();
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 4, i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        SystemSettings s = CurrentSettings();
        s.pageSize = 30;
        ReplaceSettings(s);
        return f;
    }();
    return *fx;
}

const PagedSelect kSelect{QStringLiteral("xt_log a"), QStringLiteral("a.logid"), {}, QStringLiteral("a.*"),
                          QStringLiteral("a.logid desc")};

void Load(benchmark::State &state, const SqlCondition &condition)
{
    Log();
    for (auto _ : state) {
        MemTable rows;
        const QueryCounts counts = OpenPagedQuery(rows, kQueryPage, kSelect, 1, condition);
        if (counts.recordCount != kPerDay || rows.rowCount() != 30)
            state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(rows.rowCount());
    }
}

void BM_SystemLogToday(benchmark::State &state)
{
    Load(state, QuickFilterRange(QStringLiteral("今日"), QStringLiteral("a.opdate")));
}
BENCHMARK(BM_SystemLogToday)->Unit(benchmark::kMillisecond);

void BM_SystemLogToday_DateDiffOnEveryRow(benchmark::State &state)
{
    Load(state, SqlCondition(QuickFilterCondition(QStringLiteral("今日"), QStringLiteral("a.opdate"))));
}
BENCHMARK(BM_SystemLogToday_DateDiffOnEveryRow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The count and the first page through the C API: the layer's statements
// (checked) on a connection held open (as the program's pool holds its
// connections), prepared once, in one read transaction, every value of the
// page kept as the layer keeps it (RawPagedRead).
void RawLoad(benchmark::State &state, const SqlCondition &condition)
{
    RawConnection raw(Log().dataPath());
    const QStringList program = ProgramStatements([&](SqlConnection &conn) {
        MemTable rows;
        OpenPagedQuery(conn, rows, kQueryPage, kSelect, 1, condition);
    });
    RawPagedRead read(raw, kSelect, condition, RawKeyStep{});
    if (!RequireSameStatements(state, program, RawStatements(raw, [&] { read.run(); })))
        return;
    for (auto _ : state) {
        if (read.run() != kPerDay + 30)
            state.SkipWithError("wrong rows");
    }
}

void BM_SystemLogToday_SqliteCApi(benchmark::State &state)
{
    RawLoad(state, QuickFilterRange(QStringLiteral("今日"), QStringLiteral("a.opdate")));
}
BENCHMARK(BM_SystemLogToday_SqliteCApi)->Unit(benchmark::kMillisecond);

void BM_SystemLogToday_DateDiffOnEveryRow_SqliteCApi(benchmark::State &state)
{
    RawLoad(state, SqlCondition(QuickFilterCondition(QStringLiteral("今日"), QStringLiteral("a.opdate"))));
}
BENCHMARK(BM_SystemLogToday_DateDiffOnEveryRow_SqliteCApi)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
