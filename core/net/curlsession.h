#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/net/curllibrary.h"
#include "core/net/transfercontrol.h"

#include <functional>
#include <type_traits>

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
    // library that could not be loaded, else that the client (e.g. "HTTP")
    // could not be made.
    QString unavailableText(const QString &client) const;

    // An option of the handle: a long, a curl_off_t or a pointer (object,
    // text or callback), as libcurl reads it.
    template <typename T>
    CURLcode set(CURLoption option, T value) const
    {
        static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>,
                      "libcurl options take a long, a curl_off_t or a pointer");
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
    // FTP commands sent before the transfer (CURLOPT_QUOTE).
    void setQuoteCommands(const QStringList &commands);

    // Collect the reply body (HTTP) into body(), at most maxBytes.
    void collectBody(qsizetype maxBytes);
    const QByteArray &body() const { return body_; }

    // Record the server's reply lines and the verbs of the commands sent.
    void recordDialogue();
    // The reply lines the server sent after the last command with this verb
    // ("OPTS", "FEAT"); empty when that command was not sent.
    QStringList repliesTo(const QString &verb) const;
    // The server's last reply (all its lines joined by a blank), or empty.
    QString lastServerReply() const;

    CURLcode perform();
    // The error of the last perform: libcurl's detailed text, else its
    // general text for the code.
    QString errorText(CURLcode code) const;
    // What a failed SMTP or FTP transfer tells the operator: for a refused
    // login the server's reply, else the error with the server's last reply
    // when that was a refusal (4xx or 5xx).
    QString failureText(CURLcode code) const;

    // Reading the upload from a callback: fill at most `size` bytes and
    // return how many (0 at the end, -1 on failure).
    void setUploadSource(std::function<qint64(char *data, qint64 size)> source);
    // Reports the upload's progress to the control (when given) and ends the
    // transfer (CURLE_ABORTED_BY_CALLBACK) once it is skipped.
    void followUpload(TransferControl *control, TransferStage stage);

private:
    static size_t WriteBody(char *data, size_t size, size_t count, void *self);
    static size_t ReadUpload(char *data, size_t size, size_t count, void *self);
    static int Debug(CURL *, curl_infotype type, char *data, size_t size, void *self);
    static int Progress(void *self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow);

    curl_slist *makeList(const QStringList &items) const;

    const CurlLibrary &library_;
    const CurlApi &api_;
    CURL *curl_ = nullptr;
    curl_slist *headers_ = nullptr;
    curl_slist *recipients_ = nullptr;
    curl_slist *quote_ = nullptr;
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
    TransferStage stage_ = TransferStage::Upload;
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
