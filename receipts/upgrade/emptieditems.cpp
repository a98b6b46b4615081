/*
 * Returns each house item whose rows were marked as emptied (a base entry with known 0) and that
 * has no valid receipt line left to its own base, using the row engine's return. It collects the
 * marked house/item pairs first, then handles each pair in turn. For each pair it snapshots the
 * rows, returns them under the pre-20 row decision, and re-reads them. Each row whose shown date
 * or reading differs afterwards becomes one line of the upgrade log's changed list.
 */
#include "receipts/upgrade/emptieditems.h"

#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"
#include "receipts/upgrade/earlierrules.h"

#include <QPair>

namespace {

// The items of a house whose rows the statements of version 12 marked as
// emptied, with no valid line of the item left.
const QString kMarkedItems = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid "
    "where e.known=0 and not exists (select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid and b.billstate=0) "
    "order by h.houseid,h.chargeitemid");

} // namespace

HouseRowRepair RepairEmptiedHouseItems(SqlConnection &conn)
{
    // Read once before the loop, because every pair is returned under the same folder settings.
    const HouseStateSettings settings = FolderSettings(conn);
    HouseRowRepair out;
    QList<QPair<qint64, qint64>> marked;
    {
        // The pairs are read in full and the query closed before any row is rewritten, so the
        // rewrite never runs while this result set is still open over the same tables.
        SqlQuery q = conn.query(kMarkedItems);
        while (q.next())
            marked.append({q.intValue(0), q.intValue(1)});
    }
    for (const auto &[houseId, itemId] : std::as_const(marked)) {
        // Only the name and rows are filled, as much as rowName needs to label the log line.
        ItemAtHouse item; // its rows as they stood before
        item.itemId = itemId;
        item.name = ItemNameOf(conn, itemId);
        item.rows = RowsOf(conn, houseId, itemId);
        // After this call the stored rows hold the returned state, so the snapshot above is the
        // only record of the values before.
        ReturnHouseItemRowsToBase(conn, houseId, itemId, settings, DecideItemRowsBefore20);
        const QList<Row> after = RowsOf(conn, houseId, itemId);
        const QString code = HouseCodeOf(conn, houseId);
        // Both reads come ordered by row key, so index i is the same row before and after; only
        // the rows present in both lists are compared.
        for (qsizetype i = 0; i < item.rows.size() && i < after.size(); ++i) {
            const Row &b = item.rows[i], &a = after[i];
            // Compared as shown, not as stored, so a value whose shown text is unchanged, such as
            // a stored reading of 610 before and 610 after, logs nothing.
            if (DateShown(b.endDate) == DateShown(a.endDate) && NumberShown(b.endQty) == NumberShown(a.endQty))
                continue;
            out.changed << QStringLiteral("%1 %2：%3 / %4 → %5 / %6（收据全部作废，被清空的行回到第一张收据开始时）")
                               .arg(code, item.rowName(b), DateShown(b.endDate), NumberShown(b.endQty), DateShown(a.endDate),
                                    NumberShown(a.endQty));
        }
    }
    return out;
}
