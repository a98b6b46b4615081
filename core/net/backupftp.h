#pragma once
#include "core/config/backupsettings.h"
#include "core/net/backupmail.h"

#include <QString>

// The name of the file a test upload leaves in the FTP folder.
inline const QString kFtpTestFileName = QStringLiteral("朔禾数据备份_验证文件.txt");

// Uploads the backup archive (flag 1, under its own file name) or a small
// test file (flag 0, kFtpTestFileName, UTF-8) into F_folder with the
// [Ftp_Cfg] settings: passive mode, binary, TLS when the server offers it; a
// file of that name is replaced. When the server lists the UTF8 feature it is
// switched on ("OPTS UTF8 ON", and "OPTS UTF-8 NLST" when that is not
// answered with 200) and names go in UTF-8, otherwise in code page 936.
// The file is stored under PartialUploadName and renamed when the server has
// taken it whole; a failed or skipped upload removes the partial file.
// The empty text on success; otherwise "验证失败！详细信息：" + the reason,
// also written to the error log as E_10001. From the connection on, the
// upload ends when for kFtpStallSeconds the server acknowledges no byte and
// says nothing (its greeting, a command's reply, the data, the wait for it
// to confirm the file after the data). With a control, the progress (what
// the server acknowledged) is reported to it from the connection on, and a
// skip ends the transfer (logged as skipped, the archive left as it is);
// the removal of a failed upload's partial file follows it too, unless the
// upload was skipped.
QString UploadBackupFtp(const BackupSettings &settings, int flag, const BackupTransferInfo &info,
                        TransferControl *control = nullptr);

// How long an upload's data may stall before the upload fails.
inline constexpr int kFtpStallSeconds = 5;

// The name a file has on the server while it is uploaded ("….zip.part"): it
// gets its real name only once the server has it whole.
QString PartialUploadName(const QString &name);

// How long the removal of a failed upload's partial file may take.
inline constexpr int kFtpCleanupTimeoutMs = 3000;

// The test file's text (exposed for tests).
QByteArray FtpTestFileText(const BackupTransferInfo &info);
