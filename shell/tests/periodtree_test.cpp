/*
 * Checks that FillPeriodTree builds one expanded 全部 root over the eight periods and selects the
 * period it is given, 今日 when none is given. SelectedPeriod reads the current child's text, and
 * gives an empty string when the root is current.
 */
#include "shell/tree/periodtree.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(PeriodTree, TheRootHoldsTheEightPeriodsExpanded)
{
    QTreeWidget tree;
    FillPeriodTree(&tree);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("全部"));
    EXPECT_TRUE(root->isExpanded());
    QStringList words;
    for (int i = 0; i < root->childCount(); ++i)
        words << root->child(i)->text(0);
    EXPECT_EQ(words, (QStringList{"今日", "昨日", "本周", "上周", "本月", "上月", "今年", "去年"}));
    EXPECT_EQ(SelectedPeriod(&tree), QStringLiteral("今日"));

    tree.setCurrentItem(root);
    EXPECT_EQ(SelectedPeriod(&tree), QString());
    // Filling again replaces the items rather than adding a second root.
    FillPeriodTree(&tree, QStringLiteral("上月")); // filled again, not twice
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(SelectedPeriod(&tree), QStringLiteral("上月"));
    FillPeriodTree(&tree, QStringLiteral("全部"));
    EXPECT_EQ(SelectedPeriod(&tree), QString());
}
