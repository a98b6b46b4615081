#include "sms/smsquery.h"

PagedSelect SmsQuerySelect()
{
    return {QStringLiteral("sm_sms a"),
            QStringLiteral("a.smsid"),
            {},
            QStringLiteral("a.*,iif(a.billstate=0 or (a.billstate=2 and a.sendtimes<4),'发送队列中',"
                           "iif(a.billstate=1,'发送成功',iif(a.billstate=2 and a.sendtimes=4,'发送失败',"
                           "iif(a.billstate=3,'接收短信')))) as by_billstate"),
            QStringLiteral("a.smsid desc")};
}

QStringList SmsKeywordColumns()
{
    return {QStringLiteral("a.billcode"), QStringLiteral("a.content"), QStringLiteral("a.mobile"),
            QStringLiteral("a.linkman")};
}

SqlCondition SmsPeriodCondition(const QString &word)
{
    if (word.isEmpty())
        return {};
    return SqlCondition(QuickFilterCondition(word, QStringLiteral("a.createdate")));
}
