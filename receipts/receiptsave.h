#pragma once
#include "charging/amountformat.h"
#include "core/save/changeset.h"

#include <QDate>
#include <QString>

#include <optional>

class MemTable;

// The save of a receipt from the receipt entry: its checks in their order,
// and the change set of a new or a modified receipt. Pure functions of a
// snapshot of the entry's values (taken on the user-interface thread when
// 保存 is pressed) and its line table.

// The header as the entry shows it.
struct ReceiptHeaderValues {
    QString billCode;
    // billCode is the next number proposed when the receipt was prepared
    // (not typed): the save numbers the receipt anew if it was used meanwhile.
    bool billCodeProposed = false;
    QDate billDate;
    qint64 houseId = 0;
    QString houseText;
    QString linkman, phone, supervisor, accountant, cashier, salesman, department, payKind, section, remark;
};

// The captions the messages name (the labels' texts, e.g. "门牌号：").
struct ReceiptCheckCaptions {
    QString house = QStringLiteral("门牌号：");
    QString department = QStringLiteral("业务部门：");
    QString payKind = QStringLiteral("收款方式：");
    QString section = QStringLiteral("收费区间：");
};

struct ReceiptCheck {
    QString message; // empty: the receipt may be saved
    double total = 0;
};

// The checks in their order: the house, the required department, payment
// kind and section (each only with its setting on), lines present, the first
// line without a charge item, the first line whose period ends before it
// starts ("收费明细：第(2)行水费的截止日期早于起始日期，请修改！"), the total (sum of the lines' amounts) not
// negative unless negative amounts are allowed. The total is the lines'
// amounts summed in decimals (SumAmounts at the amount setting of `fmt`), so
// the total, this check and the capitals see 0.1 + 0.2 - 0.3 as 0. `lines`
// must have no pending edit (the caller posts it first).
ReceiptCheck CheckReceipt(const ReceiptHeaderValues &header, const ReceiptCheckCaptions &captions,
                          const MemTable &lines, bool requireDepartment, bool requirePayKind, bool requireSection,
                          bool allowNegative, const AmountFormat &fmt = CurrentAmountFormat());

// The master of a new receipt: billsource 0, billdate, op_name, billtype 0,
// houseid, the optional texts that are not empty (linkman … m_remark),
// totalamt, cnamt and the fourteen digit columns; the typed code as the
// receipt number (empty: numbered by scheme 4).
ChangeSet NewReceiptChangeSet(const ReceiptHeaderValues &header, double total, const QString &operatorName,
                              const AmountFormat &fmt);
// The master of a new receipt without columns (others than the entry, such
// as the receipt import, add theirs): the code as the receipt number, empty
// numbered by scheme 4 inside the save.
ChangeSet NewReceiptMaster(const QString &code);
// Adds totalamt, cnamt and the fourteen digit columns of the total.
void AddReceiptTotal(ChangeSet &changeSet, double total, const AmountFormat &fmt);

// The master of a modification: the columns whose values differ from the
// loaded receipt view row `loaded` (billdate, billcode, houseid, the texts;
// the total with cnamt and the digit columns only when the total changed);
// updateflag 0 when none differs.
ChangeSet ModifiedReceiptChangeSet(const ReceiptHeaderValues &header, double total, const MemTable &loaded,
                                   qint64 saleId, const AmountFormat &fmt);

// The whole change set with the line changes of `lines`, the values of
// `decisions` (the meter check's, SettleLineRows) in place of their cells;
// nullopt when a modification changes nothing at all (nothing to save).
std::optional<ChangeSet> ReceiptChangeSet(const ReceiptHeaderValues &header, double total, const MemTable &lines,
                                          const MemTable *loaded, qint64 saleId, const QString &operatorName,
                                          const AmountFormat &fmt, const ValuesInPlace *decisions = nullptr);
