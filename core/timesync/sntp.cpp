/*
 * Asks a time server for the gap between its clock and the local one with a single SNTP request,
 * then can set the system clock by that gap and report the outcome as one line for the clerk.
 * QuerySntp resolves the host, sends one 48-byte request from a connected UDP socket and waits
 * until a deadline for a reply it accepts, turning its stamps into an offset. SyncComputerTime
 * chains the query, the clock setter and the error log, catching every exception so that a failure
 * always comes back as "刷新失败！" with its reason logged.
 */
#include "core/timesync/sntp.h"

#include "core/config/configini.h"
#include "core/db/sqlerror.h"
#include "core/util/errorlog.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <memory>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr quint64 kNtpUnixOffsetSeconds = 2208988800ULL; // 1900-01-01 to 1970-01-01

// Converts Unix milliseconds to a 64-bit NTP stamp (seconds in the high half, a binary fraction in
// the low half); for 1500 ms the fraction is (500 << 32) / 1000 = 0x80000000, half a second.
quint64 ToNtp(qint64 unixMs)
{
    const quint64 seconds = quint64(unixMs / 1000) + kNtpUnixOffsetSeconds;
    const quint64 fraction = (quint64(unixMs % 1000) << 32) / 1000;
    return (seconds << 32) | fraction;
}

// Inverse of ToNtp at millisecond precision: a fraction of 0x80000000 gives (0x80000000 * 1000) >>
// 32 = 500 ms.
qint64 FromNtp(quint64 ntp)
{
    const qint64 seconds = qint64(ntp >> 32) - qint64(kNtpUnixOffsetSeconds);
    const qint64 ms = qint64(((ntp & 0xFFFFFFFFULL) * 1000) >> 32);
    return seconds * 1000 + ms;
}

// Reads eight bytes as a big-endian (network order) stamp.
quint64 ReadStamp(const unsigned char *p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void WriteStamp(unsigned char *p, quint64 v)
{
    // Fills from the last byte backwards, so the most significant byte ends at p[0], matching
    // ReadStamp.
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

// Closes the descriptor on every return path of QuerySntp, including early refusals.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Matches family, port and address; families other than IPv4 and IPv6 never match.
bool SameEndpoint(const sockaddr_storage &a, const sockaddr *b)
{
    if (a.ss_family != b->sa_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto *x = reinterpret_cast<const sockaddr_in *>(&a);
        const auto *y = reinterpret_cast<const sockaddr_in *>(b);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto *x = reinterpret_cast<const sockaddr_in6 *>(&a);
        const auto *y = reinterpret_cast<const sockaddr_in6 *>(b);
        return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
    }
    return false;
}

SntpReply Refused(const char16_t *why)
{
    SntpReply r;
    r.error = QString::fromUtf16(why);
    return r;
}

} // namespace

// Only the first resolved address is tried; the guard frees the address list on every return.
SntpReply QuerySntp(const QString &host, quint16 port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *list = nullptr;
    const QByteArray hostName = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (getaddrinfo(hostName.constData(), service.constData(), &hints, &list) != 0 || !list)
        return Refused(u"找不到时间服务器");
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(list, freeaddrinfo);

    Socket s;
    s.fd = ::socket(list->ai_family, SOCK_DGRAM, 0);
    if (s.fd < 0)
        return Refused(u"无法建立网络连接");
    // A connected datagram socket only takes datagrams from the server.
    if (::connect(s.fd, list->ai_addr, list->ai_addrlen) != 0)
        return Refused(u"无法连接时间服务器");

    unsigned char request[48] = {};
    request[0] = (0 << 6) | (4 << 3) | 3; // no leap warning, version 4, mode 3 (client)
    const qint64 t1 = QDateTime::currentMSecsSinceEpoch();
    // The low bits of our stamp are random, so that a reply cannot be guessed.
    const quint64 sent = (ToNtp(t1) & ~0xFFFFFULL) | (QRandomGenerator::system()->generate64() & 0xFFFFFULL);
    WriteStamp(request + 40, sent);
    if (::send(s.fd, request, sizeof request, 0) != qint64(sizeof request))
        return Refused(u"请求发送失败");

    // The deadline is fixed from the send time, so skipped datagrams and interrupted polls do not
    // extend the wait.
    const qint64 deadline = t1 + timeoutMs;
    for (;;) {
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return Refused(u"时间服务器没有应答");
        pollfd pfd{s.fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left));
        // An interrupted poll is retried with the remaining time recomputed.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Refused(u"时间服务器没有应答");
        unsigned char reply[512];
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(s.fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        const qint64 t4 = QDateTime::currentMSecsSinceEpoch();
        if (n < 0)
            return Refused(u"接收应答失败");
        if (!SameEndpoint(from, list->ai_addr))
            continue; // not from the server's address and port
        if (n < 48)
            return Refused(u"应答太短");
        const int leap = reply[0] >> 6;
        const int version = (reply[0] >> 3) & 7;
        const int mode = reply[0] & 7;
        const int stratum = reply[1];
        if (mode != 4)
            return Refused(u"应答不是服务器的应答");
        if (version < 3 || version > 4)
            return Refused(u"应答的协议版本不认识");
        if (leap == 3)
            return Refused(u"服务器的时钟未同步");
        if (stratum < 1 || stratum > 15)
            return Refused(u"服务器的层级超出范围");
        // Bytes 24, 32 and 40 hold the originate, receive and transmit stamps; an originate stamp
        // that differs from what was sent means the reply answers some other request.
        if (ReadStamp(reply + 24) != sent)
            return Refused(u"应答没有回传本机的请求时间");
        const quint64 receiveStamp = ReadStamp(reply + 32);
        const quint64 transmitStamp = ReadStamp(reply + 40);
        if (transmitStamp == 0 || receiveStamp == 0)
            return Refused(u"应答中没有时间");
        const qint64 t2 = FromNtp(receiveStamp);
        const qint64 t3 = FromNtp(transmitStamp);
        SntpReply r;
        r.ok = true;
        // Standard SNTP offset: with t1 1000, t2 1600, t3 1610 and t4 1020 it is (600 + 590) / 2 =
        // 595 ms.
        r.offsetMs = ((t2 - t1) + (t3 - t4)) / 2;
        return r;
    }
}

bool SetSystemClock(qint64 utcMs)
{
    timespec ts{};
    // Splits milliseconds into seconds and nanoseconds: 5123 gives 5 s and 123000000 ns.
    ts.tv_sec = static_cast<time_t>(utcMs / 1000);
    ts.tv_nsec = static_cast<long>((utcMs % 1000) * 1000000);
    return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
}

QString TimeServerHost()
{
    const QString host = ReadConfigText(QStringLiteral("Other"), QStringLiteral("TimeServer"), kDefaultTimeServer).trimmed();
    // A setting that is blank or only whitespace falls back to the default host.
    return host.isEmpty() ? kDefaultTimeServer : host;
}

QString SyncComputerTime(const QString &host, quint16 port, int timeoutMs,
                         const std::function<bool(qint64 utcMs)> &setClock)
{
    const QString failed = QStringLiteral("刷新失败！");
    // the clerk reads "刷新失败！"; the error log keeps why
    const auto fail = [&](const QString &why) {
        WriteErrorLog(0, -1, -1, kTimeSyncLogCode, QStringLiteral("刷新电脑时间（%1）失败：%2").arg(host, why));
        return failed;
    };
    try {
        const SntpReply reply = QuerySntp(host, port, timeoutMs);
        if (!reply.ok)
            return fail(reply.error);
        // The new time is taken just before setting the clock, so the delay between query and
        // setting does not skew it; a missing setter counts as a failure.
        if (!setClock || !setClock(QDateTime::currentMSecsSinceEpoch() + reply.offsetMs))
            return fail(QStringLiteral("本程序没有设置系统时钟的权限（需要以管理员身份运行，或有 CAP_SYS_TIME）"));
        return QStringLiteral("刷新成功！");
    } catch (const std::exception &e) {
        return fail(ExceptionText(e));
    } catch (...) {
        return fail(QStringLiteral("未知错误"));
    }
}

QString SyncComputerTime()
{
    // Uses the standard NTP port 123 and waits at most 10 seconds.
    return SyncComputerTime(TimeServerHost(), 123, 10000, SetSystemClock);
}
