/*
 * Loads a category table into a QTreeWidget in the background and reads the selected category
 * back, either as a node record or as a level-code prefix condition. It also attaches a refresh,
 * expand and collapse context menu to such a tree, and provides the drop-down panel that lends a
 * tree to a PopupEditBox. LoadCategoryTree runs the query through the window's workers and fills
 * the tree with FillTreeFromDataSet, and CategoryCondition builds on SelectedCategory. The panel
 * writes the picked node into the attached box's tag and text and then closes through
 * LookupPopup::closeHolding. Because box_ is a QPointer, a box destroyed while attached is skipped
 * rather than touched.
 */
#include "shell/tree/categorypopup.h"

#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "shell/dialogs/activityindicator.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/tree/categorytree.h"
#include "shell/window/windowworkers.h"

#include <QApplication>
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QIcon CategoryNodeIcon()
{
    // Falls back to the style's standard directory icon when the current icon theme has no
    // "folder" icon.
    return QIcon::fromTheme(QStringLiteral("folder"), QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}

void LoadCategoryTree(WindowWorkers &workers, QTreeWidget *tree, const QString &table, const QString &keyField,
                      bool addRoot, ActivityIndicator *indicator, std::function<void()> done)
{
    if (indicator) {
        indicator->show();
        indicator->start();
    }
    // The tree and the indicator may be destroyed before the worker's callbacks run, so the
    // callbacks hold QPointers and test them before any use.
    QPointer<QTreeWidget> target(tree);
    QPointer<ActivityIndicator> spinner(indicator);
    // The first callback runs the query into rows, the second fills the tree from them, and the
    // third only stops and hides the spinner.
    workers.load<MemTable>(
        QString(),
        [table](MemTable &rows) {
            // Every column of the table is ordered by tablecode ascending, and since nesting keeps
            // row order, siblings appear in tablecode order.
            OpenQueryToMemTable(rows, kQueryAll, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, {});
        },
        [target, keyField, addRoot, done](MemTable &rows) {
            // A null target means the tree was destroyed, and an inactive table means the query
            // failed; either way nothing is filled and done is not called.
            if (!target || !rows.isActive())
                return; // a failed load leaves the tree as it was
            // FillTreeFromDataSet nests what it added and then rethrows; swallowing the exception
            // here lets done run even after a fill that was cut short.
            try {
                FillTreeFromDataSet(rows, addRoot, target, keyField, CategoryNodeIcon());
            } catch (const std::exception &) {
                // rows without the tree's columns: the nodes made so far stay
            }
            if (done)
                done();
        },
        [spinner] {
            if (spinner) {
                spinner->stop();
                spinner->hide();
            }
        });
}

std::optional<NodeData> SelectedCategory(const QTreeWidget *tree)
{
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    // Only the first selected item counts, and any id of 0 or below (the root "全部" has -1) is
    // treated as no category.
    if (selected.isEmpty() || NodeDataOf(selected.first()).id <= 0)
        return std::nullopt;
    return NodeDataOf(selected.first());
}

SqlCondition CategoryCondition(const QTreeWidget *tree, const QString &levelColumn)
{
    const std::optional<NodeData> node = SelectedCategory(tree);
    if (!node)
        return {};
    // For example, a node with level code "0102" gives "levelColumn like ?" bound to "0102%",
    // which matches that node and every level code that starts with it.
    return SqlCondition(levelColumn + QStringLiteral(" like ?"), {node->levelCode + QStringLiteral("%")});
}

QMenu *AddCategoryTreeMenu(QWidget *owner, QTreeWidget *tree, std::function<void()> reload)
{
    // Parented to owner, so the menu is deleted along with owner.
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("TreePop1"));
    const auto add = [menu](const char *name, const QString &text) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // reload is moved into the slot, and owner is the context object, so the connection ends when
    // owner is destroyed.
    QObject::connect(add("MenuItem13", QStringLiteral("刷新")), &QAction::triggered, owner,
                     [reload = std::move(reload)] { reload(); });
    QObject::connect(add("MenuItem16", QStringLiteral("展开")), &QAction::triggered, tree, &QTreeWidget::expandAll);
    QObject::connect(add("MenuItem17", QStringLiteral("收拢")), &QAction::triggered, tree, &QTreeWidget::collapseAll);
    // With CustomContextMenu the tree emits customContextMenuRequested in viewport coordinates,
    // which are mapped to global coordinates for popup.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tree, &QWidget::customContextMenuRequested, menu,
                     [menu, tree](const QPoint &at) { menu->popup(tree->viewport()->mapToGlobal(at)); });
    return menu;
}

CategoryPopupPanel::CategoryPopupPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PL_TreeView"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setToolTip(QStringLiteral("双击或回车选择类别......"));
    // The stretch factor of 1 gives the tree all the extra height above the button bar.
    layout->addWidget(tree_, 1);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("SpBtClear"));
    clear_->setText(QStringLiteral("清空数据"));
    clear_->setToolTip(QStringLiteral("清空已选数据"));
    clear_->setAutoRaise(true);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("SpBtClose"));
    close_->setText(QStringLiteral("退出"));
    close_->setAutoRaise(true);
    bar->addWidget(clear_);
    bar->addStretch(1);
    bar->addWidget(close_);
    layout->addLayout(bar);
    resize(260, 300);
    // Starts hidden and is shown only while LookupPopup holds it under a box.
    hide();

    connect(clear_, &QToolButton::clicked, this, &CategoryPopupPanel::SpBtClearClick);
    connect(close_, &QToolButton::clicked, this, &CategoryPopupPanel::SpBtCloseClick);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { onPickNode(); });
    RunOnEnter(tree_, [this] { onPickNode(); }); // Enter picks the selected node
}

void CategoryPopupPanel::attach(PopupEditBox *box)
{
    // A null box detaches the panel; picks and clears then close without touching any box.
    box_ = box;
    if (box)
        box->setPopupControl(this);
}

void CategoryPopupPanel::onPickNode()
{
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    // Only the first selected item is used; with none, the box is left alone but the panel still
    // closes and emits picked.
    QTreeWidgetItem *node = selected.isEmpty() ? nullptr : selected.first();
    if (node && box_) {
        const NodeData d = NodeDataOf(node);
        // An id above 0 is a real category; the root (-1), or a row read with id 0, clears the box
        // and resets its tag to 0.
        if (d.id > 0) {
            box_->setTag(d.id);
            box_->setText(d.name);
        } else {
            box_->setTag(0);
            box_->clear();
        }
    }
    // Closing before the emit means handlers of picked already see the drop-down closed.
    LookupPopup::closeHolding(this);
    emit picked();
}

void CategoryPopupPanel::SpBtClearClick()
{
    if (box_) {
        box_->setTag(0);
        box_->clear();
    }
    // Reuses the close path so the focus and caret return to the box just as with 退出.
    SpBtCloseClick();
}

void CategoryPopupPanel::SpBtCloseClick()
{
    LookupPopup::closeHolding(this);
    if (box_) {
        box_->setFocus();
        // The caret goes after the last character of the box's current text.
        box_->setCursorPosition(int(box_->text().size()));
    }
}
