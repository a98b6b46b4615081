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
    // The stored passwords that could not be unsealed: their boxes show
    // empty with the reason as their prompt, and a save that leaves them
    // empty keeps them as they are stored.
    UnreadableSecrets unreadable;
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
// A password that does not unseal (no key, an invalid key file, another
// installation's key) shows empty, and `unreadable` says why.
// `loadedNextDate` receives B_nextdate1 as found.
BackupForm LoadBackupForm(const QDateTime &now, QString *loadedNextDate);

// The save's checks in their order, rewriting the number fields of `form`
// on the way: the interval; the path when a backup kind is ticked; the
// retention and the mail port; the mail fields when mailing is ticked; the
// FTP port; the FTP fields when uploading is ticked. A password kept sealed
// (left empty while it cannot be unsealed) counts as given.
FormRefusal CheckBackupForm(BackupForm &form);
// Who checks the fields of a channel: a save keeps a sealed password it
// cannot read; a test needs the password in clear.
enum class ChannelCheck { Save, Test };
// The checks of one channel: its port rewritten, its four fields required
// (for a test whether the channel is ticked or not).
FormRefusal CheckMailFields(BackupForm &form, ChannelCheck purpose = ChannelCheck::Test);
FormRefusal CheckFtpFields(BackupForm &form, ChannelCheck purpose = ChannelCheck::Test);
// The folder chooser's check of a chosen folder.
FormRefusal CheckBackupPath(const QString &path);

// The settings a save writes (after CheckBackupForm): B_nextdate1 from the
// date found at loading and the time of day of the form.
BackupSettings SettingsOfForm(const BackupForm &form, const QString &loadedNextDate, const QDateTime &now);

// What a save did: nothing (a failure to show, or a question to ask first),
// or every key.
struct BackupConfigSave {
    QString failure; // "设置失败！详细信息：…" and why; nothing was saved
    // Nothing was saved and nothing sealed: a typed password would be sealed
    // under a key that did not seal the passwords staying as they are stored
    // (another computer's secret.key, or a new one made for want of any),
    // so the folder's passwords would stand under two keys. The question to
    // ask (SealingKeyQuestion); saving again with `sealUnderThisKey` seals.
    QString keyQuestion;
    BackupField keyField = BackupField::None; // the first password box to be sealed
    bool saved() const { return failure.isEmpty() && keyQuestion.isEmpty(); }
};

// Saves the settings (SaveBackupSettings), the passwords typed sealed and
// those left empty while they cannot be unsealed kept as stored. Before a
// password is sealed, the stored ones are looked at
// (ForeignSealedBeforeSealing): the SMS password of the database and the
// mail or FTP password that stays; when one of them stands under a key
// that is not in place and the key in place does not open the password
// being replaced, nothing is saved and `keyQuestion` asks, unless
// `sealUnderThisKey` (the operator said yes). A key file that cannot seal
// (invalid, while passwords are sealed under it) fails the whole save.
BackupConfigSave SaveBackupConfig(const BackupSettings &s, const UnreadableSecrets &loaded, bool sealUnderThisKey);

// What a successful save adds to "设置成功！": which passwords stay sealed
// as they are stored because they cannot be unsealed, and why, with what to
// do; empty when none.
QString KeptPasswordsText(const BackupForm &form);

// The settings a test uses: a copy of `live` with the channel's values of
// the form. The live settings themselves are not changed.
BackupSettings MailTestSettings(const BackupSettings &live, const BackupForm &form);
BackupSettings FtpTestSettings(const BackupSettings &live, const BackupForm &form);
