#pragma once
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "shell/window/windowworkers.h"

#include <QDialog>
#include <QMetaType>

#include <memory>
#include <optional>

class ListController;
class QMenu;

namespace Ui {
class TFrm_Clt_StepItemList;
}

// The record each plan node of the tree carries.
struct MyRec {
    int id = 0; // stepid
    QString name;
};
Q_DECLARE_METATYPE(MyRec)

// 阶梯方案: the plans in use (their names are dictionary entries of 阶梯名称)
// in a flat tree on the left, the tiers of the selected plan on the right
// (全部 / 正常 / 停用 by their stop flag, by 起始值). 新增 and 修改 open the
// tier editor, which writes the saved tier into the grid itself; 删除 deletes
// the ticked tiers one by one and lists those it could not; the grid's menu
// has 刷新 (F5) and 导出数据. Rights 0100203-0100206.
//
// The numbered controls of forms/TFrm_Clt_StepItemList.ui and of the menus made here:
//   MenuItem13    menu
//   MenuItem16    menu
//   MenuItem17    menu
//   PopupMenu1    menu
//   RadioButton1  全部
//   RadioButton2  正常
//   RadioButton3  停用
//   TreeView1     tree -> onPlanChosen
//   cxGrid1       grid
class TFrm_Clt_StepItemList : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_StepItemList(QWidget *parent = nullptr);
    ~TFrm_Clt_StepItemList() override;

    MemTable FDM_Step;    // the plans of the last load
    MemTable FDM_Master1; // the tiers shown
    ListController &list() const { return *list_; }
    QMenu *treeMenu() const { return PopupMenu1; }

    // The plans again (on a worker, the indicator turning meanwhile); then
    // the first plan is selected and its tiers load.
    void StartLoadPlans();
    // The tree from the loaded plans: one node per plan with its MyRec.
    void FillPlanTree(MemTable &plans);
    // A plan chosen: its tiers load.
    void onPlanChosen();
    // The tiers of the selected plan again, behind the busy window.
    void StartLoadTiers();
    // The tiers the grid lists: the radio buttons' stop flag and the
    // selected plan (none: stepid 0, no row).
    SqlCondition BuildTierCondition() const;
    // 删除 of the ticked tiers (with its right and question).
    void DeleteSelectedTiers();

    // The selected plan's record, if a plan is selected.
    std::optional<MyRec> selectedPlan() const;
    bool plansLoading() const { return planWorkers_.isBusy(); }
    bool isBusy() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool planChosen() const;
    void openEditor(bool adding);

    std::unique_ptr<Ui::TFrm_Clt_StepItemList> ui;
    std::unique_ptr<ListController> list_;
    QMenu *PopupMenu1 = nullptr;
    WindowWorkers planWorkers_{this};
    bool shownOnce_ = false;
};
