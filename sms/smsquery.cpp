#include "sms/smsquery.h"

#include <QDate>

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

namespace {

// A range of createdate texts that holds every row of the period (a
// superset: the exact test stays QuickFilterCondition's), so that the index
// on createdate finds the rows of a period without reading the others.
bool PeriodRange(const QString &word, const QDate &today, QDate &from, QDate &to)
{
    struct Span {
        const char16_t *word;
        char unit;
        int back;
    };
    static const Span spans[] = {{u"今日", 'd', 0},  {u"昨日", 'd', 1},  {u"本周", 'w', 0}, {u"上周", 'w', 1},
                                 {u"本月", 'm', 0},  {u"上月", 'm', 1},  {u"今年", 'y', 0}, {u"去年", 'y', 1}};
    for (const Span &s : spans) {
        if (word != QStringView(s.word))
            continue;
        switch (s.unit) {
        case 'd': from = today.addDays(-s.back); to = from.addDays(1); return true;
        case 'w': from = today.addDays(-7 * s.back - 7); to = today.addDays(-7 * s.back + 8); return true;
        case 'm': from = QDate(today.year(), today.month(), 1).addMonths(-s.back); to = from.addMonths(1); return true;
        default: from = QDate(today.year() - s.back, 1, 1); to = from.addYears(1); return true;
        }
    }
    return false;
}

} // namespace

SqlCondition SmsPeriodCondition(const QString &word, const QDate &today)
{
    if (word.isEmpty())
        return {};
    QDate from, to;
    if (!PeriodRange(word, today, from, to))
        return SqlCondition(QuickFilterCondition(word, QStringLiteral("a.createdate")));
    // today bound once instead of the database's date() read for every row
    QString exact = QuickFilterCondition(word, QStringLiteral("a.createdate"));
    exact.replace(QStringLiteral("date()"), QStringLiteral("?"));
    const QString format = QStringLiteral("yyyy-MM-dd");
    return SqlCondition(QStringLiteral("a.createdate>=? and a.createdate<? and ") + exact,
                        {from.toString(format), to.toString(format), today.toString(format)});
}
