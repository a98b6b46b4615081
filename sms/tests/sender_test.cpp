#include "smsfixture.h"

#include "core/config/configini.h"
#include "core/paths.h"
#include "core/settings/loadsettings.h"
#include "core/settings/runtimestate.h"
#include "core/util/secretstore.h"
#include "shell/main/statustexts.h"
#include "sms/smsqueue.h"
#include "testsupport/brokenkey.h"
#include "sms/smsgatewayclient.h"
#include "sms/smssender.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr qint64 kMinute = 60'000;

// The sender loop on a simulated clock: every pause moves the clock on at
// once, so half an hour of sending takes as long as its requests.
class Sender : public GatewayTest {
protected:
    Sender()
    {
        gSmsSenderState = 1;
        gSmsSenderStarted = true; // as the main window marks it
    }

    // Runs the loop on this thread until `durationMs` of simulated time
    // have passed; `step` runs after every pause with the elapsed time.
    void RunFor(qint64 durationMs, const std::function<void(qint64)> &step = {})
    {
        const qint64 start = now.load();
        SmsSenderOptions o;
        o.clockMs = [this] { return now.load(); };
        o.pause = [&](int ms) {
            now += ms;
            if (step)
                step(now - start);
            if (now - start >= durationMs)
                gSmsSenderStop = 1;
        };
        o.limits = limits;
        o.queueRead = [this] { reads.push_back(now.load()); };
        gSmsSenderStop = 0;
        SmsSenderLoop(o);
        EXPECT_EQ(gSmsSenderStop.load(), 2);
    }

    // The options of a loop on its own thread: each pause sleeps a
    // millisecond and moves the clock on by what it was asked for, so the
    // first read comes at once while requests take their real time.
    SmsSenderOptions ThreadOptions()
    {
        SmsSenderOptions o;
        o.clockMs = [this] { return now.load(); };
        o.pause = [this](int ms) {
            now += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        o.limits = limits;
        return o;
    }

    // The loop on a thread of its own; stopped and joined at the latest
    // when the test ends.
    struct LoopThread {
        std::thread thread;
        void join()
        {
            if (!thread.joinable())
                return;
            int running = 0;
            gSmsSenderStop.compare_exchange_strong(running, 1);
            thread.join();
        }
        ~LoopThread() { join(); }
    };
    // With a gateway that takes a second for each send.
    std::unique_ptr<LoopThread> StartSlowSend()
    {
        Rules({}, {QStringLiteral("slow:1.0")});
        limits.noDataSeconds = 3;
        auto loop = std::make_unique<LoopThread>();
        loop->thread = std::thread([this] { SmsSenderLoop(ThreadOptions()); });
        return loop;
    }

    // Waits (real time) until `done`; false after 20 s.
    static bool WaitUntil(const std::function<bool()> &done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Sends the fake has received, per number.
    QHash<QString, int> SendCounts()
    {
        QHash<QString, int> counts;
        for (const QJsonObject &r : Requests(QStringLiteral("send")))
            ++counts[r.value("dst").toString()];
        return counts;
    }
    int SendsTo(const QString &number) { return SendCounts().value(number); }
    static bool Accepted(const QJsonObject &request)
    {
        const QString a = request.value("answer").toString();
        return a == QLatin1String("ok") || a.startsWith(QLatin1String("slow:"));
    }
    // The texts the fake accepted, with how often.
    QHash<QString, int> AcceptedTexts()
    {
        QHash<QString, int> texts;
        for (const QJsonObject &r : Requests(QStringLiteral("send")))
            if (Accepted(r))
                ++texts[r.value("msg").toString()];
        return texts;
    }
    QHash<QString, int> SentTexts()
    {
        QHash<QString, int> texts;
        SqlQuery q = db.query(QStringLiteral("select content from sm_sms where billstate=1"));
        while (q.next())
            ++texts[q.textValue(0)];
        return texts;
    }
    QString StateOf(qint64 smsId)
    {
        return One(QStringLiteral("select billstate||','||sendtimes from sm_sms where smsid=?"), {smsId}).toString();
    }
    void ExpectNoPasswordLogged()
    {
        for (const QString &entry : fx.errorLogEntries()) {
            EXPECT_FALSE(entry.contains(kPassword)) << entry.toStdString();
            EXPECT_FALSE(entry.contains(QStringLiteral("Pw9"))) << entry.toStdString();
        }
    }

    std::atomic<qint64> now{7'200'400};
    std::vector<qint64> reads;
    HttpLimits limits{1000, 1};
};

TEST_F(Sender, EmptyQueueIsReadEveryThreeSecondsAndTheBalanceEveryMinute)
{
    RunFor(10 * kMinute);
    ASSERT_GE(reads.size(), 199u);
    ASSERT_LE(reads.size(), 201u);
    for (size_t i = 1; i < reads.size(); ++i)
        EXPECT_EQ(reads[i] / 1000 - reads[i - 1] / 1000, 3) << i;
    EXPECT_EQ(Requests(QStringLiteral("balance")).size(), 10);
    EXPECT_EQ(Requests(QStringLiteral("send")).size(), 0);
    EXPECT_EQ(gSmsSenderState.load(), 1);
    const SmsStatusTexts texts = CurrentSmsStatus();
    EXPECT_EQ(texts.status, QStringLiteral("发送中"));
    EXPECT_EQ(texts.balance, QStringLiteral("1234"));
}

TEST_F(Sender, SwitchedOffItNeitherReadsNorSends)
{
    Queue(QStringLiteral("13800000001"), QStringLiteral("不该发出"));
    gSmsSenderState = 0;
    RunFor(5 * kMinute);
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_EQ(Count("sm_sms", QStringLiteral("billstate=0")), 1);
}

TEST_F(Sender, RequestsCarryEveryValueEncoded)
{
    const QString text = QStringLiteral("王先生：物业费100元 & 水费=12.5+0% 已收，谢谢！😀");
    Queue(QStringLiteral("13800000001"), text);
    RunFor(4000);
    const QList<QJsonObject> sends = Requests(QStringLiteral("send"));
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].value("name").toString(), QStringLiteral("acct01"));
    EXPECT_EQ(sends[0].value("pwd").toString(), kPassword);
    EXPECT_EQ(sends[0].value("dst").toString(), QStringLiteral("13800000001"));
    // code page 936 has no emoji: it travels as "?"
    EXPECT_EQ(sends[0].value("msg").toString(), QString(text).replace(QStringLiteral("😀"), QStringLiteral("?")));
    EXPECT_EQ(sends[0].value("method").toString(), QStringLiteral("POST"));
    const QString query = sends[0].value("query").toString();
    EXPECT_TRUE(query.startsWith(QStringLiteral("name=acct01&pwd=Pw9%21%C3%D8%C3%DCx&dst=13800000001&msg=")))
        << query.toStdString();
    EXPECT_FALSE(query.mid(query.indexOf(QStringLiteral("msg="))).contains(u'&'));
}

// Half an hour of a queue where every kind of answer comes up, the gateway
// going down for two minutes on the way.
TEST_F(Sender, MixedQueueOverHalfAnHour)
{
    const qint64 house = AddHouse();
    struct Row {
        QString mobile;
        QJsonArray answers; // empty: the default "ok"
        QString content = {};
        qint64 id = 0;
    };
    QList<Row> rows = {
        {"13900006008", {"code:6008"}},        {"13900006002", {"code:6002"}},
        {"13800000001", {}},                   {"13900000500", {"status:500"}},
        {"13800000002", {}},                   {"13900006015", {"code:6015"}},
        {"13900000200", {"garbage"}},          {"13800000003", {}},
        {"13900000300", {"html"}},             {"13600000001", {"slow:0.3"}},
        {"13600000002", {"stall:3", "ok"}},    {"13800000004", {}},
        {"", {}},                              {"12345", {}},
        {"13800000005", {}},
    };
    QJsonObject numbers;
    for (int i = 0; i < rows.size(); ++i) {
        Row &r = rows[i];
        r.content = QStringLiteral("第%1条：您好，本月物业费已出账").arg(i + 1);
        r.id = Queue(r.mobile, r.content, i % 2 ? 8 : 4, house, QStringLiteral("Q%1").arg(i));
        if (!r.answers.isEmpty())
            numbers.insert(r.mobile, r.answers);
    }
    const qint64 empty = Queue(QStringLiteral("13800000009"), QString());
    Rules(numbers);

    const int closedPort = ClosedLocalPort();
    bool wentDown = false, cameBack = false;
    RunFor(30 * kMinute, [&](qint64 elapsed) {
        if (!wentDown && elapsed >= 10 * kMinute) {
            wentDown = true;
            Settings([&](SystemSettings &s) { s.smsGatewayUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort); });
        }
        if (!cameBack && elapsed >= 12 * kMinute) {
            cameBack = true;
            Settings([&](SystemSettings &s) { s.smsGatewayUrl = BaseUrl(); });
        }
    });

    // sent are exactly the texts the gateway accepted, each once
    const QHash<QString, int> accepted = AcceptedTexts();
    EXPECT_EQ(SentTexts(), accepted);
    for (auto it = accepted.begin(); it != accepted.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    const auto expectState = [&](int i, const char *state) { EXPECT_EQ(StateOf(rows[i].id), state) << i; };
    for (int i : {2, 4, 7, 11, 14, 9, 10})
        expectState(i, "1,1");
    // refusals of the message: final after exactly four requests
    for (int i : {0, 5}) {
        expectState(i, "2,4");
        EXPECT_EQ(SendsTo(rows[i].mobile), 4) << i;
    }
    // other failures stay queued, their attempts uncounted
    for (int i : {1, 3, 6, 8}) {
        expectState(i, "0,0");
        EXPECT_GE(SendsTo(rows[i].mobile), 2) << i;
    }
    // no text or no valid number: given up without a request
    for (int i : {12, 13})
        expectState(i, "2,4");
    EXPECT_EQ(StateOf(empty), QStringLiteral("2,4"));
    EXPECT_EQ(SendsTo(QStringLiteral("12345")) + SendsTo(QStringLiteral("13800000009")), 0);
    EXPECT_EQ(SendsTo(rows[10].mobile), 2); // stalled once, then accepted

    // one log row per sent message; the owner reminders counted on the house
    EXPECT_EQ(Count("xt_log"), Count("sm_sms", QStringLiteral("billstate=1")));
    EXPECT_EQ(One(QStringLiteral("select yz_smsqty from aa_house")).toInt(),
              Count("sm_sms", QStringLiteral("billstate=1 and referbilltype=8")));
    EXPECT_EQ(Count("xt_log", QStringLiteral("logflag=2")), Count("sm_sms", QStringLiteral("billstate=1 and referbilltype=4")));

    const QString log = fx.errorLogEntries().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("[W_10000]")));
    ExpectNoPasswordLogged();
}

// Two hundred messages with answers drawn from a seeded generator.
TEST_F(Sender, SeededMixOfTwoHundredMessages)
{
    std::mt19937 rng(20240305);
    const QStringList messageCodes = {"6008", "6009", "6011", "6014", "6015", "6023", "6024", "6085"};
    const QStringList otherFailures = {"code:6002", "code:6010", "code:6012", "code:6013", "code:6019", "code:6021",
                                       "code:6025", "code:6080", "status:500", "garbage", "html", "reply:"};
    enum Outcome { Sent, Refused, Stuck, GivenUp };
    struct Row {
        QString mobile;
        QJsonArray answers;
        Outcome outcome = Sent;
        int sendtimes = 1;
        qint64 id = 0;
    };
    QList<Row> rows;
    QJsonObject numbers;
    int stuck = 0;
    for (int i = 0; i < 200; ++i) {
        Row r;
        r.mobile = QStringLiteral("138%1").arg(10'000'000 + i);
        const int dice = int(rng() % 100);
        if (dice < 60) {
            r.answers = {"ok"};
        } else if (dice < 70) {
            r.answers = {"code:" + messageCodes[int(rng() % messageCodes.size())]};
            r.outcome = Refused;
            r.sendtimes = 4;
        } else if (dice < 77) {
            const int refusals = 1 + int(rng() % 3);
            for (int k = 0; k < refusals; ++k)
                r.answers.append("code:" + messageCodes[int(rng() % messageCodes.size())]);
            r.answers.append("ok");
            r.sendtimes = refusals + 1;
        } else if (dice < 92) {
            r.answers = {otherFailures[int(rng() % otherFailures.size())], "ok"};
        } else if (dice < 96 && stuck < 3) {
            r.answers = {otherFailures[int(rng() % otherFailures.size())]};
            r.outcome = Stuck;
            r.sendtimes = 0;
            ++stuck;
        } else {
            r.mobile = rng() % 2 ? QStringLiteral("195%1").arg(10'000'000 + i) : QStringLiteral("1380000");
            r.outcome = GivenUp;
            r.sendtimes = 4;
        }
        r.id = Queue(r.mobile, QStringLiteral("消息%1：请于月底前交清物业费。").arg(i));
        if (r.outcome != GivenUp)
            numbers.insert(r.mobile, r.answers);
        rows.append(r);
    }
    Rules(numbers);
    RunFor(90 * kMinute);

    const QHash<QString, int> accepted = AcceptedTexts();
    EXPECT_EQ(SentTexts(), accepted);
    const QHash<QString, int> sends = SendCounts();
    int sent = 0;
    QHash<Outcome, int> outcomes;
    for (const Row &r : rows) {
        ++outcomes[r.outcome];
        const int billstate = r.outcome == Sent ? 1 : r.outcome == Stuck ? 0 : 2;
        EXPECT_EQ(StateOf(r.id), QStringLiteral("%1,%2").arg(billstate).arg(r.sendtimes)) << r.mobile.toStdString();
        const int requests = sends.value(r.mobile);
        if (r.outcome == Sent) {
            EXPECT_EQ(requests, r.answers.size()) << r.mobile.toStdString();
        }
        if (r.outcome == Refused) {
            EXPECT_EQ(requests, 4) << r.mobile.toStdString();
        }
        if (r.outcome == GivenUp) {
            EXPECT_EQ(requests, 0) << r.mobile.toStdString();
        }
        if (r.outcome == Stuck) {
            EXPECT_GE(requests, 1) << r.mobile.toStdString();
        }
        sent += r.outcome == Sent;
    }
    EXPECT_EQ(accepted.size(), sent);
    EXPECT_EQ(Count("xt_log"), sent);
    for (Outcome o : {Sent, Refused, Stuck, GivenUp})
        EXPECT_GT(outcomes.value(o), 0) << o; // the seed gives every outcome
    ExpectNoPasswordLogged();
}

TEST_F(Sender, TheBalanceQueryUpdatesStateAndTexts)
{
    Rules({}, {"ok"}, {"reply:id=980&x", "reply:id=-1&x&errid=6010", "status:500", "reply:id=5"});
    EXPECT_TRUE(QuerySmsBalance());
    EXPECT_EQ(gSmsSenderState.load(), 1);
    SmsStatusTexts t = CurrentSmsStatus();
    EXPECT_EQ(t.state, QStringLiteral("短信功能已开启"));
    EXPECT_EQ(t.status, QStringLiteral("发送中"));
    EXPECT_EQ(t.balance, QStringLiteral("980"));
    EXPECT_FALSE(QuerySmsBalance());
    EXPECT_EQ(gSmsSenderState.load(), 3);
    t = CurrentSmsStatus();
    EXPECT_EQ(t.status, QStringLiteral("用户密码不正确"));
    EXPECT_EQ(t.balance, QStringLiteral("未知"));
    EXPECT_FALSE(QuerySmsBalance());
    EXPECT_EQ(CurrentSmsStatus().status, QStringLiteral("异常"));
    EXPECT_TRUE(QuerySmsBalance());
    EXPECT_EQ(gSmsSenderState.load(), 1);
    EXPECT_EQ(CurrentSmsStatus().balance, QStringLiteral("5"));
    // switched off: the answer changes neither state nor texts
    gSmsSenderState = 0;
    ReplaceSmsStatus({QStringLiteral("短信功能未开启"), QStringLiteral("未知"), QStringLiteral("未知")});
    EXPECT_TRUE(QuerySmsBalance());
    EXPECT_EQ(gSmsSenderState.load(), 0);
    EXPECT_EQ(CurrentSmsStatus().status, QStringLiteral("未知"));
}

// A message accepted by the gateway whose booking fails is booked again
// before the queue is read, never sent twice; nothing else goes out meanwhile.
TEST_F(Sender, ABookingThatFailsNeverSendsTheMessageTwice)
{
    const qint64 first = Queue(QStringLiteral("13800000001"), QStringLiteral("一"));
    const qint64 second = Queue(QStringLiteral("13800000002"), QStringLiteral("二"));
    Exec(QStringLiteral("create trigger locked before update of billstate on sm_sms "
                        "begin select raise(abort,'database is locked'); end"));
    bool unlocked = false;
    RunFor(3 * kMinute, [&](qint64 elapsed) {
        if (!unlocked && elapsed >= kMinute) {
            unlocked = true;
            EXPECT_EQ(Requests(QStringLiteral("send")).size(), 1); // nothing else went out meanwhile
            Exec(QStringLiteral("drop trigger locked"));
        }
    });
    EXPECT_EQ(SendsTo(QStringLiteral("13800000001")), 1);
    EXPECT_EQ(SendsTo(QStringLiteral("13800000002")), 1);
    EXPECT_EQ(StateOf(first), QStringLiteral("1,1"));
    EXPECT_EQ(StateOf(second), QStringLiteral("1,1"));
    EXPECT_EQ(Count("xt_log"), 2);
    EXPECT_TRUE(fx.errorLogEntries().join(u'\n').contains(QStringLiteral("[S_10001]")));
    ExpectNoPasswordLogged();
}

// A damaged queue table fails every read (one every 3 s): the failure is
// written once, and again only after an hour; a new failure at once.
TEST_F(Sender, ARepeatingFailureIsLoggedOnceAnHour)
{
    Exec(QStringLiteral("alter table sm_sms rename to sm_sms_damaged"));
    const auto failures = [this] {
        int n = 0;
        for (const QString &entry : fx.errorLogEntries())
            n += entry.contains(QStringLiteral("sm_sms")) ? 1 : 0;
        return n;
    };
    bool changed = false;
    RunFor(90 * kMinute, [&](qint64 elapsed) {
        if (!changed && elapsed >= 75 * kMinute) {
            changed = true;
            EXPECT_EQ(failures(), 2); // at the start and an hour later
            // another failure: the table is there again, but without a column the read names
            Exec(QStringLiteral("create table sm_sms (smsid integer primary key)"));
        }
    });
    EXPECT_TRUE(changed);
    EXPECT_GE(reads.size(), 1790u); // every read failed and was counted
    EXPECT_EQ(failures(), 3);
}

// Switching SMS off while a send is under way: the message is booked, the
// sender stays off and the panel keeps saying so.
TEST_F(Sender, SwitchingOffDuringASlowRequestKeepsItOff)
{
    const qint64 sms = Queue(QStringLiteral("13600000001"), QStringLiteral("慢"));
    const std::unique_ptr<LoopThread> loop = StartSlowSend();
    ASSERT_TRUE(WaitUntil([&] { return !Requests(QStringLiteral("send")).isEmpty(); }));
    gSmsSenderState = 0; // as applying settings with SMS off does
    ReplaceSmsStatus({QStringLiteral("短信功能未开启"), QStringLiteral("未知"), QStringLiteral("未知")});
    ASSERT_TRUE(WaitUntil([&] { return StateOf(sms) == QLatin1String("1,1"); }));
    loop->join(); // after the request has ended
    EXPECT_EQ(gSmsSenderState.load(), 0);
    EXPECT_EQ(CurrentSmsStatus().state, QStringLiteral("短信功能未开启"));
    EXPECT_EQ(CurrentSmsStatus().status, QStringLiteral("未知"));
}

// The shut-down's stop request during a slow send waits for it: the
// message is booked before the sender ends.
TEST_F(Sender, AStopDuringASlowSendWaitsAndTheRowIsBookedFirst)
{
    const qint64 sms = Queue(QStringLiteral("13600000001"), QStringLiteral("慢"));
    const std::unique_ptr<LoopThread> loop = StartSlowSend();
    ASSERT_TRUE(WaitUntil([&] { return !Requests(QStringLiteral("send")).isEmpty(); }));
    EXPECT_EQ(StateOf(sms), QStringLiteral("0,0"));
    const bool stopped = StopSmsSender(15, SteadyClockMs, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(StateOf(sms), QStringLiteral("1,1"));
    EXPECT_EQ(Count("xt_log"), 1);
    loop->join();
    EXPECT_EQ(gSmsSenderStop.load(), 2);
}

TEST_F(Sender, TheThreadIsJoinedWhateverItsState)
{
    // asked to stop before it reached its loop
    gSmsSenderStop = 2;
    StartSmsSender();
    JoinSmsSender();
    EXPECT_FALSE(SmsSenderRunning());
    EXPECT_EQ(gSmsSenderStop.load(), 2);

    for (int state : {0, 1, 3}) {
        gSmsSenderState = state;
        StartSmsSender();
        EXPECT_TRUE(SmsSenderRunning());
        EXPECT_TRUE(gSmsSenderStarted.load());
        ASSERT_TRUE(WaitUntil([] { return gSmsSenderStop.load() == 0; })); // in its loop
        JoinSmsSender();
        EXPECT_FALSE(SmsSenderRunning()) << state;
        EXPECT_EQ(gSmsSenderStop.load(), 2) << state;
    }
}

// A gateway that drips its answer (a byte every half second, never quiet
// long enough for the idle limit) during a send: the request ends at its
// overall limit, and the exit's join ends within its 15 s.
TEST_F(Sender, TheExitEndsWithinFifteenSecondsWhileTheGatewayTrickles)
{
    Queue(QStringLiteral("13600000001"), QStringLiteral("滴"));
    Rules({}, {QStringLiteral("trickle:40")});
    StartSmsSender();
    ASSERT_TRUE(WaitUntil([&] { return !Requests(QStringLiteral("send")).isEmpty(); }));
    const qint64 start = SteadyClockMs();
    const bool joined = JoinSmsSender();
    const qint64 elapsed = SteadyClockMs() - start;
    EXPECT_TRUE(joined);
    EXPECT_LT(elapsed, kSmsSenderJoinLimitMs);
    EXPECT_FALSE(SmsSenderRunning());
    EXPECT_TRUE(fx.errorLogEntries().join(u'\n').contains(QStringLiteral("[W_10000]")));
}

// A restore stops the sender with the shut-down's handshake and, when it
// fails, starts it again.
TEST_F(Sender, AStoppedSenderStartsAgain)
{
    gSmsSenderState = 1;
    StartSmsSender();
    ASSERT_TRUE(WaitUntil([] { return gSmsSenderStop.load() == 0; }));
    EXPECT_TRUE(StopSmsSender(15, SteadyClockMs, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
    ASSERT_TRUE(WaitUntil([] { return !SmsSenderRunning(); }));
    StartSmsSender();
    EXPECT_TRUE(SmsSenderRunning());
    ASSERT_TRUE(WaitUntil([] { return gSmsSenderStop.load() == 0; })); // serving again
    JoinSmsSender();
    EXPECT_FALSE(SmsSenderRunning());
}

// A receipt saved while the gateway password cannot be unsealed (secret.key
// missing, empty, cut, a folder, a FIFO, another computer's) gets its notice
// queued as always, in the same save. The SMS state the program derives at
// such a start leaves the sender switched off, so nothing goes to the
// gateway, with no password or any other; once the right key is back, the
// next start-up load reads the password and the waiting notices go out with
// it, each once, counted on its receipt.
TEST_F(Sender, ANoticeSavedUnderABrokenKeyWaitsAndGoesOutOnceTheKeyIsBack)
{
    SetQueueReceiptSmsHandler(QueueReceiptSms);
    const qint64 house = AddHouse();
    const qint64 fee = AddChargeItem(QStringLiteral("01"), QStringLiteral("物业费"));
    // the office's settings as the program stores them: SMS on, notices
    // after a save, the password sealed under this folder's key
    Exec(QStringLiteral("update xt_accountset set cfgvalues='1' where cfgkey='smstate'"));
    Exec(QStringLiteral("update sm_smsconfig set sendtype=1,defaulttemplet=0,webname='acct01',webpwd=?,"
                        "templet1='<业主姓名>您好，您已交费<总金额>元。单号<单据编号>' where smsconfigid=1"),
         {EncryptSecret(kPassword)});
    WriteConfigText(QStringLiteral("Other"), QStringLiteral("SM_GatewayUrl"), BaseUrl());
    const auto start = [] { // the start-up load and the SMS state the main window applies
        EXPECT_TRUE(LoadSystemSettings());
        const SmsStateDecision d = DeriveSmsState(CurrentSettings(), true);
        gSmsSenderState = d.senderState;
        return d;
    };
    ASSERT_EQ(start().senderState, 1);
    ASSERT_EQ(CurrentSettings().smsPassword, kPassword);

    for (const BrokenKeyCase &c : BrokenKeys()) {
        SCOPED_TRACE(c.what);
        const qsizetype sendsBefore = Requests(QStringLiteral("send")).size();
        const qsizetype balancesBefore = Requests(QStringLiteral("balance")).size();
        KeyBreaker broken(gExeDir, c.kind);
        ASSERT_TRUE(broken.ok());
        const SmsStateDecision off = start();
        EXPECT_EQ(off.senderState, 0);
        EXPECT_EQ(off.texts.status, QStringLiteral("短信密码无法解密：") + QString::fromUtf8(c.reason));
        EXPECT_EQ(CurrentSettings().smsPassword, QString());

        const SaveReply saved = SaveReceipt(house, QStringLiteral("13900139000"), {{fee, 100.0}});
        ASSERT_TRUE(saved.ok()) << saved.msg.toStdString();
        EXPECT_EQ(Count("sm_sms", QStringLiteral("referbilltype=1 and referbillid=%1 and billstate=0").arg(saved.key)), 1);
        RunFor(2 * kMinute);
        EXPECT_EQ(Requests(QStringLiteral("send")).size(), sendsBefore) << "sent while the password could not be read";
        EXPECT_EQ(Requests(QStringLiteral("balance")).size(), balancesBefore);

        broken.restore();
        ASSERT_EQ(start().senderState, 1);
        RunFor(kMinute);
        const QList<QJsonObject> sends = Requests(QStringLiteral("send"));
        ASSERT_EQ(sends.size(), sendsBefore + 1);
        EXPECT_EQ(sends.last().value("pwd").toString(), kPassword);
        EXPECT_EQ(sends.last().value("msg").toString(),
                  QStringLiteral("王建国您好，您已交费100元。单号") + saved.code);
        EXPECT_EQ(Count("sm_sms", QStringLiteral("referbillid=%1 and billstate=1").arg(saved.key)), 1);
        EXPECT_EQ(One(QStringLiteral("select dj_smsqty from ss_sale where saleid=?"), {saved.key}).toInt(), 1);
    }
    EXPECT_EQ(Count("sm_sms", QStringLiteral("billstate<>1")), 0);
    ExpectNoPasswordLogged();
}

} // namespace
