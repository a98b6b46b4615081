/*
 * Keeps the marks an upgrade leaves on house rows (aa_housechargeitem_listed) and on whole houses
 * (aa_house_listed), each holding an upgrade date, a version and its listing words. Every call
 * first checks in sqlite_master that its table exists, so a database without it shows no marks and
 * takes no writes. Marking runs one upsert per id, reading gives a house's own mark (rowId 0)
 * before its row marks, and settling deletes them. The Read and Confirm wrappers open their own
 * default connection, and the Confirm ones delete inside a transaction of their own.
 */
#include "receipts/listedrows.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/datetext.h"

#include <QStringList>

namespace {

bool HasTable(SqlConnection &conn, const QString &table)
{
    // Looks the table up by name in sqlite_master; any count above zero means it exists.
    return conn.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {table})
               .toLongLong()
           > 0;
}
bool HasRowMarks(SqlConnection &conn) { return HasTable(conn, QStringLiteral("aa_housechargeitem_listed")); }
bool HasHouseMarks(SqlConnection &conn) { return HasTable(conn, QStringLiteral("aa_house_listed")); }

// A mark listed again keeps what it had and adds the new words, up to the
// longest a mark grows to.
QString MarkStatement(const QString &table, const QString &key)
{
    // A new id is inserted. An existing one takes the new date and version, and its listing gains
    // a line break and the new words, unless the words are already in it or the two lengths
    // together pass kMarkTotalChars (900). In either of those cases the listing stays as it was:
    // for example, 850 characters plus 60 new gives 910, which is over 900, so nothing is added.
    return QStringLiteral("insert into %1(%2,upgradedate,version,listing) values(?,?,?,?) "
                          "on conflict(%2) do update set upgradedate=excluded.upgradedate,version=excluded.version,"
                          "listing=case when instr(listing,excluded.listing)>0 "
                          "or length(listing)+length(excluded.listing)>%3 then listing "
                          "else listing||char(10)||excluded.listing end")
        .arg(table, key)
        .arg(kMarkTotalChars);
}
const QString kOfRow =
    QStringLiteral("select housechargeitemid,upgradedate,listing from aa_housechargeitem_listed where housechargeitemid=?");
const QString kOfHouse = QStringLiteral(
    "select l.housechargeitemid,l.upgradedate,l.listing from aa_housechargeitem_listed l inner join aa_housechargeitem h "
    "on h.housechargeitemid=l.housechargeitemid where h.houseid=? order by l.housechargeitemid");
const QString kHouseMark = QStringLiteral("select upgradedate,listing from aa_house_listed where houseid=?");

ListedHouseRow RowOf(const SqlQuery &q)
{
    // Row marks carry no house id (0); only AddHouseMark fills houseId.
    return {q.intValue(0), ParseDateText(q.textValue(1)), q.textValue(2), 0};
}

void Mark(SqlConnection &conn, const QString &statement, const QList<QPair<qint64, QString>> &marks, int version,
          const QDate &on)
{
    // All marks of one call share the day's text, and their words are first cut to kMarkChars by
    // MarkWords.
    const QString today = DateText(on);
    for (const auto &[id, line] : marks)
        conn.exec(statement, {id, today, version, MarkWords(line)});
}

void AddHouseMark(SqlConnection &conn, qint64 houseId, QList<ListedHouseRow> &out)
{
    // The house mark comes back with rowId 0 and houseId set, which is how SettleListedMarks knows
    // to delete it from aa_house_listed. A houseId of zero or below adds nothing.
    if (houseId <= 0 || !HasHouseMarks(conn))
        return;
    SqlQuery q = conn.query(kHouseMark, {houseId});
    if (q.next())
        out.append({0, ParseDateText(q.textValue(0)), q.textValue(1), houseId});
}

} // namespace

QString MarkWords(const QString &line)
{
    // A line longer than kMarkChars keeps its first kMarkChars minus the suffix length characters,
    // then the suffix, so the result is exactly kMarkChars long.
    if (line.size() <= kMarkChars)
        return line;
    const QString where = QStringLiteral("…（全文见 帮助 → 升级日志）");
    return line.left(kMarkChars - where.size()) + where;
}

void MarkListedHouseRows(SqlConnection &conn, const QList<QPair<qint64, QString>> &rows, int version, const QDate &on)
{
    if (rows.isEmpty() || !HasRowMarks(conn))
        return;
    Mark(conn, MarkStatement(QStringLiteral("aa_housechargeitem_listed"), QStringLiteral("housechargeitemid")), rows,
         version, on);
}

void MarkListedHouses(SqlConnection &conn, const QList<QPair<qint64, QString>> &houses, int version, const QDate &on)
{
    if (houses.isEmpty() || !HasHouseMarks(conn))
        return;
    Mark(conn, MarkStatement(QStringLiteral("aa_house_listed"), QStringLiteral("houseid")), houses, version, on);
}

QList<ListedHouseRow> ListedHouseRowsOf(SqlConnection &conn, const QList<qint64> &rowIds)
{
    QList<ListedHouseRow> out;
    if (rowIds.isEmpty() || !HasRowMarks(conn))
        return out;
    // One query per id keeps the marks in the order of rowIds. An id without a mark is skipped,
    // and an id given twice appears twice.
    for (const qint64 id : rowIds) {
        SqlQuery q = conn.query(kOfRow, {id});
        if (q.next())
            out << RowOf(q);
    }
    return out;
}

QList<ListedHouseRow> ListedMarksWhereCharged(SqlConnection &conn, qint64 houseId, const QList<qint64> &rowIds)
{
    QList<ListedHouseRow> out;
    AddHouseMark(conn, houseId, out);
    out += ListedHouseRowsOf(conn, rowIds);
    return out;
}

QList<ListedHouseRow> ListedHouseRowsOfHouse(SqlConnection &conn, qint64 houseId)
{
    QList<ListedHouseRow> out;
    AddHouseMark(conn, houseId, out);
    if (!HasRowMarks(conn))
        return out;
    // The join finds the house's rows through aa_housechargeitem, so a mark whose row is gone from
    // that table is not returned.
    SqlQuery q = conn.query(kOfHouse, {houseId});
    while (q.next())
        out << RowOf(q);
    return out;
}

void SettleListedHouseRows(SqlConnection &conn, const QList<qint64> &rowIds)
{
    if (rowIds.isEmpty() || !HasRowMarks(conn))
        return;
    for (const qint64 id : rowIds)
        conn.exec(QStringLiteral("delete from aa_housechargeitem_listed where housechargeitemid=?"), {id});
}

void SettleListedMarks(SqlConnection &conn, const QList<ListedHouseRow> &marks)
{
    QList<qint64> rows;
    for (const ListedHouseRow &m : marks) {
        // Row ids are gathered and deleted together afterwards, while a house mark is deleted at
        // once. A mark with neither id above zero is passed over.
        if (m.rowId > 0)
            rows << m.rowId;
        else if (m.houseId > 0 && HasHouseMarks(conn))
            conn.exec(QStringLiteral("delete from aa_house_listed where houseid=?"), {m.houseId});
    }
    SettleListedHouseRows(conn, rows);
}

QList<ListedHouseRow> ReadListedHouseRows(const QList<qint64> &rowIds)
{
    if (rowIds.isEmpty())
        return {};
    SqlConnection conn(gDbConnDefName);
    return ListedHouseRowsOf(conn, rowIds);
}

QList<ListedHouseRow> ReadListedMarksWhereCharged(qint64 houseId, const QList<qint64> &rowIds)
{
    // With no house and no rows, no connection is opened.
    if (houseId <= 0 && rowIds.isEmpty())
        return {};
    SqlConnection conn(gDbConnDefName);
    return ListedMarksWhereCharged(conn, houseId, rowIds);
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
    // Commit is reached only after every delete has run without throwing.
    tx.commit();
}

void ConfirmListedMarks(const QList<ListedHouseRow> &marks)
{
    SqlConnection conn(gDbConnDefName);
    SqlTransaction tx(conn);
    SettleListedMarks(conn, marks);
    tx.commit();
}

QString ListedHouseRowsText(const QList<ListedHouseRow> &rows)
{
    if (rows.isEmpty())
        return {};
    QStringList lines;
    for (const ListedHouseRow &r : rows)
        lines << QStringLiteral("数据升级（%1）列出请核对：%2").arg(DateText(r.upgradedOn), r.listing);
    // The marks come first, one line each, then a closing line saying what settles them.
    return lines.join(u'\n')
           + QStringLiteral("\n核对无误请按“已核对”（收据开单 和 业主资料 里都有）；在 业主资料 中改正这一行的截止日期或止码也不再提示。");
}
