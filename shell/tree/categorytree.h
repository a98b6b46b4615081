#pragma once
#include <QIcon>
#include <QMetaType>
#include <QString>

class MemTable;
class QTreeWidget;
class QTreeWidgetItem;

// The record a category tree node carries (aa_housetype, aa_chargeitemtype
// and the like); windows read it from the selected node to filter their
// lists or to hand the category to an editor.
struct NodeData {
    int id = -1;
    int parentId = -1;
    QString name;
    QString levelCode;
    QString tableCode;
};
Q_DECLARE_METATYPE(NodeData)

// The record of a node (the root "全部" has id -1, parent -1, level and
// table code "-1"); a default record for null or foreign items.
NodeData NodeDataOf(const QTreeWidgetItem *item);

// Fills a tree from category rows (columns keyField, parentid, name,
// levelcode, tablecode; usually ordered by tablecode): every row becomes a
// node under its parent's node, rows whose parent is missing stay at the top
// level, siblings keep the order of the rows, a parent may come after its
// children. With addRoot everything hangs below one node "全部". The tree is
// left collapsed, with the root expanded. The table's cursor ends after its
// last row. A row missing one of the columns raises std::out_of_range after
// the nodes added so far.
void FillTreeFromDataSet(MemTable &dataset, bool addRoot, QTreeWidget *tree, const QString &keyField,
                         const QIcon &icon = QIcon());
