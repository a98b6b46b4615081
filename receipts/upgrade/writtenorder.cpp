#include "receipts/upgrade/writtenorder.h"

#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"
#include "receipts/itemlines.h"
#include "receipts/upgrade/earlierrules.h"
#include "receipts/upgrade/repairrows.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace {

const QString kHighestKey = QStringLiteral(
    "select max(ifnull((select maxkey from xt_tablekey where tablename='ss_saledetail'),0),"
    "ifnull((select max(saledetailid) from ss_saledetail),0),"
    "ifnull((select max(max(ifnull(bornafter,0),ifnull(dateafter,0),ifnull(readingafter,0),ifnull(qtyafter,0),"
    "ifnull(priceafter,0))) from aa_housechargeitem_set),0))");
const QString kStampLines = QStringLiteral("update ss_saledetail set writtenorder=2*saledetailid");
// A row never gets a base: what it holds is its set-up (the columns the clerk
// set are put right below).
const QString kBaseOfMarkedRows = QStringLiteral(
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,qty,price,charged) "
    "select h.housechargeitemid,h.enddate,h.endqty,1,h.qty,h.price,0 from aa_housechargeitem h "
    "inner join aa_housechargeitem_set s on s.housechargeitemid=h.housechargeitemid "
    "where coalesce(s.dateafter,s.readingafter,s.qtyafter,s.priceafter) is not null");
// The values the clerk set (kept in the base), as changes of the history.
const QString kHandOfMarks = QStringLiteral(
    "insert into aa_housechargeitem_hand(housechargeitemid,writtenorder,field,value) "
    "select s.housechargeitemid,2*s.%1+1,%2,b.%3 from aa_housechargeitem_set s "
    "inner join aa_housechargeitem_base b on b.housechargeitemid=s.housechargeitemid where s.%1 is not null");
const QString kSetUpDateUnknown = QStringLiteral(
    "update aa_housechargeitem_base set enddate=null where known=1 and housechargeitemid in "
    "(select housechargeitemid from aa_housechargeitem_set where dateafter is not null)");
const QString kSetUpReadingAtStart = QStringLiteral(
    "update aa_housechargeitem_base set endqty=(select h.startqty from aa_housechargeitem h "
    "where h.housechargeitemid=aa_housechargeitem_base.housechargeitemid) where known=1 and housechargeitemid in "
    "(select housechargeitemid from aa_housechargeitem_set where readingafter is not null)");
const QString kReadByHand = QStringLiteral(
    "update aa_housechargeitem_base set charged=1 where housechargeitemid in "
    "(select housechargeitemid from aa_housechargeitem_set where readingafter is not null)");
const QString kStampMarks = QStringLiteral(
    "update aa_housechargeitem_set set bornafter=2*bornafter+1,dateafter=2*dateafter+1,"
    "readingafter=2*readingafter+1,qtyafter=2*qtyafter+1,priceafter=2*priceafter+1");
// Meter lines starting where no other line of their house's item ended: the
// meter lines' ends read once (the engine indexes them by house, item and
// reading for the look-up of each line, not walking the house's receipts
// for every line).
const QString kNewMeters = QStringLiteral(
    "update ss_saledetail set newmeter=1 where saledetailid in (with ended(houseid,chargeitemid,endqty,saledetailid) "
    "as materialized (select b.houseid,a.chargeitemid,a.endqty,a.saledetailid from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid inner join aa_chargeitem c on c.chargeitemid=a.chargeitemid where c.chargeflag=1) "
    "select a.saledetailid from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid inner join aa_chargeitem c "
    "on c.chargeitemid=a.chargeitemid where c.chargeflag=1 and not exists (select 1 from ended o "
    "where o.houseid=b.houseid and o.chargeitemid=a.chargeitemid and o.saledetailid<>a.saledetailid "
    "and o.endqty=a.startqty))");
const QString kStartCounter = QStringLiteral("insert into xt_writtenorder(writtenorderid,lastorder) values(1,?)");
const QString kCounterMade = QStringLiteral("select count(*) from xt_writtenorder");
struct Mark {
    const char *column;
    int field;
    const char *baseColumn;
};
const Mark kMarks[] = {{"dateafter", HandChange::Date, "enddate"},
                       {"readingafter", HandChange::Reading, "endqty"},
                       {"qtyafter", HandChange::Quantity, "qty"},
                       {"priceafter", HandChange::Price, "price"}};

QString HandOfMark(const Mark &m)
{
    return kHandOfMarks.arg(QLatin1String(m.column)).arg(m.field).arg(QLatin1String(m.baseColumn));
}

bool SameRowValue(const QVariant &a, const QVariant &b, bool date)
{
    if (date)
        return DateOrNull(a).toString() == DateOrNull(b).toString();
    return RealNumber(a) == RealNumber(b);
}

// The line of the upgrade log (and the row's mark) of a row that keeps the
// earlier rule's values: the row by its house, item and 说明, the values
// kept, and those the replay gives where they differ ("数量 6").
QString KeptRowLine(SqlConnection &conn, qint64 houseId, qint64 itemId, const DecidedRow &kept,
                    const QStringList &replayed)
{
    return QStringLiteral("%1：保留此行的 截止日期 %2、止码 %3、数量 %4、单价 %5；按收据与 业主资料 里修改的先后重算会是 %6"
                          "（此行有旧版程序里手工改过的值，没有记下改在哪张收据之前或之后）；未改动，请核对")
        .arg(HouseRowNameOf(conn, houseId, itemId, kept.id), DateShown(kept.endDate), NumberShown(kept.endQty),
             NumberShown(kept.qty), NumberShown(kept.price), replayed.join(QStringLiteral("、")));
}

} // namespace

HouseRowRepair StampWrittenOrder(SqlConnection &conn)
{
    HouseRowRepair out;
    if (conn.scalar(kCounterMade).toLongLong() != 0)
        return out; // stamped already
    // what the rule of the versions before decides of every row, beside
    // what the replay decides after the stamps (one read of the lines): a
    // row whose history, replayed, would not stand where that rule put it
    // (a value the clerk typed before the marks existed, between its lines)
    // keeps what that rule gives as changes by hand, after every line
    const HouseStateSettings settings = FolderSettings(conn);
    qint64 now = 0;
    const auto stamp = [&] {
        now = 2 * conn.scalar(kHighestKey).toLongLong() + 2;
        conn.exec(kStampLines);
        conn.exec(kBaseOfMarkedRows);
        for (const Mark &m : kMarks)
            conn.exec(HandOfMark(m));
        conn.exec(kSetUpDateUnknown);
        conn.exec(kSetUpReadingAtStart);
        conn.exec(kReadByHand);
        conn.exec(kStampMarks);
        conn.exec(kNewMeters);
    };
    DecideEveryHouseItemAcrossAChange(
        conn, kRuleBefore20, kTodaysRule, settings, stamp,
        [&](qint64 houseId, qint64 itemId, const QList<DecidedRow> &before, const QList<DecidedRow> &after) {
            for (qsizetype i = 0; i < after.size(); ++i) { // the same rows, in the same order
                const DecidedRow &was = before[i], &is = after[i];
                QStringList replayed; // what the replay gives instead, field by field
                const auto keep = [&](const char *field, const QVariant &a, const QVariant &b, int change, bool date) {
                    if (SameRowValue(a, b, date))
                        return;
                    AddHandChange(conn, was.id, now, change, date ? DateOrNull(a) : NumberOrZero(a));
                    replayed << QStringLiteral("%1 %2").arg(QString::fromUtf8(field), date ? DateShown(b) : NumberShown(b));
                };
                keep("截止日期", was.endDate, is.endDate, HandChange::Date, true);
                keep("止码", was.endQty, is.endQty, HandChange::Reading, false);
                keep("数量", was.qty, is.qty, HandChange::Quantity, false);
                keep("单价", was.price, is.price, HandChange::Price, false);
                if (!replayed.isEmpty())
                    out.list(was.id, KeptRowLine(conn, houseId, itemId, was, replayed));
            }
        });
    conn.exec(kStartCounter, {now});
    return out;
}

QStringList WrittenOrderStatements()
{
    QStringList out{kHighestKey,        kStampLines,          kBaseOfMarkedRows, kSetUpDateUnknown,
                    kSetUpReadingAtStart, kReadByHand,        kStampMarks,       kNewMeters,
                    kStartCounter,      kCounterMade};
    for (const Mark &m : kMarks)
        out << HandOfMark(m);
    return out;
}
