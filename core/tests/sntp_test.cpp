/*
 * Tests the SNTP client, QuerySntp and SyncComputerTime, against FakeTimeServer, a one-shot UDP
 * server on a loopback port chosen by the system. The server's thread waits for one request and
 * builds a valid server reply stamped an hour ahead of the local clock. Each test may change that
 * reply through its shape callback. SyncComputerTime gets a setter callback in place of the real
 * clock, so tests check the value it was handed, the result text and the error log. A server that
 * a test leaves unasked is queried at the end so its thread can finish.
 */
#include "core/timesync/sntp.h"
#include "testsupport/localserver.h"
#include "testsupport/tempprogramdir.h"

#include <QDateTime>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A one-shot time server on 127.0.0.1 that answers the first request with a
// reply shaped by the test.
class FakeTimeServer {
public:
    using Shape = std::function<void(unsigned char *reply, const unsigned char *request)>;
    // Binding port 0 lets the system choose a free port, which getsockname then reads back for
    // port().
    explicit FakeTimeServer(Shape shape, bool answerFromOtherPort = false)
    {
        fd_ = Bound(0);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, shape, answerFromOtherPort] {
            unsigned char request[48];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // Only a read of exactly 48 bytes is answered; a shorter read or a failed one ends the
            // thread without a reply.
            if (recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from), &fromLen) != 48)
                return;
            unsigned char reply[48] = {};
            // Leap indicator 0, version 4, mode 4 (server), followed by stratum 2: the fields a
            // client checks first.
            reply[0] = (0 << 6) | (4 << 3) | 4;
            reply[1] = 2;
            // The client matches this originate field at offset 24 against the transmit time it
            // sent at offset 40.
            std::memcpy(reply + 24, request + 40, 8); // originate = client's transmit
            const quint64 now = Stamp(QDateTime::currentMSecsSinceEpoch() + 3'600'000); // an hour ahead
            Write(reply + 32, now);
            Write(reply + 40, now);
            // The shape runs after the defaults are filled in, so it can overwrite any of them.
            shape(reply, request);
            // With answerFromOtherPort the reply leaves from a second socket on another port, so
            // its source port differs from the one queried.
            const int out = answerFromOtherPort ? Bound(0) : fd_;
            sendto(out, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), fromLen);
            if (out != fd_)
                close(out);
        });
    }
    // Close comes only after join, so the thread never uses a closed descriptor.
    ~FakeTimeServer()
    {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    quint16 port() const { return port_; }

    // NTP stamp: whole seconds since 1900 in the high 32 bits and the fraction in the low 32; for
    // example, 1500 ms gives a fraction of (500<<32)/1000 = 0x80000000, half a second.
    static quint64 Stamp(qint64 unixMs)
    {
        return ((quint64(unixMs / 1000) + 2208988800ULL) << 32) | ((quint64(unixMs % 1000) << 32) / 1000);
    }
    // Big-endian: the most significant byte goes to p[0].
    static void Write(unsigned char *p, quint64 v)
    {
        for (int i = 7; i >= 0; --i, v >>= 8)
            p[i] = static_cast<unsigned char>(v & 0xFF);
    }

private:
    static int Bound(quint16 port)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        return fd;
    }
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

TEST(Sntp, GoodReplySetsTheClockToTheServerTime)
{
    FakeTimeServer server([](unsigned char *, const unsigned char *) {});
    qint64 setTo = 0;
    const QString result = SyncComputerTime(QStringLiteral("127.0.0.1"), server.port(), 2000, [&](qint64 ms) {
        setTo = ms;
        return true;
    });
    EXPECT_EQ(result, QStringLiteral("刷新成功！"));
    const qint64 expected = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    // The 2000 ms margin covers the time between the server stamping its reply and this line
    // reading the clock.
    EXPECT_LT(std::llabs(setTo - expected), 2000);
}

TEST(Sntp, RefusedRepliesLeaveTheClockAlone)
{
    // Each shape breaks one check: mode 3 is a client, stratum 0 a kiss of death, leap indicator 3
    // unsynchronised, byte 31 the last originate byte.
    struct Case {
        const char *what;
        FakeTimeServer::Shape shape;
    } cases[] = {
        {"client mode", [](unsigned char *r, const unsigned char *) { r[0] = (4 << 3) | 3; }},
        {"kiss of death", [](unsigned char *r, const unsigned char *) { r[1] = 0; }},
        {"stratum 16", [](unsigned char *r, const unsigned char *) { r[1] = 16; }},
        {"not synchronised", [](unsigned char *r, const unsigned char *) { r[0] = (3 << 6) | (4 << 3) | 4; }},
        {"wrong originate", [](unsigned char *r, const unsigned char *) { r[31] ^= 1; }},
        {"no transmit time", [](unsigned char *r, const unsigned char *) { std::memset(r + 40, 0, 8); }},
    };
    for (const Case &c : cases) {
        FakeTimeServer server(c.shape);
        bool set = false;
        const QString result = SyncComputerTime(QStringLiteral("127.0.0.1"), server.port(), 2000, [&](qint64) {
            set = true;
            return true;
        });
        EXPECT_EQ(result, QStringLiteral("刷新失败！")) << c.what;
        EXPECT_FALSE(set) << c.what;
    }
}

TEST(Sntp, ReplyFromAnotherPortIsIgnored)
{
    FakeTimeServer server([](unsigned char *, const unsigned char *) {}, true);
    const SntpReply reply = QuerySntp(QStringLiteral("127.0.0.1"), server.port(), 500);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, QStringLiteral("时间服务器没有应答"));
}

// The clerk reads "刷新失败！"; the error log says why, in Chinese.
TEST(Sntp, ClockThatMayNotBeSetIsAFailureWhoseReasonIsLogged)
{
    TempProgramDir dir;
    FakeTimeServer server([](unsigned char *, const unsigned char *) {});
    // A setter returning false stands for a clock that may not be set; the next call targets a
    // port where nothing listens.
    EXPECT_EQ(SyncComputerTime(QStringLiteral("127.0.0.1"), server.port(), 2000, [](qint64) { return false; }),
              QStringLiteral("刷新失败！"));
    EXPECT_EQ(SyncComputerTime(QStringLiteral("127.0.0.1"), quint16(server.port() + 1), 300, [](qint64) { return true; }),
              QStringLiteral("刷新失败！"));
    const QStringList log = TodaysErrorLogEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains(kTimeSyncLogCode) && log[0].contains(QStringLiteral("没有设置系统时钟的权限")))
        << log[0].toStdString();
    // nobody listens there: refused or unanswered, said in Chinese
    EXPECT_TRUE(log[1].contains(QStringLiteral("刷新电脑时间（127.0.0.1）失败："))) << log[1].toStdString();
    // Nothing after "失败：" may contain a Latin letter, so the logged reason is in Chinese.
    EXPECT_FALSE(log[1].section(QStringLiteral("失败："), 1).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << log[1].toStdString();
    // The server's thread is still waiting for a request; this query lets it reply and end, so the
    // destructor's join returns.
    SyncComputerTime(QStringLiteral("127.0.0.1"), server.port(), 2000, [](qint64) { return true; }); // let it finish
}

TEST(Sntp, UnknownHostAndSilentServerFail)
{
    // The .invalid domain is reserved and never resolves.
    EXPECT_FALSE(QuerySntp(QStringLiteral("host.invalid"), 123, 500).ok);
    FakeTimeServer server([](unsigned char *, const unsigned char *) {});
    // Nobody asks this one: a different port, nothing listens there.
    EXPECT_EQ(SyncComputerTime(QStringLiteral("127.0.0.1"), quint16(server.port() + 1), 300, [](qint64) { return true; }),
              QStringLiteral("刷新失败！"));
    SyncComputerTime(QStringLiteral("127.0.0.1"), server.port(), 2000, [](qint64) { return true; }); // let it finish
}

} // namespace
