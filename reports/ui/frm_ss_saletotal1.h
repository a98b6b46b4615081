#pragma once
#include "reports/ui/statpanelwindow.h"

#include <memory>

namespace Ui {
class TFrm_SS_SaleTotal1;
}

// 单据汇总统计: the amounts of the lines the conditions panel selects, added
// up per value of the chosen dimension, split by month (按年月分组小计) on
// request with one group per month, newest first. The top bar's 明细
// (SpeedButton1) is never shown and has no action.
//
// The numbered controls of forms/TFrm_SS_SaleTotal1.ui:
//   CheckBox23  按年月分组小计
//   Panel5      StatConditionsPanel
//   cxGrid1     grid
class TFrm_SS_SaleTotal1 : public StatPanelWindow {
    Q_OBJECT
public:
    explicit TFrm_SS_SaleTotal1(QWidget *parent = nullptr);
    ~TFrm_SS_SaleTotal1() override;

private:
    void prepareColumns(GridSetupOptions &options) const;
    StatStatement BuildStatisticQuery();
    void newestMonthFirst();

    std::unique_ptr<Ui::TFrm_SS_SaleTotal1> ui;
};
