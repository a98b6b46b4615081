#include "receipts/printstyles.h"

#include "core/globals.h"
#include "receipts/printtemplates.h"

namespace {

const FactorySample *SampleOfKind(int flag)
{
    for (const FactorySample &s : FactorySamples())
        if (s.flag == flag)
            return &s;
    return nullptr;
}

} // namespace

int NextPrintStyleNumber(SqlConnection &conn, int flag)
{
    const FactorySample *kind = SampleOfKind(flag);
    if (!kind)
        throw SqlError(QStringLiteral("no print style kind %1").arg(flag));
    const QVariant top = conn.scalar(QStringLiteral("select curno from pr_printcfg where DefaultName=? and flag=? "
                                                    "order by curno desc limit 1"),
                                     {kind->kindName, flag});
    return top.isNull() ? 1 : int(top.toLongLong()) + 1;
}

int NextPrintStyleNumber(int flag)
{
    SqlConnection conn(gDbConnDefName);
    return NextPrintStyleNumber(conn, flag);
}

QString PrintStyleFileName(int flag, int curno)
{
    const FactorySample *kind = SampleOfKind(flag);
    if (!kind)
        return {};
    return kind->prefix + QString::number(curno) + QStringLiteral(".fr3");
}
