#include "core/net/curlsession.h"

#include <QRegularExpression>
#include <QUrl>

CurlSession::CurlSession() : library_(CurlLibrary::Program()), api_(library_.api())
{
    if (!library_.loaded())
        return;
    curl_ = api_.easy_init();
    if (!curl_)
        return;
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, static_cast<char *>(error_));
}

CurlSession::~CurlSession()
{
    if (!library_.loaded())
        return;
    if (curl_)
        api_.easy_cleanup(curl_);
    api_.slist_free_all(headers_);
    api_.slist_free_all(recipients_);
    api_.slist_free_all(quote_);
}

QString CurlSession::unavailableText(const QString &client) const
{
    return library_.loaded() ? QStringLiteral("cannot create the %1 client").arg(client) : library_.error();
}

curl_slist *CurlSession::makeList(const QStringList &items) const
{
    curl_slist *list = nullptr;
    for (const QString &item : items) {
        curl_slist *next = api_.slist_append(list, item.toUtf8().constData());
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

void CurlSession::setQuoteCommands(const QStringList &commands)
{
    api_.slist_free_all(quote_);
    quote_ = makeList(commands);
    set(CURLOPT_QUOTE, quote_);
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
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

void CurlSession::followUpload(TransferControl *control, TransferStage stage)
{
    control_ = control;
    stage_ = stage;
    if (!control)
        return;
    set(CURLOPT_XFERINFOFUNCTION, &CurlSession::Progress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
}

int CurlSession::Progress(void *self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *s = static_cast<CurlSession *>(self);
    if (!s->control_)
        return 0;
    if (s->control_->skipped())
        return 1; // ends the transfer
    if (s->control_->progress)
        s->control_->progress(s->stage_, static_cast<qint64>(ulnow), static_cast<qint64>(ultotal));
    return s->control_->skipped() ? 1 : 0;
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
    return api_.easy_perform(curl_);
}

QString CurlSession::errorText(CURLcode code) const
{
    if (bodyOverflow_)
        return QStringLiteral("reply too large");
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
