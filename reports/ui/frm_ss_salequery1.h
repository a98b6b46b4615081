#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class SaleLines;

namespace Ui {
class TFrm_SS_SaleQuery1;
}

// 单据查询: the receipts of the period chosen in the tree (今日 at first),
// newest first, page by page, searched in one of 19 modes, with the lines
// of the focused receipt below; 作废, 反作废 and 删除 of the ticked receipts on
// a worker (the refused ones listed afterwards), 修改单据, 复制单据, 操作日志,
// 发送短信, 打印, 导出数据 and 导出打印图片. A child window of the main window
// (command B_Y_BillCx).
//
// The numbered controls of forms/TFrm_SS_SaleQuery1.ui and of the menus made here:
//   N1             作废 (menu) -> onVoidReceipts
//   N2             反作废 (menu) -> onUnvoidReceipts
//   N5             menu
//   N7             发送短信 (menu) -> onSendSms
//   N8             修改单据 (menu) -> onModifyReceipt
//   N9             操作日志 (menu) -> onShowOperationLog
//   N11            复制单据 (menu) -> onCopyReceipt
//   N12            导出打印图片 (menu) -> onExportPrintImages
//   N13            menu
//   Refresh1       menu
//   AID_Detail1    busy spinner
//   SpeedButton19  打印 -> onPrintMenu
//   Splitter1      splitter
//   Splitter2      splitter
//   StatusBar1     pager
//   TreeView1      tree
//   cxGrid1        grid
//   cxGrid2        grid
class TFrm_SS_SaleQuery1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_SS_SaleQuery1(QWidget *parent = nullptr);
    ~TFrm_SS_SaleQuery1() override;

    MemTable FDM_Master1; // the receipts of the page
    MemTable FDM_Detail1; // the lines of CurrentSaleId()
    int StateMode = 0;    // of the last state walk: 0 void, 1 un-void, 2 delete
    int PrintStyleId = 0; // printcfgid of the style last chosen

    // The receipt whose lines are shown.
    qint64 CurrentSaleId() const;
    ListController &list() { return list_; }
    SaleLines &lines() { return *lines_; }
    Ui::TFrm_SS_SaleQuery1 *form() const { return ui.get(); }
    QAction *action(const QString &name) const; // N1, N2, N7, N11, N8, N9, N13, N12, N5, MenuItem1
    bool isBusy() const;

    // What 修改单据 opens (the receipt edit window, modally): answers
    // whether the receipt was saved. What 复制单据 opens: 收据开单 taking up
    // the pending copy. Replaceable for tests.
    std::function<int(QWidget *owner, int saleId, int billType)> OpenEditor;
    std::function<void()> OpenPrefilledReceipt;

    // The commands.
    void onVoidReceipts();     // 作废
    void onUnvoidReceipts();   // 反作废
    void SpBtDeleteClick();    // 删除
    void onModifyReceipt();    // 修改单据 (and a double click)
    void onCopyReceipt();      // 复制单据
    void onShowOperationLog(); // 操作日志
    void onSendSms();          // 发送短信
    void onPrintMenu();        // 打印: the menu of the print styles (PM_Print), read on a worker
    // Prints the ticked receipts (none ticked: the focused one) with the
    // style: one prepared report of all on a worker when printfixed is set,
    // else one print each, the last ticked first; each counted once.
    void PrintSelected(int styleId);
    // 导出打印图片: the export dialog, then the ticked receipts of the page
    // (none ticked: the focused one) as files.
    void onExportPrintImages();
    QMenu *printMenu() const { return PM_Print; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool allowed(const QString &right, const QString &action) const;
    void startChangeState(int mode);
    // (position, saleid) of the ticked rows, the last ticked first; none
    // ticked: the focused row; none without rows.
    QList<ListController::RowTarget> selectedReceipts() const;
    void ShowPrintMenu(const MemTable &styles);
    void startPrintCombined(const QList<ListController::RowTarget> &targets);
    QAction *addMenuItem(QMenu *menu, QAction *before, const char *name, const QString &text,
                         void (TFrm_SS_SaleQuery1::*slot)());

    std::unique_ptr<Ui::TFrm_SS_SaleQuery1> ui;
    ListController list_;
    SaleLines *lines_ = nullptr;
    QMenu *PM_Print = nullptr;
    bool shown_ = false;
};
