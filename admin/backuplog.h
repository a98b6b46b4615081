#pragma once
// The rules of the backup log window (备份日志): its statement condition and
// the delete of ticked rows with their backup files.

#include <QList>
#include <QString>

// "1=1", and for a period word of the tree (empty: the root 全部) its range
// on bakdate (QuickFilterCondition).
QString BackupLogCondition(const QString &period);

// One ticked row: its position in the list (from 1), its key and its file.
struct BackupLogRow {
    int position = 0;
    qint64 id = 0;
    QString file;
};

struct BackupLogFailure {
    int position = 0; // 0: the run stopped (message is the whole line)
    QString message;
};

struct BackupLogDeletion {
    QList<qint64> deleted; // keys whose rows are gone, in the order deleted
    QList<BackupLogFailure> failures;
};

// Deletes the rows in the given order (the window passes the last ticked
// row first), each in its own transaction; once a row's delete succeeded,
// its file goes when it is a regular ".zip" file (a restored log may name
// any path; other files and links stay, a missing file is no error). A
// failing row is listed and the others go on; an exception stops the run
// with "操作失败：" + its text + "！".
BackupLogDeletion DeleteBackupLogRows(const QList<BackupLogRow> &rows);
