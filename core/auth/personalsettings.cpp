/*
 * Turns typed idle minutes into a count and writes an operator's options into their aa_staff row
 * in one transaction, answering error text instead of raising.
 */
#include "core/auth/personalsettings.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/errorlog.h"

int ParseIdleMinutes(const QString &text)
{
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    // Zero and negatives also give 0: " 15 " gives 15, "-3" or "abc" gives 0.
    return ok && minutes > 0 ? minutes : 0;
}

QString SavePersonalSettings(int staffId, const PersonalSettings &settings)
{
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        const int changed = conn.exec(
            QStringLiteral("update aa_staff set idlemin=?,printpreview=?,defaultprint=? where staffid=?"),
            {settings.idleLockMinutes, settings.printPreview ? 1 : 0, settings.defaultPrint ? 1 : 0, staffId});
        // No row has this staffid, so the transaction is left uncommitted.
        if (changed == 0)
            return QStringLiteral("保存失败！该资料不存在！");
        tx.commit();
        return QString();
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
        return QStringLiteral("保存失败！");
    }
}
