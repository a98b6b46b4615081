#include "receipts/housestate.h"

#include "charging/amountformat.h"
#include "charging/rounding.h"
#include "core/db/numbering.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"

#include <QHash>

namespace {

const QString kHouseOfReceipt = QStringLiteral("select houseid from ss_sale where saleid=?");
const QString kItemsOfReceipt = QStringLiteral(
    "select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
    "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid");
const QString kKindOfItem = QStringLiteral("select chargeflag from aa_chargeitem where chargeitemid=?");
// The item's rows of the house, each with its kept base (none: no entry).
const QString kRowsWithBase = QStringLiteral(
    "select h.housechargeitemid,h.startdate,h.enddate,h.endqty,h.qty,h.price,b.enddate,b.endqty,b.known,"
    "h.startqty from aa_housechargeitem h left join aa_housechargeitem_base b on b.housechargeitemid=h.housechargeitemid "
    "where h.houseid=? and h.chargeitemid=? order by h.housechargeitemid");
const QString kInsertState = QStringLiteral(
    "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
    "qty,price,amt)values(?,?,?,?,?,?,?,?,?,0)");
const QString kUpdateRow = QStringLiteral(
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where housechargeitemid=?");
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

// A row of the item with its kept base, as the recompute reads it.
struct RowWithBase {
    qint64 id = 0;
    QVariant startDate, endDate, endQty, qty, price;
    QVariant baseDate, baseQty;
    int known = -1; // the entry's known; -1 without an entry
    QVariant startQty;
};

QList<RowWithBase> RowsWithBase(SqlConnection &conn, qint64 houseId, qint64 itemId)
{
    QList<RowWithBase> rows;
    SqlQuery q = conn.query(kRowsWithBase, {houseId, itemId});
    while (q.next())
        rows.append({q.intValue(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7),
                     q.isNull(8) ? -1 : int(q.intValue(8)), q.value(9)});
    return rows;
}

// What a row held before the first receipt that changed it (its date and
// reading): its kept base; for an entry kept before the bases were known,
// the start of the item's first line (no date when the row starts where
// that line starts); without an entry, what it holds.
class RowBase {
public:
    RowBase(SqlConnection &conn, qint64 houseId, qint64 itemId, const HouseStateSettings &settings)
        : conn_(conn), houseId_(houseId), itemId_(itemId), settings_(settings)
    {
    }
    QVariant date(const RowWithBase &r)
    {
        if (r.known == 1)
            return DateOrNull(r.baseDate);
        if (r.known != 0)
            return DateOrNull(r.endDate);
        const FirstLineBase &f = first();
        if (!f.known)
            return QVariant();
        return DateOrNull(r.startDate).toString() == f.start ? QVariant() : f.paidUpTo;
    }
    QVariant reading(const RowWithBase &r)
    {
        if (r.known == 1)
            return NumberOrZero(r.baseQty);
        if (r.known != 0)
            return r.endQty;
        return first().known ? first().startQty : r.endQty;
    }

private:
    const FirstLineBase &first()
    {
        if (!first_)
            first_ = FirstLineOf(conn_, houseId_, itemId_, settings_);
        return *first_;
    }
    SqlConnection &conn_;
    qint64 houseId_, itemId_;
    const HouseStateSettings &settings_;
    std::optional<FirstLineBase> first_;
};

QVariant NumberOr(const QVariant &stored, const QVariant &otherwise)
{
    const std::optional<double> v = RealNumber(stored);
    return v ? QVariant(*v) : otherwise;
}

// A new row from the item's valid lines (the house holds none yet).
void InsertRow(SqlConnection &conn, qint64 houseId, qint64 itemId, const QList<ItemLine> &valid,
               const LinesGive &give)
{
    const ItemLine &line = give.chargeLine ? *give.chargeLine : valid.last();
    const qint64 key = NextTableKey(conn, QStringLiteral("aa_housechargeitem"));
    conn.exec(kInsertState, {key, houseId, itemId, RealDate(line.startDate) ? DateOrNull(line.startDate) : QVariant(),
                             give.date ? QVariant(DateText(*give.date)) : QVariant(),
                             NumberOr(line.startQty, 0.0), give.reading ? QVariant(*give.reading) : QVariant(0.0),
                             NumberOr(line.qty, 0.0), NumberOr(line.price, 0.0)});
    conn.exec(kKeepInsertedBase, {key});
}

void RecomputeItem(SqlConnection &conn, qint64 houseId, const Item &item, const HouseStateSettings &settings)
{
    const QList<ItemLine> valid = LoadItemLines(conn, houseId, item.id, true);
    const QList<RowWithBase> rows = RowsWithBase(conn, houseId, item.id);
    if (rows.isEmpty()) {
        if (!valid.isEmpty() && item.id > 0)
            InsertRow(conn, houseId, item.id, valid, WhatTheLinesGive(valid, item.kind));
        return;
    }
    if (valid.isEmpty()) {
        ReturnToBeforeTheFirstReceipt(conn, houseId, item.id, settings);
        return;
    }
    conn.exec(kKeepBase, {houseId, item.id}); // a row without an entry keeps what it holds as its base
    RowBase base(conn, houseId, item.id, settings);
    // quantity and price only where the house holds the item once: a house
    // holding it twice would otherwise charge the summed quantity twice over
    const bool shared = rows.size() > 1;
    for (const RowWithBase &r : std::as_const(rows)) {
        // each row from the lines that can belong to it (none before its
        // start): where none gives a value, the row keeps its own
        const LinesGive give = WhatTheLinesGiveTheRow(valid, item.kind, {r.startDate, r.startQty, shared});
        const ItemLine *charge = shared ? nullptr : give.chargeLine;
        const QVariant date = give.date ? QVariant(DateText(*give.date)) : base.date(r);
        const QVariant reading = give.reading ? QVariant(*give.reading) : base.reading(r);
        conn.exec(kUpdateRow, {date, reading, charge ? NumberOr(charge->qty, r.qty) : r.qty,
                               charge ? NumberOr(charge->price, r.price) : r.price, r.id});
    }
}

void RecomputeHouse(SqlConnection &conn, qint64 houseId, const HouseStateSettings &settings)
{
    const HouseTotals totals = HouseTotalsFromReceipts(conn, houseId, settings);
    conn.exec(kUpdateHouse, {totals.deposit, totals.latestBillDate, houseId});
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

HouseTotals HouseTotalsFromReceipts(SqlConnection &conn, qint64 houseId, const HouseStateSettings &settings)
{
    // the balance summed in decimals, as a receipt's total is
    QList<double> deposits;
    {
        SqlQuery q = conn.query(kDepositLines, {houseId});
        while (q.next())
            deposits << q.doubleValue(0);
    }
    return {SumAmounts(deposits, settings.amounts), DateOrNull(conn.scalar(kLatestBillDate, {houseId}))};
}

HouseStateSettings CurrentHouseStateSettings()
{
    const SystemSettings s = CurrentSettings();
    return {s.autoAddStartDays, AmountFormatOf(s)};
}

void ReturnHouseItemRowsToBase(SqlConnection &conn, qint64 houseId, qint64 chargeItemId,
                               const HouseStateSettings &settings)
{
    ReturnToBeforeTheFirstReceipt(conn, houseId, chargeItemId, settings);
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
    return {kHouseOfReceipt,  kItemsOfReceipt, kKindOfItem,        ItemLinesStatement(true), kRowsWithBase,
            kInsertState,     kUpdateRow,      kKeepBase,          kKeepInsertedBase,        kReturnToBase,
            kFirstLine,       kReturnToFirstLine, kReturnUnknown,  kForgetBase,              kBaseOfRow,
            kKnowBaseFromFirstLine, kKnowBaseUnpaid, kEditBaseEndDate, kEditBaseEndQty,     kDepositLines,
            kLatestBillDate,  kUpdateHouse};
}
