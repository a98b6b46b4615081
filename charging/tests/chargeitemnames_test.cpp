/*
 * Checks the three fixed name tables: their sizes and some of their entries, and that NameOfCode
 * gives the name at an index and an empty string for an index outside the table.
 */
#include "charging/chargeitemnames.h"

#include <gtest/gtest.h>

TEST(ChargeItemNames, NameTables)
{
    ASSERT_EQ(gChargeFlagNames.size(), 5);
    EXPECT_EQ(gChargeFlagNames[0], QStringLiteral("周期性收费"));
    EXPECT_EQ(gChargeFlagNames[4], QStringLiteral("公摊能耗类"));
    ASSERT_EQ(gCycleFlagNames.size(), 12);
    EXPECT_EQ(gCycleFlagNames.join('|'), QStringLiteral("天|月|季|年|吨|度|立方|张|个|次|平方|其它"));
    ASSERT_EQ(gGtFlagNames.size(), 2);
    EXPECT_EQ(gGtFlagNames[1], QStringLiteral("按面积公摊"));
    EXPECT_EQ(NameOfCode(gCycleFlagNames, 1), QStringLiteral("月"));
    EXPECT_EQ(NameOfCode(gCycleFlagNames, 12), QString());
    EXPECT_EQ(NameOfCode(gGtFlagNames, -1), QString());
}
