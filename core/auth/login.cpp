/*
 * Logs an operator in against aa_staff. RunLogin opens its own connection and matches the operator
 * either through a remembered login or through CheckCredentials. It then loads the rights of a
 * non-administrator and stores or clears the remembered login. CheckCredentials and
 * RememberedOperator share one column list and OperatorFromRow, so the row layout is fixed in one
 * place. LoadLoginOperators fills the login window's operator box on its own. RunLogin turns every
 * failure into the result's message instead of raising.
 */
#include "core/auth/login.h"

#include "core/auth/passwordhash.h"
#include "core/auth/rememberedlogin.h"
#include "core/db/sqlconnection.h"
#include "core/db/sqlerror.h"
#include "core/globals.h"
#include "core/util/errorlog.h"

#include <QStringList>

bool gLoginOwnerless = true;

namespace {

// Columns 0 to 6 are read by OperatorFromRow in this order; loginpwd, column 7, is read only by
// CheckCredentials.
const QString kStaffColumns =
    QStringLiteral("staffid,name,gly_flag,department_name,idlemin,printpreview,defaultprint,loginpwd");

OperatorInfo OperatorFromRow(const SqlQuery &q)
{
    // Fills everything but rights, which RunLogin loads afterwards for non-administrators; the
    // password column is not copied.
    OperatorInfo op;
    op.id = int(q.intValue(0));
    op.name = q.textValue(1);
    op.administrator = q.intValue(2) != 0;
    op.department = q.textValue(3);
    op.idleLockMinutes = int(q.intValue(4));
    op.printPreview = q.intValue(5) != 0;
    op.defaultPrint = q.intValue(6) != 0;
    return op;
}

// The operator of a remembered login, when the row still may log in.
bool RememberedOperator(SqlConnection &conn, const QString &name, OperatorInfo *matched)
{
    const int staffId = RememberedOperatorFor(conn, name);
    // A token that yields no staff id above 0 is no login. The row found must still be allowed to
    // log in, so the remembered login of a disabled or deleted operator fails.
    if (staffId <= 0)
        return false;
    SqlQuery q = conn.query(QStringLiteral("select ") + kStaffColumns +
                                QStringLiteral(" from aa_staff where staffid=? and loginflag=1 and useflag=0"),
                            {staffId});
    if (!q.next())
        return false;
    *matched = OperatorFromRow(q);
    return true;
}

} // namespace

QString CheckCredentials(SqlConnection &conn, const QString &name, const QString &password, OperatorInfo *matched,
                         int staffId)
{
    // With staffId above 0 the name is not used at all. Rows are tried in staffid order: with two
    // rows sharing a name, ids 3 and 7, and a password that only row 7 verifies, row 3 is skipped
    // and row 7 is matched.
    const QString sql = QStringLiteral("select ") + kStaffColumns + QStringLiteral(" from aa_staff where ") +
                        (staffId > 0 ? QStringLiteral("staffid=?") : QStringLiteral("name=?")) +
                        QStringLiteral(" and loginflag=1 and useflag=0 order by staffid asc");
    SqlQuery q = conn.query(sql, {staffId > 0 ? QVariant(staffId) : QVariant(name)});
    while (q.next()) {
        if (VerifyPassword(q.textValue(7), password)) {
            *matched = OperatorFromRow(q);
            return QString();
        }
    }
    return kLoginWrongCredentials;
}

QString LoadOperatorRights(SqlConnection &conn, int staffId)
{
    QStringList codes;
    SqlQuery q = conn.query(
        QStringLiteral("select tablecode from xt_authoritydetail where staffid=? order by tablecode asc"), {staffId});
    while (q.next())
        codes << q.textValue(0);
    // Two codes A and B give "A-B"; no rows give the empty text.
    return codes.join(u'-');
}

QList<LoginOperator> LoadLoginOperators(SqlConnection &conn)
{
    QList<LoginOperator> list;
    SqlQuery q = conn.query(QStringLiteral("select staffid,tablecode,name,namecode,department_name from aa_staff "
                                           "where loginflag=1 and useflag=0 order by staffid asc"));
    while (q.next())
        list.append({int(q.intValue(0)), q.textValue(1), q.textValue(2), q.textValue(3), q.textValue(4)});
    return list;
}

LoginResult RunLogin(const LoginRequest &request)
{
    LoginResult result;
    bool matched = false;
    try {
        SqlConnection conn(gDbConnDefName);
        const bool lock = request.mode == kLoginLock;
        if (!lock && request.useRememberedToken) {
            matched = RememberedOperator(conn, request.name, &result.op);
            if (!matched)
                result.message = kLoginWrongCredentials;
        } else {
            // Lock mode without a locked operator is refused before any query runs.
            if (lock && request.lockedOperatorId <= 0)
                result.message = kLoginWrongCredentials;
            else
                result.message = CheckCredentials(conn, request.name, request.password, &result.op,
                                                  lock ? request.lockedOperatorId : 0);
            matched = result.message.isEmpty();
        }
        if (!matched)
            return result;
        // Administrators get no rights text; PublishOperator ignores it for them anyway.
        if (!result.op.administrator)
            result.op.rights = LoadOperatorRights(conn, result.op.id);
        if (!lock) {
            if (request.remember) {
                // A non-empty answer says why the login was not stored; the login still succeeds
                // and only the notice carries it.
                if (const QString unstored = StoreRememberedLogin(conn, result.op.id, result.op.name);
                    !unstored.isEmpty())
                    result.notice = kRememberNotStoredText + unstored;
            } else {
                try {
                    ClearRememberedLogin(conn);
                } catch (const SqlError &e) {
                    // the token is gone, so nothing is remembered: the
                    // operator logs in, the rows wait for the next login
                    WriteErrorLog(0, -1, -1, QStringLiteral("A_10000"),
                                  QStringLiteral("记住的登录未能清除：") + ExceptionText(e));
                }
            }
        }
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("A_10000"), QString::fromUtf8(e.what()));
        // a disk that cannot take a write is said ("（磁盘空间不足）"): the
        // clerk can do something about it
        if (const QString disk = StorageFailureText(e); !disk.isEmpty())
            result.message = kLoginFailed + QStringLiteral("（%1）").arg(disk);
        else
            result.message = kLoginFailed;
        // The operator is reset, so a failure after a match leaves nothing to publish.
        result.op = OperatorInfo();
    }
    return result;
}
