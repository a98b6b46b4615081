#pragma once
#include "core/config/backupsettings.h"
#include "core/net/transfercontrol.h"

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

// The mail's time-outs: to connect, and for each reply of the server and
// each stall of the message's data.
inline constexpr int kMailConnectTimeoutMs = 5000;
inline constexpr int kMailReadTimeoutMs = 5000;

// Mails the backup (flag 1) or a test mail (flag 0) with the [Email_Cfg]
// settings: SMTP with STARTTLS when the server offers it, implicit TLS on
// port 465, login with the user and password, within the time-outs above.
// The empty text on success; otherwise "验证失败！详细信息：" + the reason
// (for a refused login the server's reply), also written to the error log as
// E_10000. With a control, the message's progress is reported to it and a
// skip ends the transfer (logged as skipped, the archive left as it is).
QString SendBackupMail(const BackupSettings &settings, int flag, const BackupTransferInfo &info,
                       TransferControl *control = nullptr);

// The reason a skipped mail or upload gives (and logs).
QString SkippedTransferText(const BackupTransferInfo &info);
