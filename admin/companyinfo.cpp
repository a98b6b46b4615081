/*
 * Reads, checks and saves the company row of xt_userinfo, and decides whether the start-up should
 * ask for it. A name counts as the factory entry while it contains kFactoryCompanyWord. That one
 * test decides refusal, the start-up prompt and the empty edit field.
 */
#include "admin/companyinfo.h"

#include "core/db/dataaccess.h"
#include "core/db/records.h"
#include "core/globals.h"

bool gUserInfoOwnerless = true;

namespace {

// These are in the same order as `values` in SaveCompanyInfo, which binds them position by
// position; the key column userinfoid is not among them.
const QStringList kColumns = {QStringLiteral("username"), QStringLiteral("linkman"), QStringLiteral("phone"),
                              QStringLiteral("fax"),      QStringLiteral("zip"),     QStringLiteral("adr"),
                              QStringLiteral("remark")};

} // namespace

std::optional<CompanyInfo> LoadCompanyInfo()
{
    SqlConnection conn(gDbConnDefName);
    SqlQuery q = conn.query(QStringLiteral(
        "select userinfoid,username,linkman,phone,fax,zip,adr,remark from xt_userinfo order by userinfoid asc limit 1"));
    // An empty table gives no row, so the caller sees nullopt rather than a default record.
    if (!q.next())
        return std::nullopt;
    return CompanyInfo{int(q.intValue(0)), q.textValue(1), q.textValue(2), q.textValue(3),
                       q.textValue(4),     q.textValue(5), q.textValue(6), q.textValue(7)};
}

QString CheckCompanyName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("公司名称不能为空，请重新输入！");
    if (IsFactoryCompanyName(name))
        return QStringLiteral("请正确填写您的公司或个人信息！");
    return QString();
}

QString SaveCompanyInfo(const CompanyInfo &info)
{
    const QList<QVariant> values{info.username, info.linkman, info.phone, info.fax,
                                 info.zip,      info.adr,     info.remark};
    const QString table = QStringLiteral("xt_userinfo");
    // Id 0 marks a row never stored, so it is inserted with userinfoid as its key column; any
    // other id updates that row.
    if (info.id == 0)
        return InsertRecord({.table = table,
                             .columns = kColumns,
                             .values = values,
                             .keyColumn = QStringLiteral("userinfoid"),
                             .caption = QStringLiteral("公司名称")});
    // The same condition serves as both the existence test and the WHERE clause. The duplicate
    // condition matches only rows with a negative userinfoid.
    const SqlCondition row(QStringLiteral("userinfoid=?"), {info.id});
    return UpdateRecord({.table = table,
                         .columns = kColumns,
                         .values = values,
                         .existence = row,
                         .duplicate = SqlCondition(QStringLiteral("userinfoid<0")),
                         .where = row});
}

bool CompanyPromptDue(const QString &operatorRole, const QString &firstName)
{
    // Both parts are needed. For example, the role "系统管理员" with the factory name gives true, and
    // the same role with any other name gives false.
    return operatorRole.contains(QStringLiteral("管理员")) && IsFactoryCompanyName(firstName);
}

bool IsFactoryCompanyName(const QString &name)
{
    return name.contains(kFactoryCompanyWord);
}

QString CompanyNameToEdit(const QString &storedName)
{
    // Showing an empty field lets the prompt text appear instead of the factory name.
    return IsFactoryCompanyName(storedName) ? QString() : storedName;
}
