// The owner import of 10,000 rows from an .xlsx: the reader alone beside a
// plain pass of libzip and pugixml over the same sheet, and the whole import
// (reading, mapping, one InsertRecord with its duplicate test and key per
// row) beside the same 10,000 inserts straight through the SQLite C API,
// each with its duplicate count and key in its own transaction.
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

// The same rows' values prepared beforehand; per row, in one transaction:
// the duplicate count, the next key, the insert of the same columns.
void BM_OwnerImport_RawSqlite(benchmark::State &state)
{
    const WorkbookTable sheet = ReadOwnerSheet();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<FixtureDb> db = FreshDatabase();
        sqlite3 *raw = RawOpen(db->dataPath());
        sqlite3_exec(raw, "pragma synchronous=full", nullptr, nullptr, nullptr);
        state.ResumeTiming();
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
        int failed = 0;
        for (const QStringList &cells : sheet.rows) {
            sqlite3_exec(raw, "begin immediate", nullptr, nullptr, nullptr);
            const QByteArray code = cells[0].toUtf8();
            sqlite3_bind_text(count, 1, code.constData(), int(code.size()), SQLITE_STATIC);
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
            const QByteArray name = cells[1].toUtf8(), phone = cells[2].toUtf8(), date = cells[6].toUtf8();
            sqlite3_bind_text(insert, 1, code.constData(), int(code.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, "YZ", 2, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, phone.constData(), int(phone.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert, 5, cells[3].toDouble());
            sqlite3_bind_double(insert, 6, cells[4].toDouble());
            sqlite3_bind_double(insert, 7, cells[5].toDouble());
            sqlite3_bind_text(insert, 8, date.constData(), int(date.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 9, cells[7] == u"住宅" ? 1 : 2);
            sqlite3_bind_text(insert, 10, "2026-01-01", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 11, "2026-01-01 00:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 12, "管理员", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 13, houseid);
            if (sqlite3_step(insert) != SQLITE_DONE)
                ++failed;
            sqlite3_reset(insert);
            sqlite3_exec(raw, "commit", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(count);
        sqlite3_finalize(key);
        sqlite3_finalize(insert);
        state.PauseTiming();
        if (failed != 0)
            state.SkipWithError("insert failed");
        sqlite3_close(raw);
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OwnerImport_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
