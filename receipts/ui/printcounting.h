#pragma once
// The count of a print the print server took: the print count, the log row
// and the receipt SMS of its receipts (CountPrintedReceipts), written once
// the job exists, never before. A count that cannot be written then (the
// database held by another writer past the busy wait) is told in the
// clerk's words and written when the database is free again; a job the
// server took after the print's bound is counted when it is taken, and the
// clerk told so.
#include "core/auth/operator.h"
#include "receipts/receiptprint.h"
#include "receipts/ui/reportprinting.h"

#include <QList>
#include <QString>

struct PrintCount {
    QList<CountedReceipt> receipts;
    QString logText;
    OperatorSnapshot op;
    int smsSendType = 0;
};

// What the clerk reads when the print is on paper and its count could not
// be written: "已打印，但打印次数未能记录：" and the reason.
QString CountNotWrittenText(const QString &reason);

// Counts the print now. Empty when it was written; else
// CountNotWrittenText. When another writer held the database the count is
// tried again on a thread of its own until the database takes it (every 3 s,
// for 3 minutes, while the same database is open), and the text says so.
QString CountTakenPrint(const PrintCount &count);

// For a job taken after the bound: on the UI thread, counts it
// (CountTakenPrint) and tells the clerk "刚才已打印 SK…，记为第 N 次" (or
// that the count could not be written). Any thread may call what it returns.
PrintTakenLate CountWhenTakenLate(PrintCount count);

// The counts still waiting for the database (tests wait for them).
int PrintCountsWaiting();
