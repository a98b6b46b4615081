#include "sms/smsconfig.h"

#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/db/sqlerror.h"
#include "core/util/errorlog.h"
#include "core/util/secretstore.h"

#include <QFileInfo>

namespace {

const QString kTable = QStringLiteral("sm_smsconfig");
const QString kKey = QStringLiteral("smsconfigid");

QStringList ConfigColumns()
{
    return {QStringLiteral("sendtype"), QStringLiteral("defaulttemplet"), QStringLiteral("webname"),
            QStringLiteral("webpwd"),   QStringLiteral("templet1"),       QStringLiteral("templet2"),
            QStringLiteral("templet3"), QStringLiteral("templet4"),       QStringLiteral("templet5"),
            QStringLiteral("templet6")};
}

// The stored passwords a typed one would not share its key with. None when
// the row's own password opens with the key in place (the key is its own),
// or cannot be opened for another cause (an invalid key file seals nothing).
ForeignSealedPasswords ForeignSealedBeforeSealing(std::optional<qint64> id)
{
    ForeignSealedPasswords foreign;
    if (id) {
        SqlConnection conn(gDbConnDefName);
        const QString stored =
            conn.scalar(QStringLiteral("select webpwd from sm_smsconfig where smsconfigid=?"), {*id}).toString();
        if (IsEncryptedSecret(stored)) {
            const UnsealedSecret sms = UnsealSecret(stored);
            if (!sms.otherKey)
                return {};
            foreign.sms = true;
            foreign.reason = sms.reason;
        }
    }
    BackupSettings backup;
    UnreadableSecrets unreadable;
    ReadBackupSettings(backup, {}, &unreadable);
    const struct {
        const UnsealedSecret &secret;
        QString name;
    } others[] = {{unreadable.E_password, QStringLiteral("邮件密码")}, {unreadable.F_password, QStringLiteral("FTP 密码")}};
    for (const auto &o : others)
        if (o.secret.otherKey) {
            foreign.backup << o.name;
            if (foreign.reason.isEmpty())
                foreign.reason = o.secret.reason;
        }
    foreign.noKey = foreign.any() && !QFileInfo::exists(SecretKeyPath());
    return foreign;
}

} // namespace

QString SealingKeyQuestion(const ForeignSealedPasswords &foreign)
{
    QStringList stored;
    if (foreign.sms)
        stored << QStringLiteral("已保存的短信密码");
    if (!foreign.backup.isEmpty())
        stored << QStringLiteral("备份配置中的") + foreign.backup.join(u'、');
    const QString key = foreign.noKey ? QStringLiteral("新的密钥") : QStringLiteral("当前的密钥");
    QString text = stored.join(u'和') + QStringLiteral("是用另一个密钥加密的，现在无法解密（") + foreign.reason
                   + QStringLiteral("）。\n");
    text += foreign.noKey ? QStringLiteral("保存将生成新的密钥文件 secret.key，用它加密新输入的短信密码")
                          : QStringLiteral("保存将用当前的 secret.key 加密新输入的短信密码");
    text += QStringLiteral("，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，新的短信密码将无法解密");
    if (!foreign.backup.isEmpty())
        text += QStringLiteral("；不放回，") + foreign.backup.join(u'、') + QStringLiteral("需在备份配置中重新输入");
    text += QStringLiteral("。\n如果原来的 secret.key 还在，请选“否”，把它放回程序文件夹后再保存。\n是否仍用") + key
            + QStringLiteral("加密并保存短信密码？");
    return text;
}

SmsConfigRow LoadSmsConfig()
{
    SqlConnection conn(gDbConnDefName);
    SqlQuery q = conn.query(QStringLiteral("select smsconfigid,sendtype,defaulttemplet,webname,webpwd,templet1,templet2,"
                                           "templet3,templet4,templet5,templet6 from sm_smsconfig "
                                           "order by smsconfigid desc limit 1"));
    SmsConfigRow row;
    if (!q.next())
        return row;
    row.id = q.intValue(0);
    row.values.sendType = int(q.intValue(1));
    row.values.defaultTemplet = int(q.intValue(2));
    row.values.account = q.textValue(3);
    const UnsealedSecret password = UnsealSecret(q.textValue(4));
    row.values.password = password.plain;
    if (password.unreadable())
        row.unreadablePassword = password;
    for (int i = 0; i < 6; ++i)
        row.values.templets[i] = q.textValue(5 + i);
    return row;
}

SmsConfigSave SaveSmsConfig(const SmsConfigValues &values, std::optional<qint64> id, bool keepStoredPassword,
                            bool sealUnderThisKey)
{
    SmsConfigSave save;
    save.passwordKept = keepStoredPassword;
    if (!keepStoredPassword && !values.password.isEmpty() && !sealUnderThisKey) {
        ForeignSealedPasswords foreign;
        try {
            foreign = ForeignSealedBeforeSealing(id);
        } catch (const std::exception &e) { // as a failed write: nothing saved, said
            WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
            save.failure = QStringLiteral("保存失败！");
            return save;
        }
        if (foreign.any()) {
            save.keyQuestion = SealingKeyQuestion(foreign);
            return save;
        }
    }
    QString sealed;
    if (!keepStoredPassword) {
        try {
            sealed = EncryptSecret(values.password);
        } catch (const std::exception &e) { // the rest is saved, the stored password stays
            save.passwordNotSealed = ExceptionText(e);
            save.passwordKept = true;
            WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"),
                          QStringLiteral("短信密码无法加密，未保存：") + save.passwordNotSealed);
        }
    }
    QList<QVariant> row{values.sendType, values.defaultTemplet, values.account, sealed};
    for (int i = 0; i < 6; ++i)
        row << values.templets.value(i);
    if (!id) {
        InsertRecordRequest r;
        r.table = kTable;
        r.columns = ConfigColumns();
        r.values = row;
        r.keyColumn = kKey;
        save.failure = InsertRecord(r); // only into an empty table (any row is a duplicate)
        return save;
    }
    const SqlCondition same(kKey + QStringLiteral("=?"), {*id});
    UpdateRecordRequest r;
    r.table = kTable;
    r.columns = ConfigColumns();
    r.values = row;
    if (save.passwordKept) { // for the right key to unseal once it is back
        const qsizetype at = r.columns.indexOf(QStringLiteral("webpwd"));
        r.columns.removeAt(at);
        r.values.removeAt(at);
    }
    r.existence = same;
    r.duplicate = SqlCondition(kKey + QStringLiteral("<0"));
    r.where = same;
    r.keyColumn = kKey;
    save.failure = UpdateRecord(r);
    return save;
}

void ApplySavedSmsConfig(const SmsConfigValues &values, const QString &passwordUnreadable)
{
    UpdateSettings([&](SystemSettings &s) {
        s.smsSendType = values.sendType;
        s.smsDefaultTemplet = values.defaultTemplet;
        s.smsAccount = values.account;
        s.smsPassword = values.password;
        s.smsPasswordUnreadable = passwordUnreadable;
        s.smsTemplets = values.templets;
        s.smsWebType = 0;
    });
    WriteConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 0);
}
