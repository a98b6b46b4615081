#pragma once
// A print server that takes a job and answers late, or never: a relay,
// named as this process's print server (CUPS_SERVER) while it lives, in
// front of a real one (a TestPrintServer's socket). Every question passes at
// once; on a connection that hands a job to a printer (a request giving the
// job its name, the attribute job-name: Print-Job, Create-Job) the server's
// answers are held back `holdMs` from the moment the job came, so the job is
// taken while the program, past its bound, has been told the server is
// silent. Made to never answer, the relay passes no answer from that
// request on (Hold::NeverTheJob) or from the request bringing the job's
// document on (Send-Document, the attribute last-document:
// Hold::NeverTheDocument), and closes the program's connection `holdMs`
// after it came: the server made the job (and, given its document, printed
// it), the program never heard.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class LatePrintServer {
public:
    enum class Hold { Late, NeverTheJob, NeverTheDocument };
    LatePrintServer(const QString &realSocket, int holdMs, Hold hold = Hold::Late)
        : real_(QFile::encodeName(realSocket)), holdMs_(holdMs), hold_(hold), previous_(qgetenv("CUPS_SERVER")),
          hadServer_(qEnvironmentVariableIsSet("CUPS_SERVER"))
    {
        const QByteArray path = QFile::encodeName(folder_.filePath(QStringLiteral("late.sock")));
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (listener_ < 0 || !bindTo(listener_, path) || ::listen(listener_, 64) != 0)
            return;
        listening_ = true;
        qputenv("CUPS_SERVER", path);
        accepter_ = std::thread([this] { acceptLoop(); });
    }
    ~LatePrintServer()
    {
        stop_ = true;
        if (accepter_.joinable())
            accepter_.join(); // each turn of the loops ends within 50 ms
        for (std::thread &t : relays_)
            t.join();
        if (listener_ >= 0)
            ::close(listener_);
        if (hadServer_)
            qputenv("CUPS_SERVER", previous_);
        else
            qunsetenv("CUPS_SERVER");
    }
    bool ok() const { return listening_; }
    // The requests whose answers were held (or never given).
    int held() const { return held_.load(); }

private:
    // A socket's address at `path`; false when the path is too long for one.
    static bool addressAt(const QByteArray &path, sockaddr_un &addr)
    {
        addr = {};
        addr.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof addr.sun_path)
            return false;
        std::copy(path.begin(), path.end(), addr.sun_path);
        return true;
    }
    static bool bindTo(int fd, const QByteArray &path)
    {
        sockaddr_un addr;
        return addressAt(path, addr) && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    static bool connectTo(int fd, const QByteArray &path)
    {
        sockaddr_un addr;
        return addressAt(path, addr) && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }

    void acceptLoop()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (server < 0 || !connectTo(server, real_)) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            relays_.emplace_back([this, client, server] { relay(client, server); });
        }
    }

    // Whether `bytes` from the program start the hold: the request naming a
    // job (its job-name attribute, a name value: a list of jobs asks for
    // the keyword job-name instead), or the one bringing its document.
    bool startsHold(const QByteArray &bytes) const
    {
        static const QByteArray jobName("\x42\x00\x08job-name", 11);
        static const QByteArray lastDocument("\x22\x00\x0dlast-document", 16);
        return bytes.contains(hold_ == Hold::NeverTheDocument ? lastDocument : jobName);
    }

    // Passes the bytes both ways until either side closes; the server's,
    // on a connection that handed over a job, no earlier than `holdMs`
    // after the job came (or never: the program's side closed then).
    void relay(int client, int server)
    {
        using Clock = std::chrono::steady_clock;
        std::vector<char> toClient;
        Clock::time_point release = Clock::now();
        bool holding = false, open = true;
        char buffer[65536];
        while (!stop_ && (open || !toClient.empty())) {
            if (holding && hold_ != Hold::Late && Clock::now() >= release)
                break; // never answered: the connection is cut
            pollfd p[2] = {{client, short(open ? POLLIN : 0), 0}, {server, short(open ? POLLIN : 0), 0}};
            ::poll(p, 2, 20);
            if (open && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) {
                    open = false;
                    toClient.clear(); // no one to tell
                } else {
                    if (!holding && startsHold(QByteArray::fromRawData(buffer, n))) {
                        holding = true;
                        release = Clock::now() + std::chrono::milliseconds(holdMs_);
                        ++held_;
                        if (hold_ != Hold::Late && !toClient.empty()) {
                            writeAll(client, toClient.data(), toClient.size()); // answers before it
                            toClient.clear();
                        }
                    }
                    writeAll(server, buffer, n);
                }
            }
            if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0)
                    open = false; // what was read still goes, when it may
                else
                    toClient.insert(toClient.end(), buffer, buffer + n);
            }
            if (!toClient.empty() && (!holding || (hold_ == Hold::Late && Clock::now() >= release))) {
                writeAll(client, toClient.data(), toClient.size());
                toClient.clear();
            }
        }
        ::close(client);
        ::close(server);
    }

    static void writeAll(int fd, const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            data += n;
            size -= size_t(n);
        }
    }

    QTemporaryDir folder_;
    QByteArray real_;
    int holdMs_;
    Hold hold_;
    int listener_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> held_{0};
    std::thread accepter_;
    std::vector<std::thread> relays_;
    QByteArray previous_;
    bool hadServer_;
};
