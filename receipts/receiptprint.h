#pragma once
#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"

#include <QList>
#include <QMap>
#include <QString>

#include <vector>

// The database side of printing receipts: the style a print uses, the two
// print tables of a receipt, and the counting of printed receipts (print
// count, operation log and, when the SMS settings ask for it, the receipt
// SMS) in one transaction. Qt Core only: workers may call every function.

// A print style row of pr_printcfg.
struct PrintStyleRow {
    bool found = false;
    qint64 printCfgId = 0;
    QString printFile;    // the template file in Print (a bare name when sound)
    QString mydefineName; // the custom title after the company name
    QString styleName;    // named in the log text
};
// Throws SqlError.
PrintStyleRow LoadPrintStyle(SqlConnection &conn, qint64 printCfgId);

// The header (one row, none for a saleid below 1 or an unknown one) and the
// lines of a receipt, selected with the print field lists. With printZero
// set, lines of amount 0 are left out. Throws SqlError.
void LoadReceiptPrintData(SqlConnection &conn, qint64 saleId, bool printZero, MemTable &header, MemTable &lines);

// The print tables of the latest receipts (at most `receipts` headers and
// `lines` lines, newest first): what the designer measures a template's
// texts against. Throws SqlError.
void LoadRecentPrintData(SqlConnection &conn, MemTable &header, MemTable &lines, int receipts = 500, int lineCount = 2000);

// What one print reads, on one connection: the style and, when it is
// found, the print tables of each receipt (in the order of `saleIds`; a
// receipt no longer there has an empty header) and, with `recent`, those of
// the latest receipts (LoadRecentPrintData). Throws SqlError.
struct ReceiptPrintTables {
    qint64 saleId = 0;
    MemTable header;
    MemTable lines;
};
struct ReceiptPrintSet {
    PrintStyleRow style;
    std::vector<ReceiptPrintTables> receipts;
    MemTable recentHeader;
    MemTable recentLines;
};
ReceiptPrintSet LoadReceiptPrintSet(qint64 printCfgId, const QList<qint64> &saleIds, bool printZero, bool recent);

// The text of the "Title" object: the company name directly followed by the
// style's custom title.
QString PrintTitleText(const QString &companyName, const QString &mydefineName);

// "【打印】单据【" + style name + "】", or with `exported`
// "【导出打印图片】单据【" + style name + "】".
QString PrintLogText(const QString &styleName, bool exported);

struct CountedReceipt {
    qint64 saleId = 0;
    QString billCode;
};

// Raises printqty of every receipt by one and writes its xt_log row (the
// operator, now, the log text, the bill code, the saleid, log flag 0); with
// SMS send type 2 the registered receipt SMS handler runs for each on the
// same connection. All in one BEGIN IMMEDIATE transaction: any failure
// rolls everything back and is thrown (SqlError or the handler's).
void CountPrintedReceipts(const QList<CountedReceipt> &receipts, const QString &logText, const OperatorSnapshot &op,
                          int smsSendType);
// The same inside a transaction the caller holds on `conn`.
void CountPrintedReceipts(SqlConnection &conn, const QList<CountedReceipt> &receipts, const QString &logText,
                          const OperatorSnapshot &op, int smsSendType);

// The print count (printqty) of each receipt now, by saleid. Throws SqlError.
QMap<qint64, int> PrintCountsOf(const QList<CountedReceipt> &receipts);

// Adds one to printqty of the rows of these receipts in a caller's table
// (columns saleid and printqty), keeping its current row. Tables without
// those columns are left alone. UI thread when a view shows the table.
void RaisePrintCounts(MemTable &table, const QList<qint64> &saleIds);
