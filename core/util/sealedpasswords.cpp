/*
 * Finds which stored passwords are sealed under a key other than the one in place, and words the
 * question about them. kPlaces maps each StoredPassword to the name and window the question uses,
 * and StoredText reads each one's stored form. ForeignSealedBeforeSealing unseals each stored
 * sealed password in kPlaces order and collects those UnsealSecret marks otherKey.
 * SealingKeyQuestion groups that result with ByWindow and builds the text from it.
 */
#include "core/util/sealedpasswords.h"

#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/secretstore.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// Each stored password: what the question calls it, and the window where
// it is typed.
struct PasswordPlace {
    StoredPassword which;
    const char *name;
    const char *window;
};

const PasswordPlace kPlaces[] = {
    {StoredPassword::Sms, "短信密码", "短信参数设置"},
    {StoredPassword::Mail, "邮件密码", "备份配置"},
    {StoredPassword::Ftp, "FTP 密码", "备份配置"},
};

const PasswordPlace &PlaceOf(StoredPassword which)
{
    for (const PasswordPlace &p : kPlaces)
        if (p.which == which)
            return p;
    // Any value without an entry gets the first one.
    return kPlaces[0];
}

// The stored form of a password, as the program reads it.
QString StoredText(StoredPassword which)
{
    switch (which) {
    case StoredPassword::Sms: {
        SqlConnection conn(gDbConnDefName);
        // The row with the highest smsconfigid is the one in use; the connection's scalar call can
        // throw, and ForeignSealedBeforeSealing passes that on.
        return conn.scalar(QStringLiteral("select webpwd from sm_smsconfig order by smsconfigid desc limit 1")).toString();
    }
    case StoredPassword::Mail:
        return ReadConfigText(kEmailCfgSection, QStringLiteral("E_password"));
    case StoredPassword::Ftp:
        return ReadConfigText(kFtpCfgSection, QStringLiteral("F_password"));
    }
    return {};
}

// The names of `list`, joined.
QString Names(const QList<StoredPassword> &list)
{
    QStringList names;
    for (const StoredPassword which : list)
        names << QString::fromUtf8(PlaceOf(which).name);
    return names.join(u'、');
}

// `list` by the windows their passwords are typed in: the window of `first`
// first, then the others in their order.
QList<QPair<QString, QList<StoredPassword>>> ByWindow(const QList<StoredPassword> &list, StoredPassword first)
{
    // Windows are listed once each, the first password's window first and the rest in kPlaces
    // order. Mail and Ftp share one window, so there are at most two groups, and empty ones are
    // dropped. {Sms, Ftp} with first Ftp gives Ftp's window with Ftp, then Sms's window with Sms.
    QStringList windows{QString::fromUtf8(PlaceOf(first).window)};
    for (const PasswordPlace &p : kPlaces)
        if (!windows.contains(QString::fromUtf8(p.window)))
            windows << QString::fromUtf8(p.window);
    QList<QPair<QString, QList<StoredPassword>>> groups;
    for (const QString &window : windows) {
        QList<StoredPassword> in;
        for (const StoredPassword which : list)
            if (QString::fromUtf8(PlaceOf(which).window) == window)
                in << which;
        if (!in.isEmpty())
            groups.append({window, in});
    }
    return groups;
}

} // namespace

// foreign without the passwords being replaced, in foreign's order; any() is true only when this
// is not empty.
QList<StoredPassword> ForeignSealedPasswords::staying() const
{
    QList<StoredPassword> out;
    for (const StoredPassword which : foreign)
        if (!sealing.contains(which))
            out << which;
    return out;
}

ForeignSealedPasswords ForeignSealedBeforeSealing(const QList<StoredPassword> &sealing)
{
    ForeignSealedPasswords f;
    f.sealing = sealing;
    // Nothing is being sealed, so nothing is looked at.
    if (sealing.isEmpty())
        return f;
    for (const PasswordPlace &p : kPlaces) {
        const QString stored = StoredText(p.which);
        // A password stored unsealed cannot stand under another key.
        if (!IsEncryptedSecret(stored))
            continue;
        const UnsealedSecret secret = UnsealSecret(stored);
        if (!secret.otherKey) {
            // A replaced password the key in place opens: the key is the
            // folder's own. One that an invalid key file cannot open: the
            // encryption fails and says why.
            if (sealing.contains(p.which)) {
                // Clearing and returning at once leaves foreign empty and noKey false, so any() is
                // false and no question is asked, whatever the remaining places hold.
                f.foreign.clear();
                f.reason.clear();
                return f;
            }
            continue;
        }
        f.foreign << p.which;
        // reason keeps the first foreign password's, in Sms, Mail, Ftp order.
        if (f.reason.isEmpty())
            f.reason = secret.reason;
    }
    f.noKey = !f.foreign.isEmpty() && !QFileInfo::exists(SecretKeyPath());
    return f;
}

QString SealingKeyQuestion(const ForeignSealedPasswords &f)
{
    // The first password being sealed decides which window's group is named without its window;
    // Sms is used when nothing is being sealed.
    const StoredPassword own = f.sealing.value(0, StoredPassword::Sms);
    const QString sealing = Names(f.sealing);
    QStringList stored;
    for (const auto &[window, in] : ByWindow(f.foreign, own))
        stored << (window == QString::fromUtf8(PlaceOf(own).window) ? QStringLiteral("已保存的")
                                                                      : window + QStringLiteral("中的"))
                      + Names(in);
    QString text = stored.join(u'和') + QStringLiteral("是用另一个密钥加密的，现在无法解密（") + f.reason
                   + QStringLiteral("）。\n");
    // noKey chooses between a new key file being made and the current secret.key sealing the typed
    // passwords.
    text += f.noKey ? QStringLiteral("保存将生成新的密钥文件 secret.key，用它加密新输入的") + sealing
                    : QStringLiteral("保存将用当前的 secret.key 加密新输入的") + sealing;
    text += QStringLiteral("，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，新的") + sealing
            + QStringLiteral("将无法解密");
    QStringList typeAgain;
    for (const auto &[window, in] : ByWindow(f.staying(), own))
        typeAgain << Names(in) + QStringLiteral("需在") + window + QStringLiteral("中重新输入");
    // The clause about typing passwords again appears only when some foreign password stays as
    // stored.
    if (!typeAgain.isEmpty())
        text += QStringLiteral("；不放回，") + typeAgain.join(u'，');
    const QString key = f.noKey ? QStringLiteral("新的密钥") : QStringLiteral("当前的密钥");
    text += QStringLiteral("。\n如果原来的 secret.key 还在，请选“否”，把它放回程序文件夹后再保存。\n是否仍用") + key
            + QStringLiteral("加密并保存") + sealing + QStringLiteral("？");
    return text;
}
