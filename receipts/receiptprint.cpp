/*
 * Reads what a receipt print needs from the database and records that receipts were printed.
 * LoadReceiptPrintSet uses one connection: it looks up the print style first and, only when the
 * style exists, fills a header and a line table for each sale id through LoadReceiptPrintData, and
 * optionally the latest receipts through LoadRecentPrintData. Every table read goes through the
 * same error check, so a failed query surfaces as SqlError. After printing, CountPrintedReceipts
 * raises printqty, writes the log row and runs the optional SMS handler inside one transaction.
 * PrintCountsOf and RaisePrintCounts read the new counts back or mirror the increment in a table
 * already in memory.
 */
#include "receipts/receiptprint.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/globals.h"
#include "core/printfields.h"
#include "core/save/savechangeset.h"
#include "receipts/printdata.h"

PrintStyleRow LoadPrintStyle(SqlConnection &conn, qint64 printCfgId)
{
    PrintStyleRow row;
    SqlQuery q = conn.query(QStringLiteral("select printcfgid,PrintFile,MydefineName,stylename from pr_printcfg "
                                           "where printcfgid=?"),
                            {printCfgId});
    // An unknown id returns the row with found still false and every other field at its default.
    if (!q.next())
        return row;
    row.found = true;
    row.printCfgId = q.intValue(0);
    row.printFile = q.textValue(1);
    row.mydefineName = q.textValue(2);
    row.styleName = q.textValue(3);
    return row;
}

static void selectInto(SqlConnection &conn, MemTable &target, const QString &from, const QString &columns,
                       const QString &order, const QString &condition, qint64 saleId)
{
    // The single bound parameter is the sale id, which fills the ? of the condition.
    const QueryCounts c = OpenQueryToMemTable(conn, target, kQueryNoCount, from, columns, order, 0, condition, {saleId});
    // A query can leave the table inactive without an error text, so a generic message is thrown
    // then instead of going on with an unusable table.
    if (!c.error.isEmpty() || !target.isActive())
        throw SqlError(c.error.isEmpty() ? QStringLiteral("打印数据读取失败") : c.error);
}

void LoadReceiptPrintData(SqlConnection &conn, qint64 saleId, bool printZero, MemTable &header, MemTable &lines)
{
    selectInto(conn, header, gSaleViewFrom, gPrintMasterFields, QStringLiteral("saleid asc"),
               QStringLiteral("saleid=?"), saleId);
    selectInto(conn, lines, gSaleDetailViewFrom, gPrintDetailFields, QStringLiteral("saledetailid asc"),
               PrintLinesCondition(printZero), saleId);
}

void LoadRecentPrintData(SqlConnection &conn, MemTable &header, MemTable &lines, int receipts, int lineCount)
{
    // Runs the same read for the header and the line table. The count becomes a "top n " prefix
    // before the column list (500 gives "top 500 " + columns), and descending key order makes
    // those the newest rows.
    for (auto [target, from, columns, order, count] :
         {std::tuple{&header, gSaleViewFrom, gPrintMasterFields, QStringLiteral("saleid desc"), receipts},
          std::tuple{&lines, gSaleDetailViewFrom, gPrintDetailFields, QStringLiteral("saledetailid desc"), lineCount}}) {
        const QueryCounts c = OpenQueryToMemTable(conn, *target, kQueryNoCount, from,
                                                  QStringLiteral("top %1 ").arg(count) + columns, order, 0, {}, {});
        if (!c.error.isEmpty() || !target->isActive())
            throw SqlError(c.error.isEmpty() ? QStringLiteral("打印数据读取失败") : c.error);
    }
}

ReceiptPrintSet LoadReceiptPrintSet(qint64 printCfgId, const QList<qint64> &saleIds, bool printZero, bool recent)
{
    ReceiptPrintSet set;
    SqlConnection conn(gDbConnDefName);
    set.style = LoadPrintStyle(conn, printCfgId);
    // Without a style nothing else is read and receipts stays empty.
    if (!set.style.found)
        return set;
    for (const qint64 saleId : saleIds) {
        // The entry is added before its tables are filled, which keeps the order of saleIds; a
        // SqlError from the read leaves the function, so no partial set is returned.
        ReceiptPrintTables &r = set.receipts.emplace_back();
        r.saleId = saleId;
        LoadReceiptPrintData(conn, saleId, printZero, r.header, r.lines);
    }
    if (recent)
        LoadRecentPrintData(conn, set.recentHeader, set.recentLines);
    return set;
}

QString PrintTitleText(const QString &companyName, const QString &mydefineName)
{
    return companyName + mydefineName;
}

QString PrintLogText(const QString &styleName, bool exported)
{
    return (exported ? QStringLiteral("【导出打印图片】单据【") : QStringLiteral("【打印】单据【")) + styleName
           + QStringLiteral("】");
}

void CountPrintedReceipts(SqlConnection &conn, const QList<CountedReceipt> &receipts, const QString &logText,
                          const OperatorSnapshot &op, int smsSendType)
{
    // Send type 2 picks the queued receipt SMS handler; any other type uses a default-constructed
    // one, which the if (sms) test checks before each call.
    const ReceiptSmsHandler sms = smsSendType == 2 ? QueueReceiptSmsHandler() : ReceiptSmsHandler();
    for (const CountedReceipt &r : receipts) {
        InsertOpLog(conn, op, logText, r.billCode, r.saleId, 0);
        // ifnull treats a never-printed receipt's null printqty as 0, so its first print stores 1.
        conn.exec(QStringLiteral("update ss_sale set printqty=ifnull(printqty,0)+1 where saleid=?"), {r.saleId});
        if (sms)
            sms(conn, r.saleId, r.billCode, op);
    }
}

void CountPrintedReceipts(const QList<CountedReceipt> &receipts, const QString &logText, const OperatorSnapshot &op,
                          int smsSendType)
{
    // An empty list returns before a connection or transaction is opened.
    if (receipts.isEmpty())
        return;
    SqlConnection conn(gDbConnDefName);
    SqlTransaction tx(conn);
    CountPrintedReceipts(conn, receipts, logText, op, smsSendType);
    // The commit is reached only after every receipt has been counted; a throw from any of them
    // leaves before it.
    tx.commit();
}

QMap<qint64, int> PrintCountsOf(const QList<CountedReceipt> &receipts)
{
    QMap<qint64, int> counts;
    SqlConnection conn(gDbConnDefName);
    // One query per receipt; a repeated saleid just overwrites its map entry.
    for (const CountedReceipt &r : receipts)
        counts.insert(r.saleId,
                      conn.scalar(QStringLiteral("select ifnull(printqty,0) from ss_sale where saleid=?"), {r.saleId}).toInt());
    return counts;
}

void RaisePrintCounts(MemTable &table, const QList<qint64> &saleIds)
{
    if (!table.isActive() || !table.hasField(u"saleid") || !table.hasField(u"printqty") || saleIds.isEmpty())
        return;
    // The current row is remembered because setRecNo moves to each matched receipt; it is restored
    // only while it is still a valid index.
    const int keep = table.recNo();
    for (qint64 id : saleIds) {
        const int row = table.findRow({QStringLiteral("saleid")}, {id});
        if (row < 0)
            continue;
        table.setRecNo(row);
        table.edit();
        table.setFieldValue(u"printqty", table.fieldInt(u"printqty") + 1);
        table.post();
    }
    if (keep >= 0 && keep < table.rowCount())
        table.setRecNo(keep);
}
