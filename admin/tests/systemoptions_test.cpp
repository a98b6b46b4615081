// The rules of 系统设置: the example code of a scheme (and that it is the
// first code the numbering gives), the row checks and the change set.
#include "admin/systemoptions.h"
#include "core/db/numbering.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

TEST(SystemOptionRules, TheExampleFollowsTheScheme)
{
    const QDate day(2023, 8, 18);
    const struct {
        const char *separator, *codetype;
        bool dateSeparator;
        const char *startno, *example;
    } cases[] = {
        {"-", "年月", true, "0001", "SK-2023-08-0001"},
        {"-", "年月", false, "0001", "SK-202308-0001"},
        {"-", "年", true, "0001", "SK-2023-0001"},
        {"-", "年", false, "0001", "SK-2023-0001"},
        {"-", "月年", true, "0001", "SK-08-2023-0001"},
        {"-", "年月日", true, "0001", "SK-2023-08-18-0001"},
        {"-", "年月日", false, "0001", "SK-20230818-0001"},
        {"-", "月日年", true, "0001", "SK-08-18-2023-0001"},
        {"-", "自定义", true, "0001", "SK-0001"},
        {"", "年月", true, "0001", "SK2023080001"}, // an empty separator is none
        {"", "年月", false, "0001", "SK2023080001"},
        {".", "年月", true, "001", "SK.2023.08.001"},
        {"-", "年-月", true, "0001", "SK-0001"},   // not a code type: 自定义
        {"-", "自定义", true, "1", "SK-0001"},     // not a start number: 0001
        {"-", "自定义", true, "000000001", "SK-0001"},
        {"-", "自定义", true, "00000001", "SK-00000001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildBillCodeExample(QStringLiteral("SK"), QString::fromUtf8(c.separator),
                                       QString::fromUtf8(c.codetype), c.dateSeparator, QString::fromUtf8(c.startno),
                                       day),
                  QString::fromUtf8(c.example))
            << c.codetype << " " << c.separator << " " << c.dateSeparator;
}

TEST(SystemOptionRules, YesNoOptionsHoldZeroOrOne)
{
    const struct {
        const char *remark, *typed, *kept;
    } cases[] = {
        {"1---是   0---否", "1", "1"}, {"1---是   0---否", "0", "0"},  {"1---是   0---否", " 1", "1"},
        {"1---是   0---否", "2", "1"}, {"1---是   0---否", "是", "1"}, {"1---是   0---否", "", "1"},
        {"1---是 0---否", "abc", "abc"}, {"每页记录数", "50", "50"},    {"", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizedOptionValue(QString::fromUtf8(c.remark), QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.kept))
            << c.remark << " [" << c.typed << "]";
}

// For every code type the example is the first code the numbering gives
// for an empty table that day.
TEST(SystemOptionRules, TheExampleIsTheFirstCodeOfTheDay)
{
    FixtureDb fx;
    SqlConnection db = fx.data();
    const QDate day(2023, 8, 18);
    ASSERT_EQ(db.scalar("select count(*) from ss_sale").toInt(), 0);
    for (const QString &codetype : kCodeTypes) {
        for (const bool dateSeparator : {false, true}) {
            db.exec("update xt_billconfig set billmark='SK',separator='-',codetype=?,startno='0001',"
                    "dateseparator=?,notype=0,departmentlimit=0 where billconfigid=4",
                    {codetype, dateSeparator ? 1 : 0});
            EXPECT_EQ(NextBillCode(db, 4, QString(), day),
                      BuildBillCodeExample("SK", "-", codetype, dateSeparator, "0001", day))
                << codetype.toStdString() << " " << dateSeparator;
        }
    }
}
