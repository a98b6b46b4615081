// The owner import of 10,000 rows from an .xlsx: the reader alone beside a
// plain pass of libzip and pugixml over the same sheet, and the whole import
// (reading, mapping, one InsertRecord with its duplicate test and key per
// row) beside the same file read straight through libzip and pugixml and
// the same 10,000 inserts through the SQLite C API, each with its duplicate
// count and key in its own transaction.
#include "core/bench/ownerworkbook.h"
#include "core/bench/rawsqlite.h"
#include "registry/ownerimport.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <memory>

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

void BM_OwnerImport(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<FixtureDb> db = FreshDatabase();
        state.ResumeTiming();
        const WorkbookTable sheet = ReadOwnerSheet();
        QList<int> sources;
        for (const ImportMappingRow &row : OwnerImportMapping())
            sources << MatchImportColumn(row.label, sheet.columns);
        OwnerRowImporter importer(OwnerImportFieldNames(), sources, {1, QStringLiteral("管理员"), QString()});
        int failed = 0;
        const int rows = ImportRows(
            sheet, importer, [&failed](bool f, int, const QString &) { failed += f; }, [] { return true; });
        state.PauseTiming();
        if (rows != kRows || failed != 0)
            state.SkipWithError("import failed");
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OwnerImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file through the plain libzip + pugixml pass of the reader's
// benchmark (every value the reader gives, checked beforehand), then per
// row, in one transaction on one connection with its statements prepared
// once: the duplicate count, the next key, the insert of the same columns.
void BM_OwnerImport_RawSqlite(benchmark::State &state)
{
    if (!RawSheetMatchesReader(OwnerWorkbook(kRows))) {
        state.SkipWithError("the plain pass reads other values than the reader");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<FixtureDb> db = FreshDatabase();
        state.ResumeTiming();
        RawSheet sheet;
        ReadRawSheet(OwnerWorkbook(kRows), sheet);
        const size_t rows = sheet.values.size() / sheet.columns - 1; // below the header
        sqlite3 *raw = RawOpen(db->dataPath());
        sqlite3_exec(raw, "pragma foreign_keys=on; pragma synchronous=full", nullptr, nullptr, nullptr);
        sqlite3_stmt *count = nullptr, *key = nullptr, *insert = nullptr;
        sqlite3_prepare_v2(raw, "select count(*) from aa_house where tablecode=?", -1, &count, nullptr);
        sqlite3_prepare_v2(raw,
                           "insert into xt_tablekey(tablename,maxkey) values('aa_house',1) on conflict(tablename) "
                           "do update set maxkey=maxkey+1 returning maxkey",
                           -1, &key, nullptr);
        sqlite3_prepare_v2(raw,
                           "insert into aa_house(tablecode,name,namecode,phone,marea,units,floors,enterdate,"
                           "housetypeid,startdate,updatetime,updateop,houseid) values(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        const auto text = [](sqlite3_stmt *st, int i, std::string_view v) {
            sqlite3_bind_text(st, i, v.data(), int(v.size()), SQLITE_STATIC);
        };
        int failed = 0;
        for (size_t row = 1; row <= rows; ++row) {
            // 门牌号, 业主姓名, 联系电话, 面积, 单元, 楼层, 入住日期, 类别
            const std::string_view *cells = &sheet.values[row * sheet.columns];
            sqlite3_exec(raw, "begin immediate", nullptr, nullptr, nullptr);
            text(count, 1, cells[0]);
            sqlite3_step(count);
            const bool duplicate = sqlite3_column_int(count, 0) > 0;
            sqlite3_reset(count);
            if (duplicate) {
                ++failed;
                sqlite3_exec(raw, "rollback", nullptr, nullptr, nullptr);
                continue;
            }
            sqlite3_step(key);
            const sqlite3_int64 houseid = sqlite3_column_int64(key, 0);
            sqlite3_reset(key);
            text(insert, 1, cells[0]);
            text(insert, 2, cells[1]);
            text(insert, 3, "YZ");
            text(insert, 4, cells[2]);
            sqlite3_bind_double(insert, 5, RawNumber(cells[3]));
            sqlite3_bind_double(insert, 6, RawNumber(cells[4]));
            sqlite3_bind_double(insert, 7, RawNumber(cells[5]));
            text(insert, 8, cells[6]);
            sqlite3_bind_int(insert, 9, cells[7] == "住宅" ? 1 : 2);
            text(insert, 10, "2026-01-01");
            text(insert, 11, "2026-01-01 00:00:00");
            text(insert, 12, "管理员");
            sqlite3_bind_int64(insert, 13, houseid);
            if (sqlite3_step(insert) != SQLITE_DONE)
                ++failed;
            sqlite3_reset(insert);
            sqlite3_exec(raw, "commit", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(count);
        sqlite3_finalize(key);
        sqlite3_finalize(insert);
        sqlite3_close(raw);
        state.PauseTiming();
        if (failed != 0 || rows != size_t(kRows))
            state.SkipWithError("insert failed");
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OwnerImport_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
