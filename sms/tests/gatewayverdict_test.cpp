/*
 * Checks how a gateway reply, given as its HTTP status and body, becomes a verdict for a send and
 * for a balance query, and which refusal codes concern the message itself. Each table row pairs a
 * status and a body with the expected kind, code, status text and balance. Check compares all four
 * fields of the verdict and tags every mismatch with the row's status and body.
 */
#include "sms/smsgatewayclient.h"
#include "sms/smsqueue.h"

#include <gtest/gtest.h>

namespace {

// One table row: the inputs (the body as UTF-8) and the four expected fields, where an empty
// string expects an empty field.
struct VerdictCase {
    int status;
    const char *body;
    SmsReplyKind kind;
    const char *code;
    const char *statusText;
    const char *balance;
};

// Gives the kind a name so EXPECT_STREQ prints a readable mismatch; "?" covers a value outside the
// three enumerators.
const char *KindName(SmsReplyKind k)
{
    switch (k) {
    case SmsReplyKind::Accepted: return "accepted";
    case SmsReplyKind::Refused: return "refused";
    case SmsReplyKind::Failed: return "failed";
    }
    return "?";
}

void Check(const SmsReplyVerdict &v, const VerdictCase &c)
{
    // The status and body prefix each failure so the failing row of the table can be found.
    const std::string where = std::to_string(c.status) + " " + c.body;
    EXPECT_STREQ(KindName(v.kind), KindName(c.kind)) << where;
    EXPECT_EQ(v.code, QString::fromUtf8(c.code)) << where;
    EXPECT_EQ(v.status, QString::fromUtf8(c.statusText)) << where;
    EXPECT_EQ(v.balance, QString::fromUtf8(c.balance)) << where;
}

using K = SmsReplyKind;

TEST(SmsGatewayVerdict, SendReplies)
{
    // In this table a send is accepted only on a 2xx status with num above zero. num=0 is a
    // refusal whose code is the errid value (an unlisted code such as 9999 gets "未知" as text);
    // with no errid, or too few fields, the code is "未知" too. A non-2xx status, an empty or
    // non-numeric body, or a negative num is a failure with "异常".
    const VerdictCase cases[] = {
        {200, "num=1&success=13800138000&faile=&err=发送成功&errid=0", K::Accepted, "", "发送中", ""},
        {200, "num=3&success=a,b,c", K::Accepted, "", "发送中", ""},
        {201, "num=1\r\n", K::Accepted, "", "发送中", ""},
        {200, "num=0&success=&faile=13800138000&err=失败&errid=6008", K::Refused, "6008", "无效的手机号码", ""},
        {200, "num=0&a&b&c&errid=6013", K::Refused, "6013", "该企业用户余额不足", ""},
        {200, "num=0&a&b&c&errid=9999", K::Refused, "9999", "未知", ""},
        {200, "num=0&too&short", K::Refused, "未知", "未知", ""},
        {200, "num=0", K::Refused, "未知", "未知", ""},
        // the gateway must say it sent something
        {500, "num=1&success=13800138000", K::Failed, "", "异常", ""},
        {404, "", K::Failed, "", "异常", ""},
        {0, "", K::Failed, "", "异常", ""},
        {200, "", K::Failed, "", "异常", ""},
        {200, "<html><body><h1>Server Error</h1></body></html>", K::Failed, "", "异常", ""},
        {200, "··· ### <<<>>>", K::Failed, "", "异常", ""},
        {200, "num=abc&x", K::Failed, "", "异常", ""},
        {200, "num=-1&x", K::Failed, "", "异常", ""},
        {200, "id=5", K::Failed, "", "异常", ""},
        {302, "num=1", K::Failed, "", "异常", ""},
    };
    for (const VerdictCase &c : cases)
        Check(ReadSendReply(c.status, QString::fromUtf8(c.body)), c);
}

TEST(SmsGatewayVerdict, BalanceReplies)
{
    // A balance is accepted when id is zero or more, and the balance is that id, even with an
    // errid present; id=-1 is a refusal carrying errid. A 2xx body without a readable id is an
    // unknown refusal, while a non-2xx status or a blank body is a failure.
    const VerdictCase cases[] = {
        {200, "id=1234&sum=5000", K::Accepted, "", "发送中", "1234"},
        {200, "id=5", K::Accepted, "", "发送中", "5"},
        {200, "id=0", K::Accepted, "", "发送中", "0"},
        {200, "id=0&x&errid=6002", K::Accepted, "", "发送中", "0"},
        {200, "id=-1&x&errid=6010", K::Refused, "6010", "用户密码不正确", ""},
        {200, "id=-1&x", K::Refused, "未知", "未知", ""},
        {200, "id=-1&x&short", K::Refused, "未知", "未知", ""},
        // a 2xx reply without a number: unknown, as the gateway's own answer
        {200, "id=abc", K::Refused, "未知", "未知", ""},
        {200, "<html><body><h1>Server Error</h1></body></html>", K::Refused, "未知", "未知", ""},
        {200, "num=1", K::Refused, "未知", "未知", ""},
        // no answer, or not a 2xx status
        {500, "id=1234", K::Failed, "", "异常", ""},
        {500, "<html>error</html>", K::Failed, "", "异常", ""},
        {0, "", K::Failed, "", "异常", ""},
        {200, "", K::Failed, "", "异常", ""},
        {200, "  \r\n", K::Failed, "", "异常", ""},
    };
    for (const VerdictCase &c : cases)
        Check(ReadBalanceReply(c.status, QString::fromUtf8(c.body)), c);
}

TEST(SmsGatewayVerdict, CodesThatConcernTheMessage)
{
    // Only these eight codes refuse the message. Account-level codes, "未知", the empty string and
    // "60080" are not refusals, so a code must match whole and not just by prefix.
    for (const char *code : {"6008", "6009", "6011", "6014", "6015", "6023", "6024", "6085"})
        EXPECT_TRUE(IsMessageRefusalCode(QString::fromLatin1(code))) << code;
    for (const char *code : {"6002", "6010", "6012", "6013", "6019", "6021", "6025", "6080", "未知", "", "60080"})
        EXPECT_FALSE(IsMessageRefusalCode(QString::fromUtf8(code))) << code;
}

} // namespace
