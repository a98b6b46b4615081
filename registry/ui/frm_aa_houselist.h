#pragma once
#include "core/db/memtable.h"
#include "registry/houselist.h"
#include "shell/window/listcontroller.h"
#include "shell/window/windowworkers.h"

#include <QWidget>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TFrm_AA_HouseList;
}

// 业主目录: the houses of the chosen category and use flag, page by page,
// with the search box, and the charge items of the current house below.
// 新增 and 修改 open the house editor; 删除 and the batch updates (category,
// house state, use flag) work row by row on a worker and list the refused
// rows. A child window of the main window (command B_B_HouseList).
//
// The numbered controls of forms/TFrm_AA_HouseList.ui and of the menus made here:
//   N2            menu
//   N3            menu -> onChangeHouseState
//   N20           menu -> onChangeCategory
//   N21           menu -> onChangeUseFlag
//   AID_Detail1   busy spinner
//   ComboBox1     list
//   RadioButton1  全部
//   RadioButton2  未停用
//   RadioButton3  已停用
//   TreeView1     tree
//   cxGrid1       grid
//   cxGrid2       grid
class TFrm_AA_HouseList : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_AA_HouseList(QWidget *parent = nullptr);
    ~TFrm_AA_HouseList() override;

    MemTable FDM_Master1; // the houses of the page
    MemTable FDM_Detail1; // the charge items of CurHouseId
    qint64 CurHouseId = 0;
    HousePatch Patch; // the running (or last) batch update

    ListController &list() { return list_; }
    Ui::TFrm_AA_HouseList *form() const { return ui.get(); }
    QAction *action(const char *name) const; // N2, N20, N3, N21
    bool isBusy() const;

    // The commands.
    void onChangeCategory();   // 更新业主类别 (the category picker)
    void onChangeHouseState(); // 更新物业状态 (the chooser)
    void onChangeUseFlag();    // 更新业主标志 (the chooser)
    // Writes Patch to the selected houses on a worker (the current row when
    // none is ticked), keeping the rows in step.
    void StartBatchUpdate();
    void StartLoadChargeItems();
    void StartLoadHouseTypes();

protected:
    void showEvent(QShowEvent *event) override;

private:
    SqlCondition currentFilter() const;
    void openEditor(bool adding);
    void batchUpdateField(int mode, const QString &column);
    void currentHouseChanged();
    void applyPatchToRow(qint64 houseId);
    bool mayChange();

    std::unique_ptr<Ui::TFrm_AA_HouseList> ui;
    ListController list_;
    WindowWorkers detailWorkers_;
    QMenu *TreePop1 = nullptr;
    QMenu *N2 = nullptr;
    QAction *N20 = nullptr, *N3 = nullptr, *N21 = nullptr;
    bool shown_ = false;
};
