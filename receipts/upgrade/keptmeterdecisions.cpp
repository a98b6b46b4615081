#include "receipts/upgrade/keptmeterdecisions.h"

#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"
#include "receipts/upgrade/repairrows.h"

#include <QHash>
#include <QList>
#include <QPair>

namespace {

// The houses and meter items whose receipts hold a line naming a row.
const QString kMeterItemsOfHouses = QStringLiteral(
    "select distinct b.houseid,a.chargeitemid from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "inner join aa_chargeitem c on c.chargeitemid=a.chargeitemid "
    "where c.chargeflag=1 and a.housechargeitemid is not null order by 1,2");
const QString kKeepPlace = QStringLiteral("update ss_saledetail set meterplace=? where saledetailid=?");

} // namespace

int KeepMeterDecisions(SqlConnection &conn)
{
    const HouseStateSettings settings = FolderSettings(conn);
    QList<QPair<qint64, qint64>> items;
    {
        SqlQuery q = conn.query(kMeterItemsOfHouses);
        while (q.next())
            items.append({q.intValue(0), q.intValue(1)});
    }
    int kept = 0;
    for (const auto &[houseId, itemId] : std::as_const(items)) {
        const QHash<qint64, int> places = MeterPlacesOfHouseItem(conn, houseId, itemId, settings);
        for (auto it = places.cbegin(); it != places.cend(); ++it, ++kept)
            conn.exec(kKeepPlace, {it.value(), it.key()});
    }
    return kept;
}

QStringList KeptMeterDecisionStatements() { return {kMeterItemsOfHouses, kKeepPlace}; }
