/*
 * Builds the backup log window's row condition and deletes one log row, removing the archive file
 * it named only after the row delete succeeded.
 */
#include "admin/backuplog.h"

#include "admin/backupretention.h"
#include "core/db/dataaccess.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"

QString BackupLogCondition(const QString &period)
{
    QString condition = QStringLiteral("1=1");
    if (!period.isEmpty())
        condition += QStringLiteral(" and ") + QuickFilterCondition(period, QStringLiteral("bakdate"));
    return condition;
}

QString DeleteBackupLogRow(const QVariant &id)
{
    QString file;
    {
        // The scope releases this connection before DeleteRecords runs; the file name is read
        // first because the row is gone afterwards.
        SqlConnection db(gDbConnDefName);
        file = db.scalar(QStringLiteral("select bakfile from xt_baklog where baklogid=?"), {id}).toString();
    }
    const QString failure = DeleteRecords(QStringLiteral("xt_baklog"), SqlCondition(QStringLiteral("baklogid=?"), {id}));
    if (failure.isEmpty())
        RemoveBackupArchiveFile(file);
    return failure;
}
