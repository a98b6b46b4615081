#pragma once
// The conditions panel of the receipt statistics (单据明细统计, 单据汇总统计):
// twenty ticked-or-not conditions on the receipt lines and their receipts,
// turned into one condition over the receipt-line join with every value
// bound. Aliases: a receipt lines (ss_saledetail), b charge items
// (aa_chargeitem), aa receipts (ss_sale), bb houses (aa_house).
#include "core/db/dataaccess.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

// The conditions, in the order in which they are added.
enum StatCondition {
    kStatBillDate,    // 开单日期 (range)
    kStatVoidDate,    // 作废日期 (range)
    kStatBillCode,    // 单据编号
    kStatBillMaker,   // 开单人
    kStatHouse,       // 门牌号 (the picked house's key)
    kStatOwner,       // 业主姓名
    kStatLinkman,     // 联系人
    kStatPhone,       // 联系电话
    kStatBillState,   // 单据状态 (全部 / 未作废 / 已作废)
    kStatSupervisor,  // 主管
    kStatAccountant,  // 会计
    kStatPayee,       // 收款人
    kStatSalesman,    // 业务员
    kStatDepartment,  // 业务部门
    kStatPayKind,     // 收款方式
    kStatSection,     // 收费区间
    kStatBillRemark,  // 收据备注
    kStatChargeCode,  // 收费编号
    kStatChargeName,  // 收费名称
    kStatLineRemark,  // 收据说明
    kStatConditionCount
};

// The items of 单据状态, by index.
inline const QStringList kStatBillStateItems{QStringLiteral("全部"), QStringLiteral("未作废"), QStringLiteral("已作废")};

// What one condition's controls hold when 统计 is pressed.
struct StatConditionValue {
    bool ticked = false;
    QString text;      // the edit's or box's text, as typed (not trimmed)
    QDate from, to;    // the date ranges
    qint64 key = 0;    // 门牌号: the picked house's key
    int choice = 0;    // 单据状态: index into kStatBillStateItems
};

using StatPanelValues = std::array<StatConditionValue, kStatConditionCount>;

// The panel as it is when a window opens on `today`: 开单日期 ticked from
// the first of the month to today, 作废日期 over the same days unticked,
// 单据状态 ticked with 未作废.
StatPanelValues DefaultStatPanelValues(const QDate &today);

// The condition the window lists with until the first 统计: the valid
// receipts dated from the first of the month to `today`.
SqlCondition DefaultStatCondition(const QDate &today);

// 统计: "1=1" and, for each ticked condition in order, its part. Texts are
// bound (a quote matches a stored quote); a ticked text condition whose text
// is empty adds nothing, 门牌号 likewise when its box is empty. 作废日期
// includes its whole end day (void times carry the time of day).
SqlCondition StatPanelCondition(const StatPanelValues &values);
