#include "admin/backuplog.h"

#include "admin/backupretention.h"
#include "core/db/dataaccess.h"
#include "core/db/records.h"

QString BackupLogCondition(const QString &period)
{
    QString condition = QStringLiteral("1=1");
    if (!period.isEmpty())
        condition += QStringLiteral(" and ") + QuickFilterCondition(period, QStringLiteral("bakdate"));
    return condition;
}

BackupLogDeletion DeleteBackupLogRows(const QList<BackupLogRow> &rows)
{
    BackupLogDeletion out;
    try {
        for (const BackupLogRow &row : rows) {
            const QString failure =
                DeleteRecords(QStringLiteral("xt_baklog"), SqlCondition(QStringLiteral("baklogid=?"), {row.id}));
            if (!failure.isEmpty()) {
                out.failures.append({row.position, failure});
                continue;
            }
            out.deleted.append(row.id);
            RemoveBackupArchiveFile(row.file);
        }
    } catch (const std::exception &e) {
        out.failures.append({0, QStringLiteral("操作失败：") + ExceptionText(e) + QStringLiteral("！")});
    }
    return out;
}
