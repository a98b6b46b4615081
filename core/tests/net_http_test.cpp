/*
 * Tests the HTTP helpers and the SMS gateway client against a local web server. It covers ANSI
 * percent-encoding, the gateway error-code table, the exact path and headers the gateway receives,
 * and how replies are decoded. It also covers the overall time limit, interruption, and what each
 * failure writes to today's error log. Fixture tests register a reply with Serve, call the code
 * under test, then read what the server recorded through Requests(). Tests outside the fixture
 * build a TempProgramDir before calling. Log counts from TodaysErrorLogEntries are asserted
 * exactly, so every extra or missing entry fails a test.
 */
#include "core/net/http.h"
#include "core/net/smsgateway.h"
#include "core/net/urlencode.h"
#include "core/util/codepage.h"
#include "core/util/interruption.h"
#include "localserver.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class SmsGatewayTest : public WebServerTest
{
protected:
    // Type 0 settings whose base is the local server, so SmsGatewayAddress appends the send or
    // balance page to that base, as the path assertions below show.
    SmsGatewaySettings Gateway() const { return {0, server_->httpBase()}; }
};

TEST(UrlEncodeAnsi, EncodesEveryByteOutsideTheUnreservedSet)
{
    // Unreserved letters, digits and -._~ pass through, and every other byte becomes %XX in
    // upper-case hex, % itself included. So "%41" becomes "%2541" and is never decoded twice. Each
    // Chinese character here becomes two escaped bytes, the emoji that the code page cannot hold
    // becomes an escaped question mark, and empty input gives empty output.
    struct Case
    {
        const char *text;
        const char *encoded;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b", "a%20b"},
        {"a&b=c", "a%26b%3Dc"},
        {"?/+%", "%3F%2F%2B%25"},
        {"%41", "%2541"},
        {"您好", "%C4%FA%BA%C3"},
        {"收费通知：请于5日前缴费", "%CA%D5%B7%D1%CD%A8%D6%AA%A3%BA%C7%EB%D3%DA5%C8%D5%C7%B0%BD%C9%B7%D1"},
        {"\r\n\t", "%0D%0A%09"},
        {"😀", "%3F"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UrlEncodeAnsi(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded)) << c.text;
}

TEST(SmsGatewayErrorText, EveryCodeHasItsText)
{
    const char *table[][2] = {
        {"6002", "用户帐号不正确"},
        {"6008", "无效的手机号码"},
        {"6009", "手机号码是黑名单"},
        {"6010", "用户密码不正确"},
        {"6011", "短信内容超过了最大长度限制"},
        {"6012", "该企业用户设置了ip限制"},
        {"6013", "该企业用户余额不足"},
        {"6014", "发送短信内容不能为空"},
        {"6015", "发送内容中含非法字符"},
        {"6019", "账户已停机，请联系客服"},
        {"6021", "扩展号码未备案"},
        {"6023", "发送手机号码超过太长，已超过300个号码"},
        {"6024", "定制时间不正确"},
        {"6025", "扩展号码太长（总长度超过20位）"},
        {"6080", "提交异常，请联系服务商解决"},
        {"6085", "短信内容为空"},
    };
    for (const auto &row : table)
        EXPECT_EQ(SmsGatewayErrorText(QString::fromUtf8(row[0])), QString::fromUtf8(row[1])) << row[0];
    // Matching is exact with no trimming: padded codes, an empty string, an unlisted neighbour
    // such as 6001, and the fallback text itself all give the fallback text.
    for (const char *other : {"6002 ", " 6002", "0", "", "6001", "未知"})
        EXPECT_EQ(SmsGatewayErrorText(QString::fromUtf8(other)), QStringLiteral("未知")) << other;
}

TEST_F(SmsGatewayTest, SendRequestCarriesExactlyTheEncodedParameters)
{
    // The path is registered without its leading slash, while the recorded request path below
    // begins with one.
    Serve(QStringLiteral("send/gsend.aspx"), "num=1&success=13800138000&faile=&err=&errid=0");
    // The second argument chooses the page: true sends to gsend.aspx, false (next test) asks
    // getfee.aspx for the balance.
    const QString reply = SmsGatewayPost(
        Gateway(), true,
        SmsSendQuery(QStringLiteral("acct01"), QStringLiteral("p&w=d?"), QStringLiteral("13800138000"),
                     QStringLiteral("您好 a&b=c+d%41/")));
    EXPECT_EQ(reply, QStringLiteral("num=1&success=13800138000&faile=&err=&errid=0"));

    const QList<QJsonObject> requests = Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["method"].toString(), "POST");
    // Parameters travel in the query string in the order name, pwd, dst, msg, each escaped by
    // UrlEncodeAnsi. The password's & = ? are escaped so they cannot split fields, space becomes
    // %20 rather than +, and a literal + becomes %2B.
    EXPECT_EQ(requests[0]["path"].toString(),
              "/send/gsend.aspx?name=acct01&pwd=p%26w%3Dd%3F&dst=13800138000"
              "&msg=%C4%FA%BA%C3%20a%26b%3Dc%2Bd%2541%2F");
    // The POST has an empty body, because every parameter is in the address.
    EXPECT_EQ(requests[0]["body_length"].toInt(), 0);
    const QJsonObject headers = requests[0]["headers"].toObject();
    // Headers are compared as exact strings, trailing semicolons included.
    EXPECT_EQ(headers["Accept"].toString(), "application/json;");
    EXPECT_EQ(headers["Accept-Language"].toString(), "zh-CN");
    EXPECT_EQ(headers["Content-Type"].toString(), "application/json;UTF-8;");
}

TEST_F(SmsGatewayTest, BalanceRequestCarriesExactlyTheEncodedParameters)
{
    Serve(QStringLiteral("send/getfee.aspx"), "id=1520&err=&errid=0");
    EXPECT_EQ(SmsGatewayPost(Gateway(), false, SmsBalanceQuery(QStringLiteral("acct 01"), QStringLiteral("秘密+1"))),
              QStringLiteral("id=1520&err=&errid=0"));
    const QList<QJsonObject> requests = Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["method"].toString(), "POST");
    // A space in the account name becomes %20, and the password's + becomes %2B.
    EXPECT_EQ(requests[0]["path"].toString(), "/send/getfee.aspx?name=acct%2001&pwd=%C3%D8%C3%DC%2B1");
}

TEST_F(SmsGatewayTest, GatewayReplyIsReadInCodePage936)
{
    // The reply bytes are produced by ToCp936 and must come back as the same QString, so gateway
    // replies are decoded from code page 936, not UTF-8.
    Serve(QStringLiteral("send/gsend.aspx"), ToCp936(QStringLiteral("num=0&err=短信内容为空&errid=6085")));
    EXPECT_EQ(SmsGatewayPost(Gateway(), true, SmsSendQuery("a", "b", "13800138000", "")),
              QStringLiteral("num=0&err=短信内容为空&errid=6085"));
}

TEST_F(WebServerTest, AnyStatusGivesItsBody)
{
    // An error status still returns its page body and writes no log entry, so callers get the text
    // rather than an empty string.
    EXPECT_EQ(HttpPost(Url(QStringLiteral("/status/500"))), QStringLiteral("error page 500"));
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/status/404"))), QStringLiteral("error page 404"));
    EXPECT_TRUE(TodaysErrorLogEntries().isEmpty());
}

TEST_F(WebServerTest, RedirectsAreFollowedWithTheirCookies)
{
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/redirect?to=/cookie"))), QStringLiteral("session=abc"));
    // Two requests are recorded: the redirect and its target. The target's echo of session=abc
    // shows that the cookie reached the followed request.
    ASSERT_EQ(Requests().size(), 2);
}

TEST_F(WebServerTest, GetDecodesUtf8AndDropsTheByteOrderMark)
{
    // The leading three bytes are the UTF-8 byte order mark, which must not appear in the returned
    // text.
    Serve(QStringLiteral("notes.txt"), "\xEF\xBB\xBF" + QStringLiteral("新版本说明").toUtf8());
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/notes.txt"))), QStringLiteral("新版本说明"));
}

// A server that drips its reply (a byte every half second) never goes
// quiet long enough for the idle limit: the overall limit ends the request.
TEST_F(WebServerTest, ATricklingReplyEndsAtTheOverallLimit)
{
    HttpLimits limits;
    limits.totalSeconds = 2;
    QElapsedTimer clock;
    clock.start();
    int status = -1;
    // With a 2 s total limit the trickle is cut off: the reply is empty, and the status is set to
    // 0 rather than left at -1.
    EXPECT_EQ(HttpPost(Url(QStringLiteral("/trickle")), limits, &status), QString());
    // 8000 ms leaves slack above the 2 s limit for a slow machine.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(status, 0);
    const QStringList log = TodaysErrorLogEntries();
    ASSERT_EQ(log.size(), 1);
    // One W_10000 entry names the limit in seconds taken from limits.totalSeconds.
    EXPECT_TRUE(log[0].contains(QStringLiteral("[W_10000]"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("超过 2 秒的时限仍未完成回复"))) << log[0].toStdString();
    // the standard limits give the gateway its ten seconds, the update check thirty
    EXPECT_EQ(HttpLimits{}.totalSeconds, 10);
    EXPECT_EQ(kUpdateCheckTotalSeconds, 30);
}

// A request to a server that never answers is cut at once when its
// interruption comes (the exit), and logged as interrupted; one that starts
// after the interruption ends as it starts.
TEST(HttpInterruption, ARequestEndsAtOnceWhenInterrupted)
{
    TempProgramDir programDir;
    SilentTcpPort silent;
    Interruption stop;
    HttpLimits limits;
    limits.stop = &stop;
    QElapsedTimer clock;
    clock.start();
    // The thread polls up to 2000 × 5 ms = 10 s for the connection before interrupting, so the
    // interruption lands while the request is waiting for a reply.
    std::thread exit([&] {
        // once the request waits on its connection (10 s at most)
        for (int i = 0; i < 2000 && !silent.connected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.interrupt();
    });
    EXPECT_EQ(HttpPost(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()), limits, nullptr), QString());
    const qint64 took = clock.elapsed();
    exit.join();
    EXPECT_TRUE(silent.connected());
    EXPECT_LT(took, 2500); // not the request's 10 s
    clock.restart();
    // The Interruption stays set, so a second request with the same limits returns at once as
    // well; each attempt logs, giving two entries.
    EXPECT_EQ(HttpPost(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()), limits, nullptr), QString());
    EXPECT_LT(clock.elapsed(), 2500);
    const QStringList log = TodaysErrorLogEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[W_10000]")) && log[0].contains(QStringLiteral("：程序退出，与服务器的通信已中断")))
        << log[0].toStdString();
}

TEST(SmsGateway, DownGatewayLogsW10000WithoutThePassword)
{
    TempProgramDir programDir;
    // ClosedLocalPort gives a port with nothing listening, so the connection is refused.
    const SmsGatewaySettings gateway{0, QStringLiteral("http://127.0.0.1:%1").arg(ClosedLocalPort())};
    EXPECT_EQ(SmsGatewayPost(gateway, true, SmsSendQuery("acct", "TopSecret9", "13800138000", "hi")), QString());

    const QStringList entries = TodaysErrorLogEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].contains(QStringLiteral("] [W_10000] [0_-1_-1] "))) << entries[0].toStdString();
    EXPECT_TRUE(entries[0].contains(QStringLiteral("/send/gsend.aspx"))) << entries[0].toStdString();
    // The entry names the page path but leaves out the password and the whole pwd= parameter.
    EXPECT_FALSE(entries[0].contains(QStringLiteral("TopSecret9"))) << entries[0].toStdString();
    EXPECT_FALSE(entries[0].contains(QStringLiteral("pwd="))) << entries[0].toStdString();
}

// Any gateway type but 0: the query text is the whole address. It is
// posted when it is an http or https address and refused otherwise, with
// nothing sent and the password kept out of the log.
TEST_F(WebServerTest, OtherGatewayTypesPostTheTextAsTheWholeAddress)
{
    Serve(QStringLiteral("api/sms"), "result=0&balance=88");
    // A bare query, used as the text of the non-address cases below and as the tail of the full
    // addresses.
    const QString query = QStringLiteral("?") + SmsBalanceQuery("acct", "TopSecret9");
    const struct {
        int webType;
        QString text;
        bool sent;
    } cases[] = {
        {1, Url(QStringLiteral("/api/sms")) + query, true},
        {7, Url(QStringLiteral("/api/sms")).replace(QStringLiteral("http://"), QStringLiteral("HTTP://")) + query, true},
        {1, SmsBalanceQuery("acct", "TopSecret9"), false},
        {2, QStringLiteral("ftp://127.0.0.1/api/sms") + query, false},
        {1, QStringLiteral("file:///etc/passwd?pwd=TopSecret9"), false},
        {1, QString(), false},
    };
    qsizetype requests = 0, entries = 0;
    for (const auto &c : cases) {
        // For these types the base address in the settings plays no part; only the text decides
        // where the request goes.
        const QString reply = SmsGatewayPost({c.webType, QStringLiteral("http://unused.example")}, false, c.text);
        EXPECT_EQ(reply, c.sent ? QStringLiteral("result=0&balance=88") : QString()) << c.text.toStdString();
        const QList<QJsonObject> received = Requests();
        // Requests and log entries accumulate over the loop, so each case is checked against
        // running totals carried from the previous case.
        ASSERT_EQ(received.size(), requests + (c.sent ? 1 : 0)) << c.text.toStdString();
        if (c.sent) {
            EXPECT_EQ(received.last()["method"].toString(), "POST");
            EXPECT_EQ(received.last()["path"].toString(), "/api/sms?name=acct&pwd=TopSecret9");
        }
        requests = received.size();
        const QStringList log = TodaysErrorLogEntries();
        ASSERT_EQ(log.size(), entries + (c.sent ? 0 : 1)) << c.text.toStdString();
        if (!c.sent) {
            EXPECT_TRUE(log.last().contains(QStringLiteral("[W_10000]")));
            EXPECT_FALSE(log.last().contains(QStringLiteral("TopSecret9")));
        }
        entries = log.size();
    }
}

TEST(SmsGateway, TypeZeroWithoutABaseAddressSendsNothing)
{
    TempProgramDir programDir;
    // SmsGatewayAddress returns an empty address for type 0 with no base, and the two calls
    // together leave a single log entry.
    EXPECT_EQ(SmsGatewayAddress({0, QString()}, true, QStringLiteral("name=a&pwd=b")), QString());
    EXPECT_EQ(SmsGatewayPost({0, QString()}, false, SmsBalanceQuery("acct", "TopSecret9")), QString());
    const QStringList entries = TodaysErrorLogEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].contains(QStringLiteral("[W_10000]")));
    EXPECT_FALSE(entries[0].contains(QStringLiteral("TopSecret9")));
}

TEST(Http, GetFailureLogsW10001AndAddressesOtherThanWebAreRefused)
{
    TempProgramDir programDir;
    // GET failures log W_10001, whether from a refused connection or a file: address, while a POST
    // to text with no scheme logs W_10000 without the password.
    EXPECT_EQ(HttpGet(QStringLiteral("http://127.0.0.1:%1/c/clt.ini").arg(ClosedLocalPort())), QString());
    EXPECT_EQ(HttpGet(QStringLiteral("file:///etc/passwd")), QString());
    EXPECT_EQ(HttpPost(QStringLiteral("name=a&pwd=secret")), QString());
    const QStringList entries = TodaysErrorLogEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].contains(QStringLiteral("[W_10001] [0_-1_-1]")));
    EXPECT_TRUE(entries[1].contains(QStringLiteral("[W_10001]")));
    EXPECT_TRUE(entries[2].contains(QStringLiteral("[W_10000]")));
    EXPECT_FALSE(entries[2].contains(QStringLiteral("secret")));
}

} // namespace
