// Which stored passwords stand under another key before a new one is
// sealed, and the question the settings windows ask then.
#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/util/sealedpasswords.h"
#include "core/util/secretstore.h"
#include "testsupport/brokenkey.h"
#include "testsupport/fixturedb.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>

namespace {

using P = StoredPassword;

QString Text(const QList<P> &list)
{
    QStringList out;
    for (const P p : list)
        out << (p == P::Sms ? "Sms" : p == P::Mail ? "Mail" : "Ftp");
    return out.join(u',');
}

// Stores `plain` sealed (or as it is, with `clear`) as the password `which`.
void Store(const FixtureDb &db, P which, const QString &value)
{
    switch (which) {
    case P::Sms:
        db.data().exec(QStringLiteral("update sm_smsconfig set webpwd=?"), {value});
        break;
    case P::Mail:
        WriteConfigText(kEmailCfgSection, QStringLiteral("E_password"), value);
        break;
    case P::Ftp:
        WriteConfigText(kFtpCfgSection, QStringLiteral("F_password"), value);
        break;
    }
}

} // namespace

// The passwords are sealed under this folder's key (`underOld`), then the key
// in place changes (`key`: none for the same key), then some are sealed under
// the key in place (`underNew`) or written in clear (`clear`); `sealing` is
// what the save is about to seal. Expected: the passwords found under another
// key, whether the question is due, and whether sealing would make a key.
TEST(SealedPasswords, WhichStoredPasswordsStandUnderAnotherKey)
{
    const struct {
        const char *what;
        QList<P> underOld;
        std::optional<BrokenKey> key;
        QList<P> underNew, clear;
        QList<P> sealing;
        const char *foreign;
        bool ask;
        bool noKey;
    } cases[] = {
        {"the key that sealed them", {P::Sms, P::Mail, P::Ftp}, {}, {}, {}, {P::Mail}, "", false, false},
        {"another key: the SMS and FTP passwords stay", {P::Sms, P::Mail, P::Ftp}, BrokenKey::Another, {}, {}, {P::Mail}, "Sms,Mail,Ftp", true, false},
        {"no key: a new one would be made", {P::Sms, P::Mail, P::Ftp}, BrokenKey::Missing, {}, {}, {P::Mail}, "Sms,Mail,Ftp", true, true},
        {"an invalid key file seals nothing", {P::Sms, P::Mail, P::Ftp}, BrokenKey::Empty, {}, {}, {P::Mail}, "", false, false},
        {"another key, every foreign one replaced", {P::Mail, P::Ftp}, BrokenKey::Another, {}, {}, {P::Mail, P::Ftp}, "Mail,Ftp", false, false},
        {"another key, the SMS password alone replaced", {P::Sms}, BrokenKey::Another, {}, {}, {P::Sms}, "Sms", false, false},
        {"another key, the SMS password with the mail one", {P::Sms, P::Mail}, BrokenKey::Another, {}, {}, {P::Sms}, "Sms,Mail", true, false},
        {"no key, the SMS password stays", {P::Sms}, BrokenKey::Missing, {}, {}, {P::Mail, P::Ftp}, "Sms", true, true},
        {"nothing to seal", {P::Sms, P::Ftp}, BrokenKey::Another, {}, {}, {}, "", false, false},
        {"the key in place opens the one replaced", {P::Sms, P::Ftp}, BrokenKey::Another, {P::Mail}, {}, {P::Mail}, "", false, false},
        {"the key in place opens one that stays", {P::Sms}, BrokenKey::Another, {P::Mail}, {}, {P::Ftp}, "Sms", true, false},
        {"one in clear is no key's", {P::Ftp}, BrokenKey::Missing, {}, {P::Mail, P::Sms}, {P::Mail}, "Ftp", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureDb db;
        for (const P p : c.underOld)
            Store(db, p, EncryptSecret(QStringLiteral("old-%1").arg(int(p))));
        std::optional<KeyBreaker> broken;
        if (c.key) {
            broken.emplace(db.path(), *c.key);
            ASSERT_TRUE(broken->ok());
        }
        for (const P p : c.underNew)
            Store(db, p, EncryptSecret(QStringLiteral("new-%1").arg(int(p))));
        for (const P p : c.clear)
            Store(db, p, QStringLiteral("typed-%1").arg(int(p)));
        const bool keyBefore = QFileInfo::exists(db.file("secret.key"));

        const ForeignSealedPasswords f = ForeignSealedBeforeSealing(c.sealing);
        EXPECT_EQ(Text(f.foreign), QString::fromUtf8(c.foreign));
        EXPECT_EQ(f.any(), c.ask);
        EXPECT_EQ(f.noKey, c.noKey);
        EXPECT_EQ(f.sealing, c.sealing);
        EXPECT_EQ(f.reason.isEmpty(), f.foreign.isEmpty());
        EXPECT_EQ(QFileInfo::exists(db.file("secret.key")), keyBefore); // looking makes no key
    }
}

// The question names what stands under the other key (the saving window's
// own first), why, what sealing now does to the passwords being sealed, and
// where each one that stays is to be typed again.
TEST(SealedPasswords, TheQuestionNamesWhatIsSealedAndWhatStays)
{
    const QString another = QStringLiteral("secret.key 不是加密时所用的密钥");
    const QString none = QStringLiteral("没有密钥文件 secret.key");
    const QString tail = QStringLiteral("。\n如果原来的 secret.key 还在，请选“否”，把它放回程序文件夹后再保存。\n");
    const struct {
        QList<P> sealing, foreign;
        QString reason;
        bool noKey;
        QString question;
    } cases[] = {
        {{P::Sms}, {P::Sms, P::Mail}, another, false,
         "已保存的短信密码和备份配置中的邮件密码是用另一个密钥加密的，现在无法解密（secret.key 不是加密时所用的密钥）。\n"
         "保存将用当前的 secret.key 加密新输入的短信密码，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，"
         "新的短信密码将无法解密；不放回，邮件密码需在备份配置中重新输入"
             + tail + "是否仍用当前的密钥加密并保存短信密码？"},
        {{P::Sms}, {P::Mail, P::Ftp}, none, true,
         "备份配置中的邮件密码、FTP 密码是用另一个密钥加密的，现在无法解密（没有密钥文件 secret.key）。\n"
         "保存将生成新的密钥文件 secret.key，用它加密新输入的短信密码，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，"
         "新的短信密码将无法解密；不放回，邮件密码、FTP 密码需在备份配置中重新输入"
             + tail + "是否仍用新的密钥加密并保存短信密码？"},
        {{P::Mail}, {P::Sms, P::Mail, P::Ftp}, another, false,
         "已保存的邮件密码、FTP 密码和短信参数设置中的短信密码是用另一个密钥加密的，现在无法解密（secret.key 不是加密时所用的密钥）。\n"
         "保存将用当前的 secret.key 加密新输入的邮件密码，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，"
         "新的邮件密码将无法解密；不放回，FTP 密码需在备份配置中重新输入，短信密码需在短信参数设置中重新输入"
             + tail + "是否仍用当前的密钥加密并保存邮件密码？"},
        {{P::Mail, P::Ftp}, {P::Sms}, none, true,
         "短信参数设置中的短信密码是用另一个密钥加密的，现在无法解密（没有密钥文件 secret.key）。\n"
         "保存将生成新的密钥文件 secret.key，用它加密新输入的邮件密码、FTP 密码，程序文件夹中的密码将分属两个密钥："
         "放回原来的 secret.key 后，新的邮件密码、FTP 密码将无法解密；不放回，短信密码需在短信参数设置中重新输入"
             + tail + "是否仍用新的密钥加密并保存邮件密码、FTP 密码？"},
    };
    for (const auto &c : cases) {
        ForeignSealedPasswords f;
        f.sealing = c.sealing;
        f.foreign = c.foreign;
        f.reason = c.reason;
        f.noKey = c.noKey;
        ASSERT_TRUE(f.any());
        EXPECT_EQ(SealingKeyQuestion(f), c.question);
    }
}
