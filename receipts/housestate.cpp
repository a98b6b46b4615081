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

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <stdexcept>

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
// The clerk's changes by hand of the item's rows of the house, in the
// written order.
const QString kHandOfItem = QStringLiteral(
    "select c.housechargeitemid,c.writtenorder,c.field,c.value from aa_housechargeitem_hand c "
    "inner join aa_housechargeitem h on h.housechargeitemid=c.housechargeitemid "
    "where h.houseid=? and h.chargeitemid=? order by c.writtenorder,c.housechargeitem_handid");
// Every row of the kinds that keep a state, by house and item, with its
// kind first (ItemRowOf reads from column 3), as kRowsWithBase reads it.
const QString kEveryRow = QStringLiteral(
    "select h.houseid,h.chargeitemid,c.chargeflag,h.housechargeitemid,h.startdate,h.enddate,h.endqty,h.qty,h.price,"
    "b.enddate,b.endqty,b.known,h.startqty,b.qty,b.price,b.charged,s.bornafter,s.dateafter,s.readingafter,s.qtyafter,"
    "s.priceafter from aa_housechargeitem h inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid "
    "left join aa_housechargeitem_base b on b.housechargeitemid=h.housechargeitemid "
    "left join aa_housechargeitem_set s on s.housechargeitemid=h.housechargeitemid "
    "where c.chargeflag in (0,1,4) order by h.houseid,h.chargeitemid,h.housechargeitemid");
// Every change by hand, by house and item, in the written order.
const QString kEveryHand = QStringLiteral(
    "select h.houseid,h.chargeitemid,c.housechargeitemid,c.writtenorder,c.field,c.value from aa_housechargeitem_hand c "
    "inner join aa_housechargeitem h on h.housechargeitemid=c.housechargeitemid "
    "order by h.houseid,h.chargeitemid,c.writtenorder,c.housechargeitem_handid");
// The folder's written order goes up by one; the number taken.
const QString kNextOrder = QStringLiteral("update xt_writtenorder set lastorder=lastorder+1 where writtenorderid=1");
const QString kLastOrder = QStringLiteral("select lastorder from xt_writtenorder where writtenorderid=1");
const QString kAddHand = QStringLiteral(
    "insert into aa_housechargeitem_hand(housechargeitemid,writtenorder,field,value) values(?,?,?,?)");
// A row the clerk changes before any receipt did: its set-up (what it held
// before the change) becomes its kept base.
const QString kKeepRowBase = QStringLiteral(
    "insert into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,qty,price,charged) "
    "select housechargeitemid,?,?,1,?,?,0 from aa_housechargeitem where housechargeitemid=?");
const QString kReadByHand = QStringLiteral("update aa_housechargeitem_base set charged=1 where housechargeitemid=?");
// A row the recompute makes from lines is made of them: they are its own.
const QString kBornOfLines =
    QStringLiteral("update aa_housechargeitem_set set bornafter=null where housechargeitemid=?");
const QString kEnsureSet =
    QStringLiteral("insert or ignore into aa_housechargeitem_set(housechargeitemid) values(?)");
const QString kSetByHand = QStringLiteral("update aa_housechargeitem_set set %1=? where housechargeitemid=?");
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

// Whether the folder keeps what the clerk set by hand (version 17 on): asked
// once by the repairs of earlier versions, which may run on a folder being
// upgraded; a receipt change works only at the program's own version.
bool KeepsHandSetUp(SqlConnection &conn)
{
    return conn.scalar(QStringLiteral(
                           "select count(*) from pragma_table_info('aa_housechargeitem_set') where name='dateafter'"))
               .toLongLong()
           != 0;
}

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
    // a recompute asks for one per item of its house: each text is made once
    static const std::array<QString, 4> made = [] {
        std::array<QString, 4> m;
        for (size_t k = 0; k < m.size(); ++k)
            m[k] = kRowsWithBase.arg(k & 1 ? QStringLiteral("b.qty,b.price,b.charged") : QStringLiteral("null,null,null"),
                                     k & 2 ? kSetColumns : QStringLiteral("null,null,null,null,null"),
                                     k & 2 ? kSetJoin : QString());
        return m;
    }();
    return made[size_t(baseHoldsSetUp) | size_t(keepsHandSetUp) << 1];
}

// A row as kRowsWithBase reads it, its columns from `at` on.
ItemRow ItemRowOf(const SqlQuery &q, int at, bool baseHoldsSetUp)
{
    ItemRow r;
    r.id = q.intValue(at + 0);
    r.startDate = q.value(at + 1);
    r.endDate = q.value(at + 2);
    r.endQty = q.value(at + 3);
    r.qty = q.value(at + 4);
    r.price = q.value(at + 5);
    r.baseDate = q.value(at + 6);
    r.baseQty = q.value(at + 7);
    r.baseKnown = q.isNull(at + 8) ? -1 : int(q.intValue(at + 8));
    r.startQty = q.value(at + 9);
    r.baseQuantity = q.value(at + 10);
    r.basePrice = q.value(at + 11);
    r.charged = !q.isNull(at + 12) && q.intValue(at + 12) != 0;
    r.baseHoldsSetUp = baseHoldsSetUp;
    r.bornAfter = q.intValue(at + 13);
    r.dateSetAfter = q.intValue(at + 14);
    r.readingSetAfter = q.intValue(at + 15);
    r.qtySetAfter = q.intValue(at + 16);
    r.priceSetAfter = q.intValue(at + 17);
    return r;
}

// The item's rows of the house with their kept bases, in key order.
QList<ItemRow> LoadItemRows(SqlConnection &conn, qint64 houseId, qint64 itemId, bool baseHoldsSetUp = true,
                            bool keepsHandSetUp = true)
{
    QList<ItemRow> rows;
    SqlQuery q = conn.query(RowsWithBaseStatement(baseHoldsSetUp, keepsHandSetUp), {houseId, itemId});
    while (q.next())
        rows << ItemRowOf(q, 0, baseHoldsSetUp);
    return rows;
}

// Adds the clerk's changes by hand to the item's rows (version 20).
void LoadHandChanges(SqlConnection &conn, qint64 houseId, qint64 itemId, QList<ItemRow> &rows)
{
    SqlQuery q = conn.query(kHandOfItem, {houseId, itemId});
    while (q.next()) {
        const qint64 rowId = q.intValue(0);
        for (ItemRow &r : rows)
            if (r.id == rowId) {
                r.hand.append(HandChange{q.intValue(1), int(q.intValue(2)), q.value(3)});
                break;
            }
    }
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
    bool keptPerRow = false;
    for (const RowState &r : d.rows) {
        SetHouseRowState(conn, r.id, r.endDate, r.endQty, r.qty, r.price);
        if (r.chargedChanged && (!d.forgetBases || r.keepsBase))
            conn.exec(kMarkCharged, {r.charged ? 1 : 0, r.id});
        keptPerRow = keptPerRow || (d.forgetBases && (r.setUpUnknown || r.keepsBase));
    }
    if (!d.forgetBases)
        return;
    if (!keptPerRow) {
        conn.exec(kForgetBase, {houseId, itemId});
        return;
    }
    // a base whose quantity and price are not known stays (uncharged): the
    // quantity and price of a line never become the row's set-up; a row with
    // changes by hand keeps its set-up
    for (const RowState &r : d.rows) {
        if (r.keepsBase)
            continue;
        if (r.setUpUnknown)
            conn.exec(kMarkCharged, {0, r.id});
        else
            conn.exec(kForgetRowBase, {r.id});
    }
}

// Writes the notice of a row whose set-up quantity and price are not known,
// left as they stand by a return to its base.
void NoteSetUpUnknown(SqlConnection &conn, const Item &item, const ItemDecision &d, QStringList *notices)
{
    if (!notices || !d.forgetBases)
        return;
    for (const RowState &r : d.rows)
        if (r.setUpUnknown) {
            *notices << QStringLiteral("%1：%2").arg(conn.scalar(kItemName, {item.id}).toString(), kSetUpUnknownNotice);
            break;
        }
}

// A receipt change: reads the item's lines, rows and the clerk's changes by
// hand once, replays every row's history in the written order
// (DecideItemRows), writes them once. The notices for the clerk go to
// `notices` (a row whose set-up quantity and price are not known).
void RecomputeItem(SqlConnection &conn, qint64 houseId, const Item &item, const HouseStateSettings &settings,
                   QStringList *notices)
{
    const QList<ItemLine> lines = LoadItemLines(conn, houseId, item.id, false, true, true, true);
    QList<ItemRow> rows = LoadItemRows(conn, houseId, item.id);
    LoadHandChanges(conn, houseId, item.id, rows);
    const ItemDecision d = DecideItemRows(item.kind, lines, rows, settings.startDays);
    WriteItemRows(conn, houseId, item.id, d, true);
    NoteSetUpUnknown(conn, item, d, notices);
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
    for (const Item &item : ItemsToRecompute(conn, saleId, formerItems))
        if (KeepsState(item.kind))
            RecomputeItem(conn, houseId, item, settings, notices);
    RecomputeHouse(conn, houseId, settings);
}

void AddHandChange(SqlConnection &conn, qint64 rowId, const QVariant &order, int field, const QVariant &value)
{
    conn.exec(kAddHand, {rowId, order, field, value});
}

void KeepEditedHouseItemBase(SqlConnection &conn, const QList<EditedHouseItem> &edits)
{
    for (const EditedHouseItem &e : edits) {
        if (!e.endDate && !e.endQty && !e.qty && !e.price)
            continue;
        qint64 houseId = 0, itemId = 0;
        int known = -1;
        {
            SqlQuery q = conn.query(kBaseOfRow, {e.rowId});
            if (q.next()) {
                houseId = q.intValue(0);
                itemId = q.intValue(1);
                known = q.intValue(2) != 0 ? 1 : 0;
            }
        }
        if (known < 0) { // no receipt changed the row: what it held before this change is its set-up
            const auto was = [&](const std::optional<QVariant> &edited, const QVariant &before, const char *column) {
                return edited && e.beforeKnown ? before
                                               : conn.scalar(QStringLiteral("select %1 from aa_housechargeitem where "
                                                                            "housechargeitemid=?")
                                                                 .arg(QLatin1String(column)),
                                                             {e.rowId});
            };
            conn.exec(kKeepRowBase, {DateOrNull(was(e.endDate, e.endDateBefore, "enddate")),
                                     NumberOrZero(was(e.endQty, e.endQtyBefore, "endqty")),
                                     NumberOrZero(was(e.qty, e.qtyBefore, "qty")),
                                     NumberOrZero(was(e.price, e.priceBefore, "price")), e.rowId});
        } else if (known == 0) { // the set-up is what a return would give (the start of the item's first line)
            const FirstLineStart first =
                FirstLineOf(LoadItemLines(conn, houseId, itemId, false), CurrentHouseStateSettings().startDays);
            if (first.known)
                conn.exec(kKnowBaseFromFirstLine, {first.start, first.paidUpTo, first.startQty, e.rowId});
            else
                conn.exec(kKnowBaseUnpaid, {e.rowId});
        }
        // each change is an event of the row's history, in the written order
        conn.exec(kEnsureSet, {e.rowId});
        const auto change = [&](const std::optional<QVariant> &value, int field, const QString &column,
                                const QVariant &stored) {
            if (!value)
                return;
            conn.exec(kNextOrder);
            const QVariant order = conn.scalar(kLastOrder);
            AddHandChange(conn, e.rowId, order, field, stored);
            conn.exec(kSetByHand.arg(column), {order, e.rowId});
        };
        change(e.endDate, HandChange::Date, QStringLiteral("dateafter"), e.endDate ? DateOrNull(*e.endDate) : QVariant());
        change(e.endQty, HandChange::Reading, QStringLiteral("readingafter"),
               e.endQty ? NumberOrZero(*e.endQty) : QVariant());
        change(e.qty, HandChange::Quantity, QStringLiteral("qtyafter"), e.qty ? NumberOrZero(*e.qty) : QVariant());
        change(e.price, HandChange::Price, QStringLiteral("priceafter"), e.price ? NumberOrZero(*e.price) : QVariant());
        if (e.endQty) // a 止码 set by hand counts as read: the next line starts from it
            conn.exec(kReadByHand, {e.rowId});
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
                               const HouseStateSettings &settings, ItemRule rule)
{
    // the folder as an earlier version left it: lines naming no row, in key
    // order, its bases as that version kept them
    const QVariant kind = conn.scalar(kKindOfItem, {chargeItemId});
    const bool keepsHandSetUp = KeepsHandSetUp(conn);
    const QList<ItemLine> lines = LoadItemLines(conn, houseId, chargeItemId, false, false);
    const QList<ItemRow> rows =
        LoadItemRows(conn, houseId, chargeItemId, conn.scalar(kBaseHoldsSetUp).toLongLong() != 0, keepsHandSetUp);
    ItemDecision d = rule(kind.isNull() ? ChargeKind::OneOff : int(kind.toLongLong()), lines, rows, settings.startDays);
    // a base of unknown quantity and price goes as any other
    for (RowState &r : d.rows)
        r.setUpUnknown = false;
    WriteItemRows(conn, houseId, chargeItemId, d, keepsHandSetUp);
}

void MarkChargedHouseRows(SqlConnection &conn, const HouseStateSettings &settings, ItemRule rule)
{
    QList<QPair<qint64, Item>> kept;
    {
        SqlQuery q = conn.query(kItemsWithKeptBases);
        while (q.next())
            kept.append({q.intValue(0), Item{q.intValue(1), int(q.intValue(2))}});
    }
    const bool handSetUp = KeepsHandSetUp(conn);
    // the lines' written order where the folder has it (else their keys)
    const bool stamped = conn.hasColumn(QStringLiteral("ss_saledetail"), QStringLiteral("writtenorder"));
    for (const auto &[houseId, item] : std::as_const(kept)) {
        const ItemDecision d = rule(item.kind, LoadItemLines(conn, houseId, item.id, false, true, stamped),
                                    LoadItemRows(conn, houseId, item.id, true, handSetUp), settings.startDays);
        if (d.forgetBases)
            continue; // no valid line: nothing charges them (the repair of 12 returns such rows)
        for (const RowState &r : d.rows)
            if (r.chargedChanged)
                conn.exec(kMarkCharged, {r.charged ? 1 : 0, r.id});
    }
}

namespace {

// What a decision gives every row of the item, beside what each holds.
QList<DecidedRow> DecidedRowsOf(const QList<ItemRow> &rows, const ItemDecision &d)
{
    QList<DecidedRow> out;
    for (const ItemRow &r : rows) {
        ReplayState state{r.endDate, r.endQty, r.qty, r.price, r.charged};
        for (const RowState &s : d.rows)
            if (s.id == r.id)
                state = {s.endDate, s.endQty, s.qty, s.price, s.charged};
        const ReplayState held{r.endDate, r.endQty, r.qty, r.price, r.charged};
        out << DecidedRow{r.id,
                          state.endDate,
                          state.endQty,
                          state.qty,
                          state.price,
                          ReadingMet(state, r.startQty),
                          state.read,
                          RowValues{r.endDate, r.endQty, r.qty, r.price, r.charged},
                          ReadingMet(held, r.startQty)};
    }
    return out;
}

int KindOf(const QVariant &kind) { return kind.isNull() ? ChargeKind::OneOff : int(kind.toLongLong()); }

// Whether the folder keeps the decisions of its meter lines (not yet within
// the upgrade's steps before 21): a replay reads them where it does.
bool KeepsMeterDecisions(SqlConnection &conn)
{
    return conn.hasColumn(QStringLiteral("ss_saledetail"), QStringLiteral("meterplace"));
}

} // namespace

QList<DecidedRow> DecideHouseItemRows(SqlConnection &conn, qint64 houseId, qint64 chargeItemId, const RowRule &rule,
                                      const HouseStateSettings &settings,
                                      const std::function<bool(const ItemLine &)> &leaveOut)
{
    const QVariant kind = conn.scalar(kKindOfItem, {chargeItemId});
    QList<ItemLine> lines = LoadItemLines(conn, houseId, chargeItemId, false, true, rule.history,
                                          rule.history && KeepsMeterDecisions(conn));
    if (leaveOut)
        lines.removeIf(leaveOut);
    QList<ItemRow> rows = LoadItemRows(conn, houseId, chargeItemId);
    if (rule.history)
        LoadHandChanges(conn, houseId, chargeItemId, rows);
    return DecidedRowsOf(rows, rule.decide(KindOf(kind), lines, rows, settings.startDays));
}

namespace {

using ItemKey = QPair<qint64, qint64>;

// The rows of every item of every house whose rows keep a state (with the
// changes by hand where `replay`), items in house and item order; where
// `kind` is set, only the items of that kind.
struct EveryItemRows {
    struct Item {
        ItemKey key;
        int kind = 0;
        QList<ItemRow> rows;
    };
    QList<Item> items;
    QHash<ItemKey, qsizetype> at;
};

EveryItemRows ReadEveryItemRows(SqlConnection &conn, bool replay, std::optional<int> kind = std::nullopt)
{
    EveryItemRows every;
    QList<EveryItemRows::Item> &items = every.items;
    QHash<ItemKey, qsizetype> &at = every.at;
    {
        SqlQuery q = conn.query(kEveryRow);
        std::optional<ItemKey> last; // of the row before, read or not
        while (q.next()) {
            const ItemKey key{q.intValue(0), q.intValue(1)};
            const bool read = !kind || KindOf(q.value(2)) == *kind;
            if (read && last != key) {
                at.insert(key, items.size());
                items.append(EveryItemRows::Item{key, KindOf(q.value(2)), {}});
            }
            last = key;
            if (read)
                items.last().rows << ItemRowOf(q, 3, true);
        }
    }
    if (replay) {
        SqlQuery q = conn.query(kEveryHand);
        while (q.next()) {
            const auto found = at.constFind(ItemKey{q.intValue(0), q.intValue(1)});
            if (found == at.cend())
                continue;
            const qint64 rowId = q.intValue(2);
            for (ItemRow &r : items[*found].rows)
                if (r.id == rowId) {
                    r.hand.append(HandChange{q.intValue(3), int(q.intValue(4)), q.value(5)});
                    break;
                }
        }
    }
    return every;
}

// The lines of the items of `every` (as LoadItemLines reads them with
// `stamped` and `decided`) house range by house range, of about
// ItemsPerRead() items each, so that the lines of a big folder (480,000)
// never wait in memory all at once; each item's lines ordered as written.
// `each` gets an item once its lines are read; a range's lines are read after
// the items before it got theirs.
void ReadEveryItemLines(SqlConnection &conn, const EveryItemRows &every, bool stamped, bool decided,
                        const std::function<void(qsizetype, QList<ItemLine> &)> &each)
{
    const QList<EveryItemRows::Item> &items = every.items;
    const QHash<ItemKey, qsizetype> &at = every.at;
    // A line belongs to the item of its house and item as numbers (a house
    // of no number counts as 0, of a text as the number it starts with, of
    // a fraction as its whole part). Those of houses of no number may be
    // any item's: read before all others. A range holds the houses from its
    // first item's up to below the next range's first item's; a line of a
    // fraction below 0 may belong to the next range's first house: kept for
    // it. Items whose houses do not go up (texts among the rows' houses) are
    // read in one range.
    const bool ascending = std::is_sorted(items.cbegin(), items.cend(), [](const EveryItemRows::Item &a, const EveryItemRows::Item &b) {
        return a.key.first < b.key.first;
    });
    QHash<qsizetype, QList<ItemLine>> early; // lines read before their item's range
    const auto readLines = [&](const QString &sql, const QList<QVariant> &values, qsizetype first,
                               QList<QList<ItemLine>> &due) {
        SqlQuery q = conn.query(sql, values);
        const ItemLine *last = nullptr; // the line read before (a receipt's lines come together)
        while (q.next()) {
            const auto found = at.constFind(ItemKey{q.intValue(0), q.intValue(1)});
            if (found == at.cend())
                continue;
            if (*found < first)
                throw SqlError(QStringLiteral("a line of an item read after its item"), sql);
            ItemLine l = ItemLineOf(q, 2, true, stamped, decided, last);
            QList<ItemLine> &to = *found < first + due.size() ? due[*found - first] : early[*found];
            to << std::move(l);
            last = &to.last();
        }
    };
    {
        QList<QList<ItemLine>> none;
        readLines(UnnumberedHousesItemLineStatement(stamped, decided), {}, 0, none);
    }
    const QString inRange = HousesItemLineStatement(stamped, decided);
    const qsizetype itemsPerRead = ItemsPerRead();
    for (qsizetype first = 0, end = 0; first < items.size(); first = end) {
        end = ascending ? std::min(first + itemsPerRead, items.size()) : items.size();
        while (end < items.size() && items[end].key.first == items[end - 1].key.first)
            ++end; // a house's items in one range
        QList<QList<ItemLine>> due(end - first);
        readLines(inRange,
                  {first == 0 ? QVariant(-std::numeric_limits<double>::infinity()) : QVariant(items[first].key.first),
                   end == items.size() ? QVariant(QStringLiteral("")) : QVariant(items[end].key.first)},
                  first, due);
        for (qsizetype i = first; i < end; ++i) {
            QList<ItemLine> &lines = due[i - first];
            if (const auto e = early.find(i); e != early.end()) {
                lines << std::move(*e);
                early.erase(e);
            }
            SortedAsWritten(lines);
            each(i, lines);
        }
    }
}

// Every item of every house whose rows keep a state, items in house and
// item order: the rows and the changes by hand where `replay` read at once
// (ReadEveryItemRows), then the lines (ReadEveryItemLines, with `replay`
// stamped and `decided`). Where `kind` is set, only the items of that kind
// are read.
void ReadEveryHouseItem(
    SqlConnection &conn, bool replay, bool decided,
    const std::function<void(qint64, qint64, int kind, const QList<ItemRow> &, QList<ItemLine> &)> &each,
    std::optional<int> kind = std::nullopt)
{
    const EveryItemRows every = ReadEveryItemRows(conn, replay, kind);
    ReadEveryItemLines(conn, every, replay, decided, [&](qsizetype i, QList<ItemLine> &lines) {
        const EveryItemRows::Item &item = every.items[i];
        each(item.key.first, item.key.second, item.kind, item.rows, lines);
    });
}

std::atomic<qsizetype> gItemsPerRead{0};

} // namespace

qsizetype ItemsPerRead()
{
    const qsizetype set = gItemsPerRead.load();
    return set > 0 ? set : 1024;
}

void SetItemsPerRead(qsizetype items) { gItemsPerRead = items; }

void DecideEveryHouseItem(SqlConnection &conn, const RowRule &rule, const HouseStateSettings &settings,
                          const std::function<void(qint64, qint64, const QList<DecidedRow> &)> &each)
{
    ReadEveryHouseItem(conn, rule.history, rule.history && KeepsMeterDecisions(conn),
                       [&](qint64 houseId, qint64 itemId, int kind, const QList<ItemRow> &rows, QList<ItemLine> &lines) {
                           each(houseId, itemId, DecidedRowsOf(rows, rule.decide(kind, lines, rows, settings.startDays)));
                       });
}

void DecideEveryHouseItemAcrossAChange(
    SqlConnection &conn, const RowRule &before, const RowRule &after, const HouseStateSettings &settings,
    const std::function<void()> &change,
    const std::function<void(qint64, qint64, const QList<DecidedRow> &, const QList<DecidedRow> &)> &each)
{
    if (before.history)
        throw std::invalid_argument("the rule before the change replays no history");
    const EveryItemRows was = ReadEveryItemRows(conn, false);
    change();
    const EveryItemRows now = ReadEveryItemRows(conn, after.history);
    const auto keys = [](const EveryItemRows &e) {
        QList<QPair<ItemKey, QList<qint64>>> out;
        for (const EveryItemRows::Item &item : e.items) {
            QList<qint64> ids;
            for (const ItemRow &r : item.rows)
                ids << r.id;
            out.append({item.key, ids});
        }
        return out;
    };
    if (keys(was) != keys(now))
        throw SqlError(QStringLiteral("the change added or removed house rows"), kEveryRow);
    ReadEveryItemLines(conn, now, after.history, after.history && KeepsMeterDecisions(conn),
                       [&](qsizetype i, QList<ItemLine> &lines) {
                           const EveryItemRows::Item &item = now.items[i];
                           const QList<ItemRow> &rowsWas = was.items[i].rows;
                           QList<ItemLine> linesWas = lines; // as read without stamps
                           for (ItemLine &l : linesWas) {
                               l.order = l.lineId;
                               l.newMeter = false;
                               l.meterPlace = -1;
                           }
                           each(item.key.first, item.key.second,
                                DecidedRowsOf(rowsWas, before.decide(item.kind, linesWas, rowsWas, settings.startDays)),
                                DecidedRowsOf(item.rows, after.decide(item.kind, lines, item.rows, settings.startDays)));
                       });
}

void MeterPlacesOfEveryHouseItem(SqlConnection &conn, const HouseStateSettings &settings, qint64 guessedBelow,
                                 const std::function<void(const QHash<qint64, int> &)> &each)
{
    ReadEveryHouseItem(
        conn, true, false,
        [&](qint64, qint64, int, const QList<ItemRow> &rows, QList<ItemLine> &lines) {
            each(MeterPlacesAtReplay(lines, rows, settings.startDays, guessedBelow));
        },
        ChargeKind::Metered);
}

void DecideEveryHouseItemWithMeterPlaces(SqlConnection &conn, const RowRule &rule, const HouseStateSettings &settings,
                                         qint64 guessedBelow,
                                         const std::function<void(const QHash<qint64, int> &)> &places,
                                         const std::function<void(qint64, qint64, const QList<DecidedRow> &)> &each)
{
    ReadEveryHouseItem(conn, true, false,
                       [&](qint64 houseId, qint64 itemId, int kind, const QList<ItemRow> &rows, QList<ItemLine> &lines) {
                           if (kind == ChargeKind::Metered) {
                               const QHash<qint64, int> kept =
                                   MeterPlacesAtReplay(lines, rows, settings.startDays, guessedBelow);
                               places(kept);
                               for (ItemLine &l : lines)
                                   l.meterPlace = kept.value(l.lineId, -1);
                           }
                           each(houseId, itemId, DecidedRowsOf(rows, rule.decide(kind, lines, rows, settings.startDays)));
                       });
}

QHash<qint64, int> MeterPlacesOfHouseItem(SqlConnection &conn, qint64 houseId, qint64 chargeItemId,
                                          const HouseStateSettings &settings, qint64 guessedBelow)
{
    const QList<ItemLine> lines = LoadItemLines(conn, houseId, chargeItemId, false, true, true, false);
    QList<ItemRow> rows = LoadItemRows(conn, houseId, chargeItemId);
    LoadHandChanges(conn, houseId, chargeItemId, rows);
    return MeterPlacesAtReplay(lines, rows, settings.startDays, guessedBelow);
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
    return {kHouseOfReceipt, kItemsOfReceipt,  kKindOfItem,     ItemLinesStatement(false), ItemLinesStatement(false, true, true, true), RowsWithBaseStatement(true, true),
            kBornOfLines, kEnsureSet, kSetByHand.arg(QStringLiteral("dateafter")), kForgetRowBase, kItemName,
            kHandOfItem, kNextOrder, kLastOrder, kAddHand, kKeepRowBase, kReadByHand,
            kInsertState,    kUpdateRow,       kKeepBase,       kKeepInsertedBase, kMarkCharged,
            kForgetBase,     kBaseOfRow,       kKnowBaseFromFirstLine, kKnowBaseUnpaid,
            kDepositLines,    kLatestBillDate, kUpdateHouse};
}
