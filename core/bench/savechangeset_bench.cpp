// A receipt of one master row and ten lines saved through the change-set
// engine, beside the same rows (receipt, lines, log row and key counters)
// written straight through the SQLite C API in one transaction, on a
// connection and statements prepared once (the engine's connections come
// from the pool with their prepared statements).
#include "core/auth/operator.h"
#include "core/db/databasefiles.h"
#include "core/db/memtable.h"
#include "core/save/changeset.h"
#include "core/save/savechangeset.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <map>
#include <sqlite3.h>

namespace {

constexpr int kLines = 10;

// Each benchmark saves into a database of its own, so that none runs on the
// receipts and the journal another one left; the program's connections go
// to the database of the benchmark asking.
FixtureDb &Database(const QString &side)
{
    static std::map<QString, FixtureDb *> made;
    FixtureDb *&fx = made[side];
    if (!fx)
        fx = KeepForRun(new FixtureDb);
    RegisterProgramConnections(fx->path());
    return *fx;
}

ChangeSet ReceiptChangeSet()
{
    MemTable lines;
    lines.open({{"saledetailid", FieldKind::Integer},
                {"saleid", FieldKind::Integer},
                {"chargeitemid", FieldKind::Integer},
                {"startdate", FieldKind::Date},
                {"enddate", FieldKind::Date},
                {"qty", FieldKind::Real},
                {"price", FieldKind::Real},
                {"amt", FieldKind::Real},
                {"d_remark", FieldKind::Text},
                {"by_chargeitemname", FieldKind::Text}});
    lines.setCachedUpdates(true);
    for (int i = 1; i <= kLines; ++i) {
        lines.append();
        lines.setFieldValue(u"chargeitemid", i);
        lines.setFieldValue(u"startdate", "2024-03-01");
        lines.setFieldValue(u"enddate", "2024-03-31");
        lines.setFieldValue(u"qty", 1.0);
        lines.setFieldValue(u"price", 12.5 * i);
        lines.setFieldValue(u"amt", 12.5 * i);
        lines.setFieldValue(u"d_remark", QStringLiteral("三月份"));
        lines.post();
    }
    ChangeSet cs;
    cs.kind = ChangeSetKind::Bill;
    cs.billFlag = BillFlag::Receipt;
    cs.write = MasterWrite::Insert;
    cs.table = QStringLiteral("ss_sale");
    AddJsonPair(cs, QStringLiteral("billdate"), QStringLiteral("2024-03-05"));
    AddJsonPair(cs, QStringLiteral("houseid"), 7);
    AddJsonPair(cs, QStringLiteral("op_name"), QStringLiteral("收款员"));
    AddJsonPair(cs, QStringLiteral("totalamt"), 687.5);
    AddJsonPair(cs, QStringLiteral("cnamt"), QStringLiteral("陆佰捌拾柒元伍角"));
    cs.keyColumn = QStringLiteral("saleid");
    cs.code = QStringLiteral("SK202403050001");
    cs.scheme = 4;
    AddDetailTableToChangeSet(lines, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
    return cs;
}

const OperatorSnapshot kOperator{1, QStringLiteral("收款员"), {}};

// The typed change set, as the editors hand it over.
void BM_SaveReceipt_Engine(benchmark::State &state)
{
    Database(QStringLiteral("engine"));
    const ChangeSet cs = ReceiptChangeSet();
    for (auto _ : state) {
        if (!SaveChangeSet(cs, kOperator).ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveReceipt_Engine)->Unit(benchmark::kMicrosecond);

// The same change set in its JSON form, read and checked on every save.
void BM_SaveReceipt_EngineJson(benchmark::State &state)
{
    Database(QStringLiteral("json"));
    const QJsonObject cs = ReceiptChangeSet().toJson();
    for (auto _ : state) {
        const QJsonObject reply = SaveChangeSet(cs, kOperator);
        if (!reply.value(QStringLiteral("msg")).toString().isEmpty())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveReceipt_EngineJson)->Unit(benchmark::kMicrosecond);

// Prepared statement helpers of the raw side.
qint64 NextKey(sqlite3_stmt *upsert, const char *table)
{
    sqlite3_bind_text(upsert, 1, table, -1, SQLITE_STATIC);
    sqlite3_step(upsert);
    const qint64 k = sqlite3_column_int64(upsert, 0);
    sqlite3_reset(upsert);
    return k;
}

void BindText(sqlite3_stmt *st, int i, const QByteArray &utf8)
{
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

void BM_SaveReceipt_RawSqlite(benchmark::State &state)
{
    const QByteArray path = Database(QStringLiteral("raw")).dataPath().toUtf8();
    const QByteArray op = QStringLiteral("收款员").toUtf8();
    const QByteArray cn = QStringLiteral("陆佰捌拾柒元伍角").toUtf8();
    const QByteArray remark = QStringLiteral("三月份").toUtf8();
    const QByteArray logText = QStringLiteral("【新增】单据").toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 15000);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt *key = nullptr, *master = nullptr, *line = nullptr, *log = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into xt_tablekey(tablename,maxkey) values(?,1) on conflict(tablename) do update "
                       "set maxkey=maxkey+1 returning maxkey",
                       -1, &key, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into ss_sale(billdate,houseid,op_name,totalamt,cnamt,billcode,saleid)"
                       "values(?,?,?,?,?,?,?)",
                       -1, &master, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into ss_saledetail(chargeitemid,startdate,enddate,qty,price,amt,d_remark,saleid,"
                       "saledetailid)values(?,?,?,?,?,?,?,?,?)",
                       -1, &line, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                       "values(?,?,?,?,?,?,?)",
                       -1, &log, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const qint64 saleId = NextKey(key, "ss_sale");
        sqlite3_bind_text(master, 1, "2024-03-05", -1, SQLITE_STATIC);
        sqlite3_bind_int(master, 2, 7);
        BindText(master, 3, op);
        sqlite3_bind_double(master, 4, 687.5);
        BindText(master, 5, cn);
        sqlite3_bind_text(master, 6, "SK202403050001", -1, SQLITE_STATIC);
        sqlite3_bind_int64(master, 7, saleId);
        sqlite3_step(master);
        sqlite3_reset(master);
        for (int i = 1; i <= kLines; ++i) {
            sqlite3_bind_int(line, 1, i);
            sqlite3_bind_text(line, 2, "2024-03-01", -1, SQLITE_STATIC);
            sqlite3_bind_text(line, 3, "2024-03-31", -1, SQLITE_STATIC);
            sqlite3_bind_double(line, 4, 1.0);
            sqlite3_bind_double(line, 5, 12.5 * i);
            sqlite3_bind_double(line, 6, 12.5 * i);
            BindText(line, 7, remark);
            sqlite3_bind_int64(line, 8, saleId);
            sqlite3_bind_int64(line, 9, NextKey(key, "ss_saledetail"));
            sqlite3_step(line);
            sqlite3_reset(line);
        }
        BindText(log, 1, op);
        sqlite3_bind_text(log, 2, "2024-03-05 10:00:00", -1, SQLITE_STATIC);
        BindText(log, 3, logText);
        sqlite3_bind_text(log, 4, "SK202403050001", -1, SQLITE_STATIC);
        sqlite3_bind_int64(log, 5, saleId);
        sqlite3_bind_int(log, 6, 0);
        sqlite3_bind_int64(log, 7, NextKey(key, "xt_log"));
        sqlite3_step(log);
        sqlite3_reset(log);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    for (sqlite3_stmt *st : {key, master, line, log})
        sqlite3_finalize(st);
    sqlite3_close_v2(db);
}
BENCHMARK(BM_SaveReceipt_RawSqlite)->Unit(benchmark::kMicrosecond);

} // namespace
