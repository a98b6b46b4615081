/*
 * Keeps the functions templates may call, looks them up by name, and converts call arguments to
 * numbers or text.
 */
#include "receipts/report/functions.h"

#include "receipts/report/valuetext.h"

namespace report {

void ReportFunctions::add(ReportFunction f)
{
    functions_.append(std::move(f));
}

// A linear scan compares upper-cased names; with duplicates the first one added wins. The pointer
// refers into the list, so a later add may invalidate it.
const ReportFunction *ReportFunctions::find(const QString &name) const
{
    const QString upper = name.toUpper();
    for (const ReportFunction &f : functions_)
        if (f.name.toUpper() == upper)
            return &f;
    return nullptr;
}

double numberArgument(const Value &v, QStringList &warnings)
{
    if (v.isNumber())
        return v.number();
    if (v.isNull())
        return 0;
    const QString t = v.s.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        return d;
    warnings.append(QStringLiteral("“%1”不是数值，按 0 计算").arg(v.s.left(40)));
    return 0;
}

QString textArgument(const Value &v)
{
    return defaultValueText(v);
}

} // namespace report
