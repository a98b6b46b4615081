/*
 * Fills and reads the period tree and makes a list follow it. FillPeriodTree rebuilds a root with
 * one child per word and makes the chosen word current. SelectedPeriod returns the current item's
 * text, with the root (which has no parent) read as empty. FollowPeriodTree wraps the setup's
 * filter so each load ANDs the original filter with the caller's condition for the current word,
 * and it reloads the first page on any click in the tree.
 */
#include "shell/tree/periodtree.h"

#include "core/db/dataaccess.h"
#include "shell/window/listcontroller.h"

#include <QStyle>
#include <QTreeWidget>

void FillPeriodTree(QTreeWidget *tree, const QString &selected, const QStringList &extraWords)
{
    tree->clear();
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QIcon folder = tree->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon open = tree->style()->standardIcon(QStyle::SP_DirOpenIcon);
    QIcon icon;
    // A single icon shows the closed folder normally and the open folder on a selected item, both
    // at 16 by 16 pixels.
    icon.addPixmap(folder.pixmap(16, 16), QIcon::Normal, QIcon::Off);
    icon.addPixmap(open.pixmap(16, 16), QIcon::Selected, QIcon::Off);
    auto *root = new QTreeWidgetItem(tree, QStringList{kPeriodRootText});
    root->setIcon(0, icon);
    // Defaults to the root, so a `selected` that matches no word selects the root.
    QTreeWidgetItem *current = root;
    for (const QString &word : kPeriodWords + extraWords) {
        auto *item = new QTreeWidgetItem(root, QStringList{word});
        item->setIcon(0, icon);
        // If a word appears twice, the later item becomes current.
        if (word == selected)
            current = item;
    }
    tree->expandAll();
    tree->setCurrentItem(current);
}

QString SelectedPeriod(const QTreeWidget *tree)
{
    const QTreeWidgetItem *item = tree->currentItem();
    if (!item || !item->parent())
        return {};
    return item->text(0);
}

void FollowPeriodTree(QTreeWidget *tree, ListController &list, ListSetup &setup,
                      std::function<SqlCondition(const QString &period)> periodCondition,
                      const QStringList &extraWords)
{
    FillPeriodTree(tree, QStringLiteral("今日"), extraWords);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The original filter is moved out and captured, so the new filter calls it first; when there
    // is none, it contributes an empty condition.
    auto own = std::move(setup.filter);
    setup.filter = [tree, own, periodCondition] {
        // For example, with 本月 current this ANDs the own filter with periodCondition("本月"); with
        // the root current the word is empty.
        return AndConditions(own ? own() : SqlCondition(), periodCondition(SelectedPeriod(tree)));
    };
    // The list is the context object, so the connection ends when the list is destroyed; the
    // lambda holds it by reference.
    QObject::connect(tree, &QTreeWidget::itemClicked, &list, [&list] { list.reloadFirstPage(); });
}
