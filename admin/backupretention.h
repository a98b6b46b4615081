#pragma once
#include <QDate>

// Removes expired backups: every xt_baklog row whose bakdate lies more than
// `retentionDays` calendar days before `today`, in one transaction; after
// its commit the archive files those rows named, where such a file is a
// regular ".zip" file (a restored log may name any path; other files and
// symbolic links stay). Nothing when retentionDays is 0 or less. A failure
// is logged as L_10000 and removes nothing.
void PurgeOldBackups(int retentionDays, const QDate &today = QDate::currentDate());

// Deletes the file when it is a regular file ending in ".zip" (any case);
// true when it did.
bool RemoveBackupArchiveFile(const QString &path);
