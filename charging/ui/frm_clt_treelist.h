#pragma once
#include "shell/window/eventfilterguard.h"
#include "core/db/memtable.h"
#include "shell/dialogs/workerdialog.h"
#include "shell/tree/categorytree.h"

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TFrm_Clt_TreeList;
}

// The window of a category tree (aa_chargeitemtype 收费分类, aa_housetype
// 业主分类). Upkeep use: 新增同级, 新增下级, 修改 (through the node editor),
// 删除 and 全部删除, each with the table's rights. Picker use (PickMode): the
// root "全部" (id -1) above the nodes, no editing, 开始更新 or a double click
// picks the selected node. The tree loads on a worker behind the busy window.
//
// The numbered controls of forms/TFrm_Clt_TreeList.ui and of the menus made here:
//   AutoResfreshPop1  menu
//   N4                全部删除 (menu) -> onDeleteAll
//   N6                刷新 (menu) -> onRefresh
//   N8                展开全部 (menu) -> onExpandAll
//   N9                只显示第一级 (menu) -> onShowFirstLevel
//   SpBtAdd1          新增同级 -> onAddSibling
//   SpBtAdd2          新增下级 -> onAddChild
//   SpeedButton1      开始更新 -> onPickSelected
//   TreeView1         tree -> onPickNode
class TFrm_Clt_TreeList : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeList(QWidget *parent = nullptr);
    ~TFrm_Clt_TreeList() override;

    // Set by the opener before showing (the caption with setWindowTitle).
    QString TableName;
    QString KeyField;
    // Picker use; also hides the editing buttons and 全部删除 and shows 开始更新.
    void setPickMode(bool pick);
    bool PickMode = false;
    bool Picked = false; // a node was picked; its record is pickedNode()

    MemTable FDM_Master1; // the rows of the last load
    // The selected node (nothing selected: none).
    QTreeWidgetItem *selectedNode() const;
    std::optional<NodeData> pickedNode() const;

    // (Re)loads the tree on a worker.
    void StartLoadTree();

    void onAddSibling();     // 新增同级
    void onAddChild();       // 新增下级
    void SpBtEditClick();    // 修改
    void SpBtDeleteClick();  // 删除
    void onDeleteAll();      // 全部删除
    void onRefresh();        // 刷新 (F5)
    void onExpandAll();      // 展开全部
    void onShowFirstLevel(); // 只显示第一级
    void onPickNode();
    void onPickSelected(); // 开始更新

    QMenu *popupMenu() const { return AutoResfreshPop1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addNode(int mode);
    // Shows the node editor; reloads after a save.
    void runEditor(int mode, int parentId, const NodeData *node);
    bool allowed(int action) const;

    std::unique_ptr<Ui::TFrm_Clt_TreeList> ui;
    QMenu *AutoResfreshPop1 = nullptr;
    QAction *N4 = nullptr;
    bool shownOnce_ = false;
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};

// Picker use as one call: shows the tree of `table` (key column `keyField`)
// under `caption` with the root "全部"; the picked node (id -1 for the root),
// or nothing when the window was closed without a pick.
std::optional<NodeData> PickCategory(QWidget *owner, const QString &table, const QString &keyField,
                                     const QString &caption);

// The minimum size of the window; a smaller size snaps back to it.
inline constexpr int kTreeListMinWidth = 470;
inline constexpr int kTreeListMinHeight = 500;
