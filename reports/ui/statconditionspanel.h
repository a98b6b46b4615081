#pragma once
#include "reports/statconditions.h"

#include <QWidget>

#include <memory>

namespace Ui {
class StatConditionsPanel;
}
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;

// A hidden panel (PL_TwoQuery, PL_OneQuery) of `owner` that carries a lookup
// frame into its boxes' drop-downs.
QWidget *LookupPanel(QWidget *owner, const QString &name, QWidget *frame, int width);

// The conditions panel (Panel5) of 单据明细统计 and 单据汇总统计: three tabs of
// twenty conditions with the staff, house and dictionary lookups behind
// their boxes, the choice of statistic (RadioGroup1), 全勾, 全清 and 统计.
// The window keeps the condition; the panel only says what its controls hold.
//
// The numbered controls of forms/StatConditionsPanel.ui:
//   CheckBox1        开单日期：
//   CheckBox2        业务员：
//   CheckBox3        业主姓名：
//   CheckBox4        单据编号：
//   CheckBox5        开单人：
//   CheckBox6        主管：
//   CheckBox7        业务部门：
//   CheckBox8        联系人：
//   CheckBox9        作废日期：
//   CheckBox10       联系电话：
//   CheckBox11       会计：
//   CheckBox12       收款人：
//   CheckBox13       门牌号：
//   CheckBox14       单据状态：
//   CheckBox15       收款方式：
//   CheckBox16       收据备注：
//   CheckBox17       收费编号：
//   CheckBox18       收费名称：
//   CheckBox19       收据说明：
//   CheckBox20       收费区间：
//   DateTimePicker1  first (date)
//   DateTimePicker2  至 (date)
//   DateTimePicker3  first (date)
//   DateTimePicker4  至 (date)
//   Edit1            box
//   Edit2            box
//   Edit3            box
//   Edit5            box
//   Edit6            box
//   Edit7            box
//   Edit8            box
//   Panel1           panel
//   Panel7           panel
//   Panel8           panel
//   RadioGroup1      统计类型 (RadioGroup)
//   SpeedButton3     统计
//   SpeedButton26    全勾 -> onTickAll
//   SpeedButton27    全清 -> onClearTicks
class StatConditionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatConditionsPanel(QWidget *parent = nullptr);
    ~StatConditionsPanel() override;

    // The statistics of RadioGroup1 (the first one chosen).
    void setStatisticItems(const QStringList &items);
    int statistic() const;
    QString statisticText() const;

    // The dates of a window opened on `today` (first of the month to today).
    void setDefaultDates(const QDate &today);
    // The controls as 统计 reads them.
    StatPanelValues values() const;

    void onTickAll();    // 全勾: every condition ticked
    void onClearTicks(); // 全清: every condition cleared

    TFrm_AA_TwoQuery *twoQuery() const { return twoQuery_; }
    TFrm_AA_OneQuery *oneQuery() const { return oneQuery_; }

signals:
    // 统计 was pressed.
    void statisticRequested();

private:
    void setUpLookups();

    std::unique_ptr<Ui::StatConditionsPanel> ui;
    QWidget *PL_TwoQuery = nullptr;
    QWidget *PL_OneQuery = nullptr;
    TFrm_AA_TwoQuery *twoQuery_ = nullptr;
    TFrm_AA_OneQuery *oneQuery_ = nullptr;
};
