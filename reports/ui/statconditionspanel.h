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

    void SpeedButton26Click(); // 全勾: every condition ticked
    void SpeedButton27Click(); // 全清: every condition cleared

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
