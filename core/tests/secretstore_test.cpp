#include "core/util/errorlog.h"
#include "core/util/secretstore.h"
#include "testsupport/tempprogramdir.h"

#include <QFile>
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

TEST(SecretStore, DamagedKeyFileIsNeverReplaced)
{
    TempProgramDir dir;
    const QString stored = EncryptSecret("keep");
    QFile key(dir.file("secret.key"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    EXPECT_THROW(EncryptSecret("new"), SecretStoreError);
    EXPECT_EQ(DecryptSecret(stored), QString());
    EXPECT_EQ(QFile(dir.file("secret.key")).size(), 5);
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
