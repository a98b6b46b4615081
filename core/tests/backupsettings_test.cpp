/*
 * Tests how backup settings go between config.ini and BackupSettings. LoadBackupSettings fills
 * every field, with defaults for missing or non-numeric keys. It takes the time of day from
 * B_cfgdate and moves B_nextdate1 on, writing it back only when it moved. It also rewrites clear
 * passwords encrypted. SaveBackupSettings writes every key, passwords encrypted;
 * ReadBackupSettings only reads, with caller defaults. Each test makes its own TempProgramDir,
 * whose config.ini the calls read and write.
 */
#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/util/secretstore.h"
#include "testsupport/tempprogramdir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Replaces config.ini with the given bytes; the ASSERT ends only this helper, not the test.
void WriteConfig(const TempProgramDir &dir, const QByteArray &text)
{
    QFile f(dir.file("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Empty when the file is missing, so tests can compare bytes before and after a load.
QByteArray ConfigBytes(const TempProgramDir &dir)
{
    QFile f(dir.file("config.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDateTime At(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss"); }

} // namespace

TEST(BackupSettings, FileWithoutBackupSectionsGivesTheDefaults)
{
    TempProgramDir dir;
    WriteConfig(dir, "[Other]\nMoreSoft=0\n");
    BackupSettings s;
    // Values set beforehand are overwritten: the load resets every field, so 7 becomes 1 and the
    // old time of day becomes empty.
    s.B_flag0 = 7;
    s.BakTimeOfDay = "12:00:00";
    LoadBackupSettings(s, At("2023-08-18 09:00:00"));
    EXPECT_EQ(s.B_flag0, 1);
    EXPECT_EQ(s.B_print0, 1);
    EXPECT_EQ(s.B_retentiondays, 30);
    EXPECT_EQ(s.B_intervaldays, 1);
    EXPECT_EQ(s.B_flag1, 0);
    EXPECT_EQ(s.B_path, QString());
    EXPECT_EQ(s.E_port, 25);
    EXPECT_EQ(s.F_port, 21);
    EXPECT_EQ(s.BakTimeOfDay, QString());
    EXPECT_EQ(s.B_nextdate1, QString());
    EXPECT_EQ(ConfigBytes(dir), QByteArray("[Other]\nMoreSoft=0\n")); // nothing written
}

TEST(BackupSettings, NextBackupBeforeItsTimeStaysInMemory)
{
    TempProgramDir dir;
    // A retention of 0 is kept as a real value, while a non-numeric port falls back to 25. At
    // 09:00 the 21:30 backup is still ahead today, so it stays in memory and the file is
    // unchanged.
    WriteConfig(dir, "[Bak_Cfg]\nB_cfgdate=2020-01-01 21:30:00\nB_retentiondays=0\n[Email_Cfg]\nE_port=abc\n");
    const QByteArray before = ConfigBytes(dir);
    BackupSettings s;
    LoadBackupSettings(s, At("2023-08-18 09:00:00"));
    EXPECT_EQ(s.BakTimeOfDay, "21:30:00");
    EXPECT_EQ(s.B_nextdate1, "2023-08-18 21:30:00");
    EXPECT_EQ(s.B_retentiondays, 0);
    EXPECT_EQ(s.E_port, 25);
    EXPECT_EQ(ConfigBytes(dir), before);
}

TEST(BackupSettings, PassedNextBackupMovesOnAndIsWritten)
{
    TempProgramDir dir;
    WriteConfig(dir, "[Bak_Cfg]\nB_cfgdate=2020-01-01 21:30:00\nB_intervaldays=1\n");
    BackupSettings s;
    // At 22:00 today's 21:30 has passed, so the next backup is today plus the one-day interval
    // (08-19), and it is written back.
    LoadBackupSettings(s, At("2023-08-18 22:00:00"));
    EXPECT_EQ(s.B_nextdate1, "2023-08-19 21:30:00");
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_nextdate1"), "2023-08-19 21:30:00");

    // The stored 08-10 has passed; the next date is today plus 7 days (08-18 + 7 = 08-25), not
    // stepped from the stored date, where 08-24 would already be ahead.
    WriteConfigText("Bak_Cfg", "B_nextdate1", "2023-08-10 21:30:00");
    WriteConfigInt("Bak_Cfg", "B_intervaldays", 7);
    LoadBackupSettings(s, At("2023-08-18 09:00:00"));
    EXPECT_EQ(s.B_nextdate1, "2023-08-25 21:30:00");
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_nextdate1"), "2023-08-25 21:30:00");
}

TEST(BackupSettings, DatesThatDoNotConvertEndTheDerivationSilently)
{
    TempProgramDir dir;
    // A B_cfgdate that is no date gives no time of day, and a passed B_nextdate1 is left as
    // stored, with no error.
    WriteConfig(dir, "[Bak_Cfg]\nB_cfgdate=half past nine\nB_nextdate1=2023-08-10 21:30:00\n");
    BackupSettings s;
    LoadBackupSettings(s, At("2023-08-18 22:00:00"));
    EXPECT_EQ(s.BakTimeOfDay, QString());
    EXPECT_EQ(s.B_nextdate1, "2023-08-10 21:30:00");

    // A time of day is derived, but a B_nextdate1 that is no date is neither moved nor rewritten.
    WriteConfig(dir, "[Bak_Cfg]\nB_cfgdate=2023-08-01 06:15:00\nB_nextdate1=soon\n");
    LoadBackupSettings(s, At("2023-08-18 22:00:00"));
    EXPECT_EQ(s.BakTimeOfDay, "06:15:00");
    EXPECT_EQ(s.B_nextdate1, "soon");
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_nextdate1"), "soon");
}

TEST(BackupSettings, ClearPasswordsAreEncryptedOnLoad)
{
    TempProgramDir dir;
    WriteConfig(dir, "[Email_Cfg]\nE_flag=1\nE_host=smtp.example.org\nE_username=office@example.org\n"
                     "E_password=mail-pass\nE_rcvname=boss@example.org\n[Ftp_Cfg]\nF_password=ftp-pass\n");
    BackupSettings s;
    // In memory the passwords stay clear. The file is rewritten with them encrypted and the other
    // keys kept, and a second load decrypts them.
    LoadBackupSettings(s, At("2023-08-18 09:00:00"));
    EXPECT_EQ(s.E_password, "mail-pass");
    EXPECT_EQ(s.F_password, "ftp-pass");
    const QByteArray text = ConfigBytes(dir);
    EXPECT_FALSE(text.contains("mail-pass")) << text.constData();
    EXPECT_FALSE(text.contains("ftp-pass"));
    EXPECT_TRUE(IsEncryptedSecret(ReadConfigText("Email_Cfg", "E_password")));
    EXPECT_TRUE(text.contains("E_host=smtp.example.org"));

    BackupSettings again;
    LoadBackupSettings(again, At("2023-08-18 09:00:00"));
    EXPECT_EQ(again.E_password, "mail-pass");
    EXPECT_EQ(again.F_password, "ftp-pass");
    // Mail counts as set up with flag 1, host, user, password, receiver and the default port 25;
    // FTP has no flag or host here.
    EXPECT_TRUE(BackupMailConfigured(again));
    EXPECT_FALSE(BackupFtpConfigured(again));
}

TEST(BackupSettings, SaveWritesEveryKeyWithPasswordsEncrypted)
{
    TempProgramDir dir;
    BackupSettings s;
    s.B_flag0 = 0;
    s.B_path = QStringLiteral("/data/备份");
    s.B_retentiondays = 0;
    s.B_cfgdate = "2023-08-18 21:30:00";
    s.B_nextdate1 = "2023-08-19 21:30:00";
    s.F_flag = 1;
    s.F_host = "ftp.example.org";
    s.F_port = 2121;
    s.F_username = "u";
    s.F_password = QStringLiteral("ftp密码");
    s.F_folder = "/bak";
    // An empty mail password is saved as an empty key rather than encrypted.
    SaveBackupSettings(s);
    EXPECT_FALSE(QString::fromUtf8(ConfigBytes(dir)).contains(QStringLiteral("ftp密码")));
    EXPECT_TRUE(ConfigBytes(dir).contains("E_password=\n"));

    BackupSettings loaded;
    // On 08-19 at 09:00 the saved 21:30 backup of that day is still ahead, so it comes back
    // unchanged.
    LoadBackupSettings(loaded, At("2023-08-19 09:00:00"));
    EXPECT_EQ(loaded.B_flag0, 0);
    EXPECT_EQ(loaded.B_path, QStringLiteral("/data/备份"));
    EXPECT_EQ(loaded.B_retentiondays, 0);
    EXPECT_EQ(loaded.F_port, 2121);
    EXPECT_EQ(loaded.F_password, QStringLiteral("ftp密码"));
    EXPECT_EQ(loaded.E_password, QString());
    EXPECT_EQ(loaded.B_nextdate1, "2023-08-19 21:30:00");
    EXPECT_TRUE(BackupFtpConfigured(loaded));
}

TEST(BackupSettings, SendConditionsNeedEveryField)
{
    BackupSettings s;
    s.E_flag = 1;
    s.E_host = "h";
    s.E_username = "u";
    s.E_password = "p";
    s.E_rcvname = "r";
    EXPECT_TRUE(BackupMailConfigured(s));
    BackupSettings noPort = s;
    noPort.E_port = 0;
    EXPECT_FALSE(BackupMailConfigured(noPort));
    BackupSettings noPassword = s;
    noPassword.E_password.clear();
    EXPECT_FALSE(BackupMailConfigured(noPassword));
    BackupSettings off = s;
    // Only a flag of 1 counts as on; 2 is refused like a missing field.
    off.E_flag = 2;
    EXPECT_FALSE(BackupMailConfigured(off));
}

TEST(BackupSettings, NextTimedBackupOnSave)
{
    // With no stored date, the backup is today's time if still ahead, otherwise today plus the
    // interval. A stored date later than now keeps its day with the new time. One at or before now
    // gives today plus the interval, as in the 08-17 case, 08-18 + 3 = 08-21.
    const QDateTime now = At("2023-08-18 12:00:00");
    struct Case {
        const char *stored;
        const char *time;
        int interval;
        const char *expected;
    } cases[] = {
        {"", "21:30:00", 1, "2023-08-18 21:30:00"},                    // still ahead today
        {"", "08:00:00", 2, "2023-08-20 08:00:00"},                    // passed today
        {"", "12:00:00", 1, "2023-08-19 12:00:00"},                    // not later than now
        {"2023-08-25 06:00:00", "21:30:00", 1, "2023-08-25 21:30:00"}, // keeps its date
        {"2023-08-17 06:00:00", "21:30:00", 3, "2023-08-21 21:30:00"}, // passed
        {"2023-08-18 12:00:00", "21:30:00", 1, "2023-08-19 21:30:00"}, // exactly now counts as passed
    };
    for (const Case &c : cases)
        EXPECT_EQ(NextTimedBackupText(c.stored, c.time, c.interval, now), c.expected) << c.stored << " " << c.time;
}

TEST(BackupSettings, ReadingAloneTakesTheGivenDefaultsAndWritesNothing)
{
    TempProgramDir dir;
    WriteConfig(dir, "[Bak_Cfg]\nB_cfgdate=2020-01-01 08:00:00\nB_nextdate1=2020-01-02 08:00:00\n"
                     "[Ftp_Cfg]\nF_password=typed in clear\n");
    const QByteArray before = ConfigBytes(dir);
    BackupSettings defaults;
    defaults.E_host = QStringLiteral("smtp.example.org");
    defaults.F_port = 2121;
    BackupSettings s;
    // Takes missing keys from the given defaults, derives no time of day, does not move
    // B_nextdate1, leaves the clear password clear and writes nothing.
    ReadBackupSettings(s, defaults);
    EXPECT_EQ(s.E_host, QStringLiteral("smtp.example.org"));
    EXPECT_EQ(s.F_port, 2121);
    EXPECT_EQ(s.B_nextdate1, QStringLiteral("2020-01-02 08:00:00")); // not moved on
    EXPECT_EQ(s.F_password, QStringLiteral("typed in clear"));       // not sealed here
    EXPECT_TRUE(s.BakTimeOfDay.isEmpty());
    EXPECT_EQ(ConfigBytes(dir), before);
}
