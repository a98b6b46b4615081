/*
 * Keeps the sm_sms queue and books what the gateway did with each message. InsertQueuedSms adds a
 * queued row (billstate 0), either called directly or through QueueReceiptSms for a receipt. The
 * sender takes one row at a time with ReadNextQueuedSms. SetSmsSendResult marks an accepted row as
 * sent and, in the same transaction, CountSentSms raises its origin's counter and writes the
 * operator log. CountSmsRefusal and GiveUpSms move a row toward, or into, the final billstate 2;
 * they touch only rows still at billstate 0, so a row that is already sent or final stays as it
 * is.
 */
#include "sms/smsqueue.h"

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/numbering.h"
#include "core/globals.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"
#include "core/util/personalnumbers.h"
#include "sms/smstemplates.h"

namespace {

// The counter and its date column of an origin kind, with the table and key.
struct OriginCounter {
    const char *table;
    const char *key;
    const char *counter;
    const char *date;
};

// Kinds 1-3 all count on the receipt, and 6-8 count on the house under different counters. Kind 4
// (free text) and any unknown kind have no counter, so CountSentSms then writes only the log row.
bool CounterOf(int kind, OriginCounter &c)
{
    switch (kind) {
    case 1:
    case 2:
    case 3: c = {"ss_sale", "saleid", "dj_smsqty", "dj_smsdate"}; return true;
    case 5: c = {"aa_housechargeitem", "housechargeitemid", "sf_smsqty", "sf_smsdate"}; return true;
    case 6: c = {"aa_house", "houseid", "ht_smsqty", "ht_smsdate"}; return true;
    case 7: c = {"aa_house", "houseid", "sr_smsqty", "sr_smsdate"}; return true;
    case 8: c = {"aa_house", "houseid", "yz_smsqty", "yz_smsdate"}; return true;
    default: return false;
    }
}

void LogFailure(const QString &code, const std::exception &e)
{
    WriteErrorLog(0, -1, 0, code, ExceptionText(e));
}

} // namespace

// The flag groups the log rows: every receipt kind gives 1, free text gives 2, and each reminder
// kind has its own flag from 3 to 6.
SmsLogEntry SmsLogEntryOf(int kind)
{
    switch (kind) {
    case 1: return {QStringLiteral("【单据保存】后自动发送短信通知"), 1};
    case 2: return {QStringLiteral("【单据打印】后自动发送短信通知"), 1};
    case 3: return {QStringLiteral("【单据查询】手工发送短信通知"), 1};
    case 4: return {QStringLiteral("【其它】手工发送短信通知"), 2};
    case 5: return {QStringLiteral("【收费提醒】手工发送短信通知"), 3};
    case 6: return {QStringLiteral("【合同提醒】手工发送短信通知"), 4};
    case 7: return {QStringLiteral("【生日提醒】手工发送短信通知"), 5};
    case 8: return {QStringLiteral("【业主提醒】手工发送短信通知"), 6};
    default: return {};
    }
}

qint64 InsertQueuedSms(SqlConnection &conn, const NewSms &sms, const OperatorSnapshot &op)
{
    // The key is taken before the insert so that a kind-4 row can point at itself: its referbillid
    // gets smsId instead of sms.referId.
    const qint64 smsId = NextTableKey(conn, QStringLiteral("sm_sms"));
    conn.exec(QStringLiteral("insert into sm_sms(opname,createdate,billstate,sendtimes,billtype,content,mobile,linkman,"
                             "billcode,referbilltype,referbillid,smsid)values(?,?,0,0,0,?,?,?,?,?,?,?)"),
              {op.name, sms.createDate, sms.content, sms.mobile, sms.linkman, sms.billCode, sms.kind,
               sms.kind == 4 ? smsId : sms.referId, smsId});
    return smsId;
}

void QueueReceiptSms(SqlConnection &conn, qint64 saleId, const QString &billCode, const OperatorSnapshot &op)
{
    const SystemSettings s = CurrentSettings();
    // A password stored sealed that cannot be unsealed now (secret.key
    // missing, broken or another computer's) is still the office's password:
    // the notice waits in the queue, which the sender leaves alone until the
    // password can be read (the right key back, or a new password typed).
    const bool password = !s.smsPassword.isEmpty() || !s.smsPasswordUnreadable.isEmpty();
    if (!s.smsEnabled || s.smsAccount.isEmpty() || !password)
        return;
    const QString createDate = NowText();
    QString phone, linkman;
    qint64 sentCount = 0;
    {
        SqlQuery q = conn.query(QStringLiteral("select saleid,phone,linkman,dj_smsqty from ss_sale where saleid=?"),
                                {saleId});
        if (!q.next())
            return;
        phone = q.textValue(1);
        linkman = q.textValue(2);
        sentCount = q.intValue(3);
    }
    const QString mobile = NormalizeMobileNumber(phone);
    // A non-zero dj_smsqty means a message for this receipt was already counted as sent, so a
    // later save or print queues no second notice.
    if (mobile.isEmpty() || sentCount != 0)
        return;
    const QString tmpl = SmsTemplateByKind(s.smsDefaultTemplet);
    if (tmpl.isEmpty())
        return;
    const QString content = FillSmsTemplate(1, saleId, tmpl, &conn).text;
    if (content.isEmpty())
        return;
    InsertQueuedSms(conn, {createDate, content, mobile, linkman, billCode, s.smsSendType, saleId}, op);
}

void CountSentSms(SqlConnection &conn, int kind, qint64 key, const QString &billCode, const OperatorSnapshot &op)
{
    const SmsLogEntry log = SmsLogEntryOf(kind);
    if (log.text.isEmpty())
        return;
    // This is a savepoint, not a transaction, because the caller's transaction holds the sent
    // mark. A failure here rolls back only the counter and the log row.
    SqlSavepoint sp(conn, QStringLiteral("count_sent_sms"));
    try {
        qint64 billId = key;
        OriginCounter c;
        if (CounterOf(kind, c)) {
            conn.exec(QStringLiteral("update %1 set %2=%2+1,%3=? where %4=?")
                          .arg(QLatin1String(c.table), QLatin1String(c.counter), QLatin1String(c.date),
                               QLatin1String(c.key)),
                      {NowText(), key});
        }
        // A charge reminder is logged under its house: billId becomes the houseid of the charge
        // item. If the item is gone, billId stays the item key.
        if (kind == 5) {
            const QVariant house = conn.scalar(
                QStringLiteral("select houseid from aa_housechargeitem where housechargeitemid=?"), {key});
            if (house.isValid())
                billId = house.toLongLong();
        }
        InsertOpLog(conn, op, log.text, billCode, billId, log.flag);
        sp.release();
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("S_10000"), e);
        sp.rollback();
    }
}

bool SetSmsSendResult(qint64 smsId, int result, const OperatorSnapshot &op)
{
    // Any result but an acceptance books nothing and reports success, so the caller has nothing to
    // book again.
    if (result != 1)
        return true;
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        int kind = 0;
        qint64 key = 0;
        QString billCode;
        {
            SqlQuery q = conn.query(QStringLiteral("update sm_sms set senddate=?,billstate=1,sendtimes=sendtimes+1 "
                                                   "where smsid=? returning referbilltype,referbillid,billcode"),
                                    {NowText(), smsId});
            if (q.next()) { // a row deleted meanwhile books nothing
                kind = int(q.intValue(0));
                key = q.intValue(1);
                billCode = q.textValue(2);
            }
            // Reads any further rows to the end, so the update's result is fully consumed before
            // CountSentSms uses the same connection.
            while (q.next()) {
            }
        }
        // When no row was found, kind stays 0 and CountSentSms returns at once, because kind 0 has
        // no log text.
        CountSentSms(conn, kind, key, billCode, op);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("S_10001"), e);
        return false;
    }
}

void CountSmsRefusal(qint64 smsId)
{
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        // Example: a row at sendtimes 3 that is refused again reaches 4, equal to kSmsMaxAttempts,
        // so billstate becomes 2. At sendtimes 1 it only goes to 2 and stays queued.
        conn.exec(QStringLiteral("update sm_sms set sendtimes=sendtimes+1,"
                                 "billstate=case when sendtimes+1>=? then 2 else billstate end where smsid=? and billstate=0"),
                  {kSmsMaxAttempts, smsId});
        tx.commit();
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("S_10001"), e);
    }
}

void GiveUpSms(qint64 smsId)
{
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        // Setting sendtimes to the limit at once also puts the row outside the queue read's
        // sendtimes filter.
        conn.exec(QStringLiteral("update sm_sms set billstate=2,sendtimes=? where smsid=? and billstate=0"),
                  {kSmsMaxAttempts, smsId});
        tx.commit();
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("S_10001"), e);
    }
}

bool IsMessageRefusalCode(const QString &code)
{
    static const QStringList codes = {QStringLiteral("6008"), QStringLiteral("6009"), QStringLiteral("6011"),
                                      QStringLiteral("6014"), QStringLiteral("6015"), QStringLiteral("6023"),
                                      QStringLiteral("6024"), QStringLiteral("6085")};
    return codes.contains(code);
}

std::optional<QueuedSms> ReadNextQueuedSms(qint64 afterSmsId, MemTable &table)
{
    const QString columns = QStringLiteral("top 1 smsid,content,mobile");
    const QString order = QStringLiteral("smsid asc");
    const QString queued = QStringLiteral("billstate=0 and sendtimes<") + QString::number(kSmsMaxAttempts);
    try {
        SqlConnection conn(gDbConnDefName);
        OpenQueryToMemTable(conn, table, kQueryNoCount, QStringLiteral("sm_sms"), columns, order, 0,
                            queued + QStringLiteral(" and smsid>?"), {afterSmsId});
        // Example: after smsid 12, with only rows 5 and 9 queued, the first read is empty and the
        // second returns 5. With afterSmsId -1 the first read already started from the oldest row,
        // so no second read is made.
        if (table.isActive() && table.isEmpty() && afterSmsId >= 0) // wrap round to the oldest
            OpenQueryToMemTable(conn, table, kQueryNoCount, QStringLiteral("sm_sms"), columns, order, 0, queued);
    } catch (const std::exception &e) {
        // Closing the table makes the check below return nothing after a failed read, instead of a
        // row left over from an earlier read.
        table.close();
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), ExceptionText(e));
    }
    if (!table.isActive() || table.isEmpty())
        return std::nullopt;
    QueuedSms sms;
    sms.smsId = table.value(0, u"smsid").toLongLong();
    sms.content = table.value(0, u"content").toString();
    sms.mobile = table.value(0, u"mobile").toString();
    return sms;
}
