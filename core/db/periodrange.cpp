/*
 * Turns a period word such as 上月 into a half-open date range on a column, bound as yyyy-MM-dd
 * texts. Any other word falls back to QuickFilterCondition's condition. Each unit starts `from` on
 * the first day of the current period, steps back `diff` periods, and ends `to` one period later.
 */
#include "core/db/periodrange.h"

const QuickPeriod *FindQuickPeriod(const QString &word)
{
    static const QuickPeriod periods[] = {
        {u"今日", "d", 0},  {u"昨日", "d", 1},  {u"本周", "ww", 0}, {u"上周", "ww", 1},
        {u"本月", "m", 0},  {u"上月", "m", 1},  {u"本季", "q", 0},  {u"上季", "q", 1},
        {u"今年", "yyyy", 0}, {u"去年", "yyyy", 1},
    };
    for (const QuickPeriod &p : periods)
        if (word == QStringView(p.word))
            return &p;
    return nullptr;
}

SqlCondition QuickFilterRange(const QString &word, const QString &column, const QDate &today)
{
    const QuickPeriod *p = FindQuickPeriod(word);
    if (!p)
        return SqlCondition(QuickFilterCondition(word, column));
    const QByteArrayView unit(p->unit);
    QDate from, to;
    if (unit == "d") {
        from = today.addDays(-p->diff);
        to = from.addDays(1);
    } else if (unit == "ww") { // weeks begin on Sunday
        // dayOfWeek is 1 (Monday) to 7 (Sunday), so %7 makes Sunday 0; on a Wednesday (3), 本周
        // starts three days back on Sunday, and 上周 seven days before that.
        from = today.addDays(-(today.dayOfWeek() % 7) - 7 * p->diff);
        to = from.addDays(7);
    } else if (unit == "m") {
        from = QDate(today.year(), today.month(), 1).addMonths(-p->diff);
        to = from.addMonths(1);
    } else if (unit == "q") {
        // The quarter's first month: May gives (5-1)/3*3+1 = 4, April.
        from = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1).addMonths(-3 * p->diff);
        to = from.addMonths(3);
    } else {
        from = QDate(today.year(), 1, 1).addYears(-p->diff);
        to = from.addYears(1);
    }
    const QString format = QStringLiteral("yyyy-MM-dd");
    // `to` is excluded, so "yyyy-mm-dd hh:mm:ss" texts of the period's last day still sort below
    // it.
    return SqlCondition(QStringLiteral("(%1>=? and %1<?)").arg(column), {from.toString(format), to.toString(format)});
}
