#pragma once
#include "reports/ui/statlistwindow.h"

class QCheckBox;
class StatConditionsPanel;

// A statistics window with the conditions panel (单据明细统计, 单据汇总统计):
// the default dates and condition when it is first shown, 统计 rebuilding
// the condition from the panel, and the check box above the grid (分组小计,
// 按年月分组小计) set up anew with the layout.
class StatPanelWindow : public StatListWindow {
    Q_OBJECT
public:
    // The condition of the loads: the default one until the first 统计;
    // 刷新 and a new layout keep it.
    SqlCondition ConditionText;

    StatConditionsPanel *panel() const { return panel_; }
    void onRunStatistics(); // 统计
    void onGroupSubtotalsToggled();

protected:
    explicit StatPanelWindow(QWidget *parent);
    // After the form's setupUi: the panel with its statistics, the check
    // box, and the list (formSetup() completed by the window).
    void setUpPanelWindow(StatConditionsPanel *panel, const QStringList &statistics, QCheckBox *checkBox23,
                          Setup setup);
    void prepareFirstShow() override;

private:
    StatConditionsPanel *panel_ = nullptr;
};
