// The SMS sender's work for one message against the fake gateway, beside a
// bare libcurl POST of the same request to the same address, and its two
// database steps (queue read, booking) beside the same statements straight
// through the SQLite C API (checked to be the program's statements; the
// bookings each side on a copy of the database of its own). The queue holds
// 1,000,000 sent and 1,000 queued messages of 70 Chinese characters.
#include "core/auth/operator.h"
#include "core/bench/freshcopy.h"
#include "core/bench/rawsqlite.h"
#include "core/db/memtable.h"
#include "core/net/smsgateway.h"
#include "core/settings/runtimestate.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "sms/smsgatewayclient.h"
#include "sms/smsqueue.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"
#include "testsupport/localserver.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int kSent = 1'000'000;
constexpr int kQueued = 1'000;
const OperatorSnapshot kOperator{1, QStringLiteral("值班员"), {}, {}};

QString SeventyChineseCharacters()
{
    const QString base = QStringLiteral("王建国您好，您本季度的物业费、水费和电费共计三百二十五元已经收到，谢谢您对我们工作的支持与配合！");
    QString text;
    while (text.size() < 70)
        text += base;
    return text.left(70);
}

struct World {
    FixtureDb fx;
    QTemporaryDir dir;
    std::unique_ptr<LocalServer> gateway;
};

World &TheWorld()
{
    static World *w = [] {
        auto *world = KeepForRun(new World);
        SqlConnection db = world->fx.data();
        SqlTransaction tx(db);
        db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,phone) values(1,'1-2-301','王建国','13800138000')"));
        const QString text = SeventyChineseCharacters();
        for (int i = 1; i <= kSent + kQueued; ++i) {
            const bool queued = i > kSent;
            db.exec(QStringLiteral("insert into sm_sms(smsid,opname,createdate,billstate,sendtimes,billtype,content,"
                                   "mobile,linkman,billcode,referbilltype,referbillid,senddate)"
                                   "values(?,'值班员','2024-03-05 10:00:00',?,?,0,?,?,'王建国','',8,1,?)"),
                    {i, queued ? 0 : 1, queued ? 0 : 1, text, QStringLiteral("138%1").arg(10'000'000 + i % 1000),
                     queued ? QVariant() : QVariant(QStringLiteral("2024-03-05 10:00:03"))});
        }
        db.exec(QStringLiteral("insert into xt_tablekey(tablename,maxkey) values('sm_sms',?)"), {kSent + kQueued});
        tx.commit();

        world->gateway = std::make_unique<LocalServer>(
            QStringLiteral("sms/tests/servers/fake_gateway.py"),
            QStringList{world->dir.filePath(QStringLiteral("rules.json")), QStringLiteral("/dev/null")});
        SystemSettings s;
        s.smsEnabled = true;
        s.smsAccount = QStringLiteral("acct01");
        s.smsPassword = QStringLiteral("Pw9!秘密x");
        s.smsGatewayUrl = world->gateway->httpBase();
        ReplaceSettings(s);
        OperatorInfo op;
        op.name = QStringLiteral("值班员");
        PublishOperator(op);
        gSmsSenderState = 1;
        return world;
    }();
    return *w;
}

// The next queued row after `last`, as the sender reads it.
QueuedSms NextQueued(qint64 &last, MemTable &table)
{
    const std::optional<QueuedSms> sms = ReadNextQueuedSms(last, table);
    if (!sms)
        return {};
    last = sms->smsId;
    return *sms;
}

// A connection to `path` with the program's settings (WAL, synchronous
// FULL, foreign keys, our SQL functions), its statements prepared once.
std::unique_ptr<RawConnection> RawSide(const QString &path)
{
    auto raw = std::make_unique<RawConnection>(path);
    raw->exec("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL");
    return raw;
}

void QueueRead(benchmark::State &state)
{
    TheWorld();
    MemTable table;
    qint64 last = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(NextQueued(last, table).smsId);
}
BENCHMARK(QueueRead)->Unit(benchmark::kMicrosecond);

// The queue read's statement (and, past the last queued row, its wrap round
// to the oldest) on a kept connection, prepared once; the row's texts made
// QStrings, as the sender takes them.
class RawQueueRead {
public:
    explicit RawQueueRead(RawConnection &raw)
        : next_(raw.statement("select smsid,content,mobile from sm_sms where billstate=0 and sendtimes<4 and "
                              "smsid>? order by smsid asc limit 1")),
          oldest_(raw.statement("select smsid,content,mobile from sm_sms where billstate=0 and sendtimes<4 "
                                "order by smsid asc limit 1"))
    {
    }
    qint64 next(qint64 last)
    {
        sqlite3_reset(next_);
        sqlite3_bind_int64(next_, 1, last);
        sqlite3_stmt *st = next_;
        if (sqlite3_step(st) != SQLITE_ROW && last >= 0) {
            st = oldest_;
            sqlite3_reset(st);
            if (sqlite3_step(st) != SQLITE_ROW) {
                sqlite3_reset(st);
                return -1;
            }
        }
        const qint64 id = sqlite3_column_int64(st, 0);
        benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                                   sqlite3_column_bytes(st, 1)));
        benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)),
                                                   sqlite3_column_bytes(st, 2)));
        sqlite3_reset(st);
        return id;
    }

private:
    sqlite3_stmt *next_, *oldest_;
};

void QueueRead_SqliteC(benchmark::State &state)
{
    std::unique_ptr<RawConnection> raw = RawSide(TheWorld().fx.dataPath());
    RawQueueRead read(*raw);
    MemTable table;
    if (!CheckSameStatements(
            state, [&] { benchmark::DoNotOptimize(ReadNextQueuedSms(kSent + kQueued, table)); }, raw->handle(),
            [&] { benchmark::DoNotOptimize(read.next(kSent + kQueued)); }))
        return;
    qint64 last = -1;
    for (auto _ : state)
        last = read.next(last);
}
BENCHMARK(QueueRead_SqliteC)->Unit(benchmark::kMicrosecond);

// The booking of an accepted message: sent mark, counter on the house and
// operation-log row in one transaction (committed to disk), for the sent
// rows 1, 2, ... (they book the same way). Each repetition books a fixed
// number on a copy of the database of its own.
constexpr int kBookings = 300;

void Booking(benchmark::State &state)
{
    FreshCopy copy(TheWorld().fx.dataPath());
    qint64 id = 0;
    CpuSplit split(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(SetSmsSendResult(++id, 1, kOperator));
}
BENCHMARK(Booking)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(kBookings);

// The same statements straight through the C API on a kept connection.
class RawBooking {
public:
    explicit RawBooking(RawConnection &raw)
        : raw_(raw),
          mark_(raw.statement("update sm_sms set senddate=?,billstate=1,sendtimes=sendtimes+1 where smsid=? "
                              "returning referbilltype,referbillid,billcode")),
          counter_(raw.statement("update aa_house set yz_smsqty=yz_smsqty+1,yz_smsdate=? where houseid=?")),
          key_(raw.statement("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                             "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey")),
          log_(raw.statement("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                             "values(?,?,?,?,?,?,?)")),
          name_(kOperator.name.toUtf8()), text_(QStringLiteral("【业主提醒】手工发送短信通知").toUtf8())
    {
    }
    void book(qint64 id)
    {
        const QByteArray now = NowText().toUtf8();
        raw_.exec("BEGIN IMMEDIATE");
        sqlite3_reset(mark_);
        sqlite3_bind_text(mark_, 1, now.constData(), int(now.size()), SQLITE_STATIC);
        sqlite3_bind_int64(mark_, 2, id);
        sqlite3_step(mark_);
        const qint64 house = sqlite3_column_int64(mark_, 1);
        const QString billCode = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(mark_, 2)));
        while (sqlite3_step(mark_) == SQLITE_ROW) {
        }
        sqlite3_reset(mark_);
        raw_.exec("SAVEPOINT \"count_sent_sms\"");
        sqlite3_reset(counter_);
        sqlite3_bind_text(counter_, 1, now.constData(), int(now.size()), SQLITE_STATIC);
        sqlite3_bind_int64(counter_, 2, house);
        sqlite3_step(counter_);
        sqlite3_reset(counter_);
        sqlite3_reset(key_);
        sqlite3_bind_text(key_, 1, "xt_log", -1, SQLITE_STATIC);
        sqlite3_step(key_);
        const qint64 logId = sqlite3_column_int64(key_, 0);
        sqlite3_reset(key_);
        const QByteArray code = billCode.toUtf8();
        sqlite3_reset(log_);
        sqlite3_bind_text(log_, 1, name_.constData(), int(name_.size()), SQLITE_STATIC);
        sqlite3_bind_text(log_, 2, now.constData(), int(now.size()), SQLITE_STATIC);
        sqlite3_bind_text(log_, 3, text_.constData(), int(text_.size()), SQLITE_STATIC);
        sqlite3_bind_text(log_, 4, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(log_, 5, house);
        sqlite3_bind_int(log_, 6, 6);
        sqlite3_bind_int64(log_, 7, logId);
        sqlite3_step(log_);
        sqlite3_reset(log_);
        raw_.exec("RELEASE \"count_sent_sms\"");
        raw_.exec("COMMIT");
    }

private:
    RawConnection &raw_;
    sqlite3_stmt *mark_, *counter_, *key_, *log_;
    const QByteArray name_, text_;
};

void Booking_SqliteC(benchmark::State &state)
{
    FreshCopy copy(TheWorld().fx.dataPath());
    std::unique_ptr<RawConnection> raw = RawSide(copy.dataPath());
    RawBooking booking(*raw);
    // checked on the last sent rows, which the timed bookings never reach
    qint64 checked = kSent;
    if (!CheckSameStatements(
            state, [&] { SetSmsSendResult(checked--, 1, kOperator); }, raw->handle(),
            [&] { booking.book(checked--); }))
        return;
    qint64 id = 0;
    CpuSplit split(state);
    for (auto _ : state)
        booking.book(++id);
}
BENCHMARK(Booking_SqliteC)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(kBookings);

// One whole send cycle: queue read, the request (70 Chinese characters
// encoded, posted, reply read and judged), booking with counter and log row.
// Each repetition sends the whole queue from a copy of the database of its
// own, so that neither the queue read nor the other cases see what it sent.
void SendCycle(benchmark::State &state)
{
    TheWorld();
    FreshCopy copy(TheWorld().fx.dataPath());
    MemTable table;
    qint64 last = -1;
    CpuSplit split(state);
    for (auto _ : state) {
        const QueuedSms sms = NextQueued(last, table);
        const SmsRequestResult r = SmsGatewayRequest(1, sms.mobile, sms.content, sms.smsId);
        if (r.verdict.kind != SmsReplyKind::Accepted || !r.booked) {
            state.SkipWithError("the fake gateway did not accept the message");
            break;
        }
    }
}
// Each message once: the whole queue of 1,000.
BENCHMARK(SendCycle)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(kQueued);

// Parts of the cycle: the query with the text encoded, and the post with
// the reply decoded.
void EncodeQuery(benchmark::State &state)
{
    const QString text = SeventyChineseCharacters();
    for (auto _ : state)
        benchmark::DoNotOptimize(SmsSendQuery(QStringLiteral("acct01"), QStringLiteral("Pw9!秘密x"),
                                              QStringLiteral("13810000001"), text));
}
BENCHMARK(EncodeQuery)->Unit(benchmark::kMicrosecond);

void GatewayPost(benchmark::State &state)
{
    TheWorld();
    const SystemSettings s = CurrentSettings();
    const QString query = SmsSendQuery(s.smsAccount, s.smsPassword, QStringLiteral("13810000001"),
                                       SeventyChineseCharacters());
    CpuSplit split(state);
    for (auto _ : state) {
        int status = 0;
        benchmark::DoNotOptimize(SmsGatewayPost(SmsGatewaySettings{0, s.smsGatewayUrl, {}}, true, query, &status));
    }
}
BENCHMARK(GatewayPost)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same request as a bare libcurl POST: the address with the query
// already encoded, an empty body, the reply collected.
size_t Collect(char *data, size_t size, size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

void BareCurlPost(benchmark::State &state)
{
    TheWorld();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const SystemSettings s = CurrentSettings();
    const QByteArray url = SmsGatewayAddress(SmsGatewaySettings{0, s.smsGatewayUrl, {}}, true,
                                             SmsSendQuery(s.smsAccount, s.smsPassword, QStringLiteral("13810000001"),
                                                          SeventyChineseCharacters()))
                               .toUtf8();
    CpuSplit split(state);
    state.counters["no_sql"] = 1; // libcurl's work: nothing for a statement trace to check
    for (auto _ : state) {
        CURL *c = curl_easy_init();
        std::string reply;
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(c) != CURLE_OK || reply.rfind("num=1", 0) != 0)
            state.SkipWithError("the fake gateway did not answer");
        curl_easy_cleanup(c);
    }
}
BENCHMARK(BareCurlPost)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
