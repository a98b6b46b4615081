#pragma once
// The rules of the backup settings window (备份配置): what it shows for the
// keys of config.ini [Bak_Cfg], [Email_Cfg] and [Ftp_Cfg], the rules of its
// number fields, the checks of a save and of a test, and the settings a save
// writes.

#include "core/config/backupsettings.h"

#include <QDateTime>
#include <QString>

// A number field as the window rewrites it on leaving the field and on
// save: plain decimal; no number, or a number below `lowest`, gives
// `fallback`.
QString NormalizedNumberText(const QString &text, int lowest, int fallback);
QString NormalizedRetentionDays(const QString &text); // negative or no number: "0"
QString NormalizedMailPort(const QString &text);      // 1 or less or no number: "25"
QString NormalizedFtpPort(const QString &text);       // 1 or less or no number: "21"
QString NormalizedIntervalDays(const QString &text);  // 1 or less or no number: "1"

// The mail server shown while [Email_Cfg] has none (the mailbox the help
// link explains).
inline const QString kDefaultMailHost = QStringLiteral("smtp.qq.com");
// The longest backup folder accepted.
inline constexpr int kBackupPathMax = 500;

// The window's fields, numbers as typed.
struct BackupForm {
    bool exitBackup = true;     // CheckBox0 退出备份
    bool timedProgram = false;  // CheckBox1 (shown, disabled)
    bool timedDatabase = false; // CheckBox2 (hidden)
    bool printStyles = true;    // CheckBox5 含打印样式
    QString intervalDays = QStringLiteral("1");
    QDateTime cfgDate;          // date and time of day of the timed backup
    QString path;               // folder ending with "/"
    QString retentionDays = QStringLiteral("30");
    bool mail = false;
    QString mailHost = kDefaultMailHost, mailPort = QStringLiteral("25"), mailUser, mailPassword, mailTo;
    bool ftp = false;
    QString ftpHost, ftpPort = QStringLiteral("21"), ftpUser, ftpPassword, ftpFolder;
};

// The fields a refusal points at.
enum class BackupField {
    None, Path, MailHost, MailUser, MailPassword, MailTo, FtpHost, FtpUser, FtpPassword, FtpFolder
};

struct FormRefusal {
    QString message;
    BackupField field = BackupField::None;
    bool accepted() const { return message.isEmpty(); }
};

// What the window shows: config.ini as it stands (nothing is written), a
// missing key giving its default, an empty path the default backup folder.
// A password that does not decrypt (sealed under another installation's
// key) shows empty. `loadedNextDate` receives B_nextdate1 as found.
BackupForm LoadBackupForm(const QDateTime &now, QString *loadedNextDate);

// The save's checks in their order, rewriting the number fields of `form`
// on the way: the interval; the path when a backup kind is ticked; the
// retention and the mail port; the mail fields when mailing is ticked; the
// FTP port; the FTP fields when uploading is ticked.
FormRefusal CheckBackupForm(BackupForm &form);
// A test's checks of one channel: its port rewritten, its four fields
// required whether the channel is ticked or not.
FormRefusal CheckMailFields(BackupForm &form);
FormRefusal CheckFtpFields(BackupForm &form);
// The folder chooser's check of a chosen folder.
FormRefusal CheckBackupPath(const QString &path);

// The settings a save writes (after CheckBackupForm): B_nextdate1 from the
// date found at loading and the time of day of the form.
BackupSettings SettingsOfForm(const BackupForm &form, const QString &loadedNextDate, const QDateTime &now);

// The settings a test uses: a copy of `live` with the channel's values of
// the form. The live settings themselves are not changed.
BackupSettings MailTestSettings(const BackupSettings &live, const BackupForm &form);
BackupSettings FtpTestSettings(const BackupSettings &live, const BackupForm &form);
