/*
 * Voids, un-voids or deletes one receipt. ChangeReceiptState opens its own connection and
 * transaction and hands the work to Change, which checks the receipt's billstate, writes the state
 * change, recomputes the house charge-item state and writes the log row. The local Refused
 * exception carries the wrong-state answer out before anything is written; any other exception is
 * logged and turned into the mode's failure text. The commit comes only after Change returns, so
 * the recompute and the log row stand or fall with the state change.
 */
#include "receipts/receiptstate.h"

#include "core/globals.h"
#include "core/save/savechangeset.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"
#include "receipts/housestate.h"

namespace {

// The receipt is not in the state the change needs: nothing is written.
struct Refused {
    QString text;
};

void Change(SqlConnection &conn, int kind, int mode, qint64 saleId, const OperatorSnapshot &op,
            QStringList *notices)
{
    // Read before any write, because a delete removes the row whose code the log row names.
    const QString billCode = conn.scalar(QStringLiteral("select billcode from ss_sale where saleid=?"), {saleId})
                                 .toString();
    // Un-void needs a void receipt (billstate 2); void and delete need billstate 0.
    const int expected = mode == ReceiptStateMode::Unvoid ? 2 : 0;
    const qint64 found = conn.scalar(QStringLiteral("select count(*) from ss_sale where billstate=? and saleid=?"),
                                     {expected, saleId})
                             .toLongLong();
    // Thrown before any write, so the transaction is never committed.
    if (found == 0)
        throw Refused{mode == ReceiptStateMode::Delete ? kReceiptVoidOrGone : kReceiptStateChanged};

    QString log;
    switch (mode) {
    case ReceiptStateMode::Void:
        conn.exec(QStringLiteral("update ss_sale set billstate=2,zf_name=?,zfdate=? where saleid=?"),
                  {op.name, NowText(), saleId});
        log = QStringLiteral("【作废】单据");
        break;
    case ReceiptStateMode::Unvoid:
        conn.exec(QStringLiteral("update ss_sale set billstate=0,zf_name='',zfdate=null where saleid=?"), {saleId});
        log = QStringLiteral("【反作废】单据");
        break;
    default:
        // Void first, so that the recompute leaves the receipt out.
        conn.exec(QStringLiteral("update ss_sale set billstate=2 where saleid=?"), {saleId});
        log = QStringLiteral("【删除】单据");
        break;
    }
    QStringList told;
    // Runs after the state update, while a receipt being deleted still exists.
    UpdateHouseChargeItemState(conn, saleId, {}, &told);
    if (notices)
        for (const QString &t : std::as_const(told))
            *notices << QStringLiteral("单据 %1 %2").arg(billCode, t);
    // The rows go only after the recompute has seen the receipt as void.
    if (mode == ReceiptStateMode::Delete) {
        conn.exec(QStringLiteral("delete from ss_saledetail where saleid=?"), {saleId});
        conn.exec(QStringLiteral("delete from ss_sale where saleid=?"), {saleId});
    }
    InsertOpLog(conn, op, log, billCode, saleId, kind);
}

} // namespace

QString ReceiptStateFailureText(int mode)
{
    switch (mode) {
    case ReceiptStateMode::Void: return QStringLiteral("作废失败！");
    case ReceiptStateMode::Unvoid: return QStringLiteral("反作废失败！");
    case ReceiptStateMode::Delete: return QStringLiteral("删除失败！");
    case ReceiptStateMode::Audit: return QStringLiteral("审核失败！");
    case ReceiptStateMode::Unaudit: return QStringLiteral("反审核失败！");
    default: return QStringLiteral("操作失败！");
    }
}

QString ChangeReceiptState(int kind, int mode, qint64 saleId, const OperatorSnapshot &op, QStringList *notices)
{
    const QString failure = ReceiptStateFailureText(mode);
    // Audit, unaudit and any unknown mode answer their failure text without opening a connection.
    if (mode != ReceiptStateMode::Void && mode != ReceiptStateMode::Unvoid && mode != ReceiptStateMode::Delete)
        return failure;
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        QStringList told;
        Change(conn, kind, mode, saleId, op, &told);
        tx.commit();
        // Notices are handed out only after the commit, so a rolled-back change adds none.
        if (notices)
            *notices << told;
        return {};
    } catch (const Refused &r) {
        // A refusal is answered with its own text and is not written to the error log.
        return r.text;
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10001"), ExceptionText(e));
    } catch (...) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10001"), QStringLiteral("未知错误"));
    }
    return failure;
}
