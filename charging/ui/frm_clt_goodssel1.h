#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QDialog>

#include <memory>

class QMenu;

namespace Ui {
class TFrm_Clt_GoodsSel1;
}

// 批量选择收费项目: picks several charge items at once into a host's line
// table (the receipt lines). The items in use, by category (a tree with
// the root "全部") and keyword, one page at a time; 选择 inserts a line for
// every ticked item that is not yet a line of the table, at the table's
// current position, posted through the table's own before-post rule, and
// closes unless 连续选择 is ticked. 新增 and 修改 (the grid's menu) open the
// charge-item editor.
//
// The numbered controls of forms/TFrm_Clt_GoodsSel1.ui and of the menus made here:
//   N1            menu
//   N3            menu
//   N4            menu
//   N6            menu
//   CheckBox1     连续选择
//   Edit1         box
//   Panel4        pager
//   SpeedButton1  查询
//   Splitter1     splitter
//   ToolButton1   选择 -> onPickItems
//   ToolButton4   退出
//   ToolButton7   新增
//   ToolButton8   修改
//   TreeView1     tree
//   cxGrid1       grid
class TFrm_Clt_GoodsSel1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_GoodsSel1(QWidget *parent = nullptr);
    ~TFrm_Clt_GoodsSel1() override;

    // The host's line table: the only thing the picker writes to.
    MemTable *TargetDataSet = nullptr;
    MemTable FDM_Master1; // the page of charge items shown

    void onPickItems(); // 选择
    void StartLoadTree();
    ListController &list() { return list_; }
    bool isBusy() const { return list_.isBusy(); }
    QMenu *gridMenu() const { return list_.gridMenu(); }

private:
    std::unique_ptr<Ui::TFrm_Clt_GoodsSel1> ui;
    ListController list_{this, FDM_Master1};
    WindowWorkers treeWorkers_{this};
    MemTable scratch_; // the formula name of a line
};

// Opens the picker over `owner` on the host's line table (modal).
void RunChargeItemPicker(QWidget *owner, MemTable *lines);
