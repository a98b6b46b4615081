/*
 * Deletes expired backup log rows in one transaction and afterwards removes the archive files they
 * named, through a guard that removes only regular .zip files.
 */
#include "admin/backupretention.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"

#include <QFile>
#include <QFileInfo>

bool RemoveBackupArchiveFile(const QString &path)
{
    const QFileInfo info(path);
    // Symbolic links and non-files are refused even when the name ends in .zip, so a log row
    // naming another path cannot delete it.
    if (path.isEmpty() || info.isSymLink() || !info.isFile()
        || !info.fileName().endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return false;
    return QFile::remove(path);
}

void PurgeOldBackups(int retentionDays, const QDate &today)
{
    if (retentionDays <= 0)
        return;
    QStringList files;
    try {
        SqlConnection db(gDbConnDefName);
        SqlTransaction tx(db);
        const QList<QVariant> params{DateText(today), retentionDays};
        // The select and the delete share this condition and its parameters, so the files
        // collected are those of the rows deleted.
        const QString expired = QStringLiteral("datediff('d',bakdate,?)>?");
        {
            SqlQuery q = db.query(QStringLiteral("select bakfile from xt_baklog where ") + expired
                                      + QStringLiteral(" order by bakdate"),
                                  params);
            while (q.next())
                files << q.textValue(0);
        }
        db.exec(QStringLiteral("delete from xt_baklog where ") + expired, params);
        tx.commit();
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("L_10000"), ExceptionText(e));
        // Returning here leaves the collected files untouched, since their rows may still exist.
        return;
    }
    // only once the rows are gone for good
    for (const QString &file : std::as_const(files))
        RemoveBackupArchiveFile(file);
}
