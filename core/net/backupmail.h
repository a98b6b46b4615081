#pragma once
#include "core/config/backupsettings.h"

#include <QDateTime>
#include <QString>

// What a backup mail or upload tells about the backup besides the settings.
struct BackupTransferInfo
{
    QString companyName;     // the company name of the company information
    QString versionText;     // "22.1"
    QString backupFile;      // full path of the backup archive (backup mode)
    QString attachmentName;  // the name the mail gives the archive: version text + ".zip"
    QDateTime now;           // today's date in the subject, the time in the test file
};

// Mails the backup (flag 1) or a test mail (flag 0) with the [Email_Cfg]
// settings: SMTP with STARTTLS when the server offers it, implicit TLS on
// port 465, login with the user and password. The empty text on success;
// otherwise "验证失败！详细信息：" + the reason (for a refused login the
// server's reply), also written to the error log as E_10000.
QString SendBackupMail(const BackupSettings &settings, int flag, const BackupTransferInfo &info);
