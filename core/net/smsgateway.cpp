/*
 * Builds the gateway's query texts and request addresses, posts requests through HttpPost, and
 * maps gateway result codes to texts. SmsSendQuery extends SmsBalanceQuery. SmsGatewayPost gets
 * its target from SmsGatewayAddress first, and an empty address stops the request before anything
 * leaves the program.
 */
#include "core/net/smsgateway.h"

#include "core/net/http.h"
#include "core/net/urlencode.h"
#include "core/util/errorlog.h"

#include <QHash>

QString SmsBalanceQuery(const QString &account, const QString &password)
{
    // Each value passes UrlEncodeAnsi, so an account "a&b" goes out as "a%26b" and cannot start a
    // parameter of its own.
    return QStringLiteral("name=") + UrlEncodeAnsi(account) + QStringLiteral("&pwd=") + UrlEncodeAnsi(password);
}

QString SmsSendQuery(const QString &account, const QString &password, const QString &mobile,
                     const QString &message)
{
    // The send query is the balance query with dst and msg appended, so both requests carry the
    // same credentials in the same form.
    return SmsBalanceQuery(account, password) + QStringLiteral("&dst=") + UrlEncodeAnsi(mobile)
        + QStringLiteral("&msg=") + UrlEncodeAnsi(message);
}

QString SmsGatewayAddress(const SmsGatewaySettings &gateway, bool send, const QString &query)
{
    if (gateway.webType != 0)
        return query; // the whole address, as the sender composed it
    if (gateway.baseUrl.isEmpty())
        return {};
    return gateway.baseUrl + (send ? QStringLiteral("/send/gsend.aspx?") : QStringLiteral("/send/getfee.aspx?"))
        + query;
}

QString SmsGatewayPost(const SmsGatewaySettings &gateway, bool send, const QString &query, int *httpStatus)
{
    // Cleared first so that the early return below also leaves 0 in it.
    if (httpStatus)
        *httpStatus = 0;
    const QString address = SmsGatewayAddress(gateway, send, query);
    if (address.isEmpty()) {
        // Without a gateway nothing is sent anywhere (the query carries the
        // password); the request fails as an unreachable one would.
        WriteErrorLog(0, -1, -1, QStringLiteral("W_10000"),
                      QStringLiteral("短信网关类型 %1 没有网关地址，短信未发送").arg(gateway.webType));
        return {};
    }
    // HttpPost refuses a text that is not an http or https address, and
    // logs only the address without its query.
    return HttpPost(address, gateway.limits, httpStatus);
}

QString SmsGatewayErrorText(const QString &code)
{
    // A function-local static is built once, on first use, and C++ runs that initialization only
    // once even when threads call at the same time.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("6002"), QStringLiteral("用户帐号不正确")},
        {QStringLiteral("6008"), QStringLiteral("无效的手机号码")},
        {QStringLiteral("6009"), QStringLiteral("手机号码是黑名单")},
        {QStringLiteral("6010"), QStringLiteral("用户密码不正确")},
        {QStringLiteral("6011"), QStringLiteral("短信内容超过了最大长度限制")},
        {QStringLiteral("6012"), QStringLiteral("该企业用户设置了ip限制")},
        {QStringLiteral("6013"), QStringLiteral("该企业用户余额不足")},
        {QStringLiteral("6014"), QStringLiteral("发送短信内容不能为空")},
        {QStringLiteral("6015"), QStringLiteral("发送内容中含非法字符")},
        {QStringLiteral("6019"), QStringLiteral("账户已停机，请联系客服")},
        {QStringLiteral("6021"), QStringLiteral("扩展号码未备案")},
        {QStringLiteral("6023"), QStringLiteral("发送手机号码超过太长，已超过300个号码")},
        {QStringLiteral("6024"), QStringLiteral("定制时间不正确")},
        {QStringLiteral("6025"), QStringLiteral("扩展号码太长（总长度超过20位）")},
        {QStringLiteral("6080"), QStringLiteral("提交异常，请联系服务商解决")},
        {QStringLiteral("6085"), QStringLiteral("短信内容为空")},
    };
    // Codes must match as whole texts, so " 6002" with a leading blank gets the fallback text.
    return texts.value(code, QStringLiteral("未知"));
}
