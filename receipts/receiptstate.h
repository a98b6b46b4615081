#pragma once
#include "core/auth/operator.h"

#include <QString>
#include <QStringList>

// The receipt state service: voids, un-voids or deletes one receipt in one
// transaction of its own (BEGIN IMMEDIATE on a connection of its own, so it
// may run on any thread), with the house charge-item state recomputed and
// one operation-log row, or changes nothing.
//
// Modes: 0 void (the receipt must be valid: billstate 2, zf_name the
// operator, zfdate now), 1 un-void (it must be void: billstate 0, zf_name
// '', zfdate null), 2 delete (it must be valid: its lines and the receipt
// go). Modes 3 (审核) and 4 (反审核) exist only as failure texts and change
// nothing.
//
// Answers "" on success; "单据状态已改变或已删除！" (void, un-void) or
// "单据已作废或已删除！" (delete) when the receipt is not in the state the
// change needs (nothing written, nothing logged); otherwise the mode's
// failure text ("作废失败！", "反作废失败！", "删除失败！", "审核失败！",
// "反审核失败！"), the whole change rolled back and the cause logged as
// B_10001 — also when the recompute fails, so that a void never stands while
// the house still counts the voided period as paid.
//
// `kind` is the bill kind (receipts are 0), written as the log row's flag;
// the operator (taken on the user-interface thread) is the one the void and
// the log row name.
namespace ReceiptStateMode {
inline constexpr int Void = 0;
inline constexpr int Unvoid = 1;
inline constexpr int Delete = 2;
inline constexpr int Audit = 3;
inline constexpr int Unaudit = 4;
} // namespace ReceiptStateMode

// `notices` (once the change is committed) gets what the clerk is to be
// told of the house rows: "单据 SK0001 停车费：此行原来的数量和单价不详，请在业主资料里核对"
// (a row returned to a base kept before version 16, which holds no quantity
// and price: it keeps the ones it stands at).
QString ChangeReceiptState(int kind, int mode, qint64 saleId, const OperatorSnapshot &op,
                           QStringList *notices = nullptr);

// The texts, exactly as answered.
inline const QString kReceiptStateChanged = QStringLiteral("单据状态已改变或已删除！");
inline const QString kReceiptVoidOrGone = QStringLiteral("单据已作废或已删除！");
QString ReceiptStateFailureText(int mode);
