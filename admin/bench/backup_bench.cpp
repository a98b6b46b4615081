// A manual backup (kind 3; mail, upload and purge off) of a 200 MB main
// database beside `zip -6 -q` of the same file in the same run; then its
// restore into a fresh program folder (checked to give identical rows in
// every table) beside the same unpacking and copy done straight through
// libzip and SQLite's backup API.
#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "admin/databasecopy.h"
#include "admin/restore.h"
#include "core/bench/freshcopy.h"
#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>
#include <zip.h>

namespace {

constexpr qint64 kDatabaseBytes = 200LL * 1024 * 1024;
constexpr int kBatch = 50000;

// The program folder with a main database of 200 MB of houses, generated as
// the data access benchmark does.
FixtureDb &Big()
{
    static FixtureDb *fx = [] {
        auto *f = KeepForRun(new FixtureDb);
        SqlConnection db = f->data();
        db.exec("insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values(1,'一期',-1,'01','01')");
        int i = 0;
        while (QFileInfo(f->dataPath()).size() < kDatabaseBytes) {
            SqlTransaction tx(db);
            for (const int end = i + kBatch; i < end; ++i)
                db.exec("insert into aa_house(houseid,tablecode,name,namecode,phone,housetypeid,sex,linkman,birthday,"
                        "housestatus_name,marea,units,floors,useflag,startdate,updatetime,updateop,yjamt) "
                        "values(?,?,?,?,?,1,'男',?,?,'已入住',?,?,?,0,'2024-01-02','2024-01-02 10:11:12','管理员',0)",
                        {i + 1, QString("A%1").arg(i + 1, 7, 10, QChar('0')), QString("业主%1").arg(i), "YZ",
                         QString("1390000%1").arg(i % 10000, 4, 10, QChar('0')), QString("联系人%1").arg(i),
                         QDate(1960 + i % 40, 1 + i % 12, 1 + i % 28), 60.0 + i % 90, 1 + i % 6, 1 + i % 30});
            tx.commit();
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        return f;
    }();
    return *fx;
}

QString ArchivePath() { return Big().file(QStringLiteral("bench.zip")); }

// A manual backup into ArchivePath() of the database the program's
// connections go to: a fresh copy of the big one (a backup writes its log
// row, which the big one never gets).
bool BackUpCopy()
{
    BackupRequest r;
    r.kind = kBackupManual;
    r.operatorName = QStringLiteral("张三");
    r.target = ArchivePath();
    r.time = QDateTime::currentDateTime();
    r.settings.B_retentiondays = 0; // purge off; mail and upload are off by default
    return BackupData(r) == QStringLiteral("备份成功！");
}

// The archive the restores unpack, made once.
QString Archive()
{
    if (!QFileInfo::exists(ArchivePath())) {
        FreshCopy copy(Big().dataPath());
        BackUpCopy();
    }
    return ArchivePath();
}

// Each repetition (of a fixed number of backups) on a fresh copy of the big
// database, so that no backup sees the log rows of the backups before it.
void BM_BackupDataKind3(benchmark::State &state)
{
    FixtureDb &fx = Big();
    FreshCopy copy(fx.dataPath());
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(ArchivePath()); // every backup writes a new archive, none replaces one
        state.ResumeTiming();
        if (!BackUpCopy()) {
            state.SkipWithError("backup failed");
            break;
        }
    }
    state.counters["MB"] = double(QFileInfo(fx.dataPath()).size()) / (1024 * 1024);
    state.counters["zipMB"] = double(QFileInfo(ArchivePath()).size()) / (1024 * 1024);
}

// The two halves of a backup: the consistent copy, and packing it.
void BM_SnapshotOnly(benchmark::State &state)
{
    const QString copy = Big().file(QStringLiteral("T_Zip/snapshot.bak"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy); // each copy made anew, as the first one
        state.ResumeTiming();
        SnapshotDatabase(Big().dataPath(), copy);
    }
    QFile::remove(copy);
}

void BM_ArchiveOnly(benchmark::State &state)
{
    const QString out = Big().file(QStringLiteral("archive-only.zip"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out); // each archive written anew, as the first one
        state.ResumeTiming();
        WriteBackupArchive(out, {{QStringLiteral("data.bak"), Big().dataPath()}});
    }
}

void BM_ZipCommandLevel6(benchmark::State &state)
{
    FixtureDb &fx = Big();
    const QString out = fx.file(QStringLiteral("zip6.zip"));
    state.counters["no_sql"] = 1; // a zip command's work: nothing for a statement trace to check
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
        QProcess zip;
        zip.setWorkingDirectory(fx.path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-6"), QStringLiteral("-q"), out, DatabaseFileName(DatabaseKind::Data)});
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0)
            state.SkipWithError("zip failed");
    }
    state.counters["zipMB"] = double(QFileInfo(out).size()) / (1024 * 1024);
}

// --- restore ---------------------------------------------------------------------------

// Compares every row of every table of two databases value by value.
bool RowsIdentical(const QString &a, const QString &b)
{
    sqlite3 *da = nullptr, *db = nullptr;
    sqlite3_open_v2(a.toUtf8().constData(), &da, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(b.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    bool same = true;
    sqlite3_stmt *tables = nullptr;
    sqlite3_prepare_v2(da, "select name from sqlite_master where type='table' order by name", -1, &tables, nullptr);
    while (same && sqlite3_step(tables) == SQLITE_ROW) {
        const QByteArray sql = "select * from \"" + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(tables, 0)))
                               + "\" order by rowid";
        sqlite3_stmt *sa = nullptr, *sb = nullptr;
        sqlite3_prepare_v2(da, sql.constData(), -1, &sa, nullptr);
        sqlite3_prepare_v2(db, sql.constData(), -1, &sb, nullptr);
        for (;;) {
            const int ra = sqlite3_step(sa), rb = sqlite3_step(sb);
            if (ra != rb) {
                same = false;
                break;
            }
            if (ra != SQLITE_ROW)
                break;
            for (int c = 0; c < sqlite3_column_count(sa); ++c) {
                const int type = sqlite3_column_type(sa, c);
                const QByteArray va(reinterpret_cast<const char *>(sqlite3_column_blob(sa, c)), sqlite3_column_bytes(sa, c));
                const QByteArray vb(reinterpret_cast<const char *>(sqlite3_column_blob(sb, c)), sqlite3_column_bytes(sb, c));
                if (type != sqlite3_column_type(sb, c) || va != vb)
                    same = false;
            }
        }
        sqlite3_finalize(sa);
        sqlite3_finalize(sb);
    }
    sqlite3_finalize(tables);
    sqlite3_close_v2(da);
    sqlite3_close_v2(db);
    return same;
}

void BM_RestoreIntoFreshFolder(benchmark::State &state)
{
    const QString archive = Archive();
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FixtureDb>();
        RestoreSteps steps;
        steps.stopSender = [] { return true; };
        state.ResumeTiming();
        const BackupCheck check = CheckBackup(archive, fresh->file(QStringLiteral("T_Zip")));
        const RestoreResult result = RestoreFiles(check.files, steps);
        state.PauseTiming();
        QString failure = check.error + result.error;
        // the snapshot in the archive (the live database has the backup's log row on top)
        if (failure.isEmpty() && !checked && !RowsIdentical(check.files.value(0).path, fresh->dataPath()))
            failure = QStringLiteral("restored rows differ");
        checked = true;
        fresh.reset();
        state.ResumeTiming();
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
    }
    RegisterProgramConnections(Big().path());
}

// The same unpacking and copy straight through libzip and SQLite.
void BM_RawUnzipAndBackupApi(benchmark::State &state)
{
    const QString archive = Archive();
    // libzip's unpacking and SQLite's page copy: no statements for a trace to check
    state.counters["no_sql"] = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FixtureDb>();
        const QString copy = fresh->file(QStringLiteral("copy.bak"));
        state.ResumeTiming();
        zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
        zip_file_t *zf = zip_fopen_index(za, 0, 0);
        QFile out(copy);
        out.open(QIODevice::WriteOnly);
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        zip_int64_t n;
        while ((n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()))) > 0)
            out.write(buffer.constData(), n);
        out.close();
        zip_fclose(zf);
        zip_discard(za);
        sqlite3 *src = nullptr, *dst = nullptr;
        sqlite3_open_v2(copy.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open_v2(fresh->dataPath().toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_wal_checkpoint_v2(dst, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_close_v2(src);
        sqlite3_close_v2(dst);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    RegisterProgramConnections(Big().path());
}

BENCHMARK(BM_BackupDataKind3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SnapshotOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ArchiveOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipCommandLevel6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RestoreIntoFreshFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RawUnzipAndBackupApi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
