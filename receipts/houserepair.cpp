#include "receipts/houserepair.h"

#include "core/db/sqlconnection.h"
#include "core/settings/systemsettings.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/housestate.h"
#include "receipts/lineamount.h"

#include <QMap>
#include <QPair>

namespace {

const QString kMarkedItems = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid "
    "where e.known=0 and not exists (select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid and b.billstate=0) "
    "order by h.houseid,h.chargeitemid");
const QString kFolderSettings =
    QStringLiteral("select cfgkey,cfgvalues from xt_accountset where typeflag=0 order by accountsetid desc");
const QString kItem = QStringLiteral("select tablecode,name,chargeflag from aa_chargeitem where chargeitemid=?");
const QString kRowCount = QStringLiteral("select count(*) from aa_housechargeitem where houseid=? and chargeitemid=?");
// The rows of the kinds that keep state with lines on their house's receipts.
const QString kRowsWithLines = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid where c.chargeflag in (0,1,4) and exists "
    "(select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid) order by h.houseid,h.chargeitemid");
const QString kBehindByDate = QStringLiteral(
    "select count(*) from aa_housechargeitem where houseid=? and chargeitemid=? "
    "and (ifnull(enddate,'')='' or enddate<?)");
// A meter row below the latest reading, or standing at a reading of another
// valid line of its item (the old meter of a replaced one).
const QString kBehindByReading = QStringLiteral(
    "select count(*) from aa_housechargeitem h where h.houseid=? and h.chargeitemid=? "
    "and (ifnull(h.endqty,0)<? or (ifnull(h.endqty,0)<>? and exists (select 1 from ss_sale b "
    "cross join ss_saledetail a on a.saleid=b.saleid where b.houseid=h.houseid and b.billstate=0 "
    "and a.chargeitemid=h.chargeitemid and (a.endqty=ifnull(h.endqty,0) or a.startqty=ifnull(h.endqty,0)))))");
const QString kRows = QStringLiteral(
    "select enddate,endqty,qty,price from aa_housechargeitem where houseid=? and chargeitemid=?");

// The start-day setting and amount decimals of the folder being upgraded.
HouseStateSettings FolderSettings(SqlConnection &conn)
{
    QList<QPair<QString, QString>> rows;
    {
        SqlQuery q = conn.query(kFolderSettings);
        while (q.next())
            rows.append({q.textValue(0), q.textValue(1)});
    }
    SystemSettings s;
    ApplyAccountSetRows(s, rows); // a value that does not parse keeps its default
    return {s.autoAddStartDays, AmountFormatOf(s)};
}

using HouseItem = QPair<qint64, qint64>;

QList<HouseItem> HouseItems(SqlConnection &conn, const QString &sql)
{
    QList<HouseItem> items;
    SqlQuery q = conn.query(sql);
    while (q.next())
        items.append({q.intValue(0), q.intValue(1)});
    return items;
}

// The counts by item, filled as the repairs go.
class Tally {
public:
    explicit Tally(SqlConnection &conn) : conn_(conn) {}
    HouseRowRepairCount &of(qint64 itemId)
    {
        auto it = byItem_.find(itemId);
        if (it == byItem_.end()) {
            HouseRowRepairCount c;
            c.itemId = itemId;
            SqlQuery q = conn_.query(kItem, {itemId});
            QString code;
            if (q.next()) {
                code = q.textValue(0);
                c.itemName = q.textValue(1);
                kinds_.insert(itemId, int(q.intValue(2)));
            }
            order_.insert({code, itemId}, itemId);
            it = byItem_.insert(itemId, c);
        }
        return *it;
    }
    int kind(qint64 itemId)
    {
        of(itemId);
        return kinds_.value(itemId, -1);
    }
    QList<HouseRowRepairCount> counts() const
    {
        QList<HouseRowRepairCount> out;
        for (const qint64 id : order_) {
            const HouseRowRepairCount c = byItem_.value(id);
            if (c.fromLatestLine > 0 || c.toFirstLine > 0)
                out << c;
        }
        return out;
    }

private:
    SqlConnection &conn_;
    QMap<qint64, HouseRowRepairCount> byItem_;
    QMap<qint64, int> kinds_;
    QMap<QPair<QString, qint64>, qint64> order_;
};

bool SameRow(const QVariant &endDate, double endQty, double qty, double price, const HouseItemLine &line,
             bool withQtyAndPrice)
{
    const QString date = endDate.isNull() ? QString() : endDate.toString();
    const QString target = line.endDate.isNull() ? QString() : line.endDate.toString();
    return date == target && endQty == line.endQty && (!withQtyAndPrice || (qty == line.qty && price == line.price));
}

// Rows of the item that `line` would change.
int RowsApart(SqlConnection &conn, const HouseItem &hi, const HouseItemLine &line)
{
    QList<QList<QVariant>> rows;
    {
        SqlQuery q = conn.query(kRows, {hi.first, hi.second});
        while (q.next())
            rows.append({q.value(0), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()});
    }
    int apart = 0;
    for (const QList<QVariant> &r : rows)
        if (!SameRow(r[0], r[1].toDouble(), r[2].toDouble(), r[3].toDouble(), line, rows.size() == 1))
            ++apart;
    return apart;
}

bool Behind(SqlConnection &conn, const HouseItem &hi, int kind, const HouseItemLine &latest)
{
    if (!latest.endDate.isNull() && conn.scalar(kBehindByDate, {hi.first, hi.second, latest.endDate}).toLongLong() > 0)
        return true;
    return kind == ChargeKind::Metered
        && conn.scalar(kBehindByReading, {hi.first, hi.second, latest.endQty, latest.endQty}).toLongLong() > 0;
}

// A paid-up date later than the one the first line started from: set by a
// clerk after the voids.
bool Ahead(SqlConnection &conn, const HouseItem &hi, const HouseItemLine &start)
{
    SqlQuery q = conn.query(kRows, {hi.first, hi.second});
    while (q.next()) {
        const QString date = q.textValue(0);
        if (!date.isEmpty() && (start.endDate.isNull() || date > start.endDate.toString()))
            return true;
    }
    return false;
}

QString CountsText(const QList<HouseRowRepairCount> &counts, int HouseRowRepairCount::*field)
{
    QStringList parts;
    for (const HouseRowRepairCount &c : counts)
        if (c.*field > 0)
            parts << QStringLiteral("%1 %2 行").arg(c.itemName).arg(c.*field);
    return parts.isEmpty() ? QStringLiteral("无") : parts.join(QStringLiteral("，"));
}

} // namespace

void RepairEmptiedHouseItems(SqlConnection &conn)
{
    const HouseStateSettings settings = FolderSettings(conn);
    Tally tally(conn);
    for (const HouseItem &hi : HouseItems(conn, kMarkedItems)) {
        tally.of(hi.second).toFirstLine += int(conn.scalar(kRowCount, {hi.first, hi.second}).toLongLong());
        RecomputeHouseItemState(conn, hi.first, hi.second, settings);
    }
    NoteUpgradeWork(QStringLiteral("房屋收费项目修复（作废清空的行，按第一张收据恢复）：%1。")
                        .arg(CountsText(tally.counts(), &HouseRowRepairCount::toFirstLine)));
}

QList<HouseRowRepairCount> RepairHouseRowsFromReceipts(SqlConnection &conn)
{
    const HouseStateSettings settings = FolderSettings(conn);
    Tally tally(conn);
    for (const HouseItem &hi : HouseItems(conn, kRowsWithLines)) {
        const int kind = tally.kind(hi.second);
        if (const std::optional<HouseItemLine> latest = LatestValidLine(conn, hi.first, hi.second)) {
            if (!Behind(conn, hi, kind, *latest))
                continue;
            const int apart = int(conn.scalar(kRowCount, {hi.first, hi.second}).toLongLong());
            RecomputeHouseItemState(conn, hi.first, hi.second, settings);
            tally.of(hi.second).fromLatestLine += apart;
        } else if (const std::optional<HouseItemLine> start = FirstLineStart(conn, hi.first, hi.second, settings)) {
            if (Ahead(conn, hi, *start))
                continue;
            const int apart = RowsApart(conn, hi, *start);
            if (apart == 0)
                continue;
            SetHouseItemRows(conn, hi.first, hi.second, *start, settings);
            tally.of(hi.second).toFirstLine += apart;
        }
    }
    return tally.counts();
}

QStringList HouseRowRepairNotes(const QList<HouseRowRepairCount> &counts)
{
    return {QStringLiteral("房屋收费项目修复（落后于收据的行，按最新有效收据重算）：%1。")
                .arg(CountsText(counts, &HouseRowRepairCount::fromLatestLine)),
            QStringLiteral("房屋收费项目修复（收据全部作废的行，恢复到第一张收据开始时）：%1。")
                .arg(CountsText(counts, &HouseRowRepairCount::toFirstLine))};
}

void RegisterHouseStateRepair()
{
    SetUpgradeStepHook(kHouseStateRepairVersion, [](SqlConnection &conn) { RepairEmptiedHouseItems(conn); });
    SetUpgradeStepHook(kHouseRowsFromReceiptsVersion, [](SqlConnection &conn) {
        for (const QString &line : HouseRowRepairNotes(RepairHouseRowsFromReceipts(conn)))
            NoteUpgradeWork(line);
    });
}
