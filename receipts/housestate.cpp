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
// With what the clerk set by hand (%2: aa_housechargeitem_set, version 17).
const QString kRowsWithBase = QStringLiteral(
    "select h.housechargeitemid,h.startdate,h.enddate,h.endqty,h.qty,h.price,b.enddate,b.endqty,b.known,"
    "h.startqty,%1,%2 from aa_housechargeitem h left join aa_housechargeitem_base b "
    "on b.housechargeitemid=h.housechargeitemid %3where h.houseid=? and h.chargeitemid=? order by h.housechargeitemid");
const QString kSetColumns = QStringLiteral("s.bornafter,s.dateafter,s.readingafter,s.qtyafter,s.priceafter");
const QString kSetJoin =
    QStringLiteral("left join aa_housechargeitem_set s on s.housechargeitemid=h.housechargeitemid ");
// Whether the folder keeps what the clerk set by hand (version 17 on).
const QString kKeepsHandSetUp =
    QStringLiteral("select count(*) from pragma_table_info('aa_housechargeitem_set') where name='dateafter'");
// The key of the last receipt line saved (lines up to it were saved before
// now), however the counter was refreshed.
const QString kLastLineKey = QStringLiteral(
    "max(ifnull((select maxkey from xt_tablekey where tablename='ss_saledetail'),0),"
    "ifnull((select max(saledetailid) from ss_saledetail),0))");
// A row the recompute makes from lines is made of them: they are its own.
const QString kBornOfLines =
    QStringLiteral("update aa_housechargeitem_set set bornafter=null where housechargeitemid=?");
const QString kEnsureSet =
    QStringLiteral("insert or ignore into aa_housechargeitem_set(housechargeitemid) values(?)");
const QString kSetByHand = QStringLiteral("update aa_housechargeitem_set set %1=") + kLastLineKey
                           + QStringLiteral(" where housechargeitemid=?");
const QString kForgetRowBase = QStringLiteral("delete from aa_housechargeitem_base where housechargeitemid=?");
const QString kItemName = QStringLiteral("select name from aa_chargeitem where chargeitemid=?");
// Whether the kept bases hold the whole set-up (a database being upgraded
// from before version 16 may not, while its earlier repairs run).
const QString kBaseHoldsSetUp =
    QStringLiteral("select count(*) from pragma_table_info('aa_housechargeitem_base') where name='charged'");
const QString kInsertState = QStringLiteral(
    "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
    "qty,price,amt)values(?,?,?,?,?,?,?,?,?,0)");
const QString kUpdateRow = QStringLiteral(
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where housechargeitemid=?");
// What the rows held before the first receipt changed them (their whole
// set-up): kept for the rows that have no entry yet (those are as they were
// set up), before the update of a recompute that found a valid line.
const QString kKeepBase = QStringLiteral(
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,qty,price) "
    "select housechargeitemid,enddate,endqty,1,qty,price from aa_housechargeitem where houseid=? and chargeitemid=?");
// A row the recompute inserts held nothing: unpaid at its start reading;
// the lines it is made from charge it.
const QString kKeepInsertedBase = QStringLiteral(
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,charged) "
    "select housechargeitemid,null,startqty,1,1 from aa_housechargeitem where housechargeitemid=?");
// The items of a house whose rows have kept bases (the upgrade's marking of
// the rows their lines charge).
const QString kItemsWithKeptBases = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid,c.chargeflag from aa_housechargeitem h "
    "inner join aa_housechargeitem_base b on b.housechargeitemid=h.housechargeitemid "
    "inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid where c.chargeflag in (0,1,4) "
    "order by h.houseid,h.chargeitemid");
const QString kMarkCharged = QStringLiteral(
    "update aa_housechargeitem_base set charged=? where housechargeitemid=?");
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
const QString kEditBaseQty = QStringLiteral(
    "update aa_housechargeitem_base set qty=? where housechargeitemid=?");
const QString kEditBasePrice = QStringLiteral(
    "update aa_housechargeitem_base set price=? where housechargeitemid=?");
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

QString RowsWithBaseStatement(bool baseHoldsSetUp, bool keepsHandSetUp)
{
    return kRowsWithBase.arg(baseHoldsSetUp ? QStringLiteral("b.qty,b.price,b.charged")
                                            : QStringLiteral("null,null,null"),
                             keepsHandSetUp ? kSetColumns : QStringLiteral("null,null,null,null,null"),
                             keepsHandSetUp ? kSetJoin : QString());
}

bool KeepsHandSetUp(SqlConnection &conn) { return conn.scalar(kKeepsHandSetUp).toLongLong() != 0; }

// The item's rows of the house with their kept bases, in key order.
QList<ItemRow> LoadItemRows(SqlConnection &conn, qint64 houseId, qint64 itemId, bool baseHoldsSetUp = true,
                            bool keepsHandSetUp = true)
{
    QList<ItemRow> rows;
    SqlQuery q = conn.query(RowsWithBaseStatement(baseHoldsSetUp, keepsHandSetUp), {houseId, itemId});
    while (q.next()) {
        ItemRow r;
        r.id = q.intValue(0);
        r.startDate = q.value(1);
        r.endDate = q.value(2);
        r.endQty = q.value(3);
        r.qty = q.value(4);
        r.price = q.value(5);
        r.baseDate = q.value(6);
        r.baseQty = q.value(7);
        r.baseKnown = q.isNull(8) ? -1 : int(q.intValue(8));
        r.startQty = q.value(9);
        r.baseQuantity = q.value(10);
        r.basePrice = q.value(11);
        r.charged = !q.isNull(12) && q.intValue(12) != 0;
        r.baseHoldsSetUp = baseHoldsSetUp;
        r.bornAfter = q.intValue(13);
        r.dateSetAfter = q.intValue(14);
        r.readingSetAfter = q.intValue(15);
        r.qtySetAfter = q.intValue(16);
        r.priceSetAfter = q.intValue(17);
        rows << r;
    }
    return rows;
}

// Writes what the decision gave, in its order.
void WriteItemRows(SqlConnection &conn, qint64 houseId, qint64 itemId, const ItemDecision &d, bool keepsHandSetUp)
{
    if (d.newRow && itemId > 0) {
        const NewRowState &n = *d.newRow;
        const qint64 key = NextTableKey(conn, QStringLiteral("aa_housechargeitem"));
        conn.exec(kInsertState, {key, houseId, itemId, n.startDate, n.endDate, n.startQty, n.endQty, n.qty, n.price});
        conn.exec(kKeepInsertedBase, {key});
        if (keepsHandSetUp)
            conn.exec(kBornOfLines, {key});
    }
    if (d.keepBases) // a row without an entry keeps what it holds as its base
        conn.exec(kKeepBase, {houseId, itemId});
    bool keptUnknown = false;
    for (const RowState &r : d.rows) {
        SetHouseRowState(conn, r.id, r.endDate, r.endQty, r.qty, r.price);
        if (r.chargedChanged && !d.forgetBases)
            conn.exec(kMarkCharged, {r.charged ? 1 : 0, r.id});
        keptUnknown = keptUnknown || (d.forgetBases && r.setUpUnknown);
    }
    if (!d.forgetBases)
        return;
    if (!keptUnknown) {
        conn.exec(kForgetBase, {houseId, itemId});
        return;
    }
    // a base whose quantity and price are not known stays (uncharged): the
    // quantity and price of a line never become the row's set-up
    for (const RowState &r : d.rows) {
        if (r.setUpUnknown)
            conn.exec(kMarkCharged, {0, r.id});
        else
            conn.exec(kForgetRowBase, {r.id});
    }
}

// Reads the item's lines and rows once, decides every row, writes them once.
// `rowsNamed` false: a database before version 15, whose lines name no row;
// `baseHoldsSetUp` false: one before 16, whose kept bases hold no quantity,
// price and charge (an earlier version's repair returns rows to their bases
// only, which writes none of those).
// The notices for the clerk go to `notices` (a row whose set-up quantity and
// price are not known, left as they stand by a return to its base).
// The upgrade's repairs of earlier versions (`receiptChange` false) return
// rows to their bases as those versions did: a base of unknown quantity and
// price goes as any other.
void RecomputeItem(SqlConnection &conn, qint64 houseId, const Item &item, const HouseStateSettings &settings,
                   bool rowsNamed = true, bool baseHoldsSetUp = true, bool keepsHandSetUp = true,
                   QStringList *notices = nullptr, bool receiptChange = true)
{
    const QList<ItemLine> lines = LoadItemLines(conn, houseId, item.id, false, rowsNamed);
    const QList<ItemRow> rows = LoadItemRows(conn, houseId, item.id, baseHoldsSetUp, keepsHandSetUp);
    ItemDecision d = DecideItemRows(item.kind, lines, rows, settings.startDays);
    if (!receiptChange)
        for (RowState &r : d.rows)
            r.setUpUnknown = false;
    WriteItemRows(conn, houseId, item.id, d, keepsHandSetUp);
    if (!notices || !d.forgetBases)
        return;
    for (const RowState &r : d.rows)
        if (r.setUpUnknown) {
            *notices << QStringLiteral("%1：%2").arg(conn.scalar(kItemName, {item.id}).toString(), kSetUpUnknownNotice);
            break;
        }
}

void RecomputeHouse(SqlConnection &conn, qint64 houseId, const HouseStateSettings &settings)
{
    const HouseTotals totals = HouseTotalsFromReceipts(conn, houseId, settings);
    conn.exec(kUpdateHouse, {totals.deposit, totals.latestBillDate, houseId});
}

} // namespace

void UpdateHouseChargeItemState(SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems,
                                QStringList *notices)
{
    const qint64 houseId = conn.scalar(kHouseOfReceipt, {saleId}).toLongLong();
    if (houseId <= 0)
        return;
    const HouseStateSettings settings = CurrentHouseStateSettings();
    const bool handSetUp = KeepsHandSetUp(conn);
    for (const Item &item : ItemsToRecompute(conn, saleId, formerItems))
        if (KeepsState(item.kind))
            RecomputeItem(conn, houseId, item, settings, true, true, handSetUp, notices);
    RecomputeHouse(conn, houseId, settings);
}

void KeepEditedHouseItemBase(SqlConnection &conn, const QList<EditedHouseItem> &edits)
{
    const bool handSetUp = KeepsHandSetUp(conn);
    for (const EditedHouseItem &e : edits) {
        if (!e.endDate && !e.endQty && !e.qty && !e.price)
            continue;
        if (handSetUp) { // from now on lines saved before no longer move what the clerk set
            conn.exec(kEnsureSet, {e.rowId});
            const auto setNow = [&](const QString &column) { conn.exec(kSetByHand.arg(column), {e.rowId}); };
            if (e.endDate)
                setNow(QStringLiteral("dateafter"));
            if (e.endQty)
                setNow(QStringLiteral("readingafter"));
            if (e.qty)
                setNow(QStringLiteral("qtyafter"));
            if (e.price)
                setNow(QStringLiteral("priceafter"));
        }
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
            const FirstLineStart first =
                FirstLineOf(LoadItemLines(conn, houseId, itemId, false), CurrentHouseStateSettings().startDays);
            if (first.known)
                conn.exec(kKnowBaseFromFirstLine, {first.start, first.paidUpTo, first.startQty, e.rowId});
            else
                conn.exec(kKnowBaseUnpaid, {e.rowId});
        }
        if (e.endDate)
            conn.exec(kEditBaseEndDate, {DateOrNull(*e.endDate), e.rowId});
        if (e.endQty)
            conn.exec(kEditBaseEndQty, {NumberOrZero(*e.endQty), e.rowId});
        if (e.qty)
            conn.exec(kEditBaseQty, {NumberOrZero(*e.qty), e.rowId});
        if (e.price)
            conn.exec(kEditBasePrice, {NumberOrZero(*e.price), e.rowId});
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

HouseStateSettings CurrentHouseStateSettings() { return HouseStateSettingsOf(CurrentSettings()); }

HouseStateSettings HouseStateSettingsOf(const SystemSettings &s) { return {s.autoAddStartDays, AmountFormatOf(s)}; }

void SetHouseRowState(SqlConnection &conn, qint64 rowId, const QVariant &endDate, const QVariant &endQty,
                      const QVariant &qty, const QVariant &price)
{
    conn.exec(kUpdateRow, {endDate, endQty, qty, price, rowId});
}

void ReturnHouseItemRowsToBase(SqlConnection &conn, qint64 houseId, qint64 chargeItemId,
                               const HouseStateSettings &settings)
{
    const QVariant kind = conn.scalar(kKindOfItem, {chargeItemId});
    RecomputeItem(conn, houseId, {chargeItemId, kind.isNull() ? ChargeKind::OneOff : int(kind.toLongLong())},
                  settings, false, conn.scalar(kBaseHoldsSetUp).toLongLong() != 0, KeepsHandSetUp(conn), nullptr, false);
}

void MarkChargedHouseRows(SqlConnection &conn, const HouseStateSettings &settings)
{
    QList<QPair<qint64, Item>> kept;
    {
        SqlQuery q = conn.query(kItemsWithKeptBases);
        while (q.next())
            kept.append({q.intValue(0), Item{q.intValue(1), int(q.intValue(2))}});
    }
    const bool handSetUp = KeepsHandSetUp(conn);
    for (const auto &[houseId, item] : std::as_const(kept)) {
        const ItemDecision d = DecideItemRows(item.kind, LoadItemLines(conn, houseId, item.id, false),
                                              LoadItemRows(conn, houseId, item.id, true, handSetUp), settings.startDays);
        if (d.forgetBases)
            continue; // no valid line: nothing charges them (the repair of 12 returns such rows)
        for (const RowState &r : d.rows)
            if (r.chargedChanged)
                conn.exec(kMarkCharged, {r.charged ? 1 : 0, r.id});
    }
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
    return {kHouseOfReceipt, kItemsOfReceipt,  kKindOfItem,     ItemLinesStatement(false), RowsWithBaseStatement(true, true),
            kBornOfLines, kEnsureSet, kSetByHand.arg(QStringLiteral("dateafter")), kForgetRowBase, kItemName,
            kInsertState,    kUpdateRow,       kKeepBase,       kKeepInsertedBase, kMarkCharged,
            kForgetBase,     kBaseOfRow,       kKnowBaseFromFirstLine, kKnowBaseUnpaid,    kEditBaseEndDate,
            kEditBaseEndQty, kEditBaseQty,     kEditBasePrice,  kDepositLines,    kLatestBillDate, kUpdateHouse};
}
