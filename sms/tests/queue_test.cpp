/*
 * Tests the SMS queue table: queuing a receipt notice inside the receipt save, booking a send
 * result on the message's origin row and in the log, counting refusals, and reading the next
 * queued message. ReceiptNotice installs the receipt handler and saves receipts with one fee line.
 * Booking clears the handler so its receipt queues nothing, then queues rows directly with Queue.
 * SQLite triggers that abort show which writes share one transaction.
 */
#include "smsfixture.h"

#include "core/save/savechangeset.h"
#include "sms/smsqueue.h"

#include <QJsonArray>

namespace {

class ReceiptNotice : public SmsTest {
protected:
    ReceiptNotice()
    {
        // With the handler set, each new receipt save queues its notice; Booking clears it.
        SetQueueReceiptSmsHandler(QueueReceiptSms);
        house = AddHouse();
        fee = AddChargeItem(QStringLiteral("01"), QStringLiteral("物业费"));
    }
    // The default phone has spaces, and the test expects it stored as "13900139000".
    SaveReply Save(const QString &phone = QStringLiteral(" 139 0013 9000 "),
                   const QList<QPair<QString, QVariant>> &extra = {})
    {
        return SaveReceipt(house, phone, {{fee, 100.0}}, extra);
    }
    qint64 house = 0, fee = 0;
};

TEST_F(ReceiptNotice, ANewReceiptQueuesOneFilledNotice)
{
    const SaveReply reply = Save();
    ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
    const qint64 sale = reply.key;
    const QString code = reply.code;
    ASSERT_EQ(Count("sm_sms"), 1);
    // Expected values: state 0 with no attempts, billtype 0, origin kind 1 keyed by the sale, and
    // a null senddate until sent. createdate is a 19-character date-time. linkman comes out as
    // "王太太" while the text greets "王建国".
    SqlQuery q = db.query(QStringLiteral("select opname,createdate,billstate,sendtimes,billtype,content,mobile,linkman,"
                                         "billcode,referbilltype,referbillid,senddate from sm_sms"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.textValue(0), QStringLiteral("值班员"));
    EXPECT_EQ(q.textValue(1).size(), 19);
    EXPECT_EQ(q.intValue(2), 0);
    EXPECT_EQ(q.intValue(3), 0);
    EXPECT_EQ(q.intValue(4), 0);
    EXPECT_EQ(q.textValue(5), QStringLiteral("王建国您好，您已交费100元：物业费100。单号") + code);
    EXPECT_EQ(q.textValue(6), QStringLiteral("13900139000"));
    EXPECT_EQ(q.textValue(7), QStringLiteral("王太太"));
    EXPECT_EQ(q.textValue(8), code);
    EXPECT_EQ(q.intValue(9), 1);
    EXPECT_EQ(q.intValue(10), sale);
    EXPECT_TRUE(q.isNull(11));
}

TEST_F(ReceiptNotice, NothingIsQueuedWhenANoticeIsNotDue)
{
    // Each case changes exactly one setting or input, so a queued row points at that single cause.
    const struct {
        const char *why;
        std::function<void(SystemSettings &)> settings;
        QString phone;
        QList<QPair<QString, QVariant>> extra;
    } cases[] = {
        {"SMS off", [](SystemSettings &s) { s.smsEnabled = false; }, "13900139000", {}},
        {"no account", [](SystemSettings &s) { s.smsAccount.clear(); }, "13900139000", {}},
        {"no password", [](SystemSettings &s) { s.smsPassword.clear(); }, "13900139000", {}},
        {"send type 0", [](SystemSettings &s) { s.smsSendType = 0; }, "13900139000", {}},
        {"send type 2 (after printing)", [](SystemSettings &s) { s.smsSendType = 2; }, "13900139000", {}},
        {"invalid phone", [](SystemSettings &) {}, "0571-88886666", {}},
        {"reserved prefix", [](SystemSettings &) {}, "19512345678", {}},
        {"no phone", [](SystemSettings &) {}, "", {}},
        {"already counted", [](SystemSettings &) {}, "13900139000", {{"dj_smsqty", 1}}},
        {"no template", [](SystemSettings &s) { s.smsDefaultTemplet = -1; }, "13900139000", {}},
        {"empty template", [](SystemSettings &s) { s.smsTemplets[0].clear(); }, "13900139000", {}},
    };
    for (const auto &c : cases) {
        // Settings are saved and restored around each case so every case starts from the fixture's
        // settings.
        const SystemSettings before = CurrentSettings();
        Settings(c.settings);
        // An empty msg means the save itself succeeded; only the notice is skipped.
        EXPECT_EQ(Save(c.phone, c.extra).msg, QString()) << c.why;
        EXPECT_EQ(Count("sm_sms"), 0) << c.why;
        ReplaceSettings(before);
    }
    // a modification never queues
    const qint64 sale = Save().key;
    // The first save's notice is removed so the count afterwards reflects only ModifyReceipt.
    Exec(QStringLiteral("delete from sm_sms"));
    EXPECT_EQ(ModifyReceipt(sale, QStringLiteral("改")).msg, QString());
    EXPECT_EQ(Count("sm_sms"), 0);
}

TEST_F(ReceiptNotice, AFailingInsertFailsTheSaveAndLeavesNothing)
{
    // Aborting the sm_sms insert rolls back the whole save: the receipt, its lines, its log row
    // and the sm_sms key counter in xt_tablekey. So the notice shares the save's transaction.
    Exec(QStringLiteral("create trigger no_sms before insert on sm_sms begin select raise(abort,'queue full'); end"));
    const int receiptsBefore = Count("ss_sale");
    EXPECT_EQ(Save().msg, QStringLiteral("保存失败！"));
    EXPECT_EQ(Count("ss_sale"), receiptsBefore);
    EXPECT_EQ(Count("ss_saledetail"), 0);
    EXPECT_EQ(Count("sm_sms"), 0);
    EXPECT_EQ(Count("xt_log"), 0);
    EXPECT_EQ(One(QStringLiteral("select maxkey from xt_tablekey where tablename='sm_sms'")).toInt(), 0);
}

// What a sent message books, per origin kind.
class Booking : public SmsTest {
protected:
    // With the handler cleared the receipt queues nothing; it serves as the origin for kinds 1 to
    // 3.
    Booking()
    {
        house = AddHouse();
        fee = AddChargeItem(QStringLiteral("01"), QStringLiteral("物业费"));
        item = AddHouseChargeItem(house, fee);
        SetQueueReceiptSmsHandler({});
        sale = SaveReceipt(house, QStringLiteral("13900139000"), {{fee, 10.0}}).key;
    }
    qint64 house = 0, fee = 0, item = 0, sale = 0;
};

TEST_F(Booking, EachKindCountsOnItsOriginAndLogsItsText)
{
    // Per kind: the counter booking raises, the log text and the logflag. Kinds 0 and 9 mark the
    // row sent but touch no counter and write no log.
    const struct {
        int kind;
        const char *counter; // "table.column" or nothing
        const char *log;
        int flag;
    } cases[] = {
        {0, nullptr, nullptr, 0},
        {1, "ss_sale.dj_smsqty", "【单据保存】后自动发送短信通知", 1},
        {2, "ss_sale.dj_smsqty", "【单据打印】后自动发送短信通知", 1},
        {3, "ss_sale.dj_smsqty", "【单据查询】手工发送短信通知", 1},
        {4, nullptr, "【其它】手工发送短信通知", 2},
        {5, "aa_housechargeitem.sf_smsqty", "【收费提醒】手工发送短信通知", 3},
        {6, "aa_house.ht_smsqty", "【合同提醒】手工发送短信通知", 4},
        {7, "aa_house.sr_smsqty", "【生日提醒】手工发送短信通知", 5},
        {8, "aa_house.yz_smsqty", "【业主提醒】手工发送短信通知", 6},
        {9, nullptr, nullptr, 0},
    };
    // Joins the five counters into one string (dj, sf, ht, sr, yz) so a change to any of them
    // shows.
    const auto counters = [&] {
        return One(QStringLiteral("select (select dj_smsqty from ss_sale where saleid=?)||','||"
                                  "(select sf_smsqty from aa_housechargeitem where housechargeitemid=?)||','||"
                                  "(select ht_smsqty||','||sr_smsqty||','||yz_smsqty from aa_house where houseid=?)"),
                   {sale, item, house})
            .toString();
    };
    for (const auto &c : cases) {
        // The origin is the receipt for kinds 1-3, the house charge item for 5, and the house
        // otherwise.
        const qint64 origin = c.kind >= 1 && c.kind <= 3 ? sale : c.kind == 5 ? item : house;
        const qint64 sms = Queue(QStringLiteral("13800138000"), QStringLiteral("通知"), c.kind, origin,
                                 QStringLiteral("B%1").arg(c.kind));
        const QString before = counters();
        const int logsBefore = Count("xt_log");
        // Result 1 marks the row sent: billstate 1, sendtimes 1 and a 19-character senddate.
        ASSERT_TRUE(SetSmsSendResult(sms, 1, kSender));
        EXPECT_EQ(One(QStringLiteral("select billstate||','||sendtimes from sm_sms where smsid=?"), {sms}).toString(),
                  QStringLiteral("1,1"))
            << c.kind;
        EXPECT_EQ(One(QStringLiteral("select length(senddate) from sm_sms where smsid=?"), {sms}).toInt(), 19);
        if (!c.log) {
            EXPECT_EQ(counters(), before) << c.kind;
            EXPECT_EQ(Count("xt_log"), logsBefore) << c.kind;
            continue;
        }
        if (c.counter) {
            const QStringList tc = QString::fromLatin1(c.counter).split(u'.');
            const QString key = tc[0] == "ss_sale" ? "saleid" : tc[0] == "aa_house" ? "houseid" : "housechargeitemid";
            // The date column shares the counter's prefix, for example "sf_smsqty" gives
            // "sf_smsdate".
            const QString dateColumn = tc[1].left(tc[1].indexOf(u'_')) + QStringLiteral("_smsdate");
            EXPECT_GE(One(QStringLiteral("select %1 from %2 where %3=?").arg(tc[1], tc[0], key), {origin}).toInt(), 1)
                << c.kind;
            EXPECT_EQ(One(QStringLiteral("select length(%1) from %2 where %3=?").arg(dateColumn, tc[0], key), {origin})
                          .toInt(),
                      19)
                << c.kind;
        } else {
            EXPECT_EQ(counters(), before) << c.kind;
        }
        ASSERT_EQ(Count("xt_log"), logsBefore + 1) << c.kind;
        // The log's billid is the message's own id for kind 4 and the house (not the charge item)
        // for kind 5; every other kind uses the origin key.
        const qint64 billId = c.kind == 4 ? sms : c.kind == 5 ? house : origin;
        EXPECT_EQ(One(QStringLiteral("select op_name||'|'||opcontent||'|'||billcode||'|'||billid||'|'||logflag||'|'||"
                                     "length(opdate) from xt_log order by logid desc limit 1"))
                      .toString(),
                  QStringLiteral("发送员|%1|B%2|%3|%4|19").arg(QString::fromUtf8(c.log)).arg(c.kind).arg(billId).arg(c.flag))
            << c.kind;
    }
    // Kinds 1, 2 and 3 all count on the same sale, so dj ends at 3 while each other counter is 1.
    EXPECT_EQ(counters(), QStringLiteral("3,1,1,1,1"));
}

TEST_F(Booking, AChargeReminderWhoseItemIsGoneLogsTheItemKey)
{
    const qint64 sms = Queue(QStringLiteral("13800138000"), QStringLiteral("提醒"), 5, item);
    // Once the charge item is gone its house cannot be reached, so the log falls back to the item
    // key.
    Exec(QStringLiteral("delete from aa_housechargeitem"));
    ASSERT_TRUE(SetSmsSendResult(sms, 1, kSender));
    EXPECT_EQ(One(QStringLiteral("select billid from xt_log")).toLongLong(), item);
}

TEST_F(Booking, AFailingCounterLeavesTheRowSentWithoutCounterOrLogRow)
{
    // The counter update is refused, yet the row stays sent: the counter and the log row go in a
    // separate step from marking the row. The refusal leaves no log row, an unchanged xt_log key
    // and one S_10000 entry.
    Exec(QStringLiteral("create trigger no_count before update of yz_smsqty on aa_house "
                        "begin select raise(abort,'counter refused'); end"));
    // Cleared so the xt_log counts below see only this booking.
    Exec(QStringLiteral("delete from xt_log")); // the receipt's own
    const int logKey = One(QStringLiteral("select maxkey from xt_tablekey where tablename='xt_log'")).toInt();
    const qint64 sms = Queue(QStringLiteral("13800138000"), QStringLiteral("提醒"), 8, house);
    ASSERT_TRUE(SetSmsSendResult(sms, 1, kSender));
    EXPECT_EQ(One(QStringLiteral("select billstate from sm_sms where smsid=?"), {sms}).toInt(), 1);
    EXPECT_EQ(One(QStringLiteral("select yz_smsqty from aa_house")).toInt(), 0);
    EXPECT_EQ(Count("xt_log"), 0);
    EXPECT_EQ(One(QStringLiteral("select maxkey from xt_tablekey where tablename='xt_log'")).toInt(), logKey);
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[S_10000]"))) << log[0].toStdString();

    // a failing log row undoes the counter with it
    Exec(QStringLiteral("drop trigger no_count"));
    // Refusing the log insert also rolls back the counter, so the two are written together.
    Exec(QStringLiteral("create trigger no_log before insert on xt_log begin select raise(abort,'log refused'); end"));
    const qint64 second = Queue(QStringLiteral("13800138000"), QStringLiteral("提醒"), 8, house);
    ASSERT_TRUE(SetSmsSendResult(second, 1, kSender));
    EXPECT_EQ(One(QStringLiteral("select billstate from sm_sms where smsid=?"), {second}).toInt(), 1);
    EXPECT_EQ(One(QStringLiteral("select yz_smsqty from aa_house")).toInt(), 0);
}

TEST_F(Booking, AFailingBookingKeepsNothingAndSaysSo)
{
    // Refusing every sm_sms update makes the call return false, leaves the row at 0,0 and logs
    // S_10001.
    Exec(QStringLiteral("create trigger locked before update on sm_sms begin select raise(abort,'database is locked'); end"));
    Exec(QStringLiteral("delete from xt_log")); // the receipt's own
    const qint64 sms = Queue(QStringLiteral("13800138000"), QStringLiteral("提醒"), 8, house);
    EXPECT_FALSE(SetSmsSendResult(sms, 1, kSender));
    EXPECT_EQ(One(QStringLiteral("select billstate||','||sendtimes from sm_sms")).toString(), QStringLiteral("0,0"));
    EXPECT_TRUE(fx.errorLogEntries().join(u'\n').contains(QStringLiteral("[S_10001]")));
    // a refusal books nothing and succeeds
    EXPECT_TRUE(SetSmsSendResult(sms, -1, kSender));
    Exec(QStringLiteral("drop trigger locked"));
    // a row deleted meanwhile is booked: nothing to do
    Exec(QStringLiteral("delete from sm_sms"));
    // Booking a deleted row finds nothing to update, returns true, and adds no counter and no log
    // row.
    EXPECT_TRUE(SetSmsSendResult(sms, 1, kSender));
    EXPECT_EQ(Count("xt_log"), 0);
    EXPECT_EQ(One(QStringLiteral("select yz_smsqty from aa_house")).toInt(), 0);
}

TEST_F(Booking, RefusalsOfTheMessageEndItAfterFourAttempts)
{
    const qint64 sms = Queue(QStringLiteral("13800138000"), QStringLiteral("提醒"), 8, house);
    // Each refusal adds one attempt. The fourth makes billstate 2, which is final, so a fifth call
    // leaves 2,4.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        CountSmsRefusal(sms);
        EXPECT_EQ(One(QStringLiteral("select billstate||','||sendtimes from sm_sms")).toString(),
                  QStringLiteral("%1,%2").arg(attempt < 4 ? 0 : 2).arg(attempt));
    }
    CountSmsRefusal(sms); // final rows stay as they are
    EXPECT_EQ(One(QStringLiteral("select billstate||','||sendtimes from sm_sms")).toString(), QStringLiteral("2,4"));
    const qint64 hopeless = Queue(QStringLiteral(""), QStringLiteral("提醒"), 8, house);
    // Giving up goes straight to 2,4 whatever the attempts were, here for a row without a number.
    GiveUpSms(hopeless);
    EXPECT_EQ(One(QStringLiteral("select billstate||','||sendtimes from sm_sms where smsid=?"), {hopeless}).toString(),
              QStringLiteral("2,4"));
}

TEST_F(Booking, QueueReadsGoRoundBySmsId)
{
    MemTable table;
    // An empty queue yields no value.
    EXPECT_FALSE(ReadNextQueuedSms(-1, table).has_value());
    const qint64 a = Queue(QStringLiteral("13800000001"), QStringLiteral("a"));
    const qint64 b = Queue(QStringLiteral("13800000002"), QStringLiteral("b"));
    const qint64 c = Queue(QStringLiteral("13800000003"), QStringLiteral("c"));
    // b is marked sent, so the reads skip it.
    Exec(QStringLiteral("update sm_sms set billstate=1 where smsid=?"), {b});
    // The id of the first queued row after `after`, or the default QueuedSms's id when there is
    // none.
    const auto next = [&](qint64 after) { return ReadNextQueuedSms(after, table).value_or(QueuedSms{}).smsId; };
    EXPECT_EQ(next(-1), a);
    EXPECT_EQ(next(a), c);
    // Past the highest queued id the read starts again from the lowest.
    EXPECT_EQ(next(c), a); // wraps round
    const std::optional<QueuedSms> first = ReadNextQueuedSms(-1, table);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->content, QStringLiteral("a"));
    EXPECT_EQ(first->mobile, QStringLiteral("13800000001"));
    // Four attempts exclude a even though its billstate is 0; only c is left, so after c the read
    // wraps round to c itself.
    Exec(QStringLiteral("update sm_sms set sendtimes=4 where smsid=?"), {a});
    EXPECT_EQ(next(c), c);
}

} // namespace
