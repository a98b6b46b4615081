// A new ten-line receipt saved end to end, as 保存 of the receipt entry does
// it on its worker: the change set built from the entry's values and lines
// (capitals, digit columns, line changes), then the save engine (a
// connection of its own, BEGIN IMMEDIATE, the proposed number checked, keys,
// master and line inserts, the log row, the house state recompute in the
// same transaction, commit). The house has five years of monthly receipts,
// in the database of 100,000 houses and 1,000,000 receipt lines. Beside it
// the same statements straight through the SQLite C API in one transaction,
// each prepared once on a kept connection, every value read touched, with
// the values the change set carries (checked to be the program's
// statements). Every iteration commits a receipt (synchronous FULL in WAL,
// as the program runs); since each save's recompute reads all of the house's
// lines, each repetition saves a fixed number of receipts on a fresh copy of
// the database of its own, so that no figure depends on the saves before it.
// Each side saves once before its timing, so that the program's pooled
// connection holds its statements as the raw side's does (and both have
// read the house's pages once). Freed memory stays with the process while
// either side saves (KeptFreedMemory): each key the save draws opens a
// statement journal whose 64 KB block glibc otherwise gives back and takes
// again at the top of the heap (24 brk calls and some 450 fresh pages a
// save) or not, by what the process happened to run before, on both sides
// alike.
#include "core/auth/operator.h"
#include "core/bench/freshcopy.h"
#include "core/bench/keptmemory.h"
#include "core/bench/rawsqlite.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "rawsqlite.h"
#include "receipts/housestate.h"
#include "receipts/receiptlines.h"
#include "receipts/receiptsave.h"
#include "testsupport/benchmain.h"
#include "testsupport/bigdatabase.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

namespace {

const OperatorSnapshot kOperator{2, QStringLiteral("收款员"), QStringLiteral("物业部"), {}};

struct SaveFixture {
    qint64 house = 0;
    MemTable lines; // ten new lines, one of each charge item
    ReceiptHeaderValues header;
    double total = 0;
};

SaveFixture &Fixture()
{
    static SaveFixture f = [] {
        SaveFixture s;
        const BigDatabaseInfo info = BigDatabase();
        s.house = info.historyHouse;
        // the lines' shape is read through the program's connections, which
        // must point at a database first
        KeepForRun(new FixtureDb(info.path));
        LoadReceiptLines(s.lines, 0);
        for (int item = 1; item <= 10; ++item) {
            s.lines.append();
            s.lines.setFieldValue(u"chargeitemid", item);
            s.lines.setFieldValue(u"startdate", QStringLiteral("2024-01-01"));
            s.lines.setFieldValue(u"enddate", QStringLiteral("2024-01-31"));
            s.lines.setFieldValue(u"startqty", 1000.0 + item);
            s.lines.setFieldValue(u"endqty", 1010.0 + item);
            s.lines.setFieldValue(u"qty", 1.0);
            s.lines.setFieldValue(u"price", 12.5);
            s.lines.setFieldValue(u"amt", 12.5);
            s.lines.post();
            s.total += 12.5;
        }
        s.header.billDate = QDate(2024, 1, 5);
        s.header.houseId = s.house;
        s.header.houseText = QStringLiteral("A01-00001");
        s.header.linkman = QStringLiteral("业主1");
        s.header.cashier = QStringLiteral("收款员");
        s.header.department = QStringLiteral("物业部");
        s.header.payKind = QStringLiteral("现金");
        s.header.billCodeProposed = true;
        return s;
    }();
    return f;
}

constexpr int kSaves = 20; // per repetition, on a fresh copy

// A receipt number nobody has used yet.
QString NextBenchCode(const char *prefix)
{
    static int n = 0;
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++n, 6, 10, QChar(u'0'));
}

// Lines written per receipt by the receipts numbered with `prefix`: 10 when
// every iteration saved its receipt whole.
double LinesPerReceipt(const FixtureDb &db, const char *prefix)
{
    SqlConnection conn = db.data();
    const QString like = QLatin1String(prefix) + u'%';
    const double receipts = conn.scalar(QStringLiteral("select count(*) from ss_sale where billcode like ?"), {like})
                                .toDouble();
    const double lines = conn.scalar(QStringLiteral("select count(*) from ss_saledetail a join ss_sale b on "
                                                    "a.saleid=b.saleid where b.billcode like ?"),
                                     {like})
                             .toDouble();
    return receipts > 0 ? lines / receipts : 0;
}

// One receipt saved by the program, numbered with `prefix`.
bool ProgramSave(const SaveFixture &f, const AmountFormat &fmt, const char *prefix)
{
    ReceiptHeaderValues header = f.header;
    header.billCode = NextBenchCode(prefix);
    const std::optional<ChangeSet> cs = ReceiptChangeSet(header, f.total, f.lines, nullptr, 0, kOperator.name, fmt);
    return cs && SaveChangeSet(*cs, kOperator).ok();
}

void BM_ReceiptSave_10Lines(benchmark::State &state)
{
    SaveFixture &f = Fixture();
    FreshCopy copy(BigDatabase().path);
    RegisterHouseStateRecompute();
    const AmountFormat fmt = AmountFormatOf(CurrentSettings());
    // the pool's connection and its statements ready, as the raw side's
    if (!ProgramSave(f, fmt, "SKQ"))
        state.SkipWithError("save");
    const KeptFreedMemory kept;
    CountedLoop counted(state);
    for (auto _ : state) {
        if (!ProgramSave(f, fmt, "SKQ"))
            state.SkipWithError("save");
    }
    SetUpdateHouseChargeItemStateHandler({});
    state.counters["linesPerReceipt"] = LinesPerReceipt(copy.db(), "SKQ");
}
BENCHMARK(BM_ReceiptSave_10Lines)->Unit(benchmark::kMillisecond)->Iterations(kSaves);

void Bind(sqlite3_stmt *st, int at, const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(st, at, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            sqlite3_bind_int64(st, at, qint64(d));
        else
            sqlite3_bind_double(st, at, d);
    } else if (v.typeId() == QMetaType::QString) {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(st, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(st, at);
    }
}

QByteArray InsertSql(const char *table, const QStringList &columns)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into %1(%2)values(%3)")
        .arg(QLatin1String(table), columns.join(u','), marks.join(u','))
        .toUtf8();
}

// The save's statements straight through the C API on a kept connection,
// prepared once, with the values the change set carries (taken once).
class RawReceiptSave {
public:
    RawReceiptSave(const QString &path, const ChangeSet &cs)
        : cs_(cs), raw_(path), recompute_(raw_), lineRows_(cs_.details.at(0).inserts),
          begin_(raw_.prepare("BEGIN IMMEDIATE")), commit_(raw_.prepare("COMMIT")),
          schema_(raw_.prepare("PRAGMA schema_version")),
          taken_(raw_.prepare("select 1 from ss_sale where billcode=? limit 1")),
          nextKey_(raw_.prepare("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                                "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey")),
          master_(raw_.prepare(InsertSql("ss_sale", QStringList(cs_.columns) << "billcode" << "saleid").constData())),
          line_(raw_.prepare(
              InsertSql("ss_saledetail", QStringList(lineRows_.at(0).columns) << "saleid" << "saledetailid")
                  .constData())),
          log_(raw_.prepare(
              "insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,?,?)")),
          opName_(kOperator.name.toUtf8()), logText_(QStringLiteral("【新增】单据").toUtf8())
    {
    }
    sqlite3 *handle() const { return raw_.handle(); }
    const RawDb &db() const { return raw_; }

    // Saves one receipt numbered with `prefix`; "" or what failed.
    QByteArray save(const char *prefix)
    {
        QByteArray failed;
        const auto done = [&](int rc) {
            if (rc != SQLITE_DONE && rc != SQLITE_ROW && failed.isEmpty())
                failed = raw_.error();
        };
        const auto run = [&](sqlite3_stmt *st) {
            done(sqlite3_step(st));
            sqlite3_reset(st);
        };
        const QByteArray code = NextBenchCode(prefix).toUtf8();
        run(begin_);
        // the engine's check that its names still hold
        if (sqlite3_step(schema_) != SQLITE_ROW || sqlite3_column_int64(schema_, 0) <= 0)
            failed = "no schema version";
        sqlite3_reset(schema_);
        sqlite3_bind_text(taken_, 1, code.constData(), int(code.size()), SQLITE_STATIC);
        if (sqlite3_step(taken_) == SQLITE_ROW)
            failed = "number taken";
        sqlite3_reset(taken_);
        const sqlite3_int64 saleId = key("ss_sale");
        int at = 1;
        for (const QVariant &v : cs_.values)
            Bind(master_, at++, v);
        sqlite3_bind_text(master_, at++, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(master_, at, saleId);
        done(sqlite3_step(master_));
        sqlite3_reset(master_);
        for (const InsertedRow &row : lineRows_) {
            at = 1;
            for (const QVariant &v : row.values)
                Bind(line_, at++, v);
            sqlite3_bind_int64(line_, at++, saleId);
            sqlite3_bind_int64(line_, at, key("ss_saledetail"));
            done(sqlite3_step(line_));
            sqlite3_reset(line_);
        }
        char now[32];
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
        const sqlite3_int64 logId = key("xt_log");
        sqlite3_bind_text(log_, 1, opName_.constData(), int(opName_.size()), SQLITE_STATIC);
        sqlite3_bind_text(log_, 2, now, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(log_, 3, logText_.constData(), int(logText_.size()), SQLITE_STATIC);
        sqlite3_bind_text(log_, 4, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(log_, 5, saleId);
        sqlite3_bind_int(log_, 6, 0);
        sqlite3_bind_int64(log_, 7, logId);
        done(sqlite3_step(log_));
        sqlite3_reset(log_);
        recompute_.run(saleId); // in the save's transaction: its failure fails the save
        run(commit_);
        return failed;
    }

private:
    sqlite3_int64 key(const char *table)
    {
        sqlite3_bind_text(nextKey_, 1, table, -1, SQLITE_STATIC);
        sqlite3_step(nextKey_);
        const sqlite3_int64 k = sqlite3_column_int64(nextKey_, 0);
        sqlite3_reset(nextKey_);
        return k;
    }

    const ChangeSet cs_;
    RawDb raw_;
    RawHouseState recompute_;
    const QList<InsertedRow> lineRows_;
    sqlite3_stmt *begin_, *commit_, *schema_, *taken_, *nextKey_, *master_, *line_, *log_;
    const QByteArray opName_, logText_;
};

void BM_ReceiptSave_RawSqlite(benchmark::State &state)
{
    SaveFixture &f = Fixture();
    const AmountFormat fmt = AmountFormatOf(CurrentSettings());
    // The values the change set carries, taken once.
    ReceiptHeaderValues header = f.header;
    header.billCode = QStringLiteral("SKR");
    const ChangeSet cs = *ReceiptChangeSet(header, f.total, f.lines, nullptr, 0, kOperator.name, fmt);
    {
        // the statements checked on copies of their own
        FreshCopy rawCheck(BigDatabase().path);
        FreshCopy programCheck(BigDatabase().path);
        RegisterHouseStateRecompute();
        RawReceiptSave raw(rawCheck.dataPath(), cs);
        const bool same = CheckSameStatements(
            state, [&] { ProgramSave(f, fmt, "SKC"); }, raw.handle(), [&] { raw.save("SKD"); });
        SetUpdateHouseChargeItemStateHandler({});
        if (!same)
            return;
    }
    FreshCopy copy(BigDatabase().path);
    RawReceiptSave raw(copy.dataPath(), cs);
    const QByteArray readying = raw.save("SKR"); // as the program's
    if (!readying.isEmpty())
        state.SkipWithError(readying.constData());
    const KeptFreedMemory kept;
    CountedLoop counted(state);
    for (auto _ : state) {
        const QByteArray failed = raw.save("SKR");
        if (!failed.isEmpty())
            state.SkipWithError(failed.constData());
    }
    state.counters["linesPerReceipt"] = LinesPerReceipt(copy.db(), "SKR");
}
BENCHMARK(BM_ReceiptSave_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(kSaves);

} // namespace
