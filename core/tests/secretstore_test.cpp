#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/util/errorlog.h"
#include "core/util/secretstore.h"
#include "testsupport/brokenkey.h"
#include "testsupport/localserver.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>

TEST(SecretStore, RoundTripUnderTheInstallationKey)
{
    TempProgramDir dir;
    const QString plain = QStringLiteral("pä55 密码&=?/+%");
    const QString stored = EncryptSecret(plain);
    EXPECT_TRUE(stored.startsWith("enc1:"));
    EXPECT_FALSE(stored.contains(plain));
    EXPECT_NE(EncryptSecret(plain), stored); // a new nonce every time
    EXPECT_EQ(DecryptSecret(stored), plain);
    ASSERT_TRUE(QFile::exists(dir.file("secret.key")));
    const QFileDevice::Permissions perms = QFile::permissions(dir.file("secret.key"));
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther | QFileDevice::ExeOwner));
    EXPECT_EQ(QFile(dir.file("secret.key")).size(), 32);
}

TEST(SecretStore, EmptyAndClearValues)
{
    TempProgramDir dir;
    EXPECT_EQ(EncryptSecret(QString()), QString());
    EXPECT_EQ(DecryptSecret(QString()), QString());
    EXPECT_EQ(DecryptSecret("typed by hand"), "typed by hand");
    EXPECT_FALSE(QFile::exists(dir.file("secret.key"))); // nothing to encrypt, no key made
}

TEST(SecretStore, AnotherInstallationsSecretOrDamagedTextGivesEmpty)
{
    QString stored;
    {
        TempProgramDir other;
        stored = EncryptSecret("s3cret");
    }
    TempProgramDir dir;
    EXPECT_EQ(DecryptSecret(stored), QString()); // no key here
    EXPECT_FALSE(QFile::exists(dir.file("secret.key")));
    EncryptSecret("make a key");
    EXPECT_EQ(DecryptSecret(stored), QString()); // another key
    const QString mine = EncryptSecret("s3cret");
    QByteArray box = QByteArray::fromBase64(mine.mid(5).toLatin1());
    box[box.size() - 1] = char(box[box.size() - 1] ^ 0x01); // one bit of the ciphertext
    const QString damaged = "enc1:" + QString::fromLatin1(box.toBase64());
    EXPECT_EQ(DecryptSecret(damaged), QString());
    EXPECT_EQ(DecryptSecret("enc1:***"), QString());
    EXPECT_EQ(DecryptSecret("enc1:"), QString());
}

// A damaged key with a secret sealed under it is kept (the right one may be
// put back); the failure is said in the error log.
TEST(SecretStore, DamagedKeyFileIsNeverReplacedWhileASecretIsSealedUnderIt)
{
    TempProgramDir dir;
    const QString stored = EncryptSecret("keep");
    WriteConfigText("Email_Cfg", "E_password", stored);
    QFile key(dir.file("secret.key"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    EXPECT_THROW(EncryptSecret("new"), SecretStoreError);
    EXPECT_EQ(DecryptSecret(stored), QString());
    EXPECT_EQ(QFile(dir.file("secret.key")).size(), 5);
    const QStringList log = TodaysErrorLogEntries();
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(kSecretKeyLogCode) && log[0].contains(QStringLiteral("未替换"))) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(kSecretKeyLogCode) && log[1].contains(QStringLiteral("无法解密"))) << log[1].toStdString();
}

// A key file that cannot serve: the failure says in Chinese what is wrong
// and what to do, and the error log says what is true (a folder or a FIFO
// in the key's place is kept because it is no regular file, not because a
// password is sealed under it).
TEST(SecretStore, AKeyThatCannotServeSaysWhatIsTrueAndWhatToDo)
{
    const struct {
        const char *what;
        std::function<void(const TempProgramDir &)> make;
        const char *said;
    } cases[] = {
        {"a folder, nothing sealed", [](const TempProgramDir &d) { ASSERT_TRUE(QDir().mkpath(d.file("secret.key"))); },
         "无效（不是普通文件），没有密码用它加密，但程序只替换普通文件，未替换：请删除或移走它，再保存一次"},
        {"a FIFO, nothing sealed",
         [](const TempProgramDir &d) { ASSERT_EQ(::mkfifo(QFile::encodeName(d.file("secret.key")).constData(), 0600), 0); },
         "无效（不是普通文件），没有密码用它加密，但程序只替换普通文件，未替换：请删除或移走它，再保存一次"},
        {"a short key, a password sealed",
         [](const TempProgramDir &d) {
             WriteConfigText("Email_Cfg", "E_password", EncryptSecret("keep"));
             QFile key(d.file("secret.key"));
             ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
             key.write("short");
         },
         "无效（长度为 5 字节，应为 32 字节），已有密码用它加密，未替换：请放回原来的 secret.key，或删除它后重新输入邮件、FTP 和短信密码"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramDir dir;
        c.make(dir);
        const QString expected = QStringLiteral("密钥文件 %1 ").arg(QDir::toNativeSeparators(dir.file("secret.key")))
                                 + QString::fromUtf8(c.said);
        try {
            EncryptSecret("new");
            ADD_FAILURE() << "no failure";
        } catch (const SecretStoreError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), expected);
        }
        const QStringList log = TodaysErrorLogEntries();
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log[0].contains(kSecretKeyLogCode) && log[0].contains(expected)) << log[0].toStdString();
        QFileInfo key(dir.file("secret.key"));
        EXPECT_FALSE(key.isFile() && key.size() == 32); // kept as it was
    }
}

// A power cut while the key was made leaves a zero-byte file: with nothing
// sealed under it, the next encryption makes a new key (and says so), and
// the passwords of config.ini are sealed at the next load instead of
// staying in clear.
TEST(SecretStore, AZeroByteKeyWithNothingSealedUnderItIsReplacedAndSaid)
{
    TempProgramDir dir;
    WriteConfigText("Email_Cfg", "E_password", "typed in clear");
    QFile(dir.file("secret.key")).open(QIODevice::WriteOnly); // zero bytes
    ASSERT_EQ(QFileInfo(dir.file("secret.key")).size(), 0);
    BackupSettings s;
    LoadBackupSettings(s);
    EXPECT_EQ(s.E_password, "typed in clear");
    EXPECT_EQ(QFileInfo(dir.file("secret.key")).size(), 32);
    EXPECT_TRUE(ReadConfigText("Email_Cfg", "E_password").startsWith(kEncryptedSecretPrefix));
    EXPECT_EQ(DecryptSecret(ReadConfigText("Email_Cfg", "E_password")), "typed in clear");
    const QStringList log = TodaysErrorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(kSecretKeyLogCode) && log[0].contains(QStringLiteral("已重新生成"))) << log[0].toStdString();
    EXPECT_FALSE(log[0].contains("typed in clear"));
    // no file of the key's making is left beside it
    EXPECT_EQ(QDir(dir.path()).entryList({"secret.key*"}, QDir::Files | QDir::Hidden), QStringList{"secret.key"});
}

// A key that cannot be made or used leaves the password in clear only with
// a word in the error log.
TEST(SecretStore, APasswordLeftInClearIsSaid)
{
    TempProgramDir dir;
    WriteConfigText("Email_Cfg", "E_password", EncryptSecret("sealed before"));
    WriteConfigText("Ftp_Cfg", "F_password", "typed in clear");
    QFile::remove(dir.file("secret.key"));
    QFile(dir.file("secret.key")).open(QIODevice::WriteOnly); // zero bytes, a secret sealed under the old key
    BackupSettings s;
    LoadBackupSettings(s);
    EXPECT_EQ(ReadConfigText("Ftp_Cfg", "F_password"), "typed in clear");
    const QStringList log = TodaysErrorLogEntries();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &e) {
        return e.contains(kConfigIniLogCode) && e.contains(QStringLiteral("明文"));
    })) << log.join('\n').toStdString();
}

TEST(SecretStore, SecretsAreMaskedInTheErrorLog)
{
    TempProgramDir dir;
    const QString stored = EncryptSecret(QStringLiteral("Gw#密码9"));
    EXPECT_EQ(DecryptSecret(stored), QStringLiteral("Gw#密码9"));
    const QString masked = MaskLogSecrets(QStringLiteral("login Gw#密码9 refused; url ?pw=Gw%23%E5%AF%86%E7%A0%819&x=1"));
    EXPECT_FALSE(masked.contains(QStringLiteral("Gw#密码9")));
    EXPECT_FALSE(masked.contains("Gw%23"));
    EXPECT_TRUE(masked.contains("login ****** refused"));
    EXPECT_EQ(MaskLogSecrets("http://gw/send?uid=a&password=xyz&mobile=1"), "http://gw/send?uid=a&password=******&mobile=1");
    EXPECT_EQ(MaskLogSecrets("http://gw/send?Pwd=xyz"), "http://gw/send?Pwd=******");
}

// A sealed password under a key file gone wrong in any of the six ways an
// office meets: it gives no clear text but says why, short (for the box's
// prompt) and whole with what to do (in the error log, once); the right key
// put back unseals it again.
TEST(SecretStore, ASealedSecretThatCannotBeUnsealedSaysWhyOnceAndTheRightKeyReadsItAgain)
{
    for (const BrokenKeyCase &c : BrokenKeys()) {
        SCOPED_TRACE(c.what);
        TempProgramDir dir;
        const QString stored = EncryptSecret(QStringLiteral("Mail#1"));
        KeyBreaker broken(dir.path(), c.kind);
        ASSERT_TRUE(broken.ok());
        for (int i = 0; i < 3; ++i) {
            const UnsealedSecret s = UnsealSecret(stored);
            EXPECT_EQ(s.plain, QString());
            EXPECT_TRUE(s.unreadable());
            EXPECT_EQ(s.reason, QString::fromUtf8(c.reason));
            EXPECT_EQ(UnreadableSecretPrompt(s), QStringLiteral("无法解密：") + QString::fromUtf8(c.reason));
            EXPECT_TRUE(s.advice.contains(QDir::toNativeSeparators(dir.file("secret.key")))) << s.advice.toStdString();
            EXPECT_TRUE(s.advice.contains(QStringLiteral("请放回原来的 secret.key"))) << s.advice.toStdString();
        }
        const QStringList log = TodaysErrorLogEntries();
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log[0].contains(kSecretKeyLogCode) && log[0].contains(UnsealSecret(stored).advice))
            << log[0].toStdString();
        broken.restore();
        const UnsealedSecret back = UnsealSecret(stored);
        EXPECT_EQ(back.plain, QStringLiteral("Mail#1"));
        EXPECT_FALSE(back.unreadable());
        EXPECT_EQ(UnreadableSecretPrompt(back), QString());
    }
}
