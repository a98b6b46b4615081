#include "core/net/curlsession.h"

#include <QRegularExpression>
#include <QUrl>

#include <mutex>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

curl_slist *MakeList(const QStringList &items)
{
    curl_slist *list = nullptr;
    for (const QString &item : items) {
        curl_slist *next = curl_slist_append(list, item.toUtf8().constData());
        if (!next) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = next;
    }
    return list;
}

} // namespace

CurlSession::CurlSession()
{
    GlobalInit();
    curl_ = curl_easy_init();
    if (!curl_)
        return;
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
}

CurlSession::~CurlSession()
{
    if (curl_)
        curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
    curl_slist_free_all(recipients_);
    curl_slist_free_all(quote_);
}

void CurlSession::setHeaders(const QStringList &headers)
{
    curl_slist_free_all(headers_);
    headers_ = MakeList(headers);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
}

void CurlSession::setMailRecipients(const QStringList &addresses)
{
    curl_slist_free_all(recipients_);
    recipients_ = MakeList(addresses);
    curl_easy_setopt(curl_, CURLOPT_MAIL_RCPT, recipients_);
}

void CurlSession::setQuoteCommands(const QStringList &commands)
{
    curl_slist_free_all(quote_);
    quote_ = MakeList(commands);
    curl_easy_setopt(curl_, CURLOPT_QUOTE, quote_);
}

void CurlSession::collectBody(qsizetype maxBytes)
{
    maxBody_ = maxBytes;
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlSession::WriteBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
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
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &CurlSession::ReadUpload);
    curl_easy_setopt(curl_, CURLOPT_READDATA, this);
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
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &CurlSession::Progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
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
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &CurlSession::Debug);
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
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
    return curl_easy_perform(curl_);
}

QString CurlSession::errorText(CURLcode code) const
{
    if (bodyOverflow_)
        return QStringLiteral("reply too large");
    const QString detail = QString::fromUtf8(error_).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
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
    curl_easy_setopt(curl_, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 10L);
}

bool IsWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
