/*
 * Shows one category table as a tree and lets the user add, rename or delete nodes, or pick one in
 * pick mode. StartLoadTree reads the table on the dialog's workers and rebuilds the tree from
 * FDM_Master1. Add and edit pass through allowed and then runEditor, which reloads the tree only
 * when the editor reports Saved. Deletes also run on workers, but they remove the node, or clear
 * the tree, locally instead of reloading. PickCategory sets TableName, KeyField and pick mode
 * before exec and reads pickedNode afterwards.
 */
#include "charging/ui/frm_clt_treelist.h"

#include "ui_TFrm_Clt_TreeList.h"

#include "charging/categories.h"
#include "charging/ui/frm_clt_treeedit1.h"
#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const QString kDeleteQuestion = QStringLiteral("是否确定删除数据？");
const QString kDeleteAllQuestion = QStringLiteral("是否确定删除所有数据？");
const QString kHasChildren = QStringLiteral("该类别包含下级分类，请先删除下级分类！");
const QString kChooseFirst = QStringLiteral("请先选择类别！");

QAction *MenuAction(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// The id of the node's parent in the tree; -1 at the top level (and below
// the root "全部").
int ParentIdOf(const QTreeWidgetItem *node)
{
    return node->parent() ? NodeDataOf(node->parent()).id : -1;
}

} // namespace

TFrm_Clt_TreeList::TFrm_Clt_TreeList(QWidget *parent)
    : WorkerDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_TreeList>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    // The minimum size is also the starting size, and resizeEvent enforces it again.
    setMinimumSize(kTreeListMinWidth, kTreeListMinHeight);
    resize(kTreeListMinWidth, kTreeListMinHeight);
    ui->SpeedButton1->hide();

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    QAction *n6 = MenuAction(AutoResfreshPop1, "N6", QStringLiteral("刷新"));
    n6->setShortcut(QKeySequence(Qt::Key_F5));
    // With a window shortcut context and the action added to the dialog itself, F5 works anywhere
    // in the window, not only while the menu is open.
    n6->setShortcutContext(Qt::WindowShortcut);
    addAction(n6); // F5 also without the menu
    // N4 is kept as a member so that setPickMode can hide 全部删除.
    N4 = MenuAction(AutoResfreshPop1, "N4", QStringLiteral("全部删除"));
    AutoResfreshPop1->addSeparator();
    QAction *n8 = MenuAction(AutoResfreshPop1, "N8", QStringLiteral("展开全部"));
    QAction *n9 = MenuAction(AutoResfreshPop1, "N9", QStringLiteral("只显示第一级"));
    connect(n6, &QAction::triggered, this, &TFrm_Clt_TreeList::onRefresh);
    connect(N4, &QAction::triggered, this, &TFrm_Clt_TreeList::onDeleteAll);
    connect(n8, &QAction::triggered, this, &TFrm_Clt_TreeList::onExpandAll);
    connect(n9, &QAction::triggered, this, &TFrm_Clt_TreeList::onShowFirstLevel);
    connect(ui->TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { AutoResfreshPop1->popup(ui->TreeView1->viewport()->mapToGlobal(at)); });

    connect(ui->SpBtAdd1, &QToolButton::clicked, this, &TFrm_Clt_TreeList::onAddSibling);
    connect(ui->SpBtAdd2, &QToolButton::clicked, this, &TFrm_Clt_TreeList::onAddChild);
    connect(ui->SpBtEdit, &QToolButton::clicked, this, &TFrm_Clt_TreeList::SpBtEditClick);
    connect(ui->SpBtDelete, &QToolButton::clicked, this, &TFrm_Clt_TreeList::SpBtDeleteClick);
    connect(ui->SpBtClose, &QToolButton::clicked, this, &QDialog::close);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_TreeList::onPickSelected);
    // a double click anywhere in the tree, on a node or beside the nodes
    ui->TreeView1->viewport()->installEventFilter(this);
}

TFrm_Clt_TreeList::~TFrm_Clt_TreeList() = default;

void TFrm_Clt_TreeList::setPickMode(bool pick)
{
    PickMode = pick;
    // In pick mode, the four editing buttons and 全部删除 are hidden and 选择 is shown; 刷新 and the
    // expand entries stay.
    for (QWidget *w : {static_cast<QWidget *>(ui->SpBtAdd1), static_cast<QWidget *>(ui->SpBtAdd2),
                       static_cast<QWidget *>(ui->SpBtEdit), static_cast<QWidget *>(ui->SpBtDelete)})
        w->setVisible(!pick);
    N4->setVisible(!pick);
    ui->SpeedButton1->setVisible(pick);
}

QTreeWidgetItem *TFrm_Clt_TreeList::selectedNode() const
{
    const QList<QTreeWidgetItem *> selected = ui->TreeView1->selectedItems();
    // Only the first selected item counts; with no selection, callers get nullptr.
    return selected.isEmpty() ? nullptr : selected.first();
}

std::optional<NodeData> TFrm_Clt_TreeList::pickedNode() const
{
    // Picked is set only in onPickNode just before accept. A dialog closed any other way therefore
    // yields no node, even if something is selected.
    if (!Picked || !selectedNode())
        return std::nullopt;
    return NodeDataOf(selectedNode());
}

bool TFrm_Clt_TreeList::eventFilter(QObject *watched, QEvent *event)
{
    // The filter watches the viewport because mouse events arrive there. A double click beside the
    // nodes keeps the current item and still tries to pick it.
    if (watched == ui->TreeView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // the node under the pointer is the one double-clicked, whatever the
        // view has made of the clicks before
        if (QTreeWidgetItem *item = ui->TreeView1->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint()))
            ui->TreeView1->setCurrentItem(item);
        // Outside pick mode, onPickNode returns at once, so the double click only reaches the
        // tree.
        onPickNode();
    }
    // The event is passed on, so the tree still gets its own double-click handling.
    return WorkerDialog::eventFilter(watched, event);
}

void TFrm_Clt_TreeList::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The tree loads on the first show, which comes after the opener has set TableName, KeyField
    // and the pick mode.
    StartLoadTree();
}

void TFrm_Clt_TreeList::resizeEvent(QResizeEvent *event)
{
    WorkerDialog::resizeEvent(event);
    // A dimension below the minimum is raised to it, and the other dimension is kept.
    if (width() < kTreeListMinWidth || height() < kTreeListMinHeight)
        resize(std::max(width(), kTreeListMinWidth), std::max(height(), kTreeListMinHeight));
}

void TFrm_Clt_TreeList::StartLoadTree()
{
    // The table name is captured by value for the worker function rather than read from the
    // dialog.
    const QString table = TableName;
    workers().load<MemTable>(
        gWaitTextLoading,
        [table](MemTable &rows) { LoadCategoryRows(rows, table); },
        [this](MemTable &rows) {
            if (!rows.isActive())
                return; // a failed load leaves the tree as it was
            FDM_Master1.swapContents(rows);
            try {
                FillTreeFromDataSet(FDM_Master1, PickMode, ui->TreeView1, KeyField,
                                    QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon)));
            } catch (const std::exception &) {
                // rows without the tree's columns: the nodes made so far stay
            }
        });
}

bool TFrm_Clt_TreeList::allowed(int action) const
{
    // The int is converted back to a CategoryAction, and the refusal text comes from the same
    // table's rules.
    const auto a = CategoryAction(action);
    if (MayChangeCategories(TableName, a))
        return true;
    ShowInfoBox(CategoryRefusalText(TableName, a));
    return false;
}

void TFrm_Clt_TreeList::runEditor(int mode, int parentId, const NodeData *node)
{
    TFrm_Clt_TreeEdit1 editor(this);
    editor.Mode = mode;
    editor.ParentId = parentId;
    editor.TableName = TableName;
    editor.KeyField = KeyField;
    if (node) {
        editor.NodeId = node->id;
        editor.setNode(node->name, node->tableCode);
    }
    editor.exec();
    // Only a save that wrote something reloads the whole tree; a cancelled editor leaves the tree
    // untouched.
    if (editor.Saved)
        StartLoadTree();
}

void TFrm_Clt_TreeList::addNode(int mode)
{
    if (!allowed(int(CategoryAction::Add)))
        return;
    // With no selection, the new node goes to the top level (-1) in both modes.
    int parentId = -1;
    if (const QTreeWidgetItem *selected = selectedNode()) {
        const NodeData d = NodeDataOf(selected);
        // a sibling goes under the selected node's parent (none at the top
        // level); a child under the node itself
        parentId = mode == 0 ? ParentIdOf(selected) : d.id;
    }
    runEditor(mode, parentId, nullptr);
}

void TFrm_Clt_TreeList::onAddSibling()
{
    addNode(0);
}

void TFrm_Clt_TreeList::onAddChild()
{
    addNode(1);
}

void TFrm_Clt_TreeList::SpBtEditClick()
{
    if (!allowed(int(CategoryAction::Edit)))
        return;
    const QTreeWidgetItem *selected = selectedNode();
    if (!selected)
        return;
    const NodeData d = NodeDataOf(selected);
    if (d.id == -1)
        return; // the root "全部" is no record
    runEditor(2, ParentIdOf(selected), &d);
}

void TFrm_Clt_TreeList::SpBtDeleteClick()
{
    if (!allowed(int(CategoryAction::Delete)))
        return;
    QTreeWidgetItem *selected = selectedNode();
    // The question is asked before the child check, so a node with children is refused only after
    // the user answers Yes.
    if (!selected || !AskYesNo(this, kDeleteQuestion))
        return;
    if (selected->childCount() > 0) {
        ShowInfoBox(kHasChildren);
        return;
    }
    const NodeData d = NodeDataOf(selected);
    // The root 全部 carries id -1 and is never sent for deletion.
    if (d.id == -1)
        return;
    // These values are copied for the worker function.
    const QString table = TableName, keyField = KeyField;
    const int id = d.id;
    workers().run<QString>(
        gWaitTextDeleting, [table, keyField, id] { return DeleteCategoryNode(table, keyField, id); },
        [this, id](const QString &result) {
            if (!result.isEmpty()) {
                ShowInfoBox(result);
                return;
            }
            // the node deleted, found again by its id (the tree was not reloaded meanwhile: the window was disabled)
            for (QTreeWidgetItemIterator it(ui->TreeView1); *it; ++it)
                if (NodeDataOf(*it).id == id) {
                    // Deleting the item removes it from the tree. The loop stops at once, because
                    // the iterator must not move past a deleted item.
                    delete *it;
                    break;
                }
        });
}

void TFrm_Clt_TreeList::onDeleteAll()
{
    if (!allowed(int(CategoryAction::Delete)))
        return;
    if (!AskYesNo(this, kDeleteAllQuestion))
        return;
    const QString table = TableName;
    workers().run<QString>(
        gWaitTextDeleting, [table] { return DeleteAllCategoryNodes(table); },
        [this](const QString &result) {
            if (!result.isEmpty()) {
                ShowInfoBox(result);
                return;
            }
            // The tree is cleared locally instead of reloaded, and stays empty until 刷新.
            ui->TreeView1->clear();
        });
}

void TFrm_Clt_TreeList::onRefresh()
{
    StartLoadTree();
}

void TFrm_Clt_TreeList::onExpandAll()
{
    ui->TreeView1->expandAll();
}

void TFrm_Clt_TreeList::onShowFirstLevel()
{
    ui->TreeView1->collapseAll();
}

void TFrm_Clt_TreeList::onPickNode()
{
    // Outside pick mode, neither a double click nor the 选择 button accepts the dialog.
    if (!PickMode)
        return;
    if (!selectedNode()) {
        ShowInfoBox(kChooseFirst);
        return;
    }
    // Picked is set before accept, so pickedNode can report the selection after exec returns.
    Picked = true;
    accept();
}

void TFrm_Clt_TreeList::onPickSelected()
{
    onPickNode();
}

std::optional<NodeData> PickCategory(QWidget *owner, const QString &table, const QString &keyField,
                                     const QString &caption)
{
    TFrm_Clt_TreeList w(owner);
    w.TableName = table;
    w.KeyField = keyField;
    w.setWindowTitle(caption);
    // Pick mode is set before exec, so the first show loads the tree with PickMode already passed
    // to FillTreeFromDataSet.
    w.setPickMode(true);
    w.exec();
    // The result is empty when the dialog closed without a pick.
    return w.pickedNode();
}
