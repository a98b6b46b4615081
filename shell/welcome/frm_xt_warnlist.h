#pragma once
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TFrm_XT_WarnList;
}
class DataGrid;
class QMenu;

// The reminder list "系统提醒" in one of five kinds (5 收费提醒, 6 合同提醒,
// 7 生日提醒, 8 业主提醒, 9 押金余额), opened modally by the welcome page after
// it set WarnType. Shows the grid layout of the kind and the rows of its
// condition; from here the operator exports the list, sends reminder SMS to
// the selected rows and, for the charge, contract and owner kinds, turns the
// current row into a new receipt.
//
// The numbered controls of forms/TFrm_XT_WarnList.ui:
//   DateTimePicker1  today (date)
//   Label2           收费状态：
//   N6               刷新 -> onRefresh
//   N8               表格列配置 -> onEditLayout
//   Panel18          panel
//   SpeedButton1     发送提醒短信 -> onSendReminderSms
//   SpeedButton2     导出 -> onExportRows
//   SpeedButton3     转入开单 -> onOpenReceipt
//   SpeedButton28    查询 -> onSearch
//   Splitter1        splitter
//   cxGrid1          grid
class TFrm_XT_WarnList : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_XT_WarnList(QWidget *parent = nullptr);
    ~TFrm_XT_WarnList() override;

    int WarnType = 0;  // set by the opener before showing
    QString GridName;  // the grid layout of the kind
    // The condition of the last load; for the charge kind kept between loads
    // (the first condition, or the last one of 查询).
    SqlCondition Condition;

    MemTable FDM_Master1; // the rows shown

    // Opens the receipt window with the pending pre-fill request; by default
    // the main window's OpenPrefilledReceipt.
    std::function<void()> OpenPrefilledReceipt;

    DataGrid *grid() const;
    QMenu *gridMenu() const { return gridMenu_; }
    bool isBusy() const { return list_.isBusy(); }

    void StartLoadLayout(); // layout, then data
    void StartLoadData();   // data with the current condition and inputs

    // The buttons and menu items.
    void onSendReminderSms(); // 发送提醒短信
    void onExportRows();      // 导出
    void onOpenReceipt();     // 转入开单
    void onSearch();          // 查询
    void onRefresh();         // 刷新
    void onEditLayout();      // 表格列配置

    // Every way of closing (退出, Esc, the close button) ends here.
    void done(int result) override;

signals:
    // A load (layout and data, or data) has ended.
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void SetUpKind();
    SqlCondition CurrentCondition();
    void PrepareColumns(const QVector<GridLayoutRow> &rows, GridSetupOptions &options) const;
    void AfterColumns(const QVector<GridLayoutRow> &rows);

    std::unique_ptr<Ui::TFrm_XT_WarnList> ui;
    QMenu *gridMenu_ = nullptr;
    ListController list_{this, FDM_Master1};
    bool shownOnce_ = false;
    bool queryPending_ = false; // 查询 was clicked: the next charge load takes the picker's date
};

// The batch SMS window of the SMS notices (TFrm_SM_Send2), registered by
// them at start-up: shows it modally, owned by `owner`, for the selected
// rows of `grid` (each found in `table` by the key field of the kind) with
// the reminder kind as its source kind.
using ReminderSmsWindow = std::function<void(QWidget *owner, DataGrid *grid, MemTable *table, int kind)>;
void RegisterReminderSmsWindow(ReminderSmsWindow window);
// The registered batch SMS window (empty until the SMS windows register
// it). The receipt query's 发送短信 opens it the same way with kind 3 (its
// grid, its rows, key saleid), after checking 0101603 and that it has rows.
ReminderSmsWindow RegisteredReminderSmsWindow();
