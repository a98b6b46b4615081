/*
 * Sends one request to the SMS gateway and turns the reply into a verdict that updates the queue
 * row, the shared sender state and the panel's status texts. SmsGatewayRequest builds the query
 * from the current settings, posts it and reads the reply with ReadSendReply or ReadBalanceReply.
 * It books the result, then moves gSmsSenderState, unless a switch-off to 0 came first. Both
 * readers share ReadReply, which splits the body at "&" and reads a number after a key at its
 * start.
 */
#include "sms/smsgatewayclient.h"

#include "core/auth/operator.h"
#include "core/net/smsgateway.h"
#include "core/settings/runtimestate.h"
#include "core/settings/systemsettings.h"
#include "sms/smsqueue.h"

#include <QStringList>

#include <optional>

namespace {

const QString kUnknown = QStringLiteral("未知");
const QString kFailed = QStringLiteral("异常");
const QString kSending = QStringLiteral("发送中");

bool Is2xx(int status)
{
    return status >= 200 && status <= 299;
}

SmsReplyVerdict Failure()
{
    return {SmsReplyKind::Failed, {}, {}, kFailed};
}

SmsReplyVerdict Refusal(QString code)
{
    if (code.isEmpty())
        code = kUnknown;
    SmsReplyVerdict v{SmsReplyKind::Refused, code, {}, {}};
    v.status = SmsGatewayErrorText(code);
    return v;
}

// A reply cut into its "&"-separated parts, with the number that follows
// `key` ("num=", "id=") at the start of the first part.
struct Reply {
    QStringList parts;
    bool hasNumber = false;
    qlonglong number = 0;
};

// Nothing for no reply or a status other than 2xx.
std::optional<Reply> ReadReply(int httpStatus, const QString &body, QLatin1String key)
{
    // Trimming first makes a body of blanks count as no reply; a non-empty text always splits into
    // at least one part, so first() is valid.
    const QString text = body.trimmed();
    if (!Is2xx(httpStatus) || text.isEmpty())
        return std::nullopt;
    Reply r;
    r.parts = text.split(u'&');
    const QString &first = r.parts.first();
    // hasNumber stays false when the key is absent or what follows does not parse whole: "num=3x"
    // has no number.
    if (first.startsWith(key))
        r.number = first.mid(key.size()).trimmed().toLongLong(&r.hasNumber);
    return r;
}

// The code after the first six characters of part `index` ("errid=6008").
QString CodeOfPart(const QStringList &parts, qsizetype index)
{
    // mid(6) drops a six-character name with its equals sign, such as "errid="; a missing part
    // gives the empty code, which Refusal turns into 未知.
    return parts.size() > index ? parts[index].mid(6).trimmed() : QString();
}

// Sets the sender state unless it is 0 (switched off): false when off.
bool SetStateUnlessOff(int state)
{
    // compare_exchange_weak reloads current on failure, so the loop retries with the fresh value
    // and stops as soon as it sees 0.
    int current = gSmsSenderState.load();
    while (current != 0) {
        if (gSmsSenderState.compare_exchange_weak(current, state))
            return true;
    }
    return false;
}

} // namespace

SmsReplyVerdict ReadSendReply(int httpStatus, const QString &body)
{
    const std::optional<Reply> r = ReadReply(httpStatus, body, QLatin1String("num="));
    // A missing or negative number fails; "num=0&a&b&c&errid=7" is a refusal with code 7; any
    // positive count is accepted.
    if (!r || !r->hasNumber || r->number < 0)
        return Failure();
    if (r->number == 0)
        return Refusal(CodeOfPart(r->parts, 4));
    return {SmsReplyKind::Accepted, {}, {}, kSending};
}

SmsReplyVerdict ReadBalanceReply(int httpStatus, const QString &body)
{
    const std::optional<Reply> r = ReadReply(httpStatus, body, QLatin1String("id="));
    if (!r)
        return Failure();
    // Unlike a send, a 2xx balance reply without a number is a refusal, not a failure.
    if (!r->hasNumber)
        return Refusal(kUnknown);
    // A negative id takes its code from the third part: "id=-1&x&errid=9" gives 9; zero and above
    // is the balance.
    if (r->number < 0)
        return Refusal(CodeOfPart(r->parts, 2));
    return {SmsReplyKind::Accepted, {}, QString::number(r->number), kSending};
}

SmsRequestResult SmsGatewayRequest(int mode, const QString &mobile, const QString &content, qint64 smsId,
                                   const HttpLimits &limits)
{
    const SystemSettings s = CurrentSettings();
    const bool send = mode == 1;
    const SmsGatewaySettings gateway{s.smsWebType, s.smsGatewayUrl, limits};
    const QString query = send ? SmsSendQuery(s.smsAccount, s.smsPassword, mobile, content)
                               : SmsBalanceQuery(s.smsAccount, s.smsPassword);
    int httpStatus = 0;
    const QString reply = SmsGatewayPost(gateway, send, query, &httpStatus);

    SmsRequestResult result;
    result.verdict = send ? ReadSendReply(httpStatus, reply) : ReadBalanceReply(httpStatus, reply);
    const SmsReplyVerdict &v = result.verdict;
    // Booking comes before the sender state moves; a failed booking only clears booked and leaves
    // the verdict as it is.
    if (send && v.kind == SmsReplyKind::Accepted)
        result.booked = SetSmsSendResult(smsId, 1, CurrentOperator());
    if (send && v.kind == SmsReplyKind::Refused && IsMessageRefusalCode(v.code)) {
        result.messageRefused = true;
        CountSmsRefusal(smsId);
    }

    // A refusal of the message itself keeps the sender at 1 so the next row can go; other refusals
    // and failures set 3.
    const bool ready = v.kind == SmsReplyKind::Accepted || result.messageRefused;
    if (!SetStateUnlessOff(ready ? 1 : 3))
        return result; // switched off meanwhile: the panel keeps saying so
    SmsStatusTexts texts = CurrentSmsStatus();
    texts.status = v.status;
    // An accepted balance query shows its count; an accepted send or a message refusal keeps the
    // balance shown; anything else shows 未知.
    if (!send && v.kind == SmsReplyKind::Accepted)
        texts.balance = v.balance;
    else if (!ready)
        texts.balance = kUnknown;
    ReplaceSmsStatus(texts);
    return result;
}

bool QuerySmsBalance(Interruption *stop)
{
    HttpLimits limits;
    limits.stop = stop;
    // The id -1 is never booked, because mode 0 is not a send.
    return SmsGatewayRequest(0, {}, {}, -1, limits).verdict.kind == SmsReplyKind::Accepted;
}
