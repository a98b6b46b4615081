/*
 * Converts between config.ini's backup settings and the fields of the backup settings window, and
 * checks and saves them. LoadBackupForm reads BackupSettings, falling back to a default mail host
 * and the current time, into a BackupForm of display values. The Check functions normalize number
 * fields in place and return the first refusal with the field it concerns. SettingsOfForm converts
 * a form back, and SaveBackupConfig writes it once the keys sealing the stored passwords have been
 * looked at. MailTestSettings and FtpTestSettings lay one channel's typed values over the live
 * settings for a test.
 */
#include "admin/backupconfig.h"

#include "admin/backupengine.h"
#include "core/programfiles.h"
#include "core/db/sqlerror.h"
#include "core/util/sealedpasswords.h"
#include "core/util/datetext.h"

#include <QDir>

#include <array>

namespace {

const QString kPathEmpty = QStringLiteral("本地备份路径不能为空，请重新选择！");
const QString kPathTooLong = QStringLiteral("本地备份路径太长，请重新选择！");

// Text that is no number gives 0, so a form that has not been normalized stores 0.
int IntOf(const QString &text) { return text.trimmed().toInt(); }

} // namespace

// Examples with lowest 2 and fallback 25: " 8 " gives "8", "08" gives "8", "1" and "abc" give
// "25", and so does a number too large for int, since toInt then fails.
QString NormalizedNumberText(const QString &text, int lowest, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return QString::number(ok && value >= lowest ? value : fallback);
}

// Lowest 0 keeps "0" itself, while "-3" falls back to "0".
QString NormalizedRetentionDays(const QString &text) { return NormalizedNumberText(text, 0, 0); }
QString NormalizedMailPort(const QString &text) { return NormalizedNumberText(text, 2, 25); }
QString NormalizedFtpPort(const QString &text) { return NormalizedNumberText(text, 2, 21); }
QString NormalizedIntervalDays(const QString &text) { return NormalizedNumberText(text, 2, 1); }

BackupForm LoadBackupForm(const QDateTime &now, QString *loadedNextDate)
{
    BackupSettings defaults;
    defaults.E_host = kDefaultMailHost;
    defaults.B_cfgdate = DateTimeText(now);
    BackupSettings s;
    UnreadableSecrets unreadable;
    // Missing keys take the values of `defaults`; the passwords that could not be unsealed are
    // recorded in `unreadable`.
    ReadBackupSettings(s, defaults, &unreadable);
    if (loadedNextDate)
        *loadedNextDate = s.B_nextdate1;
    BackupForm f;
    // A flag counts as ticked only when stored exactly as 1.
    f.exitBackup = s.B_flag0 == 1;
    f.timedProgram = s.B_flag1 == 1;
    f.timedDatabase = s.B_flag2 == 1;
    f.printStyles = s.B_print0 == 1;
    f.intervalDays = QString::number(s.B_intervaldays);
    const QDateTime configured = ParseDateTimeText(s.B_cfgdate);
    // A stored date that does not parse shows as `now`.
    f.cfgDate = configured.isValid() ? configured : now;
    f.path = s.B_path.isEmpty() ? DefaultBackupFolder() + u'/' : s.B_path;
    f.retentionDays = QString::number(s.B_retentiondays);
    f.mail = s.E_flag == 1;
    f.mailHost = s.E_host;
    f.mailPort = QString::number(s.E_port);
    f.mailUser = s.E_username;
    f.mailPassword = s.E_password;
    f.mailTo = s.E_rcvname;
    f.ftp = s.F_flag == 1;
    f.ftpHost = s.F_host;
    f.ftpPort = QString::number(s.F_port);
    f.ftpUser = s.F_username;
    f.ftpPassword = s.F_password;
    f.ftpFolder = s.F_folder;
    f.unreadable = unreadable;
    return f;
}

FormRefusal CheckBackupPath(const QString &path)
{
    // Order: empty, longer than kBackupPathMax (501 characters are refused, 500 pass), then inside
    // the program's files. The last check is applied to a file inside the folder because
    // ProgramFileTargetRefusal judges a target file.
    if (path.isEmpty())
        return {kPathEmpty, BackupField::Path};
    if (path.size() > kBackupPathMax)
        return {kPathTooLong, BackupField::Path};
    // Exit backups written into the work folder would be deleted with it.
    if (const QString refusal = ProgramFileTargetRefusal(QDir(path).filePath(QStringLiteral("备份.zip")));
        !refusal.isEmpty())
        return {refusal, BackupField::Path};
    return {};
}

namespace {

// A channel's four required fields in their order; an empty password that
// is kept sealed passes a save, and refuses a test with its reason.
FormRefusal CheckChannel(const std::array<const QString *, 4> &values, const std::array<BackupField, 4> &fields,
                         const std::array<const char *, 4> &messages, const char *passwordName,
                         const UnsealedSecret &sealed, ChannelCheck purpose)
{
    // The first empty field in order is refused; index 2 is the password in both callers.
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i]->isEmpty())
            continue;
        // An empty password that stays sealed passes a save, which keeps it as stored, but refuses
        // a test, which needs it in clear.
        if (i == 2 && sealed.unreadable()) {
            if (purpose == ChannelCheck::Save)
                continue;
            return {QStringLiteral("%1无法解密（%2），请重新输入！").arg(QString::fromUtf8(passwordName), sealed.reason),
                    fields[i]};
        }
        return {QString::fromUtf8(messages[i]), fields[i]};
    }
    return {};
}

} // namespace

FormRefusal CheckMailFields(BackupForm &form, ChannelCheck purpose)
{
    // The port is rewritten before the checks, so it is normalized even when a field is refused.
    form.mailPort = NormalizedMailPort(form.mailPort);
    return CheckChannel({&form.mailHost, &form.mailUser, &form.mailPassword, &form.mailTo},
                        {BackupField::MailHost, BackupField::MailUser, BackupField::MailPassword, BackupField::MailTo},
                        {"邮件服务器不能为空，请重新输入！", "发件邮箱不能为空，请重新输入！",
                         "授权码/密码不能为空，请重新输入！", "收件邮箱不能为空，请重新输入！"},
                        "授权码/密码", form.unreadable.E_password, purpose);
}

FormRefusal CheckFtpFields(BackupForm &form, ChannelCheck purpose)
{
    form.ftpPort = NormalizedFtpPort(form.ftpPort);
    return CheckChannel({&form.ftpHost, &form.ftpUser, &form.ftpPassword, &form.ftpFolder},
                        {BackupField::FtpHost, BackupField::FtpUser, BackupField::FtpPassword, BackupField::FtpFolder},
                        {"ftp服务器不能为空，请重新输入！", "用户名不能为空，请重新输入！", "密码不能为空，请重新输入！",
                         "存放目录不能为空，请重新输入！"},
                        "密码", form.unreadable.F_password, purpose);
}

FormRefusal CheckBackupForm(BackupForm &form)
{
    form.intervalDays = NormalizedIntervalDays(form.intervalDays);
    // The path matters only when some backup is written; with all three unticked, any path is
    // saved.
    if (form.exitBackup || form.timedProgram || form.timedDatabase) {
        if (const FormRefusal r = CheckBackupPath(form.path); !r.accepted())
            return r;
    }
    form.retentionDays = NormalizedRetentionDays(form.retentionDays);
    form.mailPort = NormalizedMailPort(form.mailPort);
    if (form.mail) {
        if (const FormRefusal r = CheckMailFields(form, ChannelCheck::Save); !r.accepted())
            return r;
    }
    form.ftpPort = NormalizedFtpPort(form.ftpPort);
    if (form.ftp)
        return CheckFtpFields(form, ChannelCheck::Save);
    return {};
}

BackupConfigSave SaveBackupConfig(const BackupSettings &s, const UnreadableSecrets &loaded, bool sealUnderThisKey)
{
    BackupConfigSave save;
    // what the save seals: every password that is not empty (one left empty
    // while it cannot be unsealed stays as it is stored)
    QList<StoredPassword> sealing;
    // The order is mail, then FTP, so keyField below points at the first box whose password would
    // be sealed.
    if (!s.E_password.isEmpty())
        sealing << StoredPassword::Mail;
    if (!s.F_password.isEmpty())
        sealing << StoredPassword::Ftp;
    try {
        // With `sealUnderThisKey` the foreign-key look is skipped and the settings are saved.
        if (!sealUnderThisKey && !sealing.isEmpty()) {
            const ForeignSealedPasswords foreign = ForeignSealedBeforeSealing(sealing);
            if (foreign.any()) {
                save.keyQuestion = SealingKeyQuestion(foreign);
                save.keyField = sealing.constFirst() == StoredPassword::Mail ? BackupField::MailPassword
                                                                              : BackupField::FtpPassword;
                return save;
            }
        }
        SaveBackupSettings(s, loaded);
    } catch (const std::exception &e) {
        save.failure = QStringLiteral("设置失败！详细信息：") + ExceptionText(e);
    }
    return save;
}

QString KeptPasswordsText(const BackupForm &form)
{
    // The next-date argument is irrelevant here; only which passwords stay sealed is read from the
    // settings.
    const QStringList kept = KeptSealedPasswords(SettingsOfForm(form, QString(), QDateTime::currentDateTime()),
                                                 form.unreadable);
    QStringList names, advice;
    for (const QString &key : kept) {
        const bool mail = key == QLatin1String("E_password");
        names << (mail ? QStringLiteral("邮件的授权码/密码") : QStringLiteral("ftp服务器的密码"));
        const QString why = (mail ? form.unreadable.E_password : form.unreadable.F_password).advice;
        // Identical advice is given once: two passwords with the same reason show one line of
        // advice under names joined by "和".
        if (!advice.contains(why))
            advice << why;
    }
    if (names.isEmpty())
        return {};
    return names.join(QStringLiteral("和")) + QStringLiteral("无法解密，未作改动，仍按原来的加密值保存。\n")
           + advice.join(u'\n');
}

BackupSettings SettingsOfForm(const BackupForm &form, const QString &loadedNextDate, const QDateTime &now)
{
    BackupSettings s;
    s.B_flag0 = form.exitBackup ? 1 : 0;
    s.B_flag1 = form.timedProgram ? 1 : 0;
    s.B_flag2 = form.timedDatabase ? 1 : 0;
    s.B_print0 = form.printStyles ? 1 : 0;
    s.B_intervaldays = IntOf(form.intervalDays);
    s.B_cfgdate = DateTimeText(form.cfgDate);
    s.B_path = form.path;
    s.B_retentiondays = IntOf(form.retentionDays);
    // The next backup comes from the date found at loading, the form's time of day and the
    // interval.
    s.B_nextdate1 = NextTimedBackupText(loadedNextDate, TimeText(form.cfgDate.time()), s.B_intervaldays, now);
    s.E_flag = form.mail ? 1 : 0;
    s.E_host = form.mailHost;
    s.E_port = IntOf(form.mailPort);
    s.E_username = form.mailUser;
    s.E_password = form.mailPassword;
    s.E_rcvname = form.mailTo;
    s.F_flag = form.ftp ? 1 : 0;
    s.F_host = form.ftpHost;
    s.F_port = IntOf(form.ftpPort);
    s.F_username = form.ftpUser;
    s.F_password = form.ftpPassword;
    s.F_folder = form.ftpFolder;
    s.BakTimeOfDay = TimeText(form.cfgDate.time());
    return s;
}

BackupSettings MailTestSettings(const BackupSettings &live, const BackupForm &form)
{
    // Only the channel's own keys are taken from the form; the backup fields and the other channel
    // stay as they live.
    BackupSettings s = live;
    const BackupSettings typed = SettingsOfForm(form, live.B_nextdate1, QDateTime::currentDateTime());
    s.E_flag = typed.E_flag;
    s.E_host = typed.E_host;
    s.E_port = typed.E_port;
    s.E_username = typed.E_username;
    s.E_password = typed.E_password;
    s.E_rcvname = typed.E_rcvname;
    return s;
}

BackupSettings FtpTestSettings(const BackupSettings &live, const BackupForm &form)
{
    BackupSettings s = live;
    const BackupSettings typed = SettingsOfForm(form, live.B_nextdate1, QDateTime::currentDateTime());
    s.F_flag = typed.F_flag;
    s.F_host = typed.F_host;
    s.F_port = typed.F_port;
    s.F_username = typed.F_username;
    s.F_password = typed.F_password;
    s.F_folder = typed.F_folder;
    return s;
}
