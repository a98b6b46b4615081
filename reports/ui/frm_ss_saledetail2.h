#pragma once
#include "reports/ui/statlistwindow.h"

#include <memory>

namespace Ui {
class TFrm_SS_SaleDetail2;
}
class TFrm_AA_TwoQuery;

// 业主欠费明细统计: the charge items of the houses in use paid up to a day
// before the chosen date, filtered by house, owner and charge item, grouped
// (分组小计) by charge code, charge name or house number.
//
// The numbered controls of forms/TFrm_SS_SaleDetail2.ui:
//   CheckBox6        门牌号：
//   CheckBox9        业主信息：
//   CheckBox18       收费编号：
//   CheckBox23       分组小计
//   CheckBox25       收费名称：
//   DateTimePicker1  currentDate (date)
//   Edit7            chargeCode (box)
//   Edit8            chargeName (box)
//   GridPanel1       panel
//   RadioGroup1      分组类型 (RadioGroup)
//   SpeedButton3     统计 -> onRunStatistics
//   SpeedButton26    全勾 -> onTickAll
//   SpeedButton27    全清 -> onClearTicks
//   Splitter1        splitter
//   cxGrid1          grid
class TFrm_SS_SaleDetail2 : public StatListWindow {
    Q_OBJECT
public:
    explicit TFrm_SS_SaleDetail2(QWidget *parent = nullptr);
    ~TFrm_SS_SaleDetail2() override;

    // "1=1" and the filters of the last 统计.
    SqlCondition ConditionText;

    void onRunStatistics(); // 统计
    void onTickAll();       // 全勾
    void onClearTicks();    // 全清
    TFrm_AA_TwoQuery *twoQuery() const { return twoQuery_; }

protected:
    void prepareFirstShow() override;

private:
    void prepareColumns(GridSetupOptions &options) const;
    StatStatement statement();

    std::unique_ptr<Ui::TFrm_SS_SaleDetail2> ui;
    QWidget *PL_TwoQuery = nullptr;
    TFrm_AA_TwoQuery *twoQuery_ = nullptr;
};

// The colours of an arrears cell: a filled house number or latest charge
// date red and bold, a zero reading or price grey, every other cell plain.
CellLook ArrearsCellLook(const QString &field, const QVariant &value);
