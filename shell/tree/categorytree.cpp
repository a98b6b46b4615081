/*
 * Builds category trees from MemTable rows, storing each row's NodeData on its item under a
 * private role that NodeDataOf reads back. FillTreeFromDataSet first adds every row as a top-level
 * item and records the first item of each id in a hash. A nest pass then moves each item under the
 * item of its parentId. The UpdatesOff guard keeps repainting off for the whole fill, and the nest
 * pass also runs when a row throws, before the exception propagates.
 */
#include "shell/tree/categorytree.h"

#include "core/db/memtable.h"

#include <QHash>
#include <QTreeWidget>

namespace {

// Only items made by makeNode carry this role, so any other item reads back a default NodeData.
constexpr int kNodeDataRole = Qt::UserRole + 1;

QTreeWidgetItem *makeNode(const NodeData &d, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(QStringList{d.name});
    item->setData(0, kNodeDataRole, QVariant::fromValue(d));
    if (!icon.isNull())
        item->setIcon(0, icon);
    return item;
}

// Walks from node up through its parents; nesting uses it to refuse a move that would make a node
// its own ancestor, such as a row whose parentid equals its own id or two rows naming each other.
bool isSelfOrAncestor(const QTreeWidgetItem *candidate, const QTreeWidgetItem *node)
{
    for (const QTreeWidgetItem *p = node; p; p = p->parent())
        if (p == candidate)
            return true;
    return false;
}

// Ends the tree's bulk update however the fill ends.
class UpdatesOff {
public:
    // Restores the previous state rather than forcing true, so a fill run while updates were
    // already off leaves them off.
    explicit UpdatesOff(QTreeWidget *tree) : tree_(tree), was_(tree->updatesEnabled()) { tree_->setUpdatesEnabled(false); }
    ~UpdatesOff() { tree_->setUpdatesEnabled(was_); }

private:
    QTreeWidget *tree_;
    bool was_;
};

} // namespace

NodeData NodeDataOf(const QTreeWidgetItem *item)
{
    if (!item)
        return {};
    // An item without the role yields a default-constructed record (id -1), which reads the same
    // as the root.
    return item->data(0, kNodeDataRole).value<NodeData>();
}

void FillTreeFromDataSet(MemTable &dataset, bool addRoot, QTreeWidget *tree, const QString &keyField,
                         const QIcon &icon)
{
    UpdatesOff bulk(tree);
    tree->clear();
    // Keys are ids as decimal strings, so parentId is converted with QString::number before
    // lookup.
    QHash<QString, QTreeWidgetItem *> byId;
    QList<QTreeWidgetItem *> topLevel;
    if (addRoot) {
        QTreeWidgetItem *root = makeNode({-1, -1, QStringLiteral("全部"), QStringLiteral("-1"), QStringLiteral("-1")}, icon);
        tree->addTopLevelItem(root);
        // Registering the root under "-1" makes rows with parentid -1 nest under it; the root's
        // own parent -1 finds itself and is skipped by isSelfOrAncestor.
        byId.insert(QStringLiteral("-1"), root);
        topLevel.append(root);
    }
    // Nests what was added so far, also when a row fails below.
    auto nest = [&] {
        // Nodes are visited in row order and appended to their parents, so siblings keep row order
        // even when a parent row comes after its children. Example with addRoot: A (id 1, parent
        // -1) moves under the root, and B (id 2, parent 1) moves under A.
        for (QTreeWidgetItem *node : std::as_const(topLevel)) {
            const NodeData d = NodeDataOf(node);
            QTreeWidgetItem *parent = byId.value(QString::number(d.parentId));
            if (!parent || isSelfOrAncestor(node, parent))
                continue;
            // The item is taken out of the top level first, since an item cannot be a top-level
            // item and a child at the same time.
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
            parent->addChild(node);
        }
        tree->collapseAll();
        if (addRoot && tree->topLevelItemCount() > 0)
            tree->topLevelItem(0)->setExpanded(true);
    };
    try {
        if (dataset.isActive() && dataset.rowCount() > 0) {
            dataset.first();
            while (!dataset.eof()) {
                NodeData d;
                // Read as a 64-bit integer and then narrowed to int.
                d.id = int(dataset.fieldValue(keyField).toLongLong());
                d.parentId = int(dataset.fieldValue(u"parentid").toLongLong());
                d.name = dataset.fieldValue(u"name").toString();
                d.levelCode = dataset.fieldValue(u"levelcode").toString();
                d.tableCode = dataset.fieldValue(u"tablecode").toString();
                QTreeWidgetItem *node = makeNode(d, icon);
                tree->addTopLevelItem(node);
                // The first node of an id is the one children find.
                if (!byId.contains(QString::number(d.id)))
                    byId.insert(QString::number(d.id), node);
                topLevel.append(node);
                dataset.next();
            }
        }
    } catch (...) {
        // Nests the partial fill before rethrowing; the guard re-enables updates as the exception
        // unwinds.
        nest();
        throw;
    }
    nest();
}
