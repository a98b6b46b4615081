#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/net/curllibrary.h"
#include "core/net/transfercontrol.h"

#include <functional>
#include <type_traits>

class Interruption;

// One libcurl easy handle with what every network helper of the program sets
// up the same way: the library loaded and initialised once (on first use; see
// CurlLibrary), no signals (the helpers run on worker threads), an error
// buffer, a reply body collector and, for SMTP and FTP, a record of the
// server's reply lines.
//
// The record keeps only what the server said; commands sent (which carry the
// login) are remembered by their verb alone, so nothing here can leak a
// password into a message or a log.
class CurlSession
{
public:
    CurlSession();
    ~CurlSession();
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    bool valid() const { return curl_ != nullptr; }
    // Why the session is not valid, for the operator and the log: the
    // library that could not be loaded, else that the client (e.g. "邮件")
    // could not be made.
    QString unavailableText(const QString &client) const;

    // An option of the handle: a long, a curl_off_t or a pointer (object,
    // text or callback), as libcurl reads it.
    template <typename T>
    CURLcode set(CURLoption option, T value)
    {
        static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>,
                      "libcurl options take a long, a curl_off_t or a pointer");
        if constexpr (std::is_same_v<T, long>)
            noteLimit(option, value);
        return api_.easy_setopt(curl_, option, value);
    }
    // A figure of the last transfer (CURLINFO_RESPONSE_CODE, ...).
    template <typename T>
    CURLcode info(CURLINFO what, T *value) const
    {
        return api_.easy_getinfo(curl_, what, value);
    }

    // An http or https address to fetch; redirects are followed, to http and
    // https addresses only, at most ten.
    void setWebAddress(const QString &url);
    // Extra request headers (HTTP) or message headers; kept alive here.
    void setHeaders(const QStringList &headers);
    // Recipients of an SMTP transfer.
    void setMailRecipients(const QStringList &addresses);
    // FTP commands sent before the transfer (CURLOPT_QUOTE) and after it
    // succeeded (CURLOPT_POSTQUOTE), as the bytes the server reads (names in
    // its character set).
    void setQuoteCommands(const QList<QByteArray> &commands);
    void setPostQuoteCommands(const QList<QByteArray> &commands);

    // Collect the reply body (HTTP) into body(), at most maxBytes.
    void collectBody(qsizetype maxBytes);
    const QByteArray &body() const { return body_; }

    // Record the server's reply lines and the verbs of the commands sent.
    void recordDialogue();
    // The reply lines the server sent after the last command with this verb
    // ("OPTS", "FEAT"); empty when that command was not sent.
    QStringList repliesTo(const QString &verb) const;
    // Whether a command with this verb was sent.
    bool sent(const QString &verb) const;
    // The server's last reply (all its lines joined by a blank), or empty.
    QString lastServerReply() const;

    CURLcode perform();
    // The error of the last perform in the operator's words (Chinese), with
    // the limit that passed or the reason: a reply over its limit, an end
    // by the exit, a stall (what the server had acknowledged of what went
    // out), a time limit (which one), a name that does not resolve or a
    // server that cannot be reached (which), else CurlErrorText.
    QString errorText(CURLcode code) const;
    // What a failed SMTP or FTP transfer tells the operator: the error,
    // followed by the server's last reply when that was a refusal (4xx or
    // 5xx): "服务器拒绝登录：用户名或密码不正确（服务器回复：535 …）".
    QString failureText(CURLcode code) const;

    // Reading the upload from a callback: fill at most `size` bytes and
    // return how many (0 at the end, -1 on failure).
    void setUploadSource(std::function<qint64(char *data, qint64 size)> source);
    // Reports the upload's progress to the control (when given) and ends the
    // transfer (CURLE_ABORTED_BY_CALLBACK) once it is skipped. What it
    // reports as sent is what the server's side of the connection has
    // acknowledged (the bytes handed to the socket less those still waiting
    // in its send queue), not what the socket took; once the source has
    // ended, the total is what it gave. Without `report` only the skip is
    // followed (a step after the transfer that has no bytes to tell).
    void followUpload(TransferControl *control, TransferStage stage, bool report = true);
    // Ends a transfer in which nothing happens for `seconds`: no byte of the
    // upload acknowledged by the server and no reply line from it. With
    // `fromStart` the watch runs from the start of each perform (mail, FTP:
    // every wait of the dialogue is held to it, the greeting included);
    // otherwise from the first byte of the upload on, including the wait for
    // the server's answer after the data. A transfer
    // so ended, or skipped, also leaves out the waits of its goodbye (QUIT).
    void watchStall(int seconds, bool fromStart);
    // The last perform ended by that watch.
    bool stalled() const { return stalled_; }
    // Ends the transfer as soon as `stop` (when given) is interrupted; the
    // transfer looks at it at every progress call (about once a second
    // while it waits, more often while data flows).
    void stopOn(const Interruption *stop);
    // Ends every open connection at once: a goodbye still to be said fails
    // instead of waiting for its reply (done by the destructor after a
    // failed perform).
    void dropConnections();

private:
    static size_t WriteBody(char *data, size_t size, size_t count, void *self);
    static size_t ReadUpload(char *data, size_t size, size_t count, void *self);
    static int Debug(CURL *, curl_infotype type, char *data, size_t size, void *self);
    static int Progress(void *self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow);
    static curl_socket_t OpenSocket(void *self, curlsocktype purpose, curl_sockaddr *address);
    static int CloseSocket(void *self, curl_socket_t socket);
    void installProgress();
    // Ends the running transfer from the progress call (stalled or skipped).
    int end();
    // Bytes handed to the open sockets that their peers have not acknowledged.
    qint64 unacknowledgedBytes() const;

    // Remembers the time limits set, to name the one that passed.
    void noteLimit(CURLoption option, long value);
    QString stallText() const;
    QString timeoutText() const;
    // host[:port] of the address the last perform used.
    QString serverName() const;

    curl_slist *makeList(const QStringList &items) const;
    curl_slist *makeList(const QList<QByteArray> &items) const;

    const CurlLibrary &library_;
    const CurlApi &api_;
    CURL *curl_ = nullptr;
    curl_slist *headers_ = nullptr;
    curl_slist *recipients_ = nullptr;
    curl_slist *quote_ = nullptr;
    curl_slist *postQuote_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
    QByteArray body_;
    qsizetype maxBody_ = 0;
    bool bodyOverflow_ = false;
    struct Line
    {
        bool fromServer;
        QString text; // a reply line, or the verb of a command
    };
    QList<Line> dialogue_;
    std::function<qint64(char *, qint64)> upload_;
    TransferControl *control_ = nullptr;
    const Interruption *stop_ = nullptr;
    TransferStage stage_ = TransferStage::Upload;
    bool report_ = true;
    QList<curl_socket_t> sockets_; // open, made by OpenSocket
    QList<curl_socket_t> lingering_; // closed by libcurl with data on its way
    void closeLingering();
    qint64 stallLimitMs_ = 0;
    bool stallFromStart_ = false;
    qint64 lastActivityMs_ = -1; // -1: not watching yet
    qint64 lastLookMs_ = -1;     // the last progress call
    qint64 acknowledged_ = -1;
    qint64 handedOver_ = 0; // bytes the source gave
    qint64 total_ = 0;      // the upload's size, once known
    bool heard_ = false;    // a reply line came in the last perform
    long connectLimitMs_ = 0, totalLimitMs_ = 0, noDataLimitS_ = 0, replyLimitS_ = 0;
    bool sourceEnded_ = false;
    bool stalled_ = false;
    bool interrupted_ = false; // the last perform ended by stop_
    bool ended_ = false; // stalled or skipped: every later progress call ends it
    bool failed_ = false; // the last perform failed
};

// Whether the address begins with http:// or https:// (any case).
bool IsWebAddress(const QString &url);

// A server name or IP address fit to put into an address: letters, digits,
// "-", "." and, for IPv6, ":" (optionally in brackets).
bool ValidHostName(const QString &host);
// The host as it stands in an address (an IPv6 address in brackets).
QString HostForUrl(const QString &host);

// scheme://host[:port]/path of a URL, without user, password, query or
// fragment: what may be written to a log about an address.
QString RedactedUrl(const QString &url);
