#pragma once
#include "core/auth/operator.h"
#include "core/db/sqlconnection.h"
#include "core/save/changeset.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// Carries out a change set (see changeset.h) in one transaction on a
// connection of its own: duplicate check of master data, key and code of a
// new master row, the master insert or update, per detail table its
// deletes, inserts and updates, the operation-log row of bills and settings,
// and for receipts the hand-offs below, all committed together or not at all.
// The operator is the one the operation log names and whose department
// numbers a new code; take it on the user-interface thread (CurrentOperator).
//
// The reply: msg is "" on success, the duplicate message, "保存失败！该资料不存在！"
// for an update whose row is gone, or "保存失败！" (logged as B_10000); key is
// the master key (0 when the save failed) and code the code used (the
// generated one when none was sent, also when the save failed).
struct SaveReply {
    QString msg;
    qint64 key = 0;
    QString code;
    bool ok() const { return msg.isEmpty(); }
    QJsonObject toJson() const; // {msg, m_pkid, m_billcode}
};
SaveReply SaveChangeSet(const ChangeSet &changeSet, const OperatorSnapshot &op);
// The senders' protocol: the JSON form is read with ReadChangeSet; a change
// set of the wrong shape is refused with "保存失败！" (logged as B_10000) and
// writes nothing. Answers SaveReply::toJson().
QJsonObject SaveChangeSet(const QJsonObject &changeSet, const OperatorSnapshot &op);

// Writes one xt_log row on the caller's connection, inside its transaction:
// the operator's name, now, the content, the bill code and id and the log
// flag. Throws SqlError.
void InsertOpLog(SqlConnection &conn, const OperatorSnapshot &op, const QString &content, const QString &billCode,
                 qint64 billId, int logFlag);

// The two hand-offs the engine makes inside the save transaction of a
// receipt, on its own connection (so they see the rows just written).
// Registered at start-up by the subsystems that own them; while none is
// registered the engine calls nothing there.
//
// The house charge-item state recompute runs for every saved receipt: when
// it raises, the failure is logged as B_10002 and the whole save is rolled
// back and answered "保存失败！" (a receipt is never kept while its house
// state is wrong). `formerItems` are the
// chargeitemid values of the receipt lines that the save deleted or
// changed, read before it did (each once), so that an item taken off the
// receipt is recomputed too.
using HouseChargeItemStateHandler =
    std::function<void(SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems)>;
void SetUpdateHouseChargeItemStateHandler(HouseChargeItemStateHandler handler);
// The receipt SMS is queued for a new receipt when the SMS send type is 1,
// in the name of the saving operator; a failure inside it fails the save.
using ReceiptSmsHandler =
    std::function<void(SqlConnection &conn, qint64 saleId, const QString &billCode, const OperatorSnapshot &op)>;
void SetQueueReceiptSmsHandler(ReceiptSmsHandler handler);
// The registered receipt SMS handler (empty while none is): printing calls
// it too, inside its own counting transaction, when the send type is 2.
ReceiptSmsHandler QueueReceiptSmsHandler();
