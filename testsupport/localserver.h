#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// A test server written in Python (from the Debian packages the install
// script lists), listening on an ephemeral port of 127.0.0.1: a script of
// core/tests/servers by its name ("http_server.py"), or any other by its
// path below the source tree ("sms/tests/servers/fake_gateway.py"). The
// script prints "PORT <n>" once it listens and serves until its standard
// input is closed.
// It is started by the constructor and stopped by the destructor (its
// standard input is closed, then it is killed if it lingers), so each test
// owns its servers and parallel test runs never share a port.
class LocalServer
{
public:
    LocalServer(const QString &script, const QStringList &args);
    ~LocalServer();
    LocalServer(const LocalServer &) = delete;
    LocalServer &operator=(const LocalServer &) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    QString error() const { return error_; }
    // "http://127.0.0.1:<port>"
    QString httpBase() const;

private:
    QProcess process_;
    int port_ = 0;
    QString error_;
};

// A port on 127.0.0.1 where nothing listens (a server was started and
// stopped on it).
int ClosedLocalPort();

// The entries of today's error log, without their byte-order marks.
QStringList TodaysErrorLogEntries();

// A TCP port of 127.0.0.1 that takes connections and never says a word (an
// FTP server that does not greet, a gateway that does not answer): the
// connections wait in its backlog, never read, never closed while it lives.
class SilentTcpPort
{
public:
    SilentTcpPort();
    ~SilentTcpPort();
    SilentTcpPort(const SilentTcpPort &) = delete;
    SilentTcpPort &operator=(const SilentTcpPort &) = delete;

    int port() const { return port_; }
    // Whether a connection has come (it stays in the backlog).
    bool connected() const;

private:
    int fd_ = -1;
    int port_ = 0;
};
