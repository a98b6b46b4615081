/*
 * Checks a new password and stores a change or a reset on its own connection. A change first
 * verifies the old password. The write only lands over the exact value that was read, and it
 * commits together with forgetting the operator's remembered login in one transaction.
 */
#include "core/auth/passwordchange.h"

#include "core/auth/passwordhash.h"
#include "core/auth/rememberedlogin.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/errorlog.h"

QString CheckNewPassword(const QString &newPassword, const QString &repeated)
{
    if (newPassword != repeated)
        return kPasswordMismatch;
    if (newPassword.size() > kMaxPasswordLength)
        return kPasswordTooLong;
    return QString();
}

QString ChangeLoginPassword(int mode, const QString &oldPassword, const QString &newPassword, int staffId)
{
    const bool reset = mode == kPasswordReset || mode == kPasswordResetByStaff;
    try {
        SqlConnection conn(gDbConnDefName);
        SqlQuery q = conn.query(QStringLiteral("select loginpwd from aa_staff where staffid=?"), {staffId});
        // A missing row is reported as a wrong old password for a change and as a missing operator
        // for a reset.
        if (!q.next())
            return reset ? kOperatorMissing : kOldPasswordWrong;
        const QString stored = q.textValue(0);
        if (!reset && !VerifyPassword(stored, oldPassword))
            return kOldPasswordWrong;
        // Hashing takes a moment: done before the write lock is taken; the
        // update then only applies over the value that was verified.
        const QString fresh = reset ? QStringLiteral("") : HashPassword(newPassword);
        SqlTransaction tx(conn);
        // coalesce lets a NULL column match the empty text that was read. A value changed since
        // the read matches nothing, so changed is 0 and the call refuses as it does for a missing
        // row.
        const int changed = conn.exec(
            QStringLiteral("update aa_staff set loginpwd=? where staffid=? and coalesce(loginpwd,'')=?"),
            {fresh, staffId, stored});
        if (changed == 0)
            return reset ? kOperatorMissing : kOldPasswordWrong;
        ForgetRememberedLoginOf(conn, staffId);
        tx.commit();
        return QString();
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
        return kSaveFailed;
    }
}
