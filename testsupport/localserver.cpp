/*
 * Runs test servers as Python child processes on loopback ports, and offers a few other helpers: a
 * port with nothing listening, today's error log entries, and a listening socket that never
 * accepts. A `LocalServer` reads stdout lines until "PORT <n>", then stops its script by closing
 * stdin.
 */
#include "testsupport/localserver.h"

#include "core/paths.h"
#include "core/util/datetext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LocalServer::LocalServer(const QString &script, const QStringList &args)
{
    // A script name without '/' resolves below core/tests/servers, e.g. "http_server.py" →
    // <source>/core/tests/servers/http_server.py.
    const QString path = QStringLiteral(PROPFEE_SOURCE_DIR "/")
                         + (script.contains(u'/') ? script : QStringLiteral("core/tests/servers/") + script);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("/usr/bin/python3"), QStringList{path} + args);
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return;
    }
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Stops once no line arrives within the remaining 20 s deadline, or the process ends.
        if (!process_.canReadLine() && !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port_ = line.mid(5).toInt();
                return;
            }
            // Earlier output is kept so that `error_` shows what the script printed before
            // failing.
            out += line + '\n';
        }
    }
    // Reached on timeout or exit without "PORT"; `port_` stays 0, so `running()` is false.
    error_ = QString::fromUtf8(out + process_.readAllStandardError());
}

LocalServer::~LocalServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Closing stdin asks the script to stop; it is killed only if still running after 5 s.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString LocalServer::httpBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

int ClosedLocalPort()
{
    QTemporaryDir dir;
    int port = 0;
    {
        LocalServer server(QStringLiteral("http_server.py"), {dir.path(), dir.filePath(QStringLiteral("log"))});
        port = server.port();
    }
    return port;
}

QStringList TodaysErrorLogEntries()
{
    QFile f(ExePath(QStringLiteral("ErrorLog/") + TodayText() + QStringLiteral(".txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // The log is read as UTF-16; an odd trailing byte is dropped by the /2.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    QStringList entries;
    for (QString line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        line.remove(QChar(0xFEFF));
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}


SilentTcpPort::SilentTcpPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 in `sin_port` lets the kernel pick one, which `getsockname` reads back; failure
    // leaves `port_` 0.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), len) == 0 && ::listen(fd_, 16) == 0
        && ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

SilentTcpPort::~SilentTcpPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SilentTcpPort::connected() const
{
    pollfd p{fd_, POLLIN, 0};
    // A zero-timeout poll reports POLLIN when a connection waits in the backlog.
    return fd_ >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}
