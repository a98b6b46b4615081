#pragma once
// A print server that accepts a connection and never answers, and a meter of
// the window thread's longest hold, for the tests of printing against it.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

// A socket that takes connections and never reads or answers one, named as
// this process's print server (CUPS_SERVER) while it lives.
class StalledPrintServer {
public:
    StalledPrintServer() : previous_(qgetenv("CUPS_SERVER")), hadServer_(qEnvironmentVariableIsSet("CUPS_SERVER"))
    {
        path_ = folder_.filePath(QStringLiteral("stalled.sock"));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path_);
        if (fd_ < 0 || size_t(name.size()) >= sizeof addr.sun_path)
            return;
        std::copy(name.begin(), name.end(), addr.sun_path);
        // a long queue: every connection is taken by the kernel, none answered
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd_, 128) == 0) {
            listening_ = true;
            qputenv("CUPS_SERVER", name);
        }
    }
    ~StalledPrintServer()
    {
        stop();
        if (hadServer_)
            qputenv("CUPS_SERVER", previous_);
        else
            qunsetenv("CUPS_SERVER");
    }
    bool ok() const { return listening_; }
    // Closes the socket: the connections waiting on it end, and with them
    // the questions left running.
    void stop()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        QFile::remove(path_);
    }

private:
    QTemporaryDir folder_;
    QString path_;
    int fd_ = -1;
    bool listening_ = false;
    QByteArray previous_;
    bool hadServer_;
};

// The longest time the window thread went without turning its events while
// it lived (a timer of that thread, every 5 ms). Against a server that never
// answers, a question asked on the window thread holds it for the whole
// bound (kPrintSystemBoundMs) at least: a hold shorter than the bound is the
// window's own work (a preview laid out, a receipt saved), which a loaded
// machine stretches (3 s for a preview under the sanitizers on two busy
// cores), and the tests compare the hold with the bound itself.
class HoldMeter {
public:
    HoldMeter()
    {
        clock_.start();
        last_ = 0;
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = qMax(longest_, now - last_);
            last_ = now;
        });
        timer_.start();
    }
    qint64 longestMs() const { return qMax(longest_, clock_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};
