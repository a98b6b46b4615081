// The driver side of the crash round: real work through the program's own
// routines, each acknowledged step reported on standard output.
#include "reliability/crash/crashwork.h"

#include "admin/backupengine.h"
#include "admin/restore.h"
#include "charging/amountformat.h"
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/databasefiles.h"
#include "core/db/memtable.h"
#include "core/db/numbering.h"
#include "core/db/sqlconnection.h"
#include "core/export/exportsource.h"
#include "core/export/exportwriters.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/datetext.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "receipts/housestate.h"
#include "receipts/receiptlines.h"
#include "receipts/receiptsave.h"
#include "receipts/receiptstate.h"
#include "registry/receiptimport.h"
#include "sms/smsgatewayclient.h"
#include "sms/smsqueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

namespace crash {

namespace {

// The charge items PrepareFolder makes: key, kind (0 periodic, 1 metered,
// 3 deposit).
struct Item {
    qint64 id;
    int kind;
};
// Each line picks one of these three items at random. The import sheets name an item by "S" and
// its key, matching the table code PrepareFolder gives each item.
constexpr Item kItems[] = {{1, 0}, {2, 1}, {3, 3}};
// NewReceipt draws house ids 1 to kHouses and writes their table codes as 1-101 to 1-105, the
// codes PrepareFolder gives the first kHouses houses it inserts.
constexpr int kHouses = 5;

} // namespace

QString DataPath(const QString &folder) { return DatabaseFilePath(DatabaseKind::Data, folder); }

// Fills a new folder's data file in one transaction: kHouses houses, the three charge items, and
// the house kOnlyReceiptHouse with its set-up charge rows. Nothing is kept unless commit is
// reached.
void PrepareFolder(const QString &folder)
{
    CreateMissingDatabases(folder);
    SqlConnection c = SqlConnection::openFile(DataPath(folder));
    SqlTransaction tx(c);
    for (int h = 1; h <= kHouses; ++h) {
        const qint64 id = NextTableKey(c, QStringLiteral("aa_house"));
        // House h gets table code 1-(100+h), name 业主h, phone 1380000(1000+h) and area 60+h; e.g.
        // h=3 gives 1-103, 业主3, 13800001003 and 63.
        c.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,"
                              "housestatus_name,useflag) values(?,?,?,'',?,?,2,3,0,'已入住',0)"),
               {id, QStringLiteral("1-%1").arg(100 + h), QStringLiteral("业主%1").arg(h),
                QStringLiteral("1380000%1").arg(1000 + h), 60.0 + h});
    }
    const char *names[] = {"物业费", "水费", "装修押金"};
    for (const Item &item : kItems) {
        const qint64 id = NextTableKey(c, QStringLiteral("aa_chargeitem"));
        c.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,"
                              "cycleflag,calcformulaid,stepid,gtflag,gtrate,dfrate,remark,useflag) "
                              "values(?,?,?,'',1,?,1,0,0,0,1,1,'',0)"),
               {id, QStringLiteral("S%1").arg(id), QString::fromUtf8(names[id - 1]), item.kind});
    }
    // OnlyReceipt finds this house by its table code, not by its key.
    const qint64 house = NextTableKey(c, QStringLiteral("aa_house"));
    c.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,"
                          "housestatus_name,useflag) values(?,?,'业主六','','13800001006',80,2,3,0,'已入住',0)"),
           {house, QString::fromLatin1(kOnlyReceiptHouse)});
    // as the house editor sets it up: paid up to a day, the meter read
    const QList<QVariant> rows[] = {
        {1, QStringLiteral("2023-01-01"), QString::fromLatin1(kOnlyReceiptPaidUpTo), 0.0, 0.0, 1.0, 2.5},
        {2, QStringLiteral("2023-01-01"), QVariant(), 0.0, kOnlyReceiptReading, 0.0, 3.2},
    };
    // Each charge row gets its own key from the counter, then the house key, then the row's values
    // in column order. Item 1 holds the paid-up day, and item 2 holds the meter reading with a
    // null end date.
    for (const QList<QVariant> &row : rows)
        c.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,"
                              "startqty,endqty,qty,price,amt) values(?,?,?,?,?,?,?,?,?,0)"),
               QList<QVariant>{NextTableKey(c, QStringLiteral("aa_housechargeitem")), house} + row);
    tx.commit();
}

// Summarises a data file as receipt count, sum of receipt keys, total in cents and message count.
// For example, receipts 10, 15 and 20 totalling 120.50 with two messages give "3|45|12050|2". The
// runner tells the old and new data apart by this value after a cut-off restore.
QString DataSignature(const QString &databasePath)
{
    SqlConnection c = SqlConnection::openFile(databasePath);
    return c.scalar(QStringLiteral("select (select count(*)||'|'||coalesce(sum(saleid),0)||'|'||"
                                   "coalesce(sum(cast(round(totalamt*100) as integer)),0) from ss_sale)||'|'||"
                                   "(select count(*) from sm_sms)"))
        .toString();
}

// Holds what every step shares: the folder, the random generator seeded by the runner, and the
// operator that saves are made under. Every step draws its random choices through bounded.
class DriverContext {
public:
    DriverContext(QString folder, quint32 seed) : folder_(std::move(folder)), rng_(seed)
    {
        op_.id = 1;
        op_.name = QStringLiteral("管理员");
    }

    // Opens a new connection to the data file on each call.
    SqlConnection data() const { return SqlConnection::openFile(DataPath(folder_)); }
    const OperatorSnapshot &op() const { return op_; }
    QString folder() const { return folder_; }
    // Returns a value from 0 to n-1.
    int bounded(int n) { return int(rng_.bounded(quint32(n))); }

    // One line of the report, on its way out before the next step starts.
    static void report(const QString &line)
    {
        std::fputs((line + u'\n').toUtf8().constData(), stdout);
        // Flushed at once, because a kill drops whatever stdio still buffers, and the runner would
        // then miss an acknowledged step.
        std::fflush(stdout);
    }

    // A receipt of the given state, picked at random; 0 when there is none.
    qint64 pickReceipt(int billstate)
    {
        // The count and the pick are two separate queries. With 7 valid receipts, a draw of 3
        // returns the fourth one in saleid order.
        SqlConnection c = data();
        const int n = c.scalar(QStringLiteral("select count(*) from ss_sale where billstate=?"), {billstate}).toInt();
        if (n == 0)
            return 0;
        return c.scalar(QStringLiteral("select saleid from ss_sale where billstate=? order by saleid limit 1 offset ?"),
                        {billstate, bounded(n)})
            .toLongLong();
    }

private:
    QString folder_;
    QRandomGenerator rng_;
    OperatorSnapshot op_;
};

namespace {

const AmountFormat kFormat{2, QStringLiteral("¥")};

// A line as the receipt entry fills it, for one of the charge items.
void AddLine(DriverContext &ctx, MemTable &lines, const Item &item, const QDate &day)
{
    // The amount is 0.01 to 500.00 in whole cents, with quantity 1 and the price equal to the
    // amount.
    const double amt = double(1 + ctx.bounded(50000)) / 100.0;
    lines.append();
    lines.setFieldValue(u"chargeitemid", item.id);
    lines.setFieldValue(u"qty", 1.0);
    lines.setFieldValue(u"price", amt);
    lines.setFieldValue(u"amt", amt);
    // Periodic lines run from a month before the bill day to 0 to 399 days after it. Metered lines
    // read from 0 to 999 up by 1 to 100. Deposit lines get neither.
    if (item.kind == 0) {
        lines.setFieldValue(u"startdate", day.addMonths(-1));
        lines.setFieldValue(u"enddate", day.addDays(ctx.bounded(400)));
    } else if (item.kind == 1) {
        const double start = ctx.bounded(1000);
        lines.setFieldValue(u"startqty", start);
        lines.setFieldValue(u"endqty", start + 1 + ctx.bounded(100));
    }
    lines.post();
}

qint64 Cents(double amount) { return std::llround(amount * 100.0); }

// Writes a receipt as the receipt entry does: a random day of 2024, one of the kHouses houses, and
// 1 to 3 random lines. If the entry check or the change set fails, the step ends without reporting
// anything.
void NewReceipt(DriverContext &ctx)
{
    MemTable lines;
    LoadReceiptLines(lines, 0);
    ReceiptHeaderValues header;
    header.billDate = QDate(2024, 1, 1).addDays(ctx.bounded(360));
    header.houseId = 1 + ctx.bounded(kHouses);
    header.houseText = QStringLiteral("1-%1").arg(100 + header.houseId);
    header.remark = QStringLiteral("崩溃测试");
    const int count = 1 + ctx.bounded(3);
    for (int i = 0; i < count; ++i)
        AddLine(ctx, lines, kItems[ctx.bounded(3)], header.billDate);
    const ReceiptCheck check = CheckReceipt(header, {}, lines, false, false, false, false);
    if (!check.message.isEmpty())
        return;
    const std::optional<ChangeSet> cs =
        ReceiptChangeSet(header, check.total, lines, nullptr, 0, ctx.op().name, kFormat);
    if (!cs)
        return;
    // The key is unknown until the save, so a kill here leaves the receipt for settleAfterKill's
    // sweep to adopt.
    DriverContext::report(QStringLiteral("begin save 0"));
    const SaveReply reply = SaveChangeSet(*cs, ctx.op());
    // The line carries the new key, the bill code and the total in cents, which is exactly what
    // the ledger expects afterwards.
    if (reply.ok())
        DriverContext::report(QStringLiteral("save %1 %2 %3").arg(reply.key).arg(reply.code).arg(Cents(check.total)));
    else
        DriverContext::report(QStringLiteral("fail save"));
}

// A modification as the receipt entry saves one: the receipt and its lines
// loaded, one line's amount changed, the change set made by ReceiptChangeSet
// against the loaded row (the total and that line are what it writes).
void ModifyReceipt(DriverContext &ctx)
{
    // Only valid receipts (billstate 0) are modified.
    const qint64 saleId = ctx.pickReceipt(0);
    if (!saleId)
        return;
    MemTable loaded, lines;
    OpenQueryToMemTable(loaded, kQueryAll, QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("saleid asc"),
                        1, QStringLiteral("saleid=?"), {saleId});
    LoadReceiptLines(lines, saleId);
    if (!loaded.isActive() || loaded.isEmpty() || !lines.isActive() || lines.isEmpty())
        return; // deleted by another step meanwhile
    const auto text = [&loaded](const char *column) { return loaded.value(0, QString::fromLatin1(column)).toString(); };
    ReceiptHeaderValues header;
    header.billCode = text("billcode");
    // Only the first ten characters of billdate, the ISO date, are parsed.
    header.billDate = QDate::fromString(text("billdate").left(10), Qt::ISODate);
    header.houseId = loaded.value(0, u"houseid").toLongLong();
    header.houseText =
        ctx.data().scalar(QStringLiteral("select tablecode from aa_house where houseid=?"), {header.houseId}).toString();
    header.linkman = text("linkman");
    header.phone = text("phone");
    header.supervisor = text("zg_name");
    header.accountant = text("kj_name");
    header.cashier = text("skr_name");
    header.salesman = text("ywy_name");
    header.department = text("department_name");
    header.payKind = text("skfs_name");
    header.section = text("section_name");
    header.remark = text("m_remark");
    // A random line becomes current, and its amount is set to a new value from 0.01 to 500.00.
    lines.setRecNo(ctx.bounded(lines.rowCount()));
    lines.edit();
    lines.setFieldValue(u"amt", double(1 + ctx.bounded(50000)) / 100.0);
    lines.post();
    const ReceiptCheck check = CheckReceipt(header, {}, lines, false, false, false, false);
    const std::optional<ChangeSet> cs =
        check.message.isEmpty() ? ReceiptChangeSet(header, check.total, lines, &loaded, saleId, ctx.op().name, kFormat)
                                : std::nullopt;
    // This "fail modify" is reported without a begin line; the ledger only counts it.
    if (!cs) {
        DriverContext::report(QStringLiteral("fail modify"));
        return;
    }
    // The begin line carries the receipt's key, so after a kill settleAfterKill takes this receipt
    // as stored, whether or not the save committed.
    DriverContext::report(QStringLiteral("begin save %1").arg(saleId));
    if (SaveChangeSet(*cs, ctx.op()).ok())
        DriverContext::report(QStringLiteral("modify %1 %2 %3").arg(saleId).arg(header.billCode).arg(Cents(check.total)));
    else
        DriverContext::report(QStringLiteral("fail modify"));
}

void ChangeState(DriverContext &ctx, int mode, const char *word)
{
    // Void and delete pick a valid receipt, and un-void picks a voided one (billstate 2). The word
    // doubles as the ledger kind of the report lines.
    const qint64 saleId = ctx.pickReceipt(mode == ReceiptStateMode::Unvoid ? 2 : 0);
    if (!saleId)
        return;
    DriverContext::report(QStringLiteral("begin %1 %2").arg(QLatin1String(word)).arg(saleId));
    // ChangeReceiptState returning an empty string counts as success; anything else is reported as
    // a failure.
    if (ChangeReceiptState(0, mode, saleId, ctx.op()).isEmpty())
        DriverContext::report(QStringLiteral("%1 %2").arg(QLatin1String(word)).arg(saleId));
    else
        DriverContext::report(QStringLiteral("fail %1").arg(QLatin1String(word)));
}

// The only receipt of house kOnlyReceiptHouse: saved when it has none (物业费
// for three months from the day after it was paid up to, 水费 from its last
// reading), otherwise voided or deleted when valid and un-voided when void.
// After a void or a delete the house must be back where it was set up,
// after an un-void where the receipt took it.
void OnlyReceipt(DriverContext &ctx)
{
    qint64 houseId = 0, saleId = 0;
    int billstate = -1;
    {
        SqlConnection c = ctx.data();
        // Only the first receipt of the house in saleid order is looked at; billstate stays -1
        // when the house has none.
        houseId = c.scalar(QStringLiteral("select houseid from aa_house where tablecode=?"),
                           {QString::fromLatin1(kOnlyReceiptHouse)})
                      .toLongLong();
        SqlQuery q = c.query(QStringLiteral("select saleid,billstate from ss_sale where houseid=? order by saleid"),
                             {houseId});
        if (q.next()) {
            saleId = q.intValue(0);
            billstate = int(q.intValue(1));
        }
    }
    if (houseId <= 0)
        return;
    // Describes the house as "paid-up day|meter reading", with a null day written as "null", the
    // same form setUp and crashcheck's last check use.
    const auto state = [&ctx, houseId] {
        SqlConnection c = ctx.data();
        return QStringLiteral("%1|%2")
            .arg(c.scalar(QStringLiteral("select ifnull(enddate,'null') from aa_housechargeitem where houseid=? and "
                                         "chargeitemid=1"),
                          {houseId})
                     .toString(),
                 c.scalar(QStringLiteral("select endqty from aa_housechargeitem where houseid=? and chargeitemid=2"),
                          {houseId})
                     .toString());
    };
    const QString setUp = QStringLiteral("%1|%2").arg(QString::fromLatin1(kOnlyReceiptPaidUpTo)).arg(kOnlyReceiptReading);
    if (saleId == 0) {
        MemTable lines;
        LoadReceiptLines(lines, 0);
        // The period starts the day after the paid-up day and runs three months. For example, paid
        // up to 2023-12-31 gives 2024-01-01 to 2024-03-31, at 3 × 2.5 = 7.5.
        const QDate start = QDate::fromString(QString::fromLatin1(kOnlyReceiptPaidUpTo), Qt::ISODate).addDays(1);
        // The new reading is 1 to 50 above the set-up reading. The amount is the consumption at
        // 3.2, rounded to cents, e.g. 7 units give 22.40.
        const double reading = kOnlyReceiptReading + 1 + ctx.bounded(50);
        lines.append();
        lines.setFieldValue(u"chargeitemid", 1);
        lines.setFieldValue(u"startdate", start);
        lines.setFieldValue(u"enddate", start.addMonths(3).addDays(-1));
        lines.setFieldValue(u"qty", 3.0);
        lines.setFieldValue(u"price", 2.5);
        lines.setFieldValue(u"amt", 7.5);
        lines.post();
        lines.append();
        lines.setFieldValue(u"chargeitemid", 2);
        lines.setFieldValue(u"startqty", kOnlyReceiptReading);
        lines.setFieldValue(u"endqty", reading);
        lines.setFieldValue(u"qty", reading - kOnlyReceiptReading);
        lines.setFieldValue(u"price", 3.2);
        lines.setFieldValue(u"amt", std::round((reading - kOnlyReceiptReading) * 320) / 100);
        lines.post();
        ReceiptHeaderValues header;
        header.billDate = QDate(2024, 1, 5);
        header.houseId = houseId;
        header.houseText = QString::fromLatin1(kOnlyReceiptHouse);
        const ReceiptCheck check = CheckReceipt(header, {}, lines, false, false, false, false);
        const std::optional<ChangeSet> cs = check.message.isEmpty()
            ? ReceiptChangeSet(header, check.total, lines, nullptr, 0, ctx.op().name, kFormat)
            : std::nullopt;
        if (!cs)
            return;
        DriverContext::report(QStringLiteral("begin save 0"));
        const SaveReply reply = SaveChangeSet(*cs, ctx.op());
        if (!reply.ok()) {
            DriverContext::report(QStringLiteral("fail save"));
            return;
        }
        DriverContext::report(QStringLiteral("save %1 %2 %3").arg(reply.key).arg(reply.code).arg(Cents(check.total)));
        // After the save, the house must be paid up to the period's last day, with the meter at
        // the new reading.
        const QString expected = QStringLiteral("%1|%2").arg(DateText(start.addMonths(3).addDays(-1))).arg(reading);
        if (state() != expected)
            DriverContext::report(QStringLiteral("breach the only receipt of %1 left %2, not %3")
                                      .arg(QString::fromLatin1(kOnlyReceiptHouse), state(), expected));
        return;
    }
    // A valid receipt is deleted or voided on a coin flip; a voided one is always un-voided.
    const bool remove = billstate == 0 && ctx.bounded(2) == 0;
    const int mode = billstate != 0 ? ReceiptStateMode::Unvoid : remove ? ReceiptStateMode::Delete : ReceiptStateMode::Void;
    const char *word = mode == ReceiptStateMode::Unvoid ? "unvoid" : remove ? "delete" : "void";
    // Taken before the change, so the un-void check below can tell whether the state moved.
    const QString before = state();
    DriverContext::report(QStringLiteral("begin %1 %2").arg(QLatin1String(word)).arg(saleId));
    if (!ChangeReceiptState(0, mode, saleId, ctx.op()).isEmpty()) {
        DriverContext::report(QStringLiteral("fail %1").arg(QLatin1String(word)));
        return;
    }
    DriverContext::report(QStringLiteral("%1 %2").arg(QLatin1String(word)).arg(saleId));
    // A void or a delete must bring the house back exactly to its set-up state.
    if (mode != ReceiptStateMode::Unvoid && state() != setUp)
        DriverContext::report(QStringLiteral("breach the %1 of the only receipt of %2 left %3, not %4")
                                  .arg(QLatin1String(word), QString::fromLatin1(kOnlyReceiptHouse), state(), setUp));
    // An un-void must move the house away from the state it held while the receipt was void.
    if (mode == ReceiptStateMode::Unvoid && state() == before)
        DriverContext::report(QStringLiteral("breach the un-void of the only receipt of %1 left it at %2")
                                  .arg(QString::fromLatin1(kOnlyReceiptHouse), before));
}

// A message queued and sent through the gateway, which books the verdict.
void SendSms(DriverContext &ctx)
{
    qint64 smsId = 0;
    const QString mobile = QStringLiteral("1380000%1").arg(1000 + ctx.bounded(kHouses));
    {
        SqlConnection c = ctx.data();
        SqlTransaction tx(c);
        NewSms sms;
        sms.createDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        sms.content = QStringLiteral("物业提醒：请按时交费");
        sms.mobile = mobile;
        sms.kind = 4;
        // The queued message is committed in its own transaction before anything is reported.
        smsId = InsertQueuedSms(c, sms, ctx.op());
        tx.commit();
    }
    // Acknowledged as queued before the send begins, so the ledger expects the message to exist
    // even if the kill lands during the send.
    DriverContext::report(QStringLiteral("sms %1 0").arg(smsId));
    // With the key in the begin line, a kill during the send makes settleAfterKill read the
    // message's booked state.
    DriverContext::report(QStringLiteral("begin sms %1").arg(smsId));
    const SmsRequestResult r = SmsGatewayRequest(1, mobile, QStringLiteral("物业提醒"), smsId);
    // The message counts as sent only when the gateway accepted it and the verdict was booked;
    // otherwise it stays expected as queued.
    if (r.verdict.kind == SmsReplyKind::Accepted && r.booked)
        DriverContext::report(QStringLiteral("sms %1 1").arg(smsId));
    else
        DriverContext::report(QStringLiteral("fail sms"));
}

// A workbook of receipts, written by the program's own .xlsx export and
// imported as the import wizard does (its reader, the column match of the
// mapping, the receipt row importer, one transaction per receipt). Each
// receipt the import saved is acknowledged with "import"; one receipt of some
// workbooks names a charge item that does not exist and must fail, leaving
// nothing. The numbers tell the checks what each receipt was written with:
// "IM<run>-<n>-<lines>", "IMX…" for the one that must fail.
void ImportReceipts(DriverContext &ctx)
{
    const QStringList columns{QStringLiteral("*明细行数"), QStringLiteral("单据编号"), QStringLiteral("开单日期"),
                              QStringLiteral("*门牌号"),   QStringLiteral("*收费编号"), QStringLiteral("*收费名称"),
                              QStringLiteral("起始日期"),  QStringLiteral("截止日期"), QStringLiteral("起码"),
                              QStringLiteral("止码"),      QStringLiteral("数量"),     QStringLiteral("单价"),
                              QStringLiteral("备注")};
    // One sheet, with one column per header name, in the order the data rows below fill them.
    ExportTable sheet(QStringLiteral("收据"));
    for (const QString &c : columns)
        sheet.addColumn({c});
    // A random run number keeps the codes of different runs and drivers apart, and crashcheck
    // would report any code used twice.
    const QString run = QString::number(ctx.bounded(1000000000));
    const int receipts = 1 + ctx.bounded(4);
    // One workbook in three, on average, holds one broken receipt, at index 0 to receipts-1; -1
    // means none.
    const int broken = ctx.bounded(3) == 0 ? ctx.bounded(receipts) : -1;
    QStringList codes;
    for (int n = 0; n < receipts; ++n) {
        const int lines = 1 + ctx.bounded(3);
        // For example, with run 12345, receipt 1 and 2 lines the code is "IM12345-1-2", or
        // "IMX12345-1-2" for the broken receipt.
        codes << QStringLiteral("%1%2-%3-%4").arg(n == broken ? QStringLiteral("IMX") : QStringLiteral("IM"), run)
                     .arg(n)
                     .arg(lines);
        const QDate day = QDate(2024, 1, 1).addDays(ctx.bounded(360));
        for (int k = 0; k < lines; ++k) {
            const Item &item = kItems[ctx.bounded(3)];
            const bool first = k == 0;
            // The broken receipt's last line names item code S9, which PrepareFolder never
            // creates.
            const QString itemCode =
                n == broken && k == lines - 1 ? QStringLiteral("S9") : QStringLiteral("S%1").arg(item.id);
            const int start = ctx.bounded(1000);
            // a periodic line's end is where its quantity of months reaches:
            // the sheet leaves it to the line rule (a typed end must agree)
            const QString end = day.addDays(ctx.bounded(400)).toString(Qt::ISODate);
            // Header cells (line count, code, day, house and remark) are filled only on a
            // receipt's first row. Every row carries its own item, dates, readings, a quantity of
            // 1 to 3 and a price of 0.01 to 500.00.
            sheet.addRow(ExportRowKind::Data,
                         {first ? QVariant(lines) : QVariant(), first ? QVariant(codes.last()) : QVariant(),
                          first ? QVariant(day.toString(Qt::ISODate)) : QVariant(),
                          first ? QVariant(QStringLiteral("1-%1").arg(101 + ctx.bounded(kHouses))) : QVariant(),
                          itemCode, QStringLiteral("项目"), day.addMonths(-1).toString(Qt::ISODate),
                          item.kind == 0 ? QVariant() : QVariant(end), start, start + 1 + ctx.bounded(100),
                          1 + ctx.bounded(3), double(1 + ctx.bounded(50000)) / 100.0,
                          first ? QVariant(QStringLiteral("导入")) : QVariant()});
        }
    }
    const QString folder = QDir(ctx.folder()).filePath(QStringLiteral("imports"));
    QDir().mkpath(folder);
    // a workbook of this process's own (two drivers may share the folder)
    const QString path =
        QDir(folder).filePath(QStringLiteral("receipts-%1.xlsx").arg(QCoreApplication::applicationPid()));
    WorkbookTable rows;
    WorkbookReader reader;
    // Any failure to write, open or read back the workbook ends the step as "fail import", before
    // any begin line.
    if (!WriteExportFile(ExportFormat::Xlsx, sheet, path).isEmpty() || !reader.open(path)
        || !reader.readSheet(0, &rows)) {
        DriverContext::report(QStringLiteral("fail import"));
        return;
    }
    QList<int> sources;
    // Each mapping row's source is the workbook column that MatchImportColumn finds for its label.
    for (const ImportMappingRow &row : ReceiptImportMapping())
        sources << MatchImportColumn(row.label, rows.columns);
    ReceiptRowImporter importer(sources, ctx.op());
    // No key is known in advance, so receipts saved before a kill are adopted by the sweep in
    // settleAfterKill.
    DriverContext::report(QStringLiteral("begin import 0"));
    ImportRows(rows, importer,
               [&](bool failed, int number, const QString &message) {
                   // number counts receipts from 1, so number-1 indexes codes.
                   const QString code = codes.value(number - 1);
                   // the random sheet may pay a row for a time before it began, or one
                   // row twice for one period: the import refuses that as the entry does;
                   // a meter reading that does not start where the meter stands, below
                   // or above, is refused too (only the clerk can say whether the meter
                   // was replaced or readings were missed)
                   const bool refusedRow = failed && (message.contains(QStringLiteral("此行在本行收费项目开始之前"))
                                                      || message.contains(QStringLiteral("一张单据不能把同一期间缴两次"))
                                                      || message.contains(QStringLiteral("导入无法确认")));
                   // Refusals for these rule messages are expected from random sheets and count
                   // only as refused, whichever receipt they hit.
                   if (refusedRow) {
                       DriverContext::report(QStringLiteral("refused import"));
                       return;
                   }
                   // A receipt must fail exactly when its code starts with IMX; any other outcome
                   // is reported as a breach.
                   if (failed != code.startsWith(u"IMX")) {
                       DriverContext::report(QStringLiteral("breach the import %1 receipt %2: %3")
                                                 .arg(failed ? QStringLiteral("refused") : QStringLiteral("saved"),
                                                      code, message));
                       return;
                   }
                   if (failed) {
                       DriverContext::report(QStringLiteral("refused import"));
                       return;
                   }
                   // A saved receipt is looked up by its code, so the import line can give the key
                   // and stored cents the ledger expects.
                   SqlConnection c = ctx.data();
                   SqlQuery q = c.query(QStringLiteral("select saleid, cast(round(totalamt*100) as integer) "
                                                       "from ss_sale where billcode=?"),
                                        {code});
                   if (q.next())
                       DriverContext::report(QStringLiteral("import %1 %2 %3").arg(q.intValue(0)).arg(code).arg(q.intValue(1)));
                   else
                       DriverContext::report(QStringLiteral("breach the import saved receipt %1, which is not there").arg(code));
               },
               {});
    // The workbook is removed once the import has run.
    QFile::remove(path);
}

QString BackupFolder(const DriverContext &ctx) { return QDir(ctx.folder()).filePath(QStringLiteral("backups")); }

// Backs up through the program's own backup routine into the backups folder. A target name made
// from the time in milliseconds and a random number keeps archive names apart.
void Backup(DriverContext &ctx)
{
    QDir().mkpath(BackupFolder(ctx));
    const QDateTime now = QDateTime::currentDateTime();
    BackupRequest request;
    request.kind = kBackupManual;
    request.time = now;
    request.target = QDir(BackupFolder(ctx)).filePath(
        QStringLiteral("b%1_%2.zip").arg(now.toMSecsSinceEpoch()).arg(ctx.bounded(1000000)));
    request.operatorName = ctx.op().name;
    request.settings.B_print0 = 0;
    request.settings.B_retentiondays = 0;
    // Only this exact message counts as success, and the archive path it reports is the name the
    // ledger files its snapshot under.
    if (BackupData(request) == QStringLiteral("备份成功！"))
        DriverContext::report(QStringLiteral("backup %1").arg(request.target));
    else
        DriverContext::report(QStringLiteral("fail backup"));
}

// Restores the data file from a random archive in the backups folder. After a kill the runner
// removes any archive it never saw acknowledged.
void Restore(DriverContext &ctx)
{
    const QStringList archives =
        QDir(BackupFolder(ctx)).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    if (archives.isEmpty())
        return;
    const QString archive = QDir(BackupFolder(ctx)).filePath(archives[ctx.bounded(int(archives.size()))]);
    // An archive with a check error, or with no files, ends the step without any report.
    const BackupCheck check = CheckBackup(archive, QDir(ctx.folder()).filePath(QStringLiteral("T_Zip")));
    if (!check.error.isEmpty() || check.files.isEmpty())
        return;
    const QString live = DataPath(ctx.folder());
    // Both signatures are reported before anything is restored, so the runner can tell after a
    // kill whether the old or the new data is in place.
    DriverContext::report(QStringLiteral("restore-begin %1 %2 %3")
                              .arg(archive, DataSignature(live), DataSignature(check.files.first().path)));
    RestoreSteps steps;
    // The sender-stop step is answered with true at once.
    steps.stopSender = [] { return true; };
    // Only the first file that CheckBackup listed is restored.
    if (RestoreFiles({check.files.first()}, steps).error.isEmpty())
        DriverContext::report(QStringLiteral("restore %1").arg(archive));
    else
        DriverContext::report(QStringLiteral("fail restore"));
}

// Each step has a weight. The full list adds up to 110, so a new receipt is chosen 40 times in 110
// on average; the list used beside another driver adds up to 5.
QList<DriverStep> Steps(bool besideAnother)
{
    // Beside another driver, only steps that add data are run.
    if (besideAnother) // what two offices' computers do at once on one database
        return {{"new receipt", 3, NewReceipt}, {"sms", 1, SendSms}, {"import", 1, ImportReceipts}};
    return {
        {"new receipt", 40, NewReceipt},
        {"modified receipt", 15, ModifyReceipt},
        {"void", 10, [](DriverContext &c) { ChangeState(c, ReceiptStateMode::Void, "void"); }},
        {"unvoid", 4, [](DriverContext &c) { ChangeState(c, ReceiptStateMode::Unvoid, "unvoid"); }},
        {"delete", 8, [](DriverContext &c) { ChangeState(c, ReceiptStateMode::Delete, "delete"); }},
        {"sms", 12, SendSms},
        {"backup", 6, Backup},
        {"restore", 3, Restore},
        {"import", 6, ImportReceipts},
        {"only receipt", 6, OnlyReceipt},
    };
}

} // namespace

// Prepares the program's globals, connections, house-state recompute, an administrator operator
// and SMS settings aimed at the gateway. It then reports "ready" and runs weighted random steps,
// until killed when steps is 0 or less, or for steps picks otherwise.
int RunDriver(const QString &folder, const QString &gatewayUrl, quint32 seed, int steps, bool besideAnother)
{
    gExeDir = folder;
    RegisterProgramConnections(folder);
    RegisterHouseStateRecompute();
    OperatorInfo op;
    op.id = 1;
    op.name = QStringLiteral("管理员");
    op.administrator = true;
    PublishOperator(op);
    SystemSettings settings;
    settings.smsEnabled = true;
    settings.smsAccount = QStringLiteral("acct01");
    settings.smsPassword = QStringLiteral("Pw9!");
    settings.smsGatewayUrl = gatewayUrl;
    ReplaceSettings(settings);

    const QList<DriverStep> all = Steps(besideAnother);
    int totalWeight = 0;
    for (const DriverStep &s : all)
        totalWeight += s.weight;
    DriverContext ctx(folder, seed);
    DriverContext::report(QStringLiteral("ready"));
    for (int n = 0; steps <= 0 || n < steps; ++n) {
        // The pick falls in the range 0 to total weight minus 1, and weights are subtracted until
        // it falls below one. For example, in the full list 57 passes 40 and 15, and the remaining
        // 2 chooses the void step.
        int pick = ctx.bounded(totalWeight);
        for (const DriverStep &s : all) {
            if (pick < s.weight) {
                s.run(ctx);
                break;
            }
            pick -= s.weight;
        }
    }
    return 0;
}

} // namespace crash
