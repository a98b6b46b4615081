// A new ten-line receipt saved end to end, as 保存 of the receipt entry does
// it on its worker: the change set built from the entry's values and lines
// (capitals, digit columns, line changes), then the save engine (a
// connection of its own, BEGIN IMMEDIATE, the proposed number checked, keys,
// master and line inserts, the log row, the house state recompute under a
// savepoint, commit). The house has five years of monthly receipts, in the
// database of 100,000 houses and 1,000,000 receipt lines. Beside it the same
// statements straight through the SQLite C API in one transaction, prepared
// once, with the values the change set carries. Every iteration commits a
// receipt (synchronous FULL in WAL, as the program runs).
#include "core/auth/operator.h"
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

const OperatorSnapshot kOperator{2, QStringLiteral("收款员"), QStringLiteral("物业部")};

struct SaveFixture {
    qint64 house = 0;
    MemTable lines; // ten new lines, one of each charge item
    ReceiptHeaderValues header;
    double total = 0;
};

FixtureDb &SideDatabase(const QString &side);

SaveFixture &Fixture()
{
    static SaveFixture f = [] {
        SaveFixture s;
        const BigDatabaseInfo info = BigDatabase();
        s.house = info.historyHouse;
        // the lines' shape is read through the program's connections, which
        // must point at a database first (whichever side runs first)
        SideDatabase(QStringLiteral("program"));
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

// Each side saves into a copy of the database of its own, so that neither
// runs on the receipts and the journal the other one left; the program's
// connections go to the copy of the side asking.
FixtureDb &SideDatabase(const QString &side)
{
    static std::map<QString, FixtureDb *> made;
    FixtureDb *&db = made[side];
    if (!db)
        db = KeepForRun(new FixtureDb(BigDatabase().path));
    RegisterProgramConnections(db->path());
    return *db;
}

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

void BM_ReceiptSave_10Lines(benchmark::State &state)
{
    SaveFixture &f = Fixture();
    FixtureDb &db = SideDatabase(QStringLiteral("program"));
    RegisterHouseStateRecompute();
    const AmountFormat fmt = AmountFormatOf(CurrentSettings());
    for (auto _ : state) {
        ReceiptHeaderValues header = f.header;
        header.billCode = NextBenchCode("SKQ");
        const std::optional<ChangeSet> cs =
            ReceiptChangeSet(header, f.total, f.lines, nullptr, 0, kOperator.name, fmt);
        const SaveReply reply = SaveChangeSet(*cs, kOperator);
        if (!reply.ok())
            state.SkipWithError("save");
    }
    SetUpdateHouseChargeItemStateHandler({});
    state.counters["linesPerReceipt"] = LinesPerReceipt(db, "SKQ");
}
BENCHMARK(BM_ReceiptSave_10Lines)->Unit(benchmark::kMillisecond);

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

void BM_ReceiptSave_RawSqlite(benchmark::State &state)
{
    SaveFixture &f = Fixture();
    // The values the change set carries, taken once.
    ReceiptHeaderValues header = f.header;
    header.billCode = QStringLiteral("SKR");
    const ChangeSet cs = *ReceiptChangeSet(header, f.total, f.lines, nullptr, 0, kOperator.name,
                                           AmountFormatOf(CurrentSettings()));
    const QList<InsertedRow> &lineRows = cs.details.at(0).inserts;
    const FixtureDb &db = SideDatabase(QStringLiteral("raw"));
    RawDb raw(db.dataPath());
    RawHouseState recompute(raw);
    sqlite3_stmt *taken = raw.prepare("select 1 from ss_sale where billcode=? limit 1");
    sqlite3_stmt *nextKey = raw.prepare("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                                        "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey");
    const QByteArray masterSql = InsertSql("ss_sale", QStringList(cs.columns) << "billcode" << "saleid");
    sqlite3_stmt *master = raw.prepare(masterSql.constData());
    const QByteArray lineSql =
        InsertSql("ss_saledetail", QStringList(lineRows.at(0).columns) << "saleid" << "saledetailid");
    sqlite3_stmt *line = raw.prepare(lineSql.constData());
    sqlite3_stmt *log = raw.prepare(
        "insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,?,?)");
    const auto key = [nextKey](const char *table) {
        sqlite3_bind_text(nextKey, 1, table, -1, SQLITE_STATIC);
        sqlite3_step(nextKey);
        const sqlite3_int64 k = sqlite3_column_int64(nextKey, 0);
        sqlite3_reset(nextKey);
        return k;
    };
    // A statement that does not finish is a failure of the comparison side.
    const auto done = [&state, &raw](int rc) {
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            state.SkipWithError(raw.error());
    };
    const auto run = [&state, &raw](const char *sql) {
        if (!raw.exec(sql))
            state.SkipWithError(raw.error());
    };
    const QByteArray opName = kOperator.name.toUtf8();
    const QByteArray logText = QStringLiteral("【新增】单据").toUtf8();
    for (auto _ : state) {
        const QByteArray code = NextBenchCode("SKR").toUtf8();
        run("BEGIN IMMEDIATE");
        sqlite3_bind_text(taken, 1, code.constData(), int(code.size()), SQLITE_STATIC);
        if (sqlite3_step(taken) == SQLITE_ROW)
            state.SkipWithError("number taken");
        sqlite3_reset(taken);
        const sqlite3_int64 saleId = key("ss_sale");
        int at = 1;
        for (const QVariant &v : cs.values)
            Bind(master, at++, v);
        sqlite3_bind_text(master, at++, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(master, at, saleId);
        done(sqlite3_step(master));
        sqlite3_reset(master);
        for (const InsertedRow &row : lineRows) {
            at = 1;
            for (const QVariant &v : row.values)
                Bind(line, at++, v);
            sqlite3_bind_int64(line, at++, saleId);
            sqlite3_bind_int64(line, at, key("ss_saledetail"));
            done(sqlite3_step(line));
            sqlite3_reset(line);
        }
        char now[32];
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
        sqlite3_bind_text(log, 1, opName.constData(), int(opName.size()), SQLITE_STATIC);
        sqlite3_bind_text(log, 2, now, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(log, 3, logText.constData(), int(logText.size()), SQLITE_STATIC);
        sqlite3_bind_text(log, 4, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(log, 5, saleId);
        sqlite3_bind_int(log, 6, 0);
        sqlite3_bind_int64(log, 7, key("xt_log"));
        done(sqlite3_step(log));
        sqlite3_reset(log);
        run("SAVEPOINT house_state");
        recompute.run(saleId);
        run("RELEASE house_state");
        run("COMMIT");
    }
    state.counters["linesPerReceipt"] = LinesPerReceipt(db, "SKR");
}
BENCHMARK(BM_ReceiptSave_RawSqlite)->Unit(benchmark::kMillisecond);

} // namespace
