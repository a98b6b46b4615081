#include "registry/stafflistfilter.h"

SqlCondition StaffListFilter(Employment employment, const QString &department)
{
    SqlCondition c;
    if (employment == Employment::InService)
        c = SqlCondition(QStringLiteral("a.useflag=0"));
    else if (employment == Employment::Left)
        c = SqlCondition(QStringLiteral("a.useflag=1"));
    if (!department.isEmpty())
        c = AndConditions(c, SqlCondition(QStringLiteral("a.department_name=?"), {department}));
    return c;
}
