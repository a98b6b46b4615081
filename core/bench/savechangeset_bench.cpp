// A receipt of one master row and ten lines saved through the change-set
// engine, beside the same rows (receipt, lines, log row and key counters)
// written straight through the SQLite C API in one transaction, on a
// connection and statements prepared once (the engine's connections come
// from the pool with their prepared statements; the raw side's statements
// checked to be the engine's). Each repetition saves a fixed number of
// receipts into a fresh database of its own.
#include "core/auth/operator.h"
#include "core/bench/rawsqlite.h"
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

constexpr int kSaves = 300; // per repetition, into a fresh database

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

const OperatorSnapshot kOperator{1, QStringLiteral("收款员"), {}, {}};

// The typed change set, as the editors hand it over.
void BM_SaveReceipt_Engine(benchmark::State &state)
{
    FixtureDb fresh; // the program's connections go to it
    const ChangeSet cs = ReceiptChangeSet();
    for (auto _ : state) {
        if (!SaveChangeSet(cs, kOperator).ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveReceipt_Engine)->Unit(benchmark::kMicrosecond)->Iterations(kSaves);

// The same change set in its JSON form, read and checked on every save.
void BM_SaveReceipt_EngineJson(benchmark::State &state)
{
    FixtureDb fresh;
    const QJsonObject cs = ReceiptChangeSet().toJson();
    for (auto _ : state) {
        const QJsonObject reply = SaveChangeSet(cs, kOperator);
        if (!reply.value(QStringLiteral("msg")).toString().isEmpty())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveReceipt_EngineJson)->Unit(benchmark::kMicrosecond)->Iterations(kSaves);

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

// The same rows through the C API on a kept connection, statements prepared
// once.
class RawSave {
public:
    explicit RawSave(const QString &path)
        : raw_(path), key_(raw_.statement("insert into xt_tablekey(tablename,maxkey) values(?,1) on conflict(tablename) "
                                          "do update set maxkey=maxkey+1 returning maxkey")),
          schema_(raw_.statement("PRAGMA schema_version")), // the engine's check that its names still hold
          master_(raw_.statement("insert into ss_sale(billdate,houseid,op_name,totalamt,cnamt,billcode,saleid)"
                                 "values(?,?,?,?,?,?,?)")),
          line_(raw_.statement("insert into ss_saledetail(chargeitemid,startdate,enddate,qty,price,amt,d_remark,saleid,"
                               "saledetailid)values(?,?,?,?,?,?,?,?,?)")),
          log_(raw_.statement("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                              "values(?,?,?,?,?,?,?)")),
          op_(QStringLiteral("收款员").toUtf8()), cn_(QStringLiteral("陆佰捌拾柒元伍角").toUtf8()),
          remark_(QStringLiteral("三月份").toUtf8()), logText_(QStringLiteral("【新增】单据").toUtf8())
    {
        raw_.exec("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL");
    }
    sqlite3 *handle() const { return raw_.handle(); }

    void save()
    {
        raw_.exec("BEGIN IMMEDIATE");
        sqlite3_step(schema_);
        sqlite3_reset(schema_);
        const qint64 saleId = NextKey(key_, "ss_sale");
        sqlite3_bind_text(master_, 1, "2024-03-05", -1, SQLITE_STATIC);
        sqlite3_bind_int(master_, 2, 7);
        BindText(master_, 3, op_);
        sqlite3_bind_double(master_, 4, 687.5);
        BindText(master_, 5, cn_);
        sqlite3_bind_text(master_, 6, "SK202403050001", -1, SQLITE_STATIC);
        sqlite3_bind_int64(master_, 7, saleId);
        sqlite3_step(master_);
        sqlite3_reset(master_);
        for (int i = 1; i <= kLines; ++i) {
            sqlite3_bind_int(line_, 1, i);
            sqlite3_bind_text(line_, 2, "2024-03-01", -1, SQLITE_STATIC);
            sqlite3_bind_text(line_, 3, "2024-03-31", -1, SQLITE_STATIC);
            sqlite3_bind_double(line_, 4, 1.0);
            sqlite3_bind_double(line_, 5, 12.5 * i);
            sqlite3_bind_double(line_, 6, 12.5 * i);
            BindText(line_, 7, remark_);
            sqlite3_bind_int64(line_, 8, saleId);
            sqlite3_bind_int64(line_, 9, NextKey(key_, "ss_saledetail"));
            sqlite3_step(line_);
            sqlite3_reset(line_);
        }
        const qint64 logId = NextKey(key_, "xt_log");
        BindText(log_, 1, op_);
        sqlite3_bind_text(log_, 2, "2024-03-05 10:00:00", -1, SQLITE_STATIC);
        BindText(log_, 3, logText_);
        sqlite3_bind_text(log_, 4, "SK202403050001", -1, SQLITE_STATIC);
        sqlite3_bind_int64(log_, 5, saleId);
        sqlite3_bind_int(log_, 6, 0);
        sqlite3_bind_int64(log_, 7, logId);
        sqlite3_step(log_);
        sqlite3_reset(log_);
        raw_.exec("COMMIT");
    }

private:
    RawConnection raw_;
    sqlite3_stmt *key_, *schema_, *master_, *line_, *log_;
    const QByteArray op_, cn_, remark_, logText_;
};

void BM_SaveReceipt_RawSqlite(benchmark::State &state)
{
    {
        FixtureDb rawCheck;
        FixtureDb programCheck; // the program's connections go to it
        RawSave raw(rawCheck.dataPath());
        const ChangeSet cs = ReceiptChangeSet();
        if (!CheckSameStatements(
                state, [&] { SaveChangeSet(cs, kOperator); }, raw.handle(), [&] { raw.save(); }))
            return;
    }
    FixtureDb fresh;
    RawSave raw(fresh.dataPath());
    for (auto _ : state)
        raw.save();
}
BENCHMARK(BM_SaveReceipt_RawSqlite)->Unit(benchmark::kMicrosecond)->Iterations(kSaves);

} // namespace
