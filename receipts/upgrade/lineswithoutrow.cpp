#include "receipts/upgrade/lineswithoutrow.h"

#include "core/db/sqlconnection.h"
#include "receipts/itemlines.h"

#include <QList>
#include <QStringList>

namespace {

// The lines naming no row of an item their house holds in exactly one row
// (the count asked of the row, once per row, before its lines are sought).
const QString kUnnamedOfSingleRows = QStringLiteral(
    "select a.saledetailid,h.housechargeitemid,h.startdate,a.enddate,b.billdate from ss_sale b "
    "cross join ss_saledetail a on a.saleid=b.saleid "
    "inner join aa_housechargeitem h on h.houseid=b.houseid and h.chargeitemid=a.chargeitemid "
    "where a.housechargeitemid is null and (select count(*) from aa_housechargeitem o "
    "where o.houseid=h.houseid and o.chargeitemid=h.chargeitemid)=1 order by a.saledetailid");
const QString kNameRow = QStringLiteral("update ss_saledetail set housechargeitemid=? where saledetailid=?");

} // namespace

int NameRowsOfLinesOfItemsHeldOnce(SqlConnection &conn)
{
    struct Named {
        qint64 line, row;
    };
    QList<Named> named;
    {
        SqlQuery q = conn.query(kUnnamedOfSingleRows);
        while (q.next()) {
            ItemLine line; // as far as the rule asks: when it was read
            line.endDate = q.value(3);
            line.billDate = q.textValue(4);
            if (!ReadSinceRowStart(line, RealDate(q.value(2))))
                continue; // read before the row began: not the row's
            named.append({q.intValue(0), q.intValue(1)});
        }
    }
    for (const Named &n : std::as_const(named))
        conn.exec(kNameRow, {n.row, n.line});
    return int(named.size());
}

QStringList LinesWithoutRowStatements() { return {kUnnamedOfSingleRows, kNameRow}; }
