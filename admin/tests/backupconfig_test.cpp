/*
 * Tests the backup settings form rules. These cover the number fallbacks, the required fields of
 * each channel, the path check, the next timed-backup date, the settings copies used by a test
 * send, and loading from config.ini. FilledForm gives a form that every check accepts, so each
 * case changes one or two fields and looks at what CheckBackupForm or the other rule returns.
 * CheckBackupForm rewrites the form's number fields in place and stops at its first refusal.
 */
#include "admin/backupconfig.h"
#include "admin/backupengine.h"
#include "backupfixture.h"
#include "core/config/configini.h"
#include "core/util/secretstore.h"

namespace {

// A form that passes every check: both channels ticked and filled.
BackupForm FilledForm()
{
    BackupForm f;
    f.cfgDate = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
    f.path = QStringLiteral("/home/office/备份/");
    f.mail = true;
    f.mailUser = QStringLiteral("backup@wy.example");
    f.mailPassword = QStringLiteral("secret");
    f.mailTo = QStringLiteral("boss@wy.example");
    f.ftp = true;
    f.ftpHost = QStringLiteral("ftp.wy.example");
    f.ftpUser = QStringLiteral("wy");
    f.ftpPassword = QStringLiteral("pw");
    f.ftpFolder = QStringLiteral("/backup");
    return f;
}

} // namespace

// Each row is a rule, an input and the expected text. Leading zeros and surrounding blanks go:
// "007" gives "7" and " 45 " gives "45". The port rules replace 0 and 1 with their default but
// keep 2, and the interval rule turns 0 or less into 1.
TEST(BackupConfigRules, NumberFieldsFallBackToTheirDefaults)
{
    const struct {
        QString (*rule)(const QString &);
        const char *in;
        const char *out;
    } cases[] = {
        {&NormalizedRetentionDays, "-5", "0"},   {&NormalizedRetentionDays, "abc", "0"},
        {&NormalizedRetentionDays, "", "0"},     {&NormalizedRetentionDays, "007", "7"},
        {&NormalizedRetentionDays, "0", "0"},    {&NormalizedRetentionDays, " 45 ", "45"},
        {&NormalizedMailPort, "0", "25"},        {&NormalizedMailPort, "1", "25"},
        {&NormalizedMailPort, "x", "25"},        {&NormalizedMailPort, "465", "465"},
        {&NormalizedMailPort, "2", "2"},         {&NormalizedFtpPort, "abc", "21"},
        {&NormalizedFtpPort, "1", "21"},         {&NormalizedFtpPort, "2121", "2121"},
        {&NormalizedIntervalDays, "0", "1"},     {&NormalizedIntervalDays, "-3", "1"},
        {&NormalizedIntervalDays, "1", "1"},     {&NormalizedIntervalDays, "07", "7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rule(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BackupConfigRules, EachEmptyRequiredFieldIsNamedInTurn)
{
    const struct {
        QString BackupForm::*member;
        BackupField field;
        const char *message;
    } cases[] = {
        {&BackupForm::mailHost, BackupField::MailHost, "邮件服务器不能为空，请重新输入！"},
        {&BackupForm::mailUser, BackupField::MailUser, "发件邮箱不能为空，请重新输入！"},
        {&BackupForm::mailPassword, BackupField::MailPassword, "授权码/密码不能为空，请重新输入！"},
        {&BackupForm::mailTo, BackupField::MailTo, "收件邮箱不能为空，请重新输入！"},
        {&BackupForm::ftpHost, BackupField::FtpHost, "ftp服务器不能为空，请重新输入！"},
        {&BackupForm::ftpUser, BackupField::FtpUser, "用户名不能为空，请重新输入！"},
        {&BackupForm::ftpPassword, BackupField::FtpPassword, "密码不能为空，请重新输入！"},
        {&BackupForm::ftpFolder, BackupField::FtpFolder, "存放目录不能为空，请重新输入！"},
    };
    // The untouched form is accepted first, so any refusal inside the loop comes only from the one
    // field the case clears through its member pointer.
    BackupForm ok = FilledForm();
    EXPECT_TRUE(CheckBackupForm(ok).accepted());
    for (const auto &c : cases) {
        BackupForm f = FilledForm();
        (f.*c.member).clear();
        const FormRefusal r = CheckBackupForm(f);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, c.field) << c.message;
        // an unticked channel saves with empty fields
        f.mail = f.ftp = false;
        EXPECT_TRUE(CheckBackupForm(f).accepted()) << c.message;
    }
    // a test insists on its four fields whether the channel is ticked or not
    BackupForm test = FilledForm();
    test.mail = false;
    test.mailTo.clear();
    EXPECT_EQ(CheckMailFields(test).field, BackupField::MailTo);
    test.ftp = false;
    test.ftpHost.clear();
    EXPECT_EQ(CheckFtpFields(test).field, BackupField::FtpHost);
}

TEST(BackupConfigRules, ThePathIsCheckedOnlyWhenABackupKindIsTicked)
{
    // The cases around longPath put the limit at exactly 500 characters: 500 passes, 501 is
    // refused. With the exit backup off, even an empty path passes.
    const QString longPath = QString(501, u'a');
    const struct {
        bool exitBackup;
        QString path;
        const char *message;
    } cases[] = {
        {true, QString(), "本地备份路径不能为空，请重新选择！"},
        {true, longPath, "本地备份路径太长，请重新选择！"},
        {true, QString(500, u'a'), ""},
        {false, QString(), ""},
        {false, longPath, ""},
    };
    for (const auto &c : cases) {
        BackupForm f = FilledForm();
        f.exitBackup = c.exitBackup;
        f.path = c.path;
        const FormRefusal r = CheckBackupForm(f);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.path.size();
        // An empty message means accepted; only a refusal is expected to name BackupField::Path.
        if (!r.accepted()) {
            EXPECT_EQ(r.field, BackupField::Path);
        }
    }
}

TEST(BackupConfigRules, TheSaveRewritesTheNumbersOnTheWay)
{
    BackupForm f = FilledForm();
    f.intervalDays = QStringLiteral("-1");
    f.retentionDays = QStringLiteral("abc");
    f.mailPort = QStringLiteral("1");
    f.ftpPort = QStringLiteral("x");
    f.mailHost.clear(); // the mail check fails; the numbers before it are rewritten, the FTP port not yet
    // The refusal is expected, but the form is still changed: interval, retention and mail port
    // are rewritten before the mail fields are checked, and the FTP port would be rewritten only
    // after them.
    EXPECT_FALSE(CheckBackupForm(f).accepted());
    EXPECT_EQ(f.intervalDays, "1");
    EXPECT_EQ(f.retentionDays, "0");
    EXPECT_EQ(f.mailPort, "25");
    EXPECT_EQ(f.ftpPort, "x");
}

TEST(BackupConfigRules, TheNextTimedBackupFollowsTheLoadedDate)
{
    // With now at 2024-05-10 10:00, no loaded date and a picker of 08:00, that time has passed
    // today, so the next backup is 2024-05-11 08:00. A picker of 23:00 stays today. A past loaded
    // date (May 1) also moves to tomorrow at the picker's time. A future one (June 1) keeps its
    // day and takes the picker's time.
    const QDateTime now(QDate(2024, 5, 10), QTime(10, 0));
    const struct {
        const char *loaded;
        QTime picker;
        const char *next;
    } cases[] = {
        {"", QTime(8, 0), "2024-05-11 08:00:00"},
        {"", QTime(23, 0), "2024-05-10 23:00:00"},
        {"2024-05-01 08:00:00", QTime(9, 30), "2024-05-11 09:30:00"},
        {"2024-06-01 08:00:00", QTime(9, 30), "2024-06-01 09:30:00"},
    };
    for (const auto &c : cases) {
        BackupForm f = FilledForm();
        f.cfgDate = QDateTime(QDate(2024, 5, 1), c.picker);
        const BackupSettings s = SettingsOfForm(f, QString::fromUtf8(c.loaded), now);
        EXPECT_EQ(s.B_nextdate1, QString::fromUtf8(c.next)) << c.loaded;
        // B_cfgdate keeps cfgDate's own day (2024-05-01) with the picker's time, whatever the next
        // date became.
        EXPECT_EQ(s.B_cfgdate, QStringLiteral("2024-05-01 ") + c.picker.toString("HH:mm:ss"));
    }
}

TEST(BackupConfigRules, ATestChangesOnlyACopyOfTheLiveSettings)
{
    BackupSettings live;
    live.E_host = QStringLiteral("smtp.saved.example");
    live.F_host = QStringLiteral("ftp.saved.example");
    live.B_path = QStringLiteral("/saved/");
    const BackupForm f = FilledForm();
    // FilledForm sets no mail host, and the mail copy is expected to hold kDefaultMailHost. Each
    // copy takes only its own channel's fields from the form, and the live settings keep their
    // saved hosts.
    const BackupSettings mail = MailTestSettings(live, f);
    EXPECT_EQ(mail.E_host, kDefaultMailHost);
    EXPECT_EQ(mail.E_password, QStringLiteral("secret"));
    EXPECT_EQ(mail.F_host, QStringLiteral("ftp.saved.example"));
    EXPECT_EQ(mail.B_path, QStringLiteral("/saved/"));
    const BackupSettings ftp = FtpTestSettings(live, f);
    EXPECT_EQ(ftp.F_host, QStringLiteral("ftp.wy.example"));
    EXPECT_EQ(ftp.E_host, QStringLiteral("smtp.saved.example"));
    EXPECT_EQ(live.E_host, QStringLiteral("smtp.saved.example"));
}

TEST(BackupConfigRules, LoadingShowsDefaultsAndWritesNothing)
{
    TempProgramDir dir;
    // next starts as "x" so that the test can see LoadBackupForm overwrite it with the empty text
    // when no config.ini exists.
    QString next = QStringLiteral("x");
    const QDateTime now(QDate(2024, 5, 10), QTime(10, 0));
    const BackupForm f = LoadBackupForm(now, &next);
    EXPECT_TRUE(f.exitBackup);
    EXPECT_TRUE(f.printStyles);
    EXPECT_FALSE(f.timedProgram || f.timedDatabase || f.mail || f.ftp);
    EXPECT_EQ(f.path, DefaultBackupFolder() + u'/');
    EXPECT_EQ(f.retentionDays, "30");
    EXPECT_EQ(f.mailPort, "25");
    EXPECT_EQ(f.ftpPort, "21");
    EXPECT_EQ(f.mailHost, "smtp.qq.com");
    EXPECT_EQ(f.intervalDays, "1");
    EXPECT_EQ(f.cfgDate, now);
    EXPECT_EQ(next, QString());
    EXPECT_FALSE(QFileInfo::exists(dir.file("config.ini")));

    // The mail password is an enc1 value not sealed by this program folder's key, while the FTP
    // password is sealed with EncryptSecret here. Only the second is expected back as plain text.
    WriteBytes(dir.file("config.ini"),
               "[Email_Cfg]\r\nE_password=enc1:c2VhbGVkIGVsc2V3aGVyZQ==\r\n[Ftp_Cfg]\r\nF_password=" +
                   EncryptSecret("ftp-pass").toUtf8() + "\r\n[Bak_Cfg]\r\nB_nextdate1=2024-06-01 08:00:00\r\n");
    const QByteArray before = ReadBytes(dir.file("config.ini"));
    const BackupForm stored = LoadBackupForm(now, &next);
    EXPECT_EQ(stored.mailPassword, QString()); // sealed under another key: typed again
    EXPECT_EQ(stored.ftpPassword, QStringLiteral("ftp-pass"));
    EXPECT_EQ(next, QStringLiteral("2024-06-01 08:00:00"));
    // Byte-for-byte equality shows that loading, even with an unreadable password, writes nothing
    // back to config.ini.
    EXPECT_EQ(ReadBytes(dir.file("config.ini")), before);
}
