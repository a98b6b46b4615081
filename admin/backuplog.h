#pragma once
// The rules of the backup log window (备份日志): its statement condition and
// the delete of one row with its backup file.

#include <QString>
#include <QVariant>

// "1=1", and for a period word of the tree (empty: the root 全部) its range
// on bakdate (QuickFilterCondition).
QString BackupLogCondition(const QString &period);

// Deletes the log row of the key through DeleteRecords (its own
// transaction); once that succeeded, the file the row named goes when it is
// a regular ".zip" file (a restored log may name any path: other files and
// symbolic links stay; a missing file is no error). Answers "" or the
// failure text, the file then staying. Throws on a failure to read the row.
QString DeleteBackupLogRow(const QVariant &id);
