#include "core/net/curlsession.h"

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

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CurlSession::CurlSession() : library_(CurlLibrary::Program()), api_(library_.api())
{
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
    if (failed_ || ended_)
        dropConnections();
    if (curl_)
        api_.easy_cleanup(curl_);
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
    return library_.loaded() ? QStringLiteral("cannot create the %1 client").arg(client) : library_.error();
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
    if (control)
        installProgress();
}

void CurlSession::watchStall(int seconds, bool fromStart)
{
    stallLimitMs_ = qint64(seconds) * 1000;
    stallFromStart_ = fromStart;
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
    const qint64 acknowledged = ulnow > 0 ? qMax<qint64>(0, qint64(ulnow) - s->unacknowledgedBytes()) : 0;
    if (s->lastActivityMs_ < 0 && (s->stallFromStart_ || ulnow > 0))
        s->lastActivityMs_ = now;
    if (acknowledged != s->acknowledged_) {
        s->acknowledged_ = acknowledged;
        if (s->lastActivityMs_ >= 0)
            s->lastActivityMs_ = now;
    } else if (s->stallLimitMs_ > 0 && s->lastActivityMs_ >= 0
               && now - s->lastActivityMs_ + sinceLastLook > s->stallLimitMs_) {
        s->stalled_ = true;
        return s->end();
    }
    if (s->control_ && s->control_->progress && s->report_) {
        const qint64 total = ultotal > 0 ? qint64(ultotal) : s->sourceEnded_ ? s->handedOver_ : 0;
        s->control_->progress(s->stage_, acknowledged, total);
    }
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
    if (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0 && ::shutdown(socket, SHUT_WR) == 0) {
        s->lingering_.append(socket);
        return 0;
    }
    return ::close(socket);
}

void CurlSession::closeLingering()
{
    for (const curl_socket_t socket : std::as_const(lingering_))
        ::close(socket);
    lingering_.clear();
}

qint64 CurlSession::unacknowledgedBytes() const
{
    qint64 queued = 0;
    for (const curl_socket_t socket : sockets_ + lingering_) {
        int n = 0;
        if (::ioctl(socket, SIOCOUTQ, &n) == 0 && n > 0)
            queued += n;
    }
    return queued;
}

void CurlSession::dropConnections()
{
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
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
    if (type == CURLINFO_HEADER_IN) {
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
    return std::any_of(dialogue_.cbegin(), dialogue_.cend(),
                       [&](const Line &l) { return !l.fromServer && l.text == verb.toUpper(); });
}

QString CurlSession::lastServerReply() const
{
    QStringList lines;
    qsizetype i = dialogue_.size() - 1;
    while (i >= 0 && dialogue_[i].fromServer)
        lines.prepend(dialogue_[i--].text);
    return lines.join(u' ');
}

CURLcode CurlSession::perform()
{
    error_[0] = '\0';
    bodyOverflow_ = false;
    lastActivityMs_ = lastLookMs_ = -1;
    acknowledged_ = -1;
    handedOver_ = 0;
    sourceEnded_ = stalled_ = ended_ = interrupted_ = false;
    const CURLcode code = api_.easy_perform(curl_);
    closeLingering();
    failed_ = code != CURLE_OK;
    return code;
}

QString CurlSession::errorText(CURLcode code) const
{
    if (bodyOverflow_)
        return QStringLiteral("reply too large");
    if (interrupted_)
        return QStringLiteral("interrupted");
    if (stalled_)
        return QStringLiteral("the server acknowledged no data and gave no reply for %1 s").arg(stallLimitMs_ / 1000);
    const QString detail = QString::fromUtf8(error_).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(api_.easy_strerror(code)) : detail;
}

QString CurlSession::failureText(CURLcode code) const
{
    const QString reply = lastServerReply();
    if (code == CURLE_LOGIN_DENIED && !reply.isEmpty())
        return reply;
    QString text = errorText(code);
    if (!reply.isEmpty() && (reply.startsWith(u'4') || reply.startsWith(u'5')) && !text.contains(reply))
        text += QStringLiteral(" (") + reply + u')';
    return text;
}

bool ValidHostName(const QString &host)
{
    QString h = host;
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
    return host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
}

QString RedactedUrl(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return QStringLiteral("(invalid address)");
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
