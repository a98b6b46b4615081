#include "receipts/upgrade/heldvalues.h"

#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"
#include "receipts/itemlines.h"
#include "receipts/upgrade/keptmeterdecisions.h"
#include "receipts/upgrade/repairrows.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

#include <algorithm>

namespace {

// The items of a house with a valid line on its receipts.
const QString kItemsWithValidLines = QStringLiteral(
    "select distinct b.houseid,a.chargeitemid from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.billstate=0");
// The next place of the written order: after every line and change there is.
const QString kNextOrder = QStringLiteral("update xt_writtenorder set lastorder=lastorder+1 where writtenorderid=1");
const QString kLastOrder = QStringLiteral("select lastorder from xt_writtenorder where writtenorderid=1");
// A row that takes lines naming no row keeps a value as the clerk's: set
// after every line (its mark), over a kept base holding what it holds.
const QString kEnsureMarks =
    QStringLiteral("insert or ignore into aa_housechargeitem_set(housechargeitemid) values(?)");
const QString kMarkSetAfter = QStringLiteral("update aa_housechargeitem_set set %1=? where housechargeitemid=?");
const QString kBaseAsHeld = QStringLiteral(
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,qty,price,charged) "
    "select housechargeitemid,enddate,endqty,1,qty,price,? from aa_housechargeitem where housechargeitemid=?");

using HouseItemKey = QPair<qint64, qint64>;

QSet<HouseItemKey> ItemsWithValidLines(SqlConnection &conn)
{
    QSet<HouseItemKey> items;
    SqlQuery q = conn.query(kItemsWithValidLines);
    while (q.next())
        items.insert({q.intValue(0), q.intValue(1)});
    return items;
}

bool SameDateValue(const QVariant &a, const QVariant &b)
{
    return DateOrNull(a).toString() == DateOrNull(b).toString();
}

bool SameNumberValue(const QVariant &a, const QVariant &b)
{
    const std::optional<double> x = RealNumber(a), y = RealNumber(b);
    return x && y ? *x == *y : (!x && !y && a == b);
}

// One value of a row: its caption, its change by hand, its mark column, and
// where the held and the replayed state keep it.
struct Value {
    const char *caption;
    int field;
    const char *markColumn;
    QVariant RowValues::*member;
    bool date;
};
const Value kValues[] = {{"截止日期", HandChange::Date, "dateafter", &RowValues::endDate, true},
                         {"止码", HandChange::Reading, "readingafter", &RowValues::endQty, false},
                         {"数量", HandChange::Quantity, "qtyafter", &RowValues::qty, false},
                         {"单价", HandChange::Price, "priceafter", &RowValues::price, false}};

QString Shown(const Value &v, const QVariant &stored)
{
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(v.caption), v.date ? DateShown(stored) : NumberShown(stored));
}

RowValues Replayed(const DecidedRow &d) { return RowValues{d.endDate, d.endQty, d.qty, d.price, d.charged}; }

// What the replay gives the row that it does not hold ("止码 8"), where the
// next line would start elsewhere too ("下一张收据从 0 起").
QStringList Differences(const DecidedRow &d)
{
    QStringList out;
    const RowValues replayed = Replayed(d);
    for (const Value &v : kValues) {
        const QVariant &held = d.held.*v.member, &given = replayed.*v.member;
        if (!(v.date ? SameDateValue(held, given) : SameNumberValue(held, given)))
            out << Shown(v, given);
    }
    if (!SameNumberValue(d.heldReadingMet, d.readingMet))
        out << QStringLiteral("下一张收据的起码 %1").arg(NumberShown(d.readingMet));
    return out;
}

// Makes the row's history give what it holds: each value the replay would
// change, and a reading the next line would not start from, is set by hand
// at `order`, after every line.
void KeepHeld(SqlConnection &conn, const DecidedRow &d, qint64 order)
{
    const RowValues replayed = Replayed(d);
    conn.exec(kBaseAsHeld, {d.held.charged ? 1 : 0, d.id});
    conn.exec(kEnsureMarks, {d.id});
    for (const Value &v : kValues) {
        const QVariant &held = d.held.*v.member;
        const bool same = v.date ? SameDateValue(held, replayed.*v.member) : SameNumberValue(held, replayed.*v.member);
        const bool readingMet = v.field == HandChange::Reading && d.held.charged
                                && !SameNumberValue(d.heldReadingMet, d.readingMet);
        if (same && !readingMet)
            continue;
        AddHandChange(conn, d.id, order, v.field, v.date ? DateOrNull(held) : NumberOrZero(held));
        conn.exec(kMarkSetAfter.arg(QLatin1String(v.markColumn)), {order, d.id});
    }
}

QString ValuesShown(const RowValues &held)
{
    QStringList out;
    for (const Value &v : kValues)
        out << Shown(v, held.*v.member);
    return out.join(QStringLiteral("、"));
}

// Keeps what the rows hold, item by item as a replay decides them, then
// checks its work.
class HeldValuesKeeper {
public:
    explicit HeldValuesKeeper(SqlConnection &conn) : conn_(conn), settings_(FolderSettings(conn)) {}
    const HouseStateSettings &settings() const { return settings_; }
    // The rows of an item as the replay decides them.
    void item(qint64 houseId, qint64 itemId, const QList<DecidedRow> &rows)
    {
        for (const DecidedRow &d : rows) {
            const QStringList differ = Differences(d);
            if (differ.isEmpty())
                continue;
            if (order_ == 0) {
                conn_.exec(kNextOrder);
                order_ = conn_.scalar(kLastOrder).toLongLong();
            }
            KeepHeld(conn_, d, order_);
            kept_.append({{houseId, itemId}, d, differ});
        }
    }
    // Every item seen: the rows kept checked and listed.
    HouseRowRepair finish();

private:
    struct Kept {
        HouseItemKey item;
        DecidedRow row;
        QStringList differ;
    };
    SqlConnection &conn_;
    const HouseStateSettings settings_;
    QList<Kept> kept_;
    qint64 order_ = 0; // one place after every line and change, taken once
};

HouseRowRepair HeldValuesKeeper::finish()
{
    HouseRowRepair out;
    SqlConnection &conn = conn_;
    if (kept_.isEmpty())
        return out;
    // read once a row is kept (the step writes no receipt)
    const QSet<HouseItemKey> withReceipts = ItemsWithValidLines(conn);
    // the step's own check: replayed now, every row gives what it holds
    QHash<HouseItemKey, QList<DecidedRow>> now;
    for (const Kept &k : std::as_const(kept_))
        if (!now.contains(k.item))
            now.insert(k.item, DecideHouseItemRows(conn, k.item.first, k.item.second, kTodaysRule, settings_));
    for (const Kept &k : std::as_const(kept_)) {
        const QList<DecidedRow> &again = now[k.item];
        const auto row = std::find_if(again.cbegin(), again.cend(), [&](const DecidedRow &r) { return r.id == k.row.id; });
        const QStringList still = row == again.cend() ? QStringList() : Differences(*row);
        const QString name = HouseRowNameOf(conn, k.item.first, k.item.second, k.row.id);
        const QString differ = k.differ.join(QStringLiteral("、"));
        if (!still.isEmpty()) {
            // a reading never charged (the next line starts at the row's 起码)
            // cannot be set by hand: a 止码 set by hand counts as read
            const QString why = k.row.held.charged ? QString() : QStringLiteral("：此行的读数还没有收过，改动会让它算作已收");
            out.list(k.row.id, QStringLiteral("%1：此行为 %2；按收据与 业主资料 里修改的先后重算会是 %3，升级无法让重算保留此行的值"
                                              "（重算仍得 %4%5）；未改动，请核对")
                                   .arg(name, ValuesShown(k.row.held), differ, still.join(QStringLiteral("、")), why));
            continue;
        }
        if (!withReceipts.contains(k.item))
            continue; // no receipt says otherwise: kept without a word
        out.list(k.row.id, QStringLiteral("%1：保留此行现在的 %2；按它的收据与 业主资料 里修改的先后重算会是 %3"
                                          "（此行的值与它的收据不符，没有记下从何而来）；此后的收据从保留的值接着算；未改动，请核对")
                               .arg(name, ValuesShown(k.row.held), differ));
    }
    return out;
}

} // namespace

HouseRowRepair KeepWhatEveryRowHolds(SqlConnection &conn)
{
    HeldValuesKeeper keeper(conn);
    DecideEveryHouseItem(conn, kTodaysRule, keeper.settings(),
                         [&](qint64 houseId, qint64 itemId, const QList<DecidedRow> &rows) { keeper.item(houseId, itemId, rows); });
    return keeper.finish();
}

HouseRowRepair KeepMeterDecisionsAndWhatEveryRowHolds(SqlConnection &conn)
{
    HeldValuesKeeper keeper(conn);
    DecideEveryHouseItemWithMeterPlaces(
        conn, kTodaysRule, keeper.settings(), FirstPlaceAfterTheStampedLines(conn),
        [&](const QHash<qint64, int> &places) { KeepMeterPlaces(conn, places); },
        [&](qint64 houseId, qint64 itemId, const QList<DecidedRow> &rows) { keeper.item(houseId, itemId, rows); });
    return keeper.finish();
}
