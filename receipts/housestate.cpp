#include "receipts/housestate.h"

#include "core/db/numbering.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "receipts/lineamount.h"

#include <QHash>

namespace {

const QString kHouseOfReceipt = QStringLiteral("select houseid from ss_sale where saleid=?");
const QString kItemsOfReceipt = QStringLiteral(
    "select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
    "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid");
const QString kKindOfItem = QStringLiteral("select chargeflag from aa_chargeitem where chargeitemid=?");
// The house's receipts drive the join (a charge item has lines on most
// houses, a house has few receipts), whatever the planner would guess.
const QString kLatestLine = QStringLiteral(
    "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? order by ");
const QString kByEndDate = QStringLiteral("a.enddate desc limit 1");
const QString kByEndQty = QStringLiteral("a.endqty desc limit 1");
const QString kStateRows = QStringLiteral(
    "select count(*) from aa_housechargeitem where houseid=? and chargeitemid=?");
const QString kInsertState = QStringLiteral(
    "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
    "qty,price,amt)values(?,?,?,?,?,?,?,?,?,0)");
const QString kUpdateWhole = QStringLiteral(
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where houseid=? and chargeitemid=?");
const QString kUpdateReached = QStringLiteral(
    "update aa_housechargeitem set enddate=?,endqty=? where houseid=? and chargeitemid=?");
// What the rows held before the first receipt changed them: kept for the
// rows that have no entry yet (those are as they were set up), before the
// update of a recompute that found a valid line.
const QString kKeepBase = QStringLiteral(
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
    "select housechargeitemid,enddate,endqty,1 from aa_housechargeitem where houseid=? and chargeitemid=?");
// A row the recompute inserts held nothing: unpaid at its start reading.
const QString kKeepInsertedBase = QStringLiteral(
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
    "select housechargeitemid,null,startqty,1 from aa_housechargeitem where housechargeitemid=?");
const QString kReturnToBase = QStringLiteral(
    "update aa_housechargeitem set "
    "enddate=(select b.enddate from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid),"
    "endqty=(select b.endqty from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid) "
    "where houseid=? and chargeitemid=? and exists (select 1 from aa_housechargeitem_base b "
    "where b.housechargeitemid=aa_housechargeitem.housechargeitemid and b.known=1)");
// Rows changed before their base was kept go back to the start of the
// item's first line among all the house's receipts, void ones included (a
// receipt being deleted is still there while the recompute runs); a row
// that starts where that line started had no paid-up date.
const QString kFirstLine = QStringLiteral(
    "select a.startdate,a.startqty from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=? and a.chargeitemid=? order by b.billdate,b.saleid,a.saledetailid limit 1");
const QString kReturnToFirstLine = QStringLiteral(
    "update aa_housechargeitem set enddate=case when ifnull(startdate,'')=? then null else ? end,endqty=? "
    "where houseid=? and chargeitemid=? and exists (select 1 from aa_housechargeitem_base b "
    "where b.housechargeitemid=aa_housechargeitem.housechargeitemid and b.known=0)");
const QString kReturnUnknown = QStringLiteral(
    "update aa_housechargeitem set enddate=null,endqty=startqty where houseid=? and chargeitemid=? and exists "
    "(select 1 from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid "
    "and b.known=0)");
const QString kForgetBase = QStringLiteral(
    "delete from aa_housechargeitem_base where housechargeitemid in "
    "(select housechargeitemid from aa_housechargeitem where houseid=? and chargeitemid=?)");
const QString kDepositSum = QStringLiteral(
    "select coalesce(sum(a.amt),0) from (ss_sale b cross join ss_saledetail a on a.saleid=b.saleid) "
    "inner join aa_chargeitem c on a.chargeitemid=c.chargeitemid "
    "where b.billstate=0 and b.houseid=? and c.chargeflag=3");
const QString kLatestBillDate = QStringLiteral(
    "select billdate from ss_sale where houseid=? and billstate=0 order by billdate desc limit 1");
const QString kUpdateHouse = QStringLiteral("update aa_house set yjamt=?,newchargedate=? where houseid=?");

bool KeepsState(int kind)
{
    return kind == ChargeKind::Periodic || kind == ChargeKind::SharedEnergy || kind == ChargeKind::Metered;
}

// A date as it is written: an empty text is null.
QVariant DateOrNull(const QVariant &v)
{
    return v.isNull() || v.toString().isEmpty() ? QVariant() : v;
}

QVariant NumberOrZero(const QVariant &v)
{
    return v.isNull() ? QVariant(0.0) : v;
}

struct Item {
    qint64 id;
    int kind;
};

// The charge items to recompute, each once, in the order of the receipt's
// lines, then the former ones that are no longer on it.
QList<Item> ItemsToRecompute(SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems)
{
    QList<Item> items;
    QHash<qint64, bool> seen;
    SqlQuery q = conn.query(kItemsOfReceipt, {saleId});
    while (q.next()) {
        const qint64 id = q.intValue(0);
        if (seen.contains(id))
            continue;
        seen.insert(id, true);
        items.append({id, int(q.intValue(1))});
    }
    for (const qint64 id : formerItems) {
        if (seen.contains(id))
            continue;
        seen.insert(id, true);
        const QVariant kind = conn.scalar(kKindOfItem, {id});
        if (!kind.isNull())
            items.append({id, int(kind.toLongLong())});
    }
    return items;
}

// No valid line of the item is left: its rows go back to what they held
// before the first receipt that changed them, and are as set up again.
void ReturnToBeforeTheFirstReceipt(SqlConnection &conn, qint64 houseId, qint64 itemId)
{
    conn.exec(kReturnToBase, {houseId, itemId});
    bool known = false;
    QDate start;
    QVariant startQty;
    {
        SqlQuery q = conn.query(kFirstLine, {houseId, itemId});
        if (q.next()) {
            known = true;
            start = ParseDateText(q.textValue(0));
            startQty = NumberOrZero(q.value(1));
        }
    }
    if (known) {
        // the start is the paid-up date plus the start-day setting's days
        const QVariant paidUpTo =
            start.isValid() ? QVariant(DateText(start.addDays(-CurrentSettings().autoAddStartDays))) : QVariant();
        conn.exec(kReturnToFirstLine,
                  {start.isValid() ? DateText(start) : QString(), paidUpTo, startQty, houseId, itemId});
    } else {
        conn.exec(kReturnUnknown, {houseId, itemId});
    }
    conn.exec(kForgetBase, {houseId, itemId});
}

void RecomputeItem(SqlConnection &conn, qint64 houseId, const Item &item)
{
    const QString order = item.kind == ChargeKind::Metered ? kByEndQty : kByEndDate;
    QList<QVariant> latest;
    {
        SqlQuery q = conn.query(kLatestLine + order, {houseId, item.id});
        if (q.next())
            latest = {DateOrNull(q.value(0)), DateOrNull(q.value(1)), NumberOrZero(q.value(2)),
                      NumberOrZero(q.value(3)), NumberOrZero(q.value(4)), NumberOrZero(q.value(5))};
    }
    const qint64 rows = conn.scalar(kStateRows, {houseId, item.id}).toLongLong();
    if (rows == 0) {
        if (latest.isEmpty() || item.id <= 0)
            return;
        const qint64 key = NextTableKey(conn, QStringLiteral("aa_housechargeitem"));
        conn.exec(kInsertState, QList<QVariant>{key, houseId, item.id} + latest);
        conn.exec(kKeepInsertedBase, {key});
    } else if (latest.isEmpty()) {
        ReturnToBeforeTheFirstReceipt(conn, houseId, item.id);
    } else {
        conn.exec(kKeepBase, {houseId, item.id});
        if (rows == 1)
            conn.exec(kUpdateWhole, {latest[1], latest[3], latest[4], latest[5], houseId, item.id});
        else
            conn.exec(kUpdateReached, {latest[1], latest[3], houseId, item.id});
    }
}

void RecomputeHouse(SqlConnection &conn, qint64 houseId)
{
    const QVariant deposits = conn.scalar(kDepositSum, {houseId});
    const QVariant latest = DateOrNull(conn.scalar(kLatestBillDate, {houseId}));
    // the balance as numbers are stored: at most 15 significant digits
    conn.exec(kUpdateHouse, {deposits.isNull() ? 0.0 : GeneralNumberValue(deposits.toDouble()), latest, houseId});
}

} // namespace

void UpdateHouseChargeItemState(SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems)
{
    const qint64 houseId = conn.scalar(kHouseOfReceipt, {saleId}).toLongLong();
    if (houseId <= 0)
        return;
    for (const Item &item : ItemsToRecompute(conn, saleId, formerItems))
        if (KeepsState(item.kind))
            RecomputeItem(conn, houseId, item);
    RecomputeHouse(conn, houseId);
}

void RecomputeHouseItemState(SqlConnection &conn, qint64 houseId, qint64 chargeItemId)
{
    const QVariant kind = conn.scalar(kKindOfItem, {chargeItemId});
    if (houseId <= 0 || kind.isNull())
        return;
    if (const Item item{chargeItemId, int(kind.toLongLong())}; KeepsState(item.kind))
        RecomputeItem(conn, houseId, item);
    RecomputeHouse(conn, houseId);
}

void RegisterHouseStateRecompute()
{
    SetUpdateHouseChargeItemStateHandler(
        [](SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems) {
            UpdateHouseChargeItemState(conn, saleId, formerItems);
        });
}

QStringList HouseStateStatements()
{
    return {kHouseOfReceipt, kItemsOfReceipt, kKindOfItem,    kLatestLine + kByEndDate, kLatestLine + kByEndQty,
            kStateRows,      kInsertState,    kUpdateWhole,   kUpdateReached,           kKeepBase,
            kKeepInsertedBase, kReturnToBase, kFirstLine,   kReturnToFirstLine,       kReturnUnknown,
            kForgetBase,
            kDepositSum,     kLatestBillDate, kUpdateHouse};
}
