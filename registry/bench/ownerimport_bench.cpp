// The owner import of 10,000 rows from an .xlsx: the reader alone beside a
// plain pass of libzip and pugixml over the same sheet, and the whole import
// (reading, mapping, one InsertRecord with its duplicate test and key per
// row) beside the same file read straight through libzip and pugixml and
// the same 10,000 inserts through the SQLite C API, each with its duplicate
// count and key in its own transaction (the program's statements, checked).
#include "core/bench/ownerworkbook.h"
#include "core/bench/rawsqlite.h"
#include "core/bench/threadusage.h"
#include "core/db/records.h"
#include "core/util/datetext.h"
#include "registry/ownerimport.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 10'000;

WorkbookTable ReadOwnerSheet() { return ReadFirstSheet(OwnerWorkbook(kRows)); }

// A fresh database with the two categories the sheet names.
std::unique_ptr<FixtureDb> FreshDatabase()
{
    auto db = std::make_unique<FixtureDb>();
    db->data().exec(QStringLiteral("insert into aa_housetype(housetypeid,name,levelcode) values"
                                   "(1,'住宅','0001'),(2,'商铺','0002')"));
    return db;
}

void BM_OwnerSheetRead(benchmark::State &state) { RunReaderBenchmark(state, OwnerWorkbook(kRows), kRows); }
BENCHMARK(BM_OwnerSheetRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OwnerSheetRead_RawLibzipPugixml(benchmark::State &state)
{
    RunRawPassBenchmark(state, OwnerWorkbook(kRows), kRows);
}
BENCHMARK(BM_OwnerSheetRead_RawLibzipPugixml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The program's import of a sheet into the database its connections go to.
int ProgramImport(const WorkbookTable &sheet, int *failed)
{
    QList<int> sources;
    for (const ImportMappingRow &row : OwnerImportMapping())
        sources << MatchImportColumn(row.label, sheet.columns);
    OwnerRowImporter importer(OwnerImportFieldNames(), sources, {1, QStringLiteral("管理员"), QString(), {}});
    return ImportRows(
        sheet, importer, [failed](bool f, int, const QString &) { *failed += f; }, [] { return true; });
}

void BM_OwnerImport(benchmark::State &state)
{
    OwnerWorkbook(kRows); // written before the timing, as for the raw side
    ThreadUsage usage;
    CountedLoop counted(state);
    for (auto _ : state) {
        std::unique_ptr<FixtureDb> db;
        {
            const UntimedPart untimed(state);
            db = FreshDatabase();
        }
        usage.start();
        int failed = 0;
        const int rows = ProgramImport(ReadOwnerSheet(), &failed);
        usage.stop();
        const UntimedPart untimed(state);
        if (rows != kRows || failed != 0)
            state.SkipWithError("import failed");
        db.reset();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    usage.report(state);
}
BENCHMARK(BM_OwnerImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The import's statements straight through the C API on one connection,
// prepared once: per category name met first, its look-up; per row, in a
// transaction of its own, the duplicate count, the next key and the insert
// of the same columns (the mnemonic code by the program's function, the
// day of the run as a text made once, each row's time of writing).
class RawOwnerImport {
public:
    explicit RawOwnerImport(const QString &path)
        : raw_(path),
          category_(raw_.statement("select housetypeid from aa_housetype where name=? order by name asc limit 1")),
          schema_(raw_.statement("PRAGMA schema_version")),
          count_(raw_.statement("select count(houseid) as iCnt from aa_house where tablecode=?")),
          key_(raw_.statement("insert into xt_tablekey(tablename,maxkey) values(?,1) on conflict(tablename) "
                              "do update set maxkey=maxkey+1 returning maxkey")),
          insert_(raw_.statement("insert into aa_house(tablecode,name,namecode,phone,housetypeid,enterdate,marea,"
                                 "units,floors,startdate,updatetime,updateop,houseid)values(?,?,?,?,?,?,?,?,?,?,?,?,?)")),
          today_(TodayText().toStdString()), op_("管理员")
    {
        raw_.exec("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL");
    }
    sqlite3 *handle() const { return raw_.handle(); }

    // The rows of `sheet` below its header; the number that failed.
    int run(const RawSheet &sheet)
    {
        const size_t rows = sheet.values.size() / sheet.columns - 1;
        categories_.clear(); // each import looks each category up once
        int failed = 0;
        for (size_t row = 1; row <= rows; ++row)
            failed += insert(&sheet.values[row * sheet.columns]) ? 0 : 1;
        return failed;
    }

private:
    static void text(sqlite3_stmt *st, int i, std::string_view v)
    {
        sqlite3_bind_text(st, i, v.data(), int(v.size()), SQLITE_STATIC);
    }
    sqlite3_int64 categoryId(std::string_view name)
    {
        const auto known = categories_.find(std::string(name));
        if (known != categories_.end())
            return known->second;
        text(category_, 1, name);
        const sqlite3_int64 id = sqlite3_step(category_) == SQLITE_ROW ? sqlite3_column_int64(category_, 0) : 0;
        sqlite3_reset(category_);
        return categories_.emplace(std::string(name), id).first->second;
    }
    // 门牌号, 业主姓名, 联系电话, 面积, 单元, 楼层, 入住日期, 类别
    bool insert(const std::string_view *cells)
    {
        const sqlite3_int64 type = categoryId(cells[7]);
        const QByteArray nameCode = MakeNameCode(QString::fromUtf8(cells[1].data(), qsizetype(cells[1].size()))).toUtf8();
        raw_.exec("BEGIN IMMEDIATE");
        sqlite3_step(schema_);
        sqlite3_reset(schema_);
        text(count_, 1, cells[0]);
        sqlite3_step(count_);
        const bool duplicate = sqlite3_column_int(count_, 0) > 0;
        sqlite3_reset(count_);
        if (duplicate) {
            raw_.exec("ROLLBACK");
            return false;
        }
        text(key_, 1, "aa_house");
        sqlite3_step(key_);
        const sqlite3_int64 houseid = sqlite3_column_int64(key_, 0);
        sqlite3_reset(key_);
        text(insert_, 1, cells[0]);
        text(insert_, 2, cells[1]);
        sqlite3_bind_text(insert_, 3, nameCode.constData(), int(nameCode.size()), SQLITE_STATIC);
        text(insert_, 4, cells[2]);
        sqlite3_bind_int64(insert_, 5, type);
        text(insert_, 6, cells[6]);
        sqlite3_bind_double(insert_, 7, RawNumber(cells[3]));
        sqlite3_bind_double(insert_, 8, RawNumber(cells[4]));
        sqlite3_bind_double(insert_, 9, RawNumber(cells[5]));
        // the time of each row's writing, as the program stamps it
        char now[32];
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        const size_t nowSize = std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
        text(insert_, 10, today_);
        text(insert_, 11, std::string_view(now, nowSize));
        text(insert_, 12, op_);
        sqlite3_bind_int64(insert_, 13, houseid);
        const bool done = sqlite3_step(insert_) == SQLITE_DONE;
        sqlite3_reset(insert_);
        raw_.exec("COMMIT");
        return done;
    }

    RawConnection raw_;
    sqlite3_stmt *category_, *schema_, *count_, *key_, *insert_;
    const std::string today_, op_;
    std::map<std::string, sqlite3_int64> categories_;
};

// The plain pass reads the values the reader gives, and RawOwnerImport runs
// the program's statements (on a sheet of 2 rows, then on one of 3, whose
// first two are duplicates); false, with the case skipped, when either differs.
bool RawImportIsTheProgramsImport(benchmark::State &state)
{
    if (!RawSheetMatchesReader(OwnerWorkbook(kRows))) {
        state.SkipWithError("the plain pass reads other values than the reader");
        return false;
    }
    {
        std::unique_ptr<FixtureDb> rawCheck = FreshDatabase();
        std::unique_ptr<FixtureDb> programCheck = FreshDatabase(); // the program's connections go here
        RawOwnerImport raw(rawCheck->dataPath());
        int programRun = 0, rawRun = 0, failed = 0;
        const auto program = [&] { ProgramImport(ReadFirstSheet(OwnerWorkbook(2 + programRun++)), &failed); };
        const auto rawSide = [&] {
            RawSheet sheet;
            ReadRawSheet(OwnerWorkbook(2 + rawRun++), sheet);
            raw.run(sheet);
        };
        if (!CheckSameStatements(state, program, raw.handle(), rawSide))
            return false;
    }
    return true;
}

// The same file through the plain libzip + pugixml pass of the reader's
// benchmark (every value the reader gives, checked beforehand), then the
// rows through RawOwnerImport (its statements checked to be the program's:
// on a sheet of 2 rows, then on one of 3, whose first two are duplicates).
// The connection is opened and its statements prepared outside the timing.
void BM_OwnerImport_RawSqlite(benchmark::State &state)
{
    if (!RawImportIsTheProgramsImport(state))
        return;
    ThreadUsage usage;
    CountedLoop counted(state);
    for (auto _ : state) {
        std::unique_ptr<FixtureDb> db;
        std::unique_ptr<RawOwnerImport> raw;
        {
            const UntimedPart untimed(state);
            db = FreshDatabase();
            raw = std::make_unique<RawOwnerImport>(db->dataPath());
        }
        usage.start();
        int failed = 0;
        size_t rows = 0;
        {
            RawSheet sheet; // freed inside the timing, as the program's table is
            ReadRawSheet(OwnerWorkbook(kRows), sheet);
            rows = sheet.values.size() / sheet.columns - 1; // below the header
            failed = raw->run(sheet);
        }
        usage.stop();
        const UntimedPart untimed(state);
        if (failed != 0 || rows != size_t(kRows))
            state.SkipWithError("insert failed");
        raw.reset();
        db.reset();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    usage.report(state);
}
BENCHMARK(BM_OwnerImport_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The thread's CPU time and the wall time of one piece of work.
struct Spent {
    double cpuMs = 0, wallMs = 0;
};

template <class Work> Spent Measure(Work &&work)
{
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double cpu = cpuMs();
    const auto wall = std::chrono::steady_clock::now();
    work();
    return {cpuMs() - cpu, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count()};
}

// The program's import and the raw one in pairs, each on a fresh database
// of its own made outside the measured part, each pair in the other order
// than the one before: a machine whose speed drifts during the run (an
// import takes seconds, and the other side of the same repetition runs up
// to a minute later) moves both halves of a pair alike. The time is the
// program's wall time; program_cpu_ms and raw_cpu_ms are each side's median,
// cpu_ratio and wall_ratio the medians of the pairs' ratios.
void BM_OwnerImportBesideRaw(benchmark::State &state)
{
    if (!RawImportIsTheProgramsImport(state))
        return;
    std::vector<double> programCpu, rawCpu, cpuRatio, wallRatio;
    bool programFirst = true;
    for (auto _ : state) {
        Spent program, raw;
        bool ok = true;
        const auto runProgram = [&] {
            const std::unique_ptr<FixtureDb> db = FreshDatabase();
            int failed = 0, rows = 0;
            program = Measure([&] { rows = ProgramImport(ReadOwnerSheet(), &failed); });
            ok = ok && rows == kRows && failed == 0;
        };
        const auto runRaw = [&] {
            const std::unique_ptr<FixtureDb> db = FreshDatabase();
            RawOwnerImport importer(db->dataPath());
            int failed = 0;
            size_t rows = 0;
            raw = Measure([&] {
                RawSheet sheet;
                ReadRawSheet(OwnerWorkbook(kRows), sheet);
                rows = sheet.values.size() / sheet.columns - 1;
                failed = importer.run(sheet);
            });
            ok = ok && rows == size_t(kRows) && failed == 0;
        };
        if (programFirst) {
            runProgram();
            runRaw();
        } else {
            runRaw();
            runProgram();
        }
        programFirst = !programFirst;
        if (!ok) {
            state.SkipWithError("import failed");
            return;
        }
        state.SetIterationTime(program.wallMs / 1e3);
        programCpu.push_back(program.cpuMs);
        rawCpu.push_back(raw.cpuMs);
        cpuRatio.push_back(program.cpuMs / raw.cpuMs);
        wallRatio.push_back(program.wallMs / raw.wallMs);
    }
    state.counters["program_cpu_ms"] = Median(programCpu);
    state.counters["raw_cpu_ms"] = Median(rawCpu);
    state.counters["cpu_ratio"] = Median(cpuRatio);
    state.counters["wall_ratio"] = Median(wallRatio);
}
BENCHMARK(BM_OwnerImportBesideRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
