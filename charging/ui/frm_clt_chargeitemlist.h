#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QWidget>

#include <memory>

class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TFrm_Clt_ChargeitemList;
}

// 收费项目: the charge items (aa_chargeitem) of the office, a child window
// of the main window. A category tree (with the root "全部") and 全部 / 正常
// / 停用 filter the list, the search bar finds code, name, mnemonic code or
// remark; the grid shows one page (or every row) with the columns of the
// operator's layout "收费项目主项". 新增, 修改 and a double click open the
// charge-item editor, 删除 deletes the ticked rows one by one, the grid's
// menu refreshes (F5), exports and edits the layout.
//
// The numbered controls of forms/TFrm_Clt_ChargeitemList.ui and of the menus made here:
//   N1            menu
//   N2            menu
//   N6            menu
//   N8            menu
//   RadioButton1  全部
//   RadioButton2  正常
//   RadioButton3  停用
//   Splitter1     splitter
//   TreeView1     tree
//   cxGrid1       grid
class TFrm_Clt_ChargeitemList : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Clt_ChargeitemList(QWidget *parent = nullptr);
    ~TFrm_Clt_ChargeitemList() override;

    MemTable FDM_Master1; // the rows of the page shown

    ListController &list() { return list_; }
    // The category tree's rows again (刷新 of the tree's menu).
    void StartLoadTree();
    QMenu *treeMenu() const { return TreePop1; }
    // The grid's 批量更新 submenu (filled by the batch change).
    QMenu *batchMenu() const { return N2; }
    bool isBusy() const { return list_.isBusy(); }

    // --- the batch change (批量更新) of the ticked rows ------------------------
    QString BatchColumn;     // the aa_chargeitem column set
    int BatchValue = 0;      // the value written
    QString BatchTextColumn; // the list's column that shows the value's name, or ""
    QString BatchText;       // that name
    void onChangeCategory(); // 更新收费类别: the category tree in picker use
    void onChangeCycle();    // 更新收费周期
    void onChangeFormula();  // 更新收费公式
    void onChangeStepPlan(); // 更新阶梯方案
    void onChangeUseFlag();  // 更新收费标志
    // The chooser in `mode`, then the batch for `column`.
    void StartBatchChange(int mode, const QString &column);
    // Updates the ticked rows on a worker with the batch members.
    void BatchWorker();

private:
    void addBatchCommands();
    bool mayChangeInBatch() const;
    SqlCondition filterCondition() const;
    void openEditor(bool adding);

    std::unique_ptr<Ui::TFrm_Clt_ChargeitemList> ui;
    ListController list_{this, FDM_Master1};
    WindowWorkers treeWorkers_{this};
    QMenu *TreePop1 = nullptr;
    QMenu *N2 = nullptr;
};
