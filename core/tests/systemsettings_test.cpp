/*
 * Tests how ApplyAccountSetRows fills a SystemSettings from key/value rows and how CurrentSettings
 * and ReplaceSettings exchange the shared settings as a whole. ApplyAccountSetRows returns an
 * empty string on success and an error text otherwise. Rows are applied in the given order, so
 * later rows overwrite earlier ones. An unparsable flag or page size ends the pass, with the rows
 * before it already applied.
 */
#include "core/settings/systemsettings.h"

#include <gtest/gtest.h>

namespace {

using Rows = QList<QPair<QString, QString>>;

TEST(SystemSettings, NoRowsKeepTheStartValues)
{
    // A default-constructed value holds the start values that a missing row leaves in place.
    SystemSettings s;
    EXPECT_TRUE(ApplyAccountSetRows(s, {}).isEmpty());
    EXPECT_EQ(s.pageSize, 30);
    EXPECT_EQ(s.pointQty, 0);
    EXPECT_EQ(s.pointPrice, 0);
    EXPECT_EQ(s.pointAmt, 0);
    EXPECT_EQ(s.commaAmt, 0);
    EXPECT_FALSE(s.smsEnabled);
    EXPECT_FALSE(s.allowNegativeAmt);
}

// Unparsable values of the keys with a fallback take the fallback, which
// differs from the value a missing row leaves.
TEST(SystemSettings, FallbacksOfUnparsableIntegers)
{
    // The pointer to member lets one loop test each key against its own field.
    struct Case {
        const char *key;
        int SystemSettings::*field;
        int fallback;
    } cases[] = {
        {"sfahead", &SystemSettings::chargeRemindDays, 0},
        {"htahead", &SystemSettings::contractRemindDays, 0},
        {"srahead", &SystemSettings::birthdayRemindDays, 0},
        {"autoadd_enddays", &SystemSettings::autoAddEndDays, -1},
        {"autoadd_startdays", &SystemSettings::autoAddStartDays, 0},
        {"point_qty", &SystemSettings::pointQty, 2},
        {"point_price", &SystemSettings::pointPrice, 2},
        {"point_amt", &SystemSettings::pointAmt, 2},
        {"comma_qty", &SystemSettings::commaQty, 1},
        {"comma_price", &SystemSettings::commaPrice, 1},
        {"comma_amt", &SystemSettings::commaAmt, 1},
    };
    for (const Case &c : cases) {
        SystemSettings s;
        // 7 is neither a fallback nor the test value, so the next check shows the bad value
        // overwrote the field rather than leaving it. For example, point_qty with "x" becomes 2,
        // where no row at all leaves 0.
        s.*c.field = 7;
        EXPECT_TRUE(ApplyAccountSetRows(s, {{QString::fromLatin1(c.key), QStringLiteral("x")}}).isEmpty());
        EXPECT_EQ(s.*c.field, c.fallback) << c.key;
        // A parsable value on the same object then replaces the fallback.
        EXPECT_TRUE(ApplyAccountSetRows(s, {{QString::fromLatin1(c.key), QStringLiteral("4")}}).isEmpty());
        EXPECT_EQ(s.*c.field, 4) << c.key;
    }
}

TEST(SystemSettings, FlagsTextsAndIntegers)
{
    SystemSettings s;
    // softname keeps its spaces untrimmed, and printfixed "2" reads as true, so these flags are
    // not limited to 0 and 1. The limit_chargetype row sets requirePayKind.
    const Rows rows = {
        {"pagesize", "50"},     {"softname", " 物业收费 "}, {"amtminus", "1"},     {"amtunit", "¥"},
        {"printfixed", "2"},    {"editbillcode", "0"},       {"editbilldate", "1"}, {"smstate", "1"},
        {"printzero", "1"},     {"limit_department", "1"},   {"limit_chargetype", "0"},
        {"limit_section", "1"}, {"point_amt", "2"},          {"comma_amt", "1"},    {"repeatprint", "1"},
    };
    EXPECT_TRUE(ApplyAccountSetRows(s, rows).isEmpty());
    EXPECT_EQ(s.pageSize, 50);
    EXPECT_EQ(s.softName, QStringLiteral(" 物业收费 "));
    EXPECT_TRUE(s.allowNegativeAmt);
    EXPECT_EQ(s.amtUnit, QStringLiteral("¥"));
    EXPECT_TRUE(s.printFixed);
    EXPECT_FALSE(s.editBillCode);
    EXPECT_TRUE(s.editBillDate);
    EXPECT_TRUE(s.smsEnabled);
    EXPECT_TRUE(s.printZero);
    EXPECT_TRUE(s.requireDepartment);
    EXPECT_FALSE(s.requirePayKind);
    EXPECT_TRUE(s.requireSection);
    EXPECT_EQ(s.pointAmt, 2);
    EXPECT_EQ(s.commaAmt, 1);
}

TEST(SystemSettings, LastVisitedRowWinsAndKeysAreCaseSensitive)
{
    SystemSettings s;
    // Visited by accountsetid descending: 9 (50) first, then 5 (20).
    EXPECT_TRUE(ApplyAccountSetRows(s, {{"pagesize", "50"}, {"pagesize", "20"}, {"PageSize", "99"}}).isEmpty());
    // The later pagesize 20 overwrites 50, and PageSize, differing only in case, is ignored.
    EXPECT_EQ(s.pageSize, 20);
}

TEST(SystemSettings, UnparsableFlagOrPageSizeStopsTheRest)
{
    // Each of these keys stops the pass on "a", unlike the integer keys above, which take a
    // fallback.
    for (const char *key : {"pagesize", "amtminus", "smstate", "repeatprint", "lower2upper", "printzero"}) {
        SystemSettings s;
        const QString error = ApplyAccountSetRows(
            s, {{"point_qty", "3"}, {QString::fromLatin1(key), "a"}, {"point_amt", "4"}});
        EXPECT_FALSE(error.isEmpty()) << key;
        EXPECT_EQ(s.pointQty, 3) << key; // before the bad row: applied
        EXPECT_EQ(s.pointAmt, 0) << key; // after it: never visited
    }
}

TEST(SystemSettings, ReplacedWholeAndReadAsCopy)
{
    // Starting from the current settings keeps every field that the test does not set.
    SystemSettings s = CurrentSettings();
    s.pageSize = 77;
    s.companyName = QStringLiteral("测试物业");
    ReplaceSettings(s);
    EXPECT_EQ(CurrentSettings().pageSize, 77);
    EXPECT_EQ(CurrentSettings().companyName, QStringLiteral("测试物业"));
    // Restores the default settings so later tests start from pageSize 30.
    ReplaceSettings(SystemSettings{});
    EXPECT_EQ(CurrentSettings().pageSize, 30);
}

} // namespace
