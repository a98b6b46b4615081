#pragma once
#include <QFrame>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <optional>

#include "core/db/dataaccess.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/tree/categorytree.h"

class ActivityIndicator;
class QMenu;
class MemTable;
class QToolButton;
class QTreeWidget;
class WindowWorkers;

// The folder icon of category nodes.
QIcon CategoryNodeIcon();

// Loads the rows of a category table (aa_chargeitemtype, aa_housetype) on
// the window's workers, without a busy window, into a table of its own and
// fills `tree` with them on the UI thread (FillTreeFromDataSet; with
// addRoot the root "全部", id -1, above the nodes). The indicator, when
// given, spins while the rows load. A failed load leaves the tree as it was.
// `done` runs on the UI thread after a fill.
void LoadCategoryTree(WindowWorkers &workers, QTreeWidget *tree, const QString &table, const QString &keyField,
                      bool addRoot, ActivityIndicator *indicator = nullptr, std::function<void()> done = {});

// The selected node of a list's category tree, unless it is the root
// "全部" (or nothing is selected).
std::optional<NodeData> SelectedCategory(const QTreeWidget *tree);
// The condition of a list filtered by its tree: the selected category with
// all its sub-categories (`levelColumn` like the node's level code + "%",
// bound); empty without a category.
SqlCondition CategoryCondition(const QTreeWidget *tree, const QString &levelColumn);
// The popup menu of a list's category tree (TreePop1): MenuItem13 "刷新"
// (runs `reload`), MenuItem16 "展开" and MenuItem17 "收拢" (every node);
// shown by a right click in the tree.
QMenu *AddCategoryTreeMenu(QWidget *owner, QTreeWidget *tree, std::function<void()> reload);

// The drop-down panel of a category box (PL_TreeView): the category tree
// with the root "全部" (TreeView1, "双击或回车选择类别......") and a bar with
// 清空数据 (SpBtClear) and 退出 (SpBtClose). It is lent to a PopupEditBox by
// LookupPopup while the box is dropped down.
//
// - Enter or a double click picks the selected node: a category puts its
//   name into the box and its id into the box's tag, the root "全部" clears
//   the box (tag 0); then `picked` is emitted, where the host moves the
//   focus on (which closes the drop-down). With no node selected the box
//   is left alone, and `picked` is emitted all the same.
// - 清空数据 clears the box and closes as 退出 does.
// - 退出 closes the drop-down and puts the caret at the end of the box.
class CategoryPopupPanel : public QFrame {
    Q_OBJECT
public:
    explicit CategoryPopupPanel(QWidget *parent = nullptr);

    // The box this panel drops down from.
    void attach(PopupEditBox *box);
    PopupEditBox *box() const { return box_; }
    QTreeWidget *tree() const { return tree_; }

    void onPickNode(); // also Enter in the tree
    void SpBtClearClick();
    void SpBtCloseClick();

signals:
    void picked();

private:
    QTreeWidget *tree_;
    QToolButton *clear_;
    QToolButton *close_;
    QPointer<PopupEditBox> box_;
};
