/*
 * Loads and saves the sm_smsconfig row the program uses and pushes saved values into the
 * process-wide settings. LoadSmsConfig reads the row with the highest smsconfigid and unseals its
 * password. SaveSmsConfig first checks whether sealing a new password would mix keys, then seals
 * it, then inserts or updates the row. ApplySavedSmsConfig follows a save whose failure is empty,
 * and ConfigColumns fixes the column order the saved values must match.
 */
#include "sms/smsconfig.h"

#include "core/config/configini.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/db/sqlerror.h"
#include "core/util/errorlog.h"
#include "core/util/sealedpasswords.h"
#include "core/util/secretstore.h"

namespace {

const QString kTable = QStringLiteral("sm_smsconfig");
const QString kKey = QStringLiteral("smsconfigid");

QStringList ConfigColumns()
{
    // The order must match the values list SaveSmsConfig builds: sendtype, defaulttemplet,
    // webname, webpwd, then the six templates.
    return {QStringLiteral("sendtype"), QStringLiteral("defaulttemplet"), QStringLiteral("webname"),
            QStringLiteral("webpwd"),   QStringLiteral("templet1"),       QStringLiteral("templet2"),
            QStringLiteral("templet3"), QStringLiteral("templet4"),       QStringLiteral("templet5"),
            QStringLiteral("templet6")};
}

} // namespace

SmsConfigRow LoadSmsConfig()
{
    SqlConnection conn(gDbConnDefName);
    // Only the row with the highest key is read; an empty table leaves id unset and every value at
    // its default.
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
    // The UnsealedSecret is kept only when it cannot be read, so an empty unreadablePassword means
    // the password was unsealed or none was stored.
    if (password.unreadable())
        row.unreadablePassword = password;
    // Query columns 5 to 10 are templet1 to templet6.
    for (int i = 0; i < 6; ++i)
        row.values.templets[i] = q.textValue(5 + i);
    return row;
}

SmsConfigSave SaveSmsConfig(const SmsConfigValues &values, std::optional<qint64> id, bool keepStoredPassword,
                            bool sealUnderThisKey)
{
    SmsConfigSave save;
    save.passwordKept = keepStoredPassword;
    // The key check runs only for a newly typed, non-empty password that the operator has not yet
    // agreed to seal under the key in place.
    if (!keepStoredPassword && !values.password.isEmpty() && !sealUnderThisKey) {
        ForeignSealedPasswords foreign;
        try {
            foreign = ForeignSealedBeforeSealing({StoredPassword::Sms});
        } catch (const std::exception &e) { // as a failed write: nothing saved, said
            WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
            save.failure = QStringLiteral("保存失败！");
            return save;
        }
        // Foreign seals stop the save before anything is written; the caller asks keyQuestion and
        // saves again with sealUnderThisKey.
        if (foreign.any()) {
            save.keyQuestion = SealingKeyQuestion(foreign);
            return save;
        }
    }
    QString sealed;
    if (!keepStoredPassword) {
        try {
            // sealed stays empty when sealing fails or the stored password is kept; the insert
            // path writes webpwd with whatever sealed holds.
            sealed = EncryptSecret(values.password);
        } catch (const std::exception &e) { // the rest is saved, the stored password stays
            save.passwordNotSealed = ExceptionText(e);
            save.passwordKept = true;
            WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"),
                          QStringLiteral("短信密码无法加密，未保存：") + save.passwordNotSealed);
        }
    }
    QList<QVariant> row{values.sendType, values.defaultTemplet, values.account, sealed};
    // value(i) gives an empty string for a missing template, so a shorter list still fills all six
    // columns.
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
        // webpwd is removed from columns and values at the same index, so the two lists stay
        // aligned for UpdateRecord.
        const qsizetype at = r.columns.indexOf(QStringLiteral("webpwd"));
        r.columns.removeAt(at);
        r.values.removeAt(at);
    }
    // The row must still exist under the given key, and only that row is updated.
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
    // The gateway type becomes 0 both in memory and in config.ini; the ini write comes after the
    // settings change, so its failure leaves the new settings in place.
    WriteConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 0);
}
