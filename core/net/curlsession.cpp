/*
 * Wraps one libcurl easy handle for the mail and FTP code. It owns the string lists passed as
 * options, supplies upload data, can collect a response body, watches progress and records the
 * command dialogue. Sockets are opened and closed through the session's own callbacks, so it knows
 * its live connections. It can shut them to end a transfer without waiting for a goodbye, and read
 * their send queues so only bytes the peer acknowledged count as progress. perform resets the
 * per-transfer state before each run. Afterwards failureText turns the result code and the
 * recorded state into the operator's text.
 */
#include "core/net/curlsession.h"

#include "core/net/curlerrors.h"
#include "core/util/interruption.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A steady clock, so changes to the wall clock cannot fake or hide a stall.
qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CurlSession::CurlSession() : library_(CurlLibrary::Program()), api_(library_.api())
{
    // Without the library or a handle the session is left with no handle; unavailableText then
    // gives the reason.
    if (!library_.loaded())
        return;
    curl_ = api_.easy_init();
    if (!curl_)
        return;
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, static_cast<char *>(error_));
    // The sockets are made and closed here, so that the session knows its
    // open connections (send queues, an end without goodbye).
    set(CURLOPT_OPENSOCKETFUNCTION, &CurlSession::OpenSocket);
    set(CURLOPT_OPENSOCKETDATA, this);
    set(CURLOPT_CLOSESOCKETFUNCTION, &CurlSession::CloseSocket);
    set(CURLOPT_CLOSESOCKETDATA, this);
}

CurlSession::~CurlSession()
{
    if (!library_.loaded())
        return;
    // After a failure or an ended transfer the connections are shut first, so the cleanup does not
    // wait for a reply to a goodbye.
    if (failed_ || ended_)
        dropConnections();
    if (curl_)
        api_.easy_cleanup(curl_);
    // Sockets still listed are ones the close callback never saw. The string lists are freed only
    // after easy_cleanup, because the handle points at them until then.
    for (const curl_socket_t socket : std::as_const(sockets_))
        ::close(socket);
    closeLingering();
    api_.slist_free_all(headers_);
    api_.slist_free_all(recipients_);
    api_.slist_free_all(quote_);
    api_.slist_free_all(postQuote_);
}

QString CurlSession::unavailableText(const QString &client) const
{
    // With the library loaded, the failure was the handle itself, and the text names the client.
    // Otherwise it is the library's load error.
    return library_.loaded() ? QStringLiteral("无法创建%1连接（网络库初始化失败）").arg(client) : library_.error();
}

// Records the limits that the time-out texts name, kept in milliseconds for connect and total and
// in seconds for the others. Example: CONNECTTIMEOUT 15 is stored as 15000.
void CurlSession::noteLimit(CURLoption option, long value)
{
    switch (option) {
    case CURLOPT_CONNECTTIMEOUT_MS: connectLimitMs_ = value; break;
    case CURLOPT_CONNECTTIMEOUT: connectLimitMs_ = value * 1000; break;
    case CURLOPT_TIMEOUT_MS: totalLimitMs_ = value; break;
    case CURLOPT_TIMEOUT: totalLimitMs_ = value * 1000; break;
    case CURLOPT_LOW_SPEED_TIME: noDataLimitS_ = value; break;
    case CURLOPT_SERVER_RESPONSE_TIMEOUT: replyLimitS_ = value; break;
    default: break;
    }
}

curl_slist *CurlSession::makeList(const QStringList &items) const
{
    QList<QByteArray> bytes;
    for (const QString &item : items)
        bytes.append(item.toUtf8());
    return makeList(bytes);
}

curl_slist *CurlSession::makeList(const QList<QByteArray> &items) const
{
    // If an append fails, the partial list is freed and null is returned, which clears the option.
    // An empty list also gives null.
    curl_slist *list = nullptr;
    for (const QByteArray &item : items) {
        curl_slist *next = api_.slist_append(list, item.constData());
        if (!next) {
            api_.slist_free_all(list);
            return nullptr;
        }
        list = next;
    }
    return list;
}

void CurlSession::setHeaders(const QStringList &headers)
{
    // The session owns each list. The previous one is freed, and the option is pointed at the new
    // one.
    api_.slist_free_all(headers_);
    headers_ = makeList(headers);
    set(CURLOPT_HTTPHEADER, headers_);
}

void CurlSession::setMailRecipients(const QStringList &addresses)
{
    api_.slist_free_all(recipients_);
    recipients_ = makeList(addresses);
    set(CURLOPT_MAIL_RCPT, recipients_);
}

void CurlSession::setQuoteCommands(const QList<QByteArray> &commands)
{
    api_.slist_free_all(quote_);
    quote_ = makeList(commands);
    set(CURLOPT_QUOTE, quote_);
}

void CurlSession::setPostQuoteCommands(const QList<QByteArray> &commands)
{
    api_.slist_free_all(postQuote_);
    postQuote_ = makeList(commands);
    set(CURLOPT_POSTQUOTE, postQuote_);
}

void CurlSession::collectBody(qsizetype maxBytes)
{
    maxBody_ = maxBytes;
    set(CURLOPT_WRITEFUNCTION, &CurlSession::WriteBody);
    set(CURLOPT_WRITEDATA, this);
}

size_t CurlSession::WriteBody(char *data, size_t size, size_t count, void *self)
{
    auto *s = static_cast<CurlSession *>(self);
    const size_t n = size * count;
    // Example: with a 1 MiB limit, a body of 1,048,000 bytes and a chunk of 1,000 makes 1,049,000,
    // which is over 1,048,576. The chunk is refused, and what was collected before it stays.
    if (s->body_.size() + static_cast<qsizetype>(n) > s->maxBody_) {
        s->bodyOverflow_ = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    s->body_.append(data, static_cast<qsizetype>(n));
    return n;
}

void CurlSession::setUploadSource(std::function<qint64(char *, qint64)> source)
{
    upload_ = std::move(source);
    set(CURLOPT_READFUNCTION, &CurlSession::ReadUpload);
    set(CURLOPT_READDATA, this);
}

size_t CurlSession::ReadUpload(char *data, size_t size, size_t count, void *self)
{
    auto *s = static_cast<CurlSession *>(self);
    // The source returns the bytes it gave. A positive count is added to handedOver_, 0 marks the
    // end of the data, and a negative count aborts the transfer. With no source set, the upload is
    // empty.
    const qint64 n = s->upload_ ? s->upload_(data, static_cast<qint64>(size * count)) : 0;
    if (n > 0)
        s->handedOver_ += n;
    else if (n == 0)
        s->sourceEnded_ = true;
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

void CurlSession::followUpload(TransferControl *control, TransferStage stage, bool report)
{
    control_ = control;
    stage_ = stage;
    report_ = report;
    // Progress is installed only when there is a control to follow. report false keeps the skip
    // checks but sends no progress calls.
    if (control)
        installProgress();
}

void CurlSession::watchStall(int seconds, bool fromStart)
{
    stallLimitMs_ = qint64(seconds) * 1000;
    stallFromStart_ = fromStart;
    // The stall check lives in Progress, so watching always installs it. fromStart starts the
    // clock at the first look, not at the first uploaded byte.
    installProgress();
}

void CurlSession::stopOn(const Interruption *stop)
{
    stop_ = stop;
    if (stop)
        installProgress();
}

void CurlSession::installProgress()
{
    set(CURLOPT_XFERINFOFUNCTION, &CurlSession::Progress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
}

// The checks run in this order: program interruption, then a transfer already ended or skipped,
// then the stall watch, then the progress report.
int CurlSession::Progress(void *self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *s = static_cast<CurlSession *>(self);
    if (s->stop_ && s->stop_->interrupted()) {
        s->interrupted_ = true;
        return s->end();
    }
    if (s->ended_ || (s->control_ && s->control_->skipped()))
        return s->end();
    const qint64 now = NowMs();
    // libcurl looks in about once a second while it waits: the watch ends
    // the transfer at the last look before the limit would pass.
    const qint64 sinceLastLook = s->lastLookMs_ < 0 ? 0 : qBound(qint64(0), now - s->lastLookMs_, qint64(1000));
    s->lastLookMs_ = now;
    // Bytes libcurl counts as uploaded minus those still in the socket send queues. Example:
    // 100000 uploaded with 30000 queued gives 70000.
    const qint64 acknowledged = ulnow > 0 ? qMax<qint64>(0, qint64(ulnow) - s->unacknowledgedBytes()) : 0;
    if (s->lastActivityMs_ < 0 && (s->stallFromStart_ || ulnow > 0))
        s->lastActivityMs_ = now;
    // acknowledged_ starts at -1, so the first look always counts as a change and never as a
    // stall.
    if (acknowledged != s->acknowledged_) {
        s->acknowledged_ = acknowledged;
        if (s->lastActivityMs_ >= 0)
            s->lastActivityMs_ = now;
    } else if (s->stallLimitMs_ > 0 && s->lastActivityMs_ >= 0
               && now - s->lastActivityMs_ + sinceLastLook > s->stallLimitMs_) {
        s->stalled_ = true;
        return s->end();
    }
    // The total is libcurl's upload size when known. Once the source has ended, it is the bytes
    // handed over; until then it is 0, meaning unknown.
    s->total_ = ultotal > 0 ? qint64(ultotal) : s->sourceEnded_ ? s->handedOver_ : 0;
    if (s->control_ && s->control_->progress && s->report_)
        s->control_->progress(s->stage_, acknowledged, s->total_);
    // Checked again after the report, so a skip made inside the progress call ends the transfer at
    // once.
    return s->control_ && s->control_->skipped() ? s->end() : 0;
}

int CurlSession::end()
{
    // The connections end now, so that no goodbye waits for a reply.
    if (!ended_)
        dropConnections();
    ended_ = true;
    return 1; // ends the transfer (CURLE_ABORTED_BY_CALLBACK)
}

curl_socket_t CurlSession::OpenSocket(void *self, curlsocktype, curl_sockaddr *address)
{
    auto *s = static_cast<CurlSession *>(self);
    // SOCK_CLOEXEC keeps the connection out of any child process the program starts.
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        s->sockets_.append(socket);
    return socket;
}

int CurlSession::CloseSocket(void *self, curl_socket_t socket)
{
    auto *s = static_cast<CurlSession *>(self);
    s->sockets_.removeOne(socket);
    // A connection that still has data on its way (an FTP upload's data
    // connection, closed by libcurl once it has handed over the last byte)
    // only ends its sending here; it is kept until the perform ends, so that
    // what the server acknowledges is still seen while its answer is awaited.
    int queued = 0;
    // SIOCOUTQ gives the bytes still waiting in the send queue. When some remain, only the sending
    // side is shut and the socket is kept; 0 tells libcurl the close succeeded.
    if (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0 && ::shutdown(socket, SHUT_WR) == 0) {
        s->lingering_.append(socket);
        return 0;
    }
    return ::close(socket);
}

void CurlSession::closeLingering()
{
    // Runs after each perform and in the destructor, the only places lingering sockets end.
    for (const curl_socket_t socket : std::as_const(lingering_))
        ::close(socket);
    lingering_.clear();
}

qint64 CurlSession::unacknowledgedBytes() const
{
    qint64 queued = 0;
    // Covers both live and lingering sockets, since an FTP data connection may already be handed
    // back while its last bytes are unacknowledged.
    for (const curl_socket_t socket : sockets_ + lingering_) {
        int n = 0;
        if (::ioctl(socket, SIOCOUTQ, &n) == 0 && n > 0)
            queued += n;
    }
    return queued;
}

void CurlSession::dropConnections()
{
    // shutdown rather than close: any blocked read or write returns at once, while the descriptors
    // stay open until libcurl or the session closes them.
    for (const curl_socket_t socket : sockets_ + lingering_)
        ::shutdown(socket, SHUT_RDWR);
}

void CurlSession::recordDialogue()
{
    set(CURLOPT_DEBUGFUNCTION, &CurlSession::Debug);
    set(CURLOPT_DEBUGDATA, this);
    set(CURLOPT_VERBOSE, 1L);
}

int CurlSession::Debug(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    auto *s = static_cast<CurlSession *>(self);
    // Only protocol lines are kept; payload data is ignored.
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
    if (type == CURLINFO_HEADER_IN) {
        s->heard_ = true;
        // A server line refreshes the stall clock once it has started.
        if (s->lastActivityMs_ >= 0)
            s->lastActivityMs_ = NowMs(); // the server spoke
        for (const QString &line : text.split(QStringLiteral("\n")))
            s->dialogue_.append({true, line.trimmed()});
    } else {
        // Only a command's verb is kept ("PASS secret" is remembered as
        // "PASS"); a line that is no command (a login sent in Base64) as "".
        const QString verb = text.section(u' ', 0, 0).toUpper();
        static const QRegularExpression command(QStringLiteral("^[A-Z]{3,8}$"));
        s->dialogue_.append({false, command.match(verb).hasMatch() ? verb : QString()});
    }
    return 0;
}

// Finds the last command equal to the verb, upper-cased, and returns the server lines that follow
// it up to the next command. Example: [FEAT, "211-Features:", "UTF8", "211 End"] gives the three
// replies. The dialogue is not cleared by perform, so earlier performs count.
QStringList CurlSession::repliesTo(const QString &verb) const
{
    QStringList replies;
    qsizetype i = dialogue_.size() - 1;
    while (i >= 0 && (dialogue_[i].fromServer || dialogue_[i].text != verb.toUpper()))
        --i;
    if (i < 0)
        return replies;
    for (++i; i < dialogue_.size() && dialogue_[i].fromServer; ++i)
        replies.append(dialogue_[i].text);
    return replies;
}

bool CurlSession::sent(const QString &verb) const
{
    // Looks through the whole dialogue across performs, not only the last one.
    return std::any_of(dialogue_.cbegin(), dialogue_.cend(),
                       [&](const Line &l) { return !l.fromServer && l.text == verb.toUpper(); });
}

QString CurlSession::lastServerReply() const
{
    QStringList lines;
    qsizetype i = dialogue_.size() - 1;
    // Collects only the server lines after the last command; when a command is the last entry, the
    // reply is empty.
    while (i >= 0 && dialogue_[i].fromServer)
        lines.prepend(dialogue_[i--].text);
    return lines.join(u' ');
}

CURLcode CurlSession::perform()
{
    // Every per-transfer flag and counter starts over, so the texts describe only this perform.
    error_[0] = '\0';
    bodyOverflow_ = false;
    lastActivityMs_ = lastLookMs_ = -1;
    acknowledged_ = -1;
    handedOver_ = total_ = 0;
    sourceEnded_ = stalled_ = ended_ = interrupted_ = heard_ = false;
    const CURLcode code = api_.easy_perform(curl_);
    closeLingering();
    // Remembered for the destructor, which then shuts the connections first.
    failed_ = code != CURLE_OK;
    return code;
}

namespace {

// A limit in seconds as the texts name it ("5", "0.5").
QString Seconds(qint64 ms)
{
    // Example: 5000 gives "5", 500 gives "0.5", 1500 gives "1.5".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0, 'f', 1);
}

// A server's name as the texts quote it; nothing for none.
QString Quoted(const QString &server)
{
    return server.isEmpty() ? QString() : QStringLiteral("“%1”").arg(server);
}

} // namespace

QString CurlSession::serverName() const
{
    char *address = nullptr;
    if (api_.easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || !address)
        return {};
    const QUrl url(QString::fromUtf8(address));
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(HostForUrl(url.host())).arg(url.port()) : url.host();
}

QString CurlSession::stallText() const
{
    const QString limit = Seconds(stallLimitMs_);
    // Nothing was sent and nothing heard on this perform. The text depends on whether any earlier
    // perform heard the server: if none did, not even a greeting came.
    if (handedOver_ == 0 && !heard_) {
        // nothing on this connection at all; on a new one not even a greeting
        const bool everHeard = std::any_of(dialogue_.cbegin(), dialogue_.cend(), [](const Line &l) { return l.fromServer; });
        return everHeard ? QStringLiteral("服务器 %1 秒内没有任何回复").arg(limit)
                         : QStringLiteral("服务器连接后 %1 秒内没有任何应答（未发出欢迎信息）").arg(limit);
    }
    if (handedOver_ == 0)
        return QStringLiteral("服务器 %1 秒内没有回复").arg(limit);
    const qint64 acknowledged = qMax<qint64>(0, acknowledged_);
    // Everything was acknowledged, so the wait was for the server's confirmation after the data.
    if (total_ > 0 && acknowledged >= total_)
        return QStringLiteral("数据已全部发出（%1 / %2），但服务器 %3 秒内没有回复确认收到")
            .arg(TransferSizeText(acknowledged), TransferSizeText(total_), limit);
    return QStringLiteral("已发送 %1%2 后，服务器 %3 秒内没有再确认收到数据，也没有回复")
        .arg(TransferSizeText(acknowledged), total_ > 0 ? QStringLiteral(" / ") + TransferSizeText(total_) : QString(),
             limit);
}

QString CurlSession::timeoutText() const
{
    curl_off_t connectedUs = 0, totalUs = 0;
    api_.easy_getinfo(curl_, CURLINFO_CONNECT_TIME_T, &connectedUs);
    api_.easy_getinfo(curl_, CURLINFO_TOTAL_TIME_T, &totalUs);
    const QString named = Quoted(serverName());
    // A connect time of 0 means the connection never came up.
    if (connectedUs == 0 && connectLimitMs_ > 0)
        return QStringLiteral("连接服务器%1超过 %2 秒仍未成功：请检查服务器地址、端口和本机的网络连接")
            .arg(named, Seconds(connectLimitMs_));
    // A total time within 250 ms of the total limit is read as that limit. Example: a 3000 ms
    // limit and 2800 ms elapsed gives 2800 ≥ 2750.
    if (totalLimitMs_ > 0 && totalUs / 1000 >= totalLimitMs_ - 250)
        return QStringLiteral("服务器%1超过 %2 秒的时限仍未完成回复").arg(named, Seconds(totalLimitMs_));
    if (stallLimitMs_ > 0) // the idle limit of a watched transfer passed with the watch's
        return stallText();
    if (noDataLimitS_ > 0)
        return QStringLiteral("服务器%1 %2 秒内没有传来任何数据").arg(named, Seconds(noDataLimitS_ * 1000));
    if (replyLimitS_ > 0)
        return QStringLiteral("服务器%1 %2 秒内没有回复").arg(named, Seconds(replyLimitS_ * 1000));
    return CurlErrorText(CURLE_OPERATION_TIMEDOUT);
}

QString CurlSession::errorText(CURLcode code) const
{
    // Overflow, interruption and stall come before the code, since each of those also ends in a
    // generic libcurl code.
    if (bodyOverflow_)
        return QStringLiteral("服务器的回复超过 %1 MB 的上限").arg(maxBody_ / (1024 * 1024));
    if (interrupted_)
        return QStringLiteral("程序退出，与服务器的通信已中断");
    if (stalled_)
        return stallText();
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return timeoutText();
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("无法解析服务器名称%1：请检查服务器名称和本机的网络连接")
            .arg(Quoted(serverName().section(u':', 0, 0)));
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("无法连接服务器%1：服务器未开启、端口不对或被防火墙阻止").arg(Quoted(serverName()));
    default:
        return CurlErrorText(code);
    }
}

QString CurlSession::failureText(CURLcode code) const
{
    const QString reply = lastServerReply();
    QString text = errorText(code);
    // Only replies beginning with 4 or 5 are appended, the refusal codes of SMTP and FTP.
    if (!reply.isEmpty() && (reply.startsWith(u'4') || reply.startsWith(u'5')))
        text += QStringLiteral("（服务器回复：") + reply + QStringLiteral("）");
    return text;
}

bool ValidHostName(const QString &host)
{
    QString h = host;
    // One surrounding pair of brackets is removed, then 1 to 253 ASCII letters, digits, "-", "."
    // or ":" are allowed. "[fe80::1]" passes; "mail server" fails on the space.
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    if (h.isEmpty() || h.size() > 253)
        return false;
    for (QChar c : h)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u':')))
            return false;
    return true;
}

QString HostForUrl(const QString &host)
{
    // Example: "::1" becomes "[::1]"; a host that is already bracketed or has no colon is kept as
    // it is.
    return host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
}

QString RedactedUrl(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return QStringLiteral("（无效的地址）");
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

void CurlSession::setWebAddress(const QString &url)
{
    const QByteArray address = url.toUtf8(); // libcurl keeps its own copy
    set(CURLOPT_URL, address.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
}

bool IsWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
