/*
 * Sends every web request through Request, which builds a fresh CurlSession with the shared
 * options, performs it and returns the collected body. HttpPost and HttpGet only pick the method,
 * limits and log code, and decode the bytes from code page 936 or UTF-8.
 */
#include "core/net/http.h"

#include "core/net/curlsession.h"
#include "core/util/codepage.h"
#include "core/util/errorlog.h"

namespace {

// Replies of the gateway and the update description are a few hundred bytes.
constexpr qsizetype kMaxReplyBytes = 16 * 1024 * 1024;

// The body of the reply, or a null array after logging the failure.
QByteArray Request(const QString &url, bool post, const QString &logCode, const HttpLimits &limits = {},
                   int *httpStatus = nullptr)
{
    // Cleared first so the caller sees 0 on every failure path, including those before any
    // request.
    if (httpStatus)
        *httpStatus = 0;
    const auto fail = [&](const QString &why) {
        WriteErrorLog(0, -1, -1, logCode, QStringLiteral("请求 %1 失败：%2").arg(RedactedUrl(url), why));
        return QByteArray();
    };
    if (!IsWebAddress(url))
        return fail(QStringLiteral("不是 http 或 https 地址"));
    CurlSession session;
    if (!session.valid())
        return fail(session.unavailableText(QStringLiteral(" HTTP ")));
    session.setWebAddress(url);
    // An empty name turns the cookie engine on without reading a file, so cookies set by one reply
    // of a redirect chain go out with the next.
    session.set(CURLOPT_COOKIEFILE, ""); // cookie engine for this call
    session.set(CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeoutMs));
    session.set(CURLOPT_LOW_SPEED_LIMIT, 1L); // a reply that stalls for
    session.set(CURLOPT_LOW_SPEED_TIME, long(limits.noDataSeconds)); // the limit ends the call
    // Seconds become milliseconds: the default 10 gives 10000, and the update check's 30 gives
    // 30000.
    session.set(CURLOPT_TIMEOUT_MS, long(limits.totalSeconds) * 1000L); // and a reply that drips
    session.set(CURLOPT_ACCEPT_ENCODING, "");
    session.set(CURLOPT_USERAGENT, "PropFee/22.1");
    session.setHeaders({QStringLiteral("Accept: application/json;"), QStringLiteral("Accept-Charset: UTF-8"),
                        QStringLiteral("Accept-Language: zh-CN"),
                        QStringLiteral("Content-Type: application/json;UTF-8;")});
    if (post) {
        session.set(CURLOPT_POST, 1L);
        // An explicit empty body, so the POST sends nothing after its headers.
        session.set(CURLOPT_POSTFIELDS, "");
        session.set(CURLOPT_POSTFIELDSIZE, 0L);
    }
    session.collectBody(kMaxReplyBytes);
    session.stopOn(limits.stop);
    const CURLcode code = session.perform();
    if (code != CURLE_OK)
        return fail(session.errorText(code));
    // The status is read only after a successful perform; any status the server answers counts as
    // success here, and its body is returned.
    if (httpStatus) {
        long status = 0;
        session.info(CURLINFO_RESPONSE_CODE, &status);
        *httpStatus = int(status);
    }
    return session.body();
}

} // namespace

QString HttpPost(const QString &url)
{
    return HttpPost(url, HttpLimits{}, nullptr);
}

QString HttpPost(const QString &url, const HttpLimits &limits, int *httpStatus)
{
    return FromCp936(Request(url, /*post=*/true, QStringLiteral("W_10000"), limits, httpStatus));
}

QString HttpGet(const QString &url)
{
    HttpLimits limits;
    limits.totalSeconds = kUpdateCheckTotalSeconds;
    QByteArray body = Request(url, /*post=*/false, QStringLiteral("W_10001"), limits);
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    return QString::fromUtf8(body);
}
