#pragma once
// What the three statistics windows (单据明细统计, 单据汇总统计, 业主欠费明细统计)
// share: the list base with the set-up and load workers behind the busy
// window (layout, columns on the UI thread, then every row into a fresh
// table swapped in, sorting cleared, all groups expanded), the grid's menu
// 刷新 (F5) / 收拢 / 展开 / 表格列配置, export under its right, 退出 and Esc.
#include "core/db/memtable.h"
#include "reports/statstatements.h"
#include "shell/window/listcontroller.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;

class StatListWindow : public QWidget {
    Q_OBJECT
public:
    ~StatListWindow() override;

    MemTable FDM_Master1; // the rows shown

    DataGrid *grid() const { return list_.grid(); }
    QMenu *gridMenu() const { return menu_; }
    bool isBusy() const { return list_.isBusy(); }
    // The statement of the last load.
    const StatStatement &lastStatement() const { return last_; }

    void onRefresh();            // 刷新: the rows again, layout and condition kept
    void onCollapseAll();        // 收拢
    void onExpandAll();          // 展开
    void onEditLayout();         // 表格列配置
    void onExportRows();         // 导出
    void StartApplyGridLayout(); // layout, columns, then the rows

signals:
    // A load (set-up and rows, or rows) has ended.
    void loadFinished();

protected:
    explicit StatListWindow(QWidget *parent);

    struct Setup {
        DataGrid *grid = nullptr;
        QAbstractButton *exportButton = nullptr; // 导出
        QAbstractButton *closeButton = nullptr;  // 退出
        QString gridName;
        QString exportRight;  // "0101306"
        QString rightsPath;   // "员工目录->员工资料->单据明细统计" (refusal text)
        // 刷新, and 收拢 / 展开 when the list groups.
        QAction *refresh = nullptr, *collapse = nullptr, *expand = nullptr, *layout = nullptr;
        // The statement of the next load, built on the UI thread (titles
        // and inputs read there).
        std::function<StatStatement()> statement;
        // Grouping and column touches before the columns are built.
        std::function<void(const QVector<GridLayoutRow> &rows, GridSetupOptions &options)> prepareColumns;
        // After each load, once the rows are shown.
        std::function<void()> afterLoad;
    };
    // The form's controls by their names: cxGrid1, 导出 SpeedButton2, 退出
    // SpBtClose and the actions Refresh1, N2, N3, N5 (those it has).
    Setup formSetup();
    // After the form's setupUi: binds the grid, the buttons and the menu.
    void setUpStatList(Setup setup);
    // The layout rows the columns were last built from.
    const QVector<GridLayoutRow> &layoutRows() const { return layoutRows_; }
    // Before the first layout and load (default dates and condition).
    virtual void prepareFirstShow() {}

    void showEvent(QShowEvent *event) override;

private:
    ListController list_;
    QMenu *menu_ = nullptr;
    QVector<GridLayoutRow> layoutRows_;
    StatStatement last_;
    bool shown_ = false;
};
