/*
 * Checks how FillTreeFromDataSet builds a QTreeWidget from category rows nested by parentid, with
 * and without a 全部 root, including empty tables, cycles, self-parents, a missing column and
 * repeated refills. Each test fills a MemTable through FillCategories, builds the tree, compares
 * its Shape text and reads node records with NodeDataOf.
 */
#include "core/db/memtable.h"
#include "gridtestdata.h"
#include "shell/tree/categorytree.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each row is given as id, parentid, name, levelcode, tablecode, in this column order; an empty
// list gives the columns with no rows.
void FillCategories(MemTable &t, std::initializer_list<QList<QVariant>> rows)
{
    FillTable(t,
              {{"housetypeid", FieldKind::Integer}, {"parentid", FieldKind::Integer}, {"name", FieldKind::Text},
               {"levelcode", FieldKind::Text}, {"tablecode", FieldKind::Text}},
              rows);
}

// The tree as text: each node's name, children in brackets.
QString Shape(const QTreeWidgetItem *item)
{
    // A leaf yields its caption alone; a parent adds its children in order in brackets, so 一号楼
    // with two units gives 一号楼[一单元,二单元].
    QString s = item->text(0);
    if (item->childCount() == 0)
        return s;
    QStringList kids;
    for (int i = 0; i < item->childCount(); ++i)
        kids << Shape(item->child(i));
    return s + QLatin1Char('[') + kids.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Top-level items are joined by spaces, so an orphan shows as a separate word after the first
// tree.
QString Shape(const QTreeWidget &tree)
{
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << Shape(tree.topLevelItem(i));
    return top.join(QLatin1Char(' '));
}

TEST(CategoryTree, NestsByParentWithAndWithoutRoot)
{
    MemTable t;
    // A child listed before its parent, a row whose parent is missing.
    FillCategories(t, {{3, 1, QStringLiteral("一单元"), "0001.0001", "0101"},
                       {1, -1, QStringLiteral("一号楼"), "0001", "01"},
                       {2, -1, QStringLiteral("二号楼"), "0002", "02"},
                       {4, 1, QStringLiteral("二单元"), "0001.0002", "0102"},
                       {5, 99, QStringLiteral("孤儿"), "0009", "09"}});
    QTreeWidget tree;
    FillTreeFromDataSet(t, true, &tree, QStringLiteral("housetypeid"));
    // 一单元 comes before its parent in the table yet still nests under 一号楼, and the orphan, whose
    // parent 99 is absent, sits at the top level beside 全部.
    EXPECT_EQ(Shape(tree), QStringLiteral("全部[一号楼[一单元,二单元],二号楼] 孤儿"));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree.topLevelItem(0)->child(0)->isExpanded());
    // The fill walks the table to its end, leaving the cursor at eof.
    EXPECT_TRUE(t.eof());

    // The root has no table row behind it and reports -1 for its id and both codes.
    const NodeData root = NodeDataOf(tree.topLevelItem(0));
    EXPECT_EQ(root.id, -1);
    EXPECT_EQ(root.levelCode, QStringLiteral("-1"));
    EXPECT_EQ(root.tableCode, QStringLiteral("-1"));
    const NodeData unit = NodeDataOf(tree.topLevelItem(0)->child(0)->child(1));
    EXPECT_EQ(unit.id, 4);
    EXPECT_EQ(unit.parentId, 1);
    EXPECT_EQ(unit.name, QStringLiteral("二单元"));
    EXPECT_EQ(unit.levelCode, QStringLiteral("0001.0002"));
    EXPECT_EQ(unit.tableCode, QStringLiteral("0102"));

    // A refill of the same tree without the root replaces the old items, and the former children
    // of 全部 become top-level items.
    FillTreeFromDataSet(t, false, &tree, QStringLiteral("housetypeid"));
    EXPECT_EQ(Shape(tree), QStringLiteral("一号楼[一单元,二单元] 二号楼 孤儿"));
}

TEST(CategoryTree, EmptyCyclesAndSelfParents)
{
    MemTable t;
    FillCategories(t, {});
    QTreeWidget tree;
    FillTreeFromDataSet(t, true, &tree, QStringLiteral("housetypeid"));
    EXPECT_EQ(Shape(tree), QStringLiteral("全部"));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    FillTreeFromDataSet(t, false, &tree, QStringLiteral("housetypeid"));
    // Without a root, an empty table leaves no items at all.
    EXPECT_EQ(tree.topLevelItemCount(), 0);

    // Two rows naming each other: the first goes under the second, which
    // stays at the top; a row that is its own parent stays at the top.
    FillCategories(t, {{1, 2, QStringLiteral("甲"), "a", "a"},
                       {2, 1, QStringLiteral("乙"), "b", "b"},
                       {3, 3, QStringLiteral("丙"), "c", "c"}});
    FillTreeFromDataSet(t, false, &tree, QStringLiteral("housetypeid"));
    EXPECT_EQ(Shape(tree), QStringLiteral("乙[甲] 丙"));
}

TEST(CategoryTree, MissingColumnRaisesAfterTheNodesSoFar)
{
    MemTable t;
    FillTable(t, {{"housetypeid", FieldKind::Integer}, {"parentid", FieldKind::Integer}, {"name", FieldKind::Text}},
              {{1, -1, QStringLiteral("一号楼")}});
    QTreeWidget tree;
    // The table lacks levelcode and tablecode, so the fill throws std::out_of_range, and the root
    // made before the failure remains.
    EXPECT_THROW(FillTreeFromDataSet(t, true, &tree, QStringLiteral("housetypeid")), std::out_of_range);
    EXPECT_EQ(Shape(tree), QStringLiteral("全部"));
    EXPECT_TRUE(tree.updatesEnabled()); // the bulk update ended
}

TEST(CategoryTree, RefillingReleasesTheOldNodes)
{
    MemTable t;
    FillCategories(t, {{1, -1, QStringLiteral("一号楼"), "0001", "01"}, {2, 1, QStringLiteral("一单元"), "0001.0001", "0101"}});
    QTreeWidget tree;
    // Two hundred refills of a three-node tree (root, building, unit) check that old items do not
    // pile up.
    for (int i = 0; i < 200; ++i)
        FillTreeFromDataSet(t, true, &tree, QStringLiteral("housetypeid"));
    // Only the last fill's nodes exist (the old ones were deleted with their records).
    int nodes = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++nodes;
    EXPECT_EQ(nodes, 3);
}

} // namespace
