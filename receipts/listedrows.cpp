#include "receipts/listedrows.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/datetext.h"

#include <QStringList>

namespace {

bool HasMarks(SqlConnection &conn)
{
    return conn
               .scalar(QStringLiteral(
                   "select count(*) from sqlite_master where type='table' and name='aa_housechargeitem_listed'"))
               .toLongLong()
           > 0;
}

const QString kMark = QStringLiteral(
    "insert into aa_housechargeitem_listed(housechargeitemid,upgradedate,version,listing) values(?,?,?,?) "
    "on conflict(housechargeitemid) do update set upgradedate=excluded.upgradedate,version=excluded.version,"
    "listing=case when instr(listing,excluded.listing)>0 then listing else listing||char(10)||excluded.listing end");
const QString kOfRow =
    QStringLiteral("select housechargeitemid,upgradedate,listing from aa_housechargeitem_listed where housechargeitemid=?");
const QString kOfHouse = QStringLiteral(
    "select l.housechargeitemid,l.upgradedate,l.listing from aa_housechargeitem_listed l inner join aa_housechargeitem h "
    "on h.housechargeitemid=l.housechargeitemid where h.houseid=? order by l.housechargeitemid");

ListedHouseRow RowOf(const SqlQuery &q)
{
    return {q.intValue(0), ParseDateText(q.textValue(1)), q.textValue(2)};
}

} // namespace

void MarkListedHouseRows(SqlConnection &conn, const QList<QPair<qint64, QString>> &rows, int version)
{
    if (rows.isEmpty() || !HasMarks(conn))
        return;
    const QString today = DateText(QDate::currentDate());
    for (const auto &[rowId, line] : rows)
        conn.exec(kMark, {rowId, today, version, line});
}

QList<ListedHouseRow> ListedHouseRowsOf(SqlConnection &conn, const QList<qint64> &rowIds)
{
    QList<ListedHouseRow> out;
    if (rowIds.isEmpty() || !HasMarks(conn))
        return out;
    for (const qint64 id : rowIds) {
        SqlQuery q = conn.query(kOfRow, {id});
        if (q.next())
            out << RowOf(q);
    }
    return out;
}

QList<ListedHouseRow> ListedHouseRowsOfHouse(SqlConnection &conn, qint64 houseId)
{
    QList<ListedHouseRow> out;
    if (!HasMarks(conn))
        return out;
    SqlQuery q = conn.query(kOfHouse, {houseId});
    while (q.next())
        out << RowOf(q);
    return out;
}

void SettleListedHouseRows(SqlConnection &conn, const QList<qint64> &rowIds)
{
    if (rowIds.isEmpty() || !HasMarks(conn))
        return;
    for (const qint64 id : rowIds)
        conn.exec(QStringLiteral("delete from aa_housechargeitem_listed where housechargeitemid=?"), {id});
}

QList<ListedHouseRow> ReadListedHouseRows(const QList<qint64> &rowIds)
{
    if (rowIds.isEmpty())
        return {};
    SqlConnection conn(gDbConnDefName);
    return ListedHouseRowsOf(conn, rowIds);
}

QList<ListedHouseRow> ReadListedHouseRowsOfHouse(qint64 houseId)
{
    SqlConnection conn(gDbConnDefName);
    return ListedHouseRowsOfHouse(conn, houseId);
}

void ConfirmListedHouseRows(const QList<qint64> &rowIds)
{
    SqlConnection conn(gDbConnDefName);
    SqlTransaction tx(conn);
    SettleListedHouseRows(conn, rowIds);
    tx.commit();
}

QString ListedHouseRowsText(const QList<ListedHouseRow> &rows)
{
    if (rows.isEmpty())
        return {};
    QStringList lines;
    for (const ListedHouseRow &r : rows)
        lines << QStringLiteral("数据升级（%1）列出请核对：%2").arg(DateText(r.upgradedOn), r.listing);
    return lines.join(u'\n')
           + QStringLiteral("\n核对无误请在 收据开单 中按“已核对”；在 业主资料 中改正这一行也不再提示。");
}
