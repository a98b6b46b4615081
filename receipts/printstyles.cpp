#include "receipts/printstyles.h"

#include "core/globals.h"
#include "receipts/printtemplates.h"

SqlCondition PrintStyleKindCondition(int flag)
{
    const FactorySample *kind = FactorySampleOfKind(flag);
    return SqlCondition(QStringLiteral("DefaultName=? and flag=?"), {kind ? kind->kindName : QString(), flag});
}

int NextPrintStyleNumber(SqlConnection &conn, int flag)
{
    if (!FactorySampleOfKind(flag))
        throw SqlError(QStringLiteral("no print style kind %1").arg(flag));
    const SqlCondition kind = PrintStyleKindCondition(flag);
    const QVariant top = conn.scalar(QStringLiteral("select curno from pr_printcfg where ") + kind.sql +
                                         QStringLiteral(" order by curno desc limit 1"),
                                     kind.params);
    return top.isNull() ? 1 : int(top.toLongLong()) + 1;
}

int NextPrintStyleNumber(int flag)
{
    SqlConnection conn(gDbConnDefName);
    return NextPrintStyleNumber(conn, flag);
}

void LoadPrintStyleChoices(MemTable &styles)
{
    OpenQueryToMemTable(styles, kQueryNoCount, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename"),
                        kPrintStyleOrderAll, 1, {});
}

QueryCounts LoadStyleNumbersOfKind(MemTable &top, int flag)
{
    const SqlCondition c = PrintStyleKindCondition(flag);
    return OpenQueryToMemTable(top, kQueryAll, QStringLiteral("pr_printcfg"), QStringLiteral("curno"),
                               QStringLiteral("curno desc"), 1, c.sql, c.params);
}

QString PrintStyleFileName(int flag, int curno)
{
    const FactorySample *kind = FactorySampleOfKind(flag);
    if (!kind)
        return {};
    return kind->prefix + QString::number(curno) + QStringLiteral(".fr3");
}

PrintStyleEvents &PrintStyleEvents::instance()
{
    static PrintStyleEvents events;
    return events;
}
