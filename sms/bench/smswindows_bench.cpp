// The SMS query's first page over 200,000 messages (全部, and 今日 with a
// keyword) and the batch window's work for 1,000 receipts of three lines
// (building the messages, queueing them in one transaction), each beside
// the same statements straight through the SQLite C API.
#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "core/db/pagedselect.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "sms/smsbatch.h"
#include "sms/smsquery.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <QDate>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>

namespace {

constexpr int kMessages = 200'000;
constexpr int kReceipts = 1'000;
const QString kKeyword = QStringLiteral("停水");

struct QueryWorld {
    FixtureDb fx;
    QList<SmsSourceRow> receipts;
};

// 500 messages a day over 400 days up to today, one in ten about the water;
// 1,000 receipts of three lines each.
QueryWorld &World()
{
    static QueryWorld *w = [] {
        auto *world = KeepForRun(new QueryWorld);
        SqlConnection db = world->fx.data();
        SqlTransaction tx(db);
        const QDate today = QDate::currentDate();
        for (int i = 1; i <= kMessages; ++i) {
            const QDate day = today.addDays(-(kMessages - i) / 500);
            const QString content = i % 10 == 0 ? QStringLiteral("王建国您好，本小区明日停水，请提前储水。")
                                                : QStringLiteral("王建国您好，您已交费三百二十五元，谢谢！");
            db.exec(QStringLiteral("insert into sm_sms(smsid,opname,createdate,billstate,sendtimes,billtype,content,"
                                   "mobile,linkman,billcode,referbilltype,referbillid)"
                                   "values(?,'值班员',?,1,1,0,?,?,'王建国','SK0001',4,?)"),
                    {i, day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:00:00"), content,
                     QStringLiteral("138%1").arg(10'000'000 + i % 1000), i});
        }
        db.exec(QStringLiteral("insert into xt_tablekey(tablename,maxkey) values('sm_sms',?)"), {kMessages});
        db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,phone) values(1,'1-2-301','王建国','13800138000')"));
        for (int c = 1; c <= 3; ++c)
            db.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name) values(?,?,?)"),
                    {c, QStringLiteral("SF0%1").arg(c), QStringList{"物业费", "水费", "电费"}.at(c - 1)});
        for (int s = 1; s <= kReceipts; ++s) {
            db.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,houseid,phone,linkman,totalamt,op_name)"
                                   "values(?,?,'2024-03-05',1,'13800138000','王太太',325.5,'值班员')"),
                    {s, QStringLiteral("SK2024%1").arg(s, 6, 10, QLatin1Char('0'))});
            for (int c = 1; c <= 3; ++c)
                db.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,"
                                       "qty,price,amt)values(?,?,?,'2024-01-01','2024-03-31',1,108.5,108.5)"),
                        {(s - 1) * 3 + c, s, c});
            world->receipts << SmsSourceRow{s, QStringLiteral("13800138000")};
        }
        tx.commit();
        SystemSettings settings;
        settings.smsTemplets = {QStringLiteral("<业主姓名>您好，您已交费<总金额>元：<收费明细>。单号<单据编号>"),
                                QStringLiteral("<收费名称><金额>元"), {}, {}, {}, {}};
        ReplaceSettings(settings);
        OperatorInfo op;
        op.name = QStringLiteral("值班员");
        PublishOperator(op);
        return world;
    }();
    return *w;
}

SqlCondition QueryCondition(bool todayWithKeyword)
{
    if (!todayWithKeyword)
        return {};
    return AndConditions(LikeAnyOf(SmsKeywordColumns(), kKeyword), SmsPeriodCondition(QStringLiteral("今日")));
}

void QueryPage(benchmark::State &state)
{
    World();
    const SqlCondition condition = QueryCondition(state.range(0) == 1);
    int rows = 0;
    for (auto _ : state) {
        MemTable t;
        const QueryCounts c = OpenPagedQuery(t, kQueryPage, SmsQuerySelect(), 1, condition);
        rows = t.rowCount();
        benchmark::DoNotOptimize(c.recordCount);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(QueryPage)->Arg(0)->Arg(1)->ArgName("today_keyword")->Unit(benchmark::kMillisecond);

// The same three statements (count, keys of the page, rows of the keys)
// straight through the C API, the day test of the period as a comparison
// of the date part.
void QueryPage_SqliteC(benchmark::State &state)
{
    World();
    const bool filtered = state.range(0) == 1;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(World().fx.dataPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string where =
        filtered ? " where (a.billcode like ?1 or a.content like ?1 or a.mobile like ?1 or a.linkman like ?1)"
                   " and a.createdate>=?2 and a.createdate<?3 and substr(a.createdate,1,10)=?2"
                 : "";
    const std::string count = "select count(*) from sm_sms a" + where;
    const std::string keys = "select a.smsid from sm_sms a" + where + " order by a.smsid desc limit 30";
    std::string rowsSql = "select a.*,iif(a.billstate=0 or (a.billstate=2 and a.sendtimes<4),'发送队列中',"
                          "iif(a.billstate=1,'发送成功',iif(a.billstate=2 and a.sendtimes=4,'发送失败',"
                          "iif(a.billstate=3,'接收短信',null)))) as by_billstate from sm_sms a where a.smsid in (";
    for (int i = 0; i < 30; ++i)
        rowsSql += i ? ",?" : "?";
    rowsSql += ") order by a.smsid desc";
    const QByteArray like = (u'%' + kKeyword + u'%').toUtf8();
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    const QByteArray tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    auto bind = [&](sqlite3_stmt *s) {
        if (filtered) {
            sqlite3_bind_text(s, 1, like.constData(), int(like.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, today.constData(), int(today.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, tomorrow.constData(), int(tomorrow.size()), SQLITE_STATIC);
        }
    };
    // each statement prepared once, as the program's statement cache keeps them
    sqlite3_stmt *countSt = nullptr, *keysSt = nullptr, *rowsSt = nullptr;
    sqlite3_prepare_v2(db, count.c_str(), -1, &countSt, nullptr);
    sqlite3_prepare_v2(db, keys.c_str(), -1, &keysSt, nullptr);
    sqlite3_prepare_v2(db, rowsSql.c_str(), -1, &rowsSt, nullptr);
    bind(countSt);
    bind(keysSt);
    int rows = 0;
    std::vector<sqlite3_int64> ids;
    for (auto _ : state) {
        sqlite3_step(countSt);
        benchmark::DoNotOptimize(sqlite3_column_int(countSt, 0));
        sqlite3_reset(countSt);
        ids.clear();
        while (sqlite3_step(keysSt) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(keysSt, 0));
        sqlite3_reset(keysSt);
        for (int i = 0; i < 30; ++i)
            sqlite3_bind_int64(rowsSt, i + 1, i < int(ids.size()) ? ids[size_t(i)] : -1);
        rows = 0;
        while (sqlite3_step(rowsSt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rowsSt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(rowsSt, c));
            ++rows;
        }
        sqlite3_reset(rowsSt);
    }
    for (sqlite3_stmt *st : {countSt, keysSt, rowsSt})
        sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["rows"] = rows;
}
BENCHMARK(QueryPage_SqliteC)->Arg(0)->Arg(1)->ArgName("today_keyword")->Unit(benchmark::kMillisecond);

// Building the 1,000 receipt messages (template, lines, origin columns).
void BuildReceiptMessages(benchmark::State &state)
{
    const QList<SmsSourceRow> rows = World().receipts;
    for (auto _ : state) {
        const QList<BatchSms> built = BuildBatchSms(3, rows);
        if (built.size() != kReceipts)
            state.SkipWithError("messages missing");
    }
    state.counters["s_per_message"] =
        benchmark::Counter(double(kReceipts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BuildReceiptMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

QList<NewSms> ThousandMessages()
{
    const QList<BatchSms> built = BuildBatchSms(3, World().receipts);
    QList<NewSms> out;
    const QString now = NowText();
    for (const BatchSms &m : built)
        out << NewSms{now, m.content, m.phone, m.linkman, m.billCode, 3, m.referId};
    return out;
}

// Queueing the 1,000 in one transaction.
void QueueThousand(benchmark::State &state)
{
    const QList<NewSms> messages = ThousandMessages();
    const OperatorSnapshot op = CurrentOperator();
    for (auto _ : state) {
        if (!QueueSmsMessages(messages, op, QStringLiteral("S_10003")).isEmpty())
            state.SkipWithError("queueing failed");
    }
}
BENCHMARK(QueueThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

void QueueThousand_SqliteC(benchmark::State &state)
{
    const QList<NewSms> messages = ThousandMessages();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(World().fx.dataPath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 15000);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt *key = nullptr, *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into xt_tablekey(tablename,maxkey) values('sm_sms',1) "
                       "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey",
                       -1, &key, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into sm_sms(opname,createdate,billstate,sendtimes,billtype,content,mobile,linkman,"
                       "billcode,referbilltype,referbillid,smsid)values(?,?,0,0,0,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    std::vector<std::array<QByteArray, 5>> texts;
    for (const NewSms &m : messages)
        texts.push_back({QStringLiteral("值班员").toUtf8(), m.createDate.toUtf8(), m.content.toUtf8(), m.mobile.toUtf8(),
                         m.billCode.toUtf8()});
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < texts.size(); ++i) {
            sqlite3_step(key);
            const sqlite3_int64 id = sqlite3_column_int64(key, 0);
            sqlite3_reset(key);
            const auto &t = texts[i];
            sqlite3_bind_text(insert, 1, t[0].constData(), int(t[0].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, t[1].constData(), int(t[1].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, t[2].constData(), int(t[2].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, t[3].constData(), int(t[3].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, "王太太", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, t[4].constData(), int(t[4].size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 7, 3);
            sqlite3_bind_int64(insert, 8, messages[qsizetype(i)].referId);
            sqlite3_bind_int64(insert, 9, id);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(key);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(QueueThousand_SqliteC)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
