/*
 * Loads the system settings into a copy of the current settings and publishes it: account-set
 * rows, the newest company row, SMS values from config.ini and the newest sm_smsconfig row. A
 * failed step publishes what was gathered so far and returns false. Receipt defaults have a load
 * of their own and are published one at a time; Publish keeps them whenever the main load runs.
 * Clear-text SMS passwords found in the table are sealed and written back.
 */
#include "core/settings/loadsettings.h"

#include "core/auth/operator.h"
#include "core/config/configini.h"
#include "core/db/dataaccess.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/errorlog.h"
#include "core/util/secretstore.h"

namespace {

// Publishes the loaded values, keeping the receipt defaults, which have a
// load of their own.
void Publish(const SystemSettings &loaded)
{
    UpdateSettings([&loaded](SystemSettings &s) {
        // Taken before the overwrite so that the five receipt defaults can be copied back from it.
        const SystemSettings keep = s;
        s = loaded;
        s.defaultPayKind = keep.defaultPayKind;
        s.defaultSection = keep.defaultSection;
        s.defaultSupervisor = keep.defaultSupervisor;
        s.defaultAccountant = keep.defaultAccountant;
        s.defaultCashier = keep.defaultCashier;
    });
}

// Newest row of a table (all columns), or false when the select failed.
bool NewestRow(const QString &table, const QString &key, MemTable &t)
{
    // Ordered by key descending, so row 0 is the newest; callers read only row 0.
    OpenQueryToMemTable(t, kQueryAll, table, QStringLiteral("*"), key + QStringLiteral(" desc"), 0, QString());
    return t.isActive();
}

// The name of the first row, empty when none.
QString FirstName(const QString &table, const QString &condition, const QString &order)
{
    MemTable t;
    OpenQueryToMemTable(t, kQueryAll, table, QStringLiteral("top 1 name"), order, 0, condition);
    if (!t.isActive() || t.isEmpty())
        return {};
    return t.value(0, u"name").toString();
}

// The name of the only staff member with the flag; empty for none or several.
QString OnlyStaffWith(const QString &flagColumn)
{
    MemTable t;
    OpenQueryToMemTable(t, kQueryAll, QStringLiteral("aa_staff"), QStringLiteral("name"), QStringLiteral("name asc"),
                        0, flagColumn + QStringLiteral("=1 and useflag=0"));
    // Exactly one active staff member must carry the flag; zero or several give an empty name.
    if (!t.isActive() || t.rowCount() != 1)
        return {};
    return t.value(0, u"name").toString();
}

// Gateway passwords typed into sm_smsconfig in clear are sealed and written
// back, in every row, as the passwords of config.ini are. A row changed
// meanwhile is left for the next load; a failure is logged without the
// password and changes nothing.
void SealClearSmsPasswords()
{
    try {
        SqlConnection conn(gDbConnDefName);
        const auto clearRows = [&conn] {
            QList<QPair<qlonglong, QString>> rows;
            SqlQuery q = conn.query(QStringLiteral("select smsconfigid,webpwd from sm_smsconfig where webpwd<>''"));
            while (q.next()) {
                if (!IsEncryptedSecret(q.textValue(1)))
                    rows.append({q.intValue(0), q.textValue(1)});
            }
            return rows;
        };
        // The first read skips the transaction when nothing is clear; the rows are read again
        // inside the transaction.
        if (clearRows().isEmpty())
            return;
        SqlTransaction tx(conn);
        // The where clause also matches the clear password, so a row changed since the read is not
        // overwritten.
        for (const auto &[id, clear] : clearRows())
            conn.exec(QStringLiteral("update sm_smsconfig set webpwd=? where smsconfigid=? and webpwd=?"),
                      {EncryptSecret(clear), id, clear});
        tx.commit();
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"),
                      QStringLiteral("短信网关密码未能加密保存：") + ExceptionText(e));
    }
}

} // namespace

bool LoadSystemSettings()
{
    // Starts from the current settings, so any field this load does not set keeps its value.
    SystemSettings s = CurrentSettings();

    MemTable rows;
    OpenQueryToMemTable(rows, kQueryAll, QStringLiteral("xt_accountset"), QStringLiteral("cfgkey,cfgvalues"),
                        QStringLiteral("accountsetid desc"), 0, QStringLiteral("typeflag=0"));
    QList<QPair<QString, QString>> pairs;
    if (rows.isActive()) {
        pairs.reserve(rows.rowCount());
        for (int r = 0; r < rows.rowCount(); ++r)
            pairs.append({rows.value(r, u"cfgkey").toString(), rows.value(r, u"cfgvalues").toString()});
    }
    // A non-empty result from ApplyAccountSetRows stops the load after publishing what it set.
    if (!ApplyAccountSetRows(s, pairs).isEmpty()) {
        Publish(s);
        return false;
    }

    MemTable company;
    if (!NewestRow(QStringLiteral("xt_userinfo"), QStringLiteral("userinfoid"), company)) {
        Publish(s);
        return false;
    }
    // A table with no rows gives empty text for every column.
    const auto text = [](const MemTable &t, QStringView column) {
        return t.isEmpty() ? QString() : t.value(0, column).toString();
    };
    s.companyName = text(company, u"username");
    s.companyPhone = text(company, u"phone");
    s.companyFax = text(company, u"fax");
    s.companyAddress = text(company, u"adr");
    s.companyZip = text(company, u"zip");

    s.smsWebType = ReadConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 0);
    s.smsGatewayUrl = ReadConfigText(QStringLiteral("Other"), QStringLiteral("SM_GatewayUrl")).trimmed();
    // Trailing slashes are stripped one at a time, e.g. "a/b//" becomes "a/b".
    while (s.smsGatewayUrl.endsWith(u'/'))
        s.smsGatewayUrl.chop(1);

    MemTable sms;
    if (!NewestRow(QStringLiteral("sm_smsconfig"), QStringLiteral("smsconfigid"), sms)) {
        Publish(s);
        return false;
    }
    // Without an sm_smsconfig row, send type and default template are 0.
    s.smsSendType = sms.isEmpty() ? 0 : sms.value(0, u"sendtype").toInt();
    s.smsDefaultTemplet = sms.isEmpty() ? 0 : sms.value(0, u"defaulttemplet").toInt();
    s.smsAccount = text(sms, u"webname");
    const UnsealedSecret password = UnsealSecret(text(sms, u"webpwd"));
    s.smsPassword = password.plain;
    // The reason is published alongside the plain value, so a password that cannot be unsealed is
    // visible to readers of the settings.
    s.smsPasswordUnreadable = password.reason;
    // Runs after the row was read, so this load used the password as stored; a failure here is
    // logged and does not fail the load.
    SealClearSmsPasswords();
    // Columns templet1 to templet6 fill slots 0 to 5.
    for (int i = 0; i < 6; ++i)
        s.smsTemplets[i] = text(sms, QStringLiteral("templet%1").arg(i + 1));

    Publish(s);
    return true;
}

void LoadReceiptDefaults(const QString &operatorName)
{
    // Each default is published as soon as it is read; an exception stops the remaining ones,
    // keeps those already set and is swallowed.
    try {
        const QString payKind = FirstName(QStringLiteral("aa_chargetype"), QStringLiteral("defaultflag=1 and useflag=0"),
                                          QStringLiteral("defaultflag asc,name asc"));
        UpdateSettings([&](SystemSettings &s) { s.defaultPayKind = payKind; });
        const QString section = FirstName(QStringLiteral("aa_section"), QStringLiteral("defaultflag=1 and useflag=0"),
                                          QStringLiteral("defaultflag asc,name asc"));
        UpdateSettings([&](SystemSettings &s) { s.defaultSection = section; });
        const QString supervisor = OnlyStaffWith(QStringLiteral("zg_flag"));
        UpdateSettings([&](SystemSettings &s) { s.defaultSupervisor = supervisor; });
        const QString accountant = OnlyStaffWith(QStringLiteral("kj_flag"));
        UpdateSettings([&](SystemSettings &s) { s.defaultAccountant = accountant; });
        const QString cashier = OnlyStaffWith(QStringLiteral("sk_flag"));
        // Without a single active cashier, the operator's own name is the default.
        UpdateSettings([&](SystemSettings &s) { s.defaultCashier = cashier.isEmpty() ? operatorName : cashier; });
    } catch (...) {
    }
}
