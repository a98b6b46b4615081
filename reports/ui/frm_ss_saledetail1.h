#pragma once
#include "reports/ui/statpanelwindow.h"

#include <memory>

namespace Ui {
class TFrm_SS_SaleDetail1;
}

// 单据明细统计: the receipt lines the conditions panel selects, one row per
// line with its receipt, charge item and house, grouped (分组小计) by the
// column of the chosen statistic with the layout's subtotals.
//
// The numbered controls of forms/TFrm_SS_SaleDetail1.ui:
//   CheckBox23  分组小计
//   Panel5      groupField (StatConditionsPanel)
class TFrm_SS_SaleDetail1 : public StatPanelWindow {
    Q_OBJECT
public:
    explicit TFrm_SS_SaleDetail1(QWidget *parent = nullptr);
    ~TFrm_SS_SaleDetail1() override;

private:
    void prepareColumns(GridSetupOptions &options) const;
    StatStatement statement();

    std::unique_ptr<Ui::TFrm_SS_SaleDetail1> ui;
};
