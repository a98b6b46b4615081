#include "historyasnow.h"

#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"
#include "receipts/upgrade/keptmeterdecisions.h"
#include "testsupport/fixturedb.h"

void KeepHistoryAsNow(FixtureDb &db, qint64 houseId)
{
    SqlConnection conn = db.data();
    conn.execScript(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // each line names the row it pays, as every receipt saved since version 15 does
        conn.exec(QStringLiteral("update ss_saledetail set housechargeitemid=(select h.housechargeitemid "
                                 "from aa_housechargeitem h where h.houseid=? and "
                                 "h.chargeitemid=ss_saledetail.chargeitemid) where saleid in "
                                 "(select saleid from ss_sale where houseid=?)"),
                  {houseId, houseId});
        // the rows' set-up, kept when their first receipt was saved
        conn.exec(QStringLiteral("insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,"
                                 "qty,price,charged) select housechargeitemid,null,startqty,1,qty,price,0 "
                                 "from aa_housechargeitem where houseid=?"),
                  {houseId});
        KeepMeterDecisions(conn);
        // every row where its history leaves it
        const qint64 latest =
            conn.scalar(QStringLiteral("select max(saleid) from ss_sale where houseid=? and billstate=0"), {houseId})
                .toLongLong();
        UpdateHouseChargeItemState(conn, latest);
        conn.execScript(QStringLiteral("COMMIT"));
    } catch (...) {
        conn.execScript(QStringLiteral("ROLLBACK"));
        throw;
    }
}
