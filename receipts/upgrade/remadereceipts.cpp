#include "receipts/upgrade/remadereceipts.h"

#include "core/db/sqlconnection.h"
#include "receipts/itemlines.h"
#include "receipts/upgrade/repairrows.h"

#include <QMap>

namespace {

// The changes by hand kept from before the written order (the step of 20 put
// each right after a line: an odd place) that a valid line of the row stands
// before by its key alone (its place twice its key), where the log shows the
// line's receipt made after a receipt of the same key was deleted.
// The changes by hand drive the join (few), then their rows, the houses'
// receipts and their lines, each through its index.
const QString kChangesBeforeRemadeLines = QStringLiteral(
    "select c.housechargeitemid,h.houseid,h.chargeitemid,c.field,c.value,b.billcode,"
    "(select max(d.opdate) from xt_log d where d.logflag=0 and d.opcontent like '【删除】单据%' "
    "and d.billid=b.saleid),"
    "(select max(n.opdate) from xt_log n where n.logflag=0 and n.opcontent like '【新增】单据%' and n.billid=b.saleid) "
    "from aa_housechargeitem_hand c cross join aa_housechargeitem h on h.housechargeitemid=c.housechargeitemid "
    "cross join ss_sale b on b.houseid=h.houseid and b.billstate=0 "
    "cross join ss_saledetail a on a.saleid=b.saleid and a.chargeitemid=h.chargeitemid "
    "and ifnull(a.housechargeitemid,h.housechargeitemid)=h.housechargeitemid "
    "where c.writtenorder%2=1 and a.writtenorder=2*a.saledetailid and a.writtenorder<c.writtenorder "
    "and exists (select 1 from xt_log n inner join xt_log d on d.billid=n.billid and d.logid<n.logid "
    "where n.billid=b.saleid and n.logflag=0 "
    "and n.opcontent like '【新增】单据%' and d.logflag=0 and d.opcontent like '【删除】单据%') "
    "order by h.houseid,h.chargeitemid,c.housechargeitemid,c.writtenorder");

QString ChangeShown(int field, const QVariant &value)
{
    switch (field) {
    case HandChange::Date: return QStringLiteral("截止日期 %1").arg(DateShown(value));
    case HandChange::Reading: return QStringLiteral("止码 %1").arg(NumberShown(value));
    case HandChange::Quantity: return QStringLiteral("数量 %1").arg(NumberShown(value));
    default: return QStringLiteral("单价 %1").arg(NumberShown(value));
    }
}

struct Found {
    qint64 houseId = 0, itemId = 0;
    QStringList changes, receipts;
};

} // namespace

HouseRowRepair ListRowsOfReceiptsMadeAgain(SqlConnection &conn)
{
    QMap<qint64, Found> rows;
    QList<qint64> order;
    {
        SqlQuery q = conn.query(kChangesBeforeRemadeLines);
        while (q.next()) {
            const qint64 rowId = q.intValue(0);
            if (!rows.contains(rowId))
                order << rowId;
            Found &f = rows[rowId];
            f.houseId = q.intValue(1);
            f.itemId = q.intValue(2);
            const QString change = ChangeShown(int(q.intValue(3)), q.value(4));
            if (!f.changes.contains(change))
                f.changes << change;
            const QString receipt = QStringLiteral("%1（%2 删除，%3 新增）")
                                        .arg(q.textValue(5), q.textValue(6).left(10), q.textValue(7).left(10));
            if (!f.receipts.contains(receipt))
                f.receipts << receipt;
        }
    }
    HouseRowRepair out;
    for (const qint64 rowId : std::as_const(order)) {
        const Found &f = rows[rowId];
        out.list(rowId, QStringLiteral("%1：业主资料 里手工改过的 %2 按旧版程序的记录排在收据 %3 之后；系统日志显示该收据删除后又以同一"
                                       "主键重开，无法确定手工修改在重开之前还是之后（重开后开的月份可能被再次收取）；未改动，"
                                       "请核对此行实际缴到哪一天、读数实际到多少")
                            .arg(HouseRowNameOf(conn, f.houseId, f.itemId, rowId), f.changes.join(QStringLiteral("、")),
                                 f.receipts.join(QStringLiteral("、"))));
    }
    return out;
}
