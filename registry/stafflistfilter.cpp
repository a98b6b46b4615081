/*
 * Builds the staff list's own filter and reads two things the list window needs from the database:
 * the column names of aa_staff and the departments in use. The caller ANDs the returned condition
 * with any other conditions it has.
 */
#include "registry/stafflistfilter.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"

SqlCondition StaffListFilter(Employment employment, const QString &department)
{
    // Employment::All adds no useflag term, so the condition stays empty unless a department is
    // given.
    SqlCondition c;
    if (employment == Employment::InService)
        c = SqlCondition(QStringLiteral("a.useflag=0"));
    else if (employment == Employment::Left)
        c = SqlCondition(QStringLiteral("a.useflag=1"));
    if (!department.isEmpty())
        c = AndConditions(c, SqlCondition(QStringLiteral("a.department_name=?"), {department}));
    return c;
}

QStringList StaffTableColumns()
{
    try {
        SqlConnection conn(gDbConnDefName);
        return conn.columns(QStringLiteral("aa_staff"));
    } catch (const std::exception &) {
        return {};
    }
}

void LoadDepartmentsInUse(MemTable &rows)
{
    OpenQueryToMemTable(rows, kQueryAll, QStringLiteral("aa_department"), QStringLiteral("departmentid,name"),
                        QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
}
