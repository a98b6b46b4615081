#pragma once
// What the seeded random offices of the row tests share: the rows as the
// program stores them, and the voids, 取消作废 and deletes of the receipts a
// model keeps (each with its `saleId` and whether it is `valid`).
#include "core/auth/operator.h"
#include "core/db/sqlconnection.h"
#include "receipts/receiptstate.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

// Each state row of the house: "id:enddate|endqty|qty|price|charged".
inline QStringList StoredRowStates(SqlConnection &db, qlonglong houseId)
{
    QStringList out;
    SqlQuery q = db.query(QStringLiteral(
        "select h.housechargeitemid,ifnull(h.enddate,'null'),h.endqty,h.qty,h.price,ifnull(b.charged,0) "
        "from aa_housechargeitem h left join aa_housechargeitem_base b on b.housechargeitemid=h.housechargeitemid "
        "where h.houseid=? order by h.housechargeitemid"),
                          {houseId});
    while (q.next())
        out << QStringLiteral("%1:%2|%3|%4|%5|%6")
                   .arg(q.intValue(0))
                   .arg(q.textValue(1))
                   .arg(q.doubleValue(2))
                   .arg(q.doubleValue(3))
                   .arg(q.doubleValue(4))
                   .arg(q.intValue(5));
    return out;
}

// One of the receipts that are valid (or voided), the `pick`-th of them
// (pick(n) < n); null where there is none.
template <class Receipt>
Receipt *PickReceipt(QList<Receipt> &receipts, bool valid, const std::function<int(int)> &pick)
{
    QList<int> candidates;
    for (int i = 0; i < receipts.size(); ++i)
        if (receipts[i].valid == valid)
            candidates << i;
    return candidates.isEmpty() ? nullptr : &receipts[candidates[pick(int(candidates.size()))]];
}

// 作废 (`toVoid`) or 取消作废 of one of the receipts that can take it
// (PickReceipt).
template <class Receipt>
void ChangeRandomReceiptState(QList<Receipt> &receipts, bool toVoid, const std::function<int(int)> &pick,
                              const OperatorSnapshot &op)
{
    Receipt *r = PickReceipt(receipts, toVoid, pick);
    if (!r)
        return;
    ASSERT_EQ(ChangeReceiptState(0, toVoid ? ReceiptStateMode::Void : ReceiptStateMode::Unvoid, r->saleId, op),
              QString());
    r->valid = !toVoid;
}

// 删除 of the newest receipt, where it is valid.
template <class Receipt> void DeleteNewestReceipt(QList<Receipt> &receipts, const OperatorSnapshot &op)
{
    if (receipts.isEmpty() || !receipts.last().valid)
        return;
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Delete, receipts.last().saleId, op), QString());
    receipts.removeLast();
}
