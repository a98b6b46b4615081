#include "receipts/houserepair.h"

#include "core/db/sqlconnection.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/housestate.h"

#include <QList>
#include <QPair>

namespace {

const QString kMarkedItems = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid "
    "where e.known=0 and not exists (select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid and b.billstate=0) "
    "order by h.houseid,h.chargeitemid");

} // namespace

void RepairEmptiedHouseItems(SqlConnection &conn)
{
    QList<QPair<qint64, qint64>> items;
    {
        SqlQuery q = conn.query(kMarkedItems);
        while (q.next())
            items.append({q.intValue(0), q.intValue(1)});
    }
    for (const auto &[houseId, itemId] : items)
        RecomputeHouseItemState(conn, houseId, itemId);
}

void RegisterHouseStateRepair()
{
    SetUpgradeStepHook(kHouseStateRepairVersion, [](SqlConnection &conn) { RepairEmptiedHouseItems(conn); });
}
