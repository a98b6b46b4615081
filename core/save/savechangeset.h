#pragma once
#include "core/db/sqlconnection.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// Carries out a change set (see changeset.h) in one transaction on a
// connection of its own: duplicate check of master data, key and code of a
// new master row, the master insert or update, per detail table its
// deletes, inserts and updates, the operation-log row of bills and settings,
// and for receipts the hand-offs below, all committed together or not at all.
// Answers {msg, m_pkid, m_billcode}: msg is "" on success, the duplicate
// message, or "保存失败！" (logged as B_10000).
QJsonObject SaveChangeSet(const QJsonObject &changeSet);

// Writes one xt_log row on the caller's connection, inside its transaction:
// the operator's name, now, the content, the bill code and id and the log
// flag. Throws SqlError.
void InsertOpLog(SqlConnection &conn, const QString &content, const QString &billCode, qint64 billId,
                 int logFlag);

// The two hand-offs the engine makes inside the save transaction of a
// receipt, on its own connection (so they see the rows just written).
// Registered at start-up by the subsystems that own them; while none is
// registered the engine calls nothing there.
//
// The house charge-item state recompute runs for every saved receipt under
// a savepoint: when it raises, its work is undone, the failure is logged as
// B_10002 and the receipt is still saved, unless the database has already
// ended the transaction, which fails the save.
using HouseChargeItemStateHandler = std::function<void(SqlConnection &conn, qint64 saleId)>;
void SetUpdateHouseChargeItemStateHandler(HouseChargeItemStateHandler handler);
// The receipt SMS is queued for a new receipt when the SMS send type is 1;
// a failure inside it fails the save.
using ReceiptSmsHandler = std::function<void(SqlConnection &conn, qint64 saleId, const QString &billCode)>;
void SetQueueReceiptSmsHandler(ReceiptSmsHandler handler);
