/*
 * Links a conditions panel to the statistics list. The first show sets the default dates and
 * condition. 统计 rebuilds ConditionText from the panel's values, and both 统计 and the check box
 * restart layout and load through StartApplyGridLayout.
 */
#include "reports/ui/statpanelwindow.h"

#include "reports/ui/statconditionspanel.h"

#include <QCheckBox>
#include <QSplitter>

StatPanelWindow::StatPanelWindow(QWidget *parent) : StatListWindow(parent) {}

void StatPanelWindow::setUpPanelWindow(StatConditionsPanel *panel, const QStringList &statistics,
                                       QCheckBox *checkBox23, Setup setup)
{
    panel_ = panel;
    panel->setStatisticItems(statistics);
    // The second pane of the splitter takes any extra space.
    if (auto *splitter = findChild<QSplitter *>(QStringLiteral("Splitter1")))
        splitter->setStretchFactor(1, 1);
    setUpStatList(std::move(setup));
    connect(panel, &StatConditionsPanel::statisticRequested, this, &StatPanelWindow::onRunStatistics);
    connect(checkBox23, &QCheckBox::clicked, this, &StatPanelWindow::onGroupSubtotalsToggled);
}

void StatPanelWindow::prepareFirstShow()
{
    const QDate today = QDate::currentDate();
    panel_->setDefaultDates(today);
    // One `today` feeds both the pickers and the default condition, so they cannot straddle
    // midnight.
    ConditionText = DefaultStatCondition(today);
}

void StatPanelWindow::onRunStatistics()
{
    ConditionText = StatPanelCondition(panel_->values());
    StartApplyGridLayout();
}

void StatPanelWindow::onGroupSubtotalsToggled()
{
    StartApplyGridLayout();
}
