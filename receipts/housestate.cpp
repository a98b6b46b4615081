#include "receipts/housestate.h"

#include "charging/amountformat.h"
#include "charging/rounding.h"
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
// The latest line is the one of the latest time, then of the latest bill
// date, then the one written last. A line's time is its period end; for a
// metered item a line without one is read at its bill date (a reading taken
// later without dates is later than an earlier period's), while a periodic
// or shared-energy line without a period end says nothing of how far the
// item is paid and comes after those with one. A replaced or rolled-over
// meter (a smaller reading than before) thus carries on from its own
// reading; while readings grow with the lines' times it is the largest one.
const QString kLatestLine = QStringLiteral(
    "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? "
    "order by case when (select c.chargeflag from aa_chargeitem c where c.chargeitemid=a.chargeitemid)=1 "
    "then ifnull(nullif(a.enddate,''),b.billdate) else nullif(a.enddate,'') end desc,"
    "b.billdate desc,a.saledetailid desc limit 1");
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
// The quantity and price of that line (the upgrade's return of rows whose
// receipts are all void).
const QString kFirstLineCharge = QStringLiteral(
    "select a.qty,a.price from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=? and a.chargeitemid=? order by b.billdate,b.saleid,a.saledetailid limit 1");
const QString kRowStart = QStringLiteral(
    "select startdate from aa_housechargeitem where houseid=? and chargeitemid=? limit 1");
const QString kReturnUnknown = QStringLiteral(
    "update aa_housechargeitem set enddate=null,endqty=startqty where houseid=? and chargeitemid=? and exists "
    "(select 1 from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid "
    "and b.known=0)");
// The house editor's edits of a row with a kept base.
const QString kBaseOfRow = QStringLiteral(
    "select h.houseid,h.chargeitemid,b.known from aa_housechargeitem h inner join aa_housechargeitem_base b "
    "on b.housechargeitemid=h.housechargeitemid where h.housechargeitemid=?");
const QString kKnowBaseFromFirstLine = QStringLiteral(
    "update aa_housechargeitem_base set enddate=(select case when ifnull(h.startdate,'')=? then null else ? end "
    "from aa_housechargeitem h where h.housechargeitemid=aa_housechargeitem_base.housechargeitemid),endqty=?,known=1 "
    "where housechargeitemid=?");
const QString kKnowBaseUnpaid = QStringLiteral(
    "update aa_housechargeitem_base set enddate=null,endqty=(select h.startqty from aa_housechargeitem h "
    "where h.housechargeitemid=aa_housechargeitem_base.housechargeitemid),known=1 where housechargeitemid=?");
const QString kEditBaseEndDate = QStringLiteral(
    "update aa_housechargeitem_base set enddate=? where housechargeitemid=?");
const QString kEditBaseEndQty = QStringLiteral(
    "update aa_housechargeitem_base set endqty=? where housechargeitemid=?");
const QString kForgetBase = QStringLiteral(
    "delete from aa_housechargeitem_base where housechargeitemid in "
    "(select housechargeitemid from aa_housechargeitem where houseid=? and chargeitemid=?)");
const QString kDepositLines = QStringLiteral(
    "select a.amt from (ss_sale b cross join ss_saledetail a on a.saleid=b.saleid) "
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

// What a row changed before its base was kept returns to: the start of the
// item's first line among the house's receipts (its paid-up date the day
// before that start as the start-day setting made it from the paid-up date,
// its reading the line's start reading); unknown without such a line.
struct FirstLineBase {
    bool known = false;
    QString start;    // the line's start date ("" when it has none)
    QVariant paidUpTo; // null when the line has no start
    QVariant startQty;
};

FirstLineBase FirstLineOf(SqlConnection &conn, qint64 houseId, qint64 itemId, const HouseStateSettings &settings)
{
    FirstLineBase base;
    SqlQuery q = conn.query(kFirstLine, {houseId, itemId});
    if (!q.next())
        return base;
    base.known = true;
    const QDate start = ParseDateText(q.textValue(0));
    base.startQty = NumberOrZero(q.value(1));
    if (start.isValid()) {
        base.start = DateText(start);
        base.paidUpTo = DateText(start.addDays(-settings.startDays));
    }
    return base;
}

// No valid line of the item is left: its rows go back to what they held
// before the first receipt that changed them, and are as set up again.
void ReturnToBeforeTheFirstReceipt(SqlConnection &conn, qint64 houseId, qint64 itemId,
                                   const HouseStateSettings &settings)
{
    conn.exec(kReturnToBase, {houseId, itemId});
    const FirstLineBase first = FirstLineOf(conn, houseId, itemId, settings);
    if (first.known)
        conn.exec(kReturnToFirstLine, {first.start, first.paidUpTo, first.startQty, houseId, itemId});
    else
        conn.exec(kReturnUnknown, {houseId, itemId});
    conn.exec(kForgetBase, {houseId, itemId});
}

void RecomputeItem(SqlConnection &conn, qint64 houseId, const Item &item, const HouseStateSettings &settings)
{
    QList<QVariant> latest;
    {
        SqlQuery q = conn.query(kLatestLine, {houseId, item.id});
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
        ReturnToBeforeTheFirstReceipt(conn, houseId, item.id, settings);
    } else {
        conn.exec(kKeepBase, {houseId, item.id});
        if (rows == 1)
            conn.exec(kUpdateWhole, {latest[1], latest[3], latest[4], latest[5], houseId, item.id});
        else
            conn.exec(kUpdateReached, {latest[1], latest[3], houseId, item.id});
    }
}

void RecomputeHouse(SqlConnection &conn, qint64 houseId, const HouseStateSettings &settings)
{
    // the balance summed in decimals, as a receipt's total is
    QList<double> deposits;
    {
        SqlQuery q = conn.query(kDepositLines, {houseId});
        while (q.next())
            deposits << q.doubleValue(0);
    }
    const double balance = SumAmounts(deposits, settings.amounts);
    const QVariant latest = DateOrNull(conn.scalar(kLatestBillDate, {houseId}));
    conn.exec(kUpdateHouse, {balance, latest, houseId});
}

} // namespace

void UpdateHouseChargeItemState(SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems)
{
    const qint64 houseId = conn.scalar(kHouseOfReceipt, {saleId}).toLongLong();
    if (houseId <= 0)
        return;
    const HouseStateSettings settings = CurrentHouseStateSettings();
    for (const Item &item : ItemsToRecompute(conn, saleId, formerItems))
        if (KeepsState(item.kind))
            RecomputeItem(conn, houseId, item, settings);
    RecomputeHouse(conn, houseId, settings);
}

void KeepEditedHouseItemBase(SqlConnection &conn, const QList<EditedHouseItem> &edits)
{
    for (const EditedHouseItem &e : edits) {
        if (!e.endDate && !e.endQty)
            continue;
        qint64 houseId = 0, itemId = 0;
        bool known = false;
        {
            SqlQuery q = conn.query(kBaseOfRow, {e.rowId});
            if (!q.next())
                continue; // no receipt changed the row: it is as set up
            houseId = q.intValue(0);
            itemId = q.intValue(1);
            known = q.intValue(2) != 0;
        }
        if (!known) { // the column not edited keeps what a return would give
            const FirstLineBase first = FirstLineOf(conn, houseId, itemId, CurrentHouseStateSettings());
            if (first.known)
                conn.exec(kKnowBaseFromFirstLine, {first.start, first.paidUpTo, first.startQty, e.rowId});
            else
                conn.exec(kKnowBaseUnpaid, {e.rowId});
        }
        if (e.endDate)
            conn.exec(kEditBaseEndDate, {DateOrNull(*e.endDate), e.rowId});
        if (e.endQty)
            conn.exec(kEditBaseEndQty, {NumberOrZero(*e.endQty), e.rowId});
    }
}

HouseStateSettings CurrentHouseStateSettings()
{
    const SystemSettings s = CurrentSettings();
    return {s.autoAddStartDays, AmountFormatOf(s)};
}

void RecomputeHouseItemState(SqlConnection &conn, qint64 houseId, qint64 chargeItemId,
                             const HouseStateSettings &settings)
{
    const QVariant kind = conn.scalar(kKindOfItem, {chargeItemId});
    if (houseId <= 0 || kind.isNull())
        return;
    if (const Item item{chargeItemId, int(kind.toLongLong())}; KeepsState(item.kind))
        RecomputeItem(conn, houseId, item, settings);
    RecomputeHouse(conn, houseId, settings);
}

std::optional<HouseItemLine> LatestValidLine(SqlConnection &conn, qint64 houseId, qint64 chargeItemId)
{
    SqlQuery q = conn.query(kLatestLine, {houseId, chargeItemId});
    if (!q.next())
        return std::nullopt;
    return HouseItemLine{DateOrNull(q.value(1)), NumberOrZero(q.value(3)).toDouble(),
                         NumberOrZero(q.value(4)).toDouble(), NumberOrZero(q.value(5)).toDouble()};
}

std::optional<HouseItemLine> FirstLineStart(SqlConnection &conn, qint64 houseId, qint64 chargeItemId,
                                            const HouseStateSettings &settings)
{
    const FirstLineBase first = FirstLineOf(conn, houseId, chargeItemId, settings);
    if (!first.known)
        return std::nullopt;
    SqlQuery q = conn.query(kFirstLineCharge, {houseId, chargeItemId});
    q.next();
    HouseItemLine line{first.paidUpTo, first.startQty.toDouble(), NumberOrZero(q.value(0)).toDouble(),
                       NumberOrZero(q.value(1)).toDouble()};
    // a row that starts where the line starts had no paid-up date
    const QVariant rowStart = conn.scalar(kRowStart, {houseId, chargeItemId});
    if (!first.start.isEmpty() && DateOrNull(rowStart).toString() == first.start)
        line.endDate = QVariant();
    return line;
}

void SetHouseItemRows(SqlConnection &conn, qint64 houseId, qint64 chargeItemId, const HouseItemLine &line,
                      const HouseStateSettings &settings)
{
    const qint64 rows = conn.scalar(kStateRows, {houseId, chargeItemId}).toLongLong();
    if (rows == 1)
        conn.exec(kUpdateWhole, {line.endDate, line.endQty, line.qty, line.price, houseId, chargeItemId});
    else
        conn.exec(kUpdateReached, {line.endDate, line.endQty, houseId, chargeItemId});
    conn.exec(kForgetBase, {houseId, chargeItemId});
    RecomputeHouse(conn, houseId, settings);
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
    return {kHouseOfReceipt, kItemsOfReceipt, kKindOfItem,    kLatestLine,
            kStateRows,      kInsertState,    kUpdateWhole,   kUpdateReached,           kKeepBase,
            kKeepInsertedBase, kReturnToBase, kFirstLine,   kReturnToFirstLine,       kReturnUnknown, kFirstLineCharge, kRowStart,
            kForgetBase,     kBaseOfRow,      kKnowBaseFromFirstLine, kKnowBaseUnpaid, kEditBaseEndDate,
            kEditBaseEndQty, kDepositLines,     kLatestBillDate, kUpdateHouse};
}
