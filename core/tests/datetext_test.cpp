#include "core/util/datetext.h"

#include <gtest/gtest.h>

TEST(DateText, DelphiFormatsGiveTheSameText)
{
    const QDateTime at(QDate(2023, 8, 5), QTime(7, 4, 9, 30));
    struct Case {
        const char *delphi;
        const char *expected;
    } cases[] = {
        {"yyyy-mm-dd", "2023-08-05"},
        {"yyyy-mm-dd hh:mm:ss", "2023-08-05 07:04:09"},
        {"yyyy-mm-dd hh:nn:ss", "2023-08-05 07:04:09"},
        {"hh:mm", "07:04"},
        {"yyyy-mm", "2023-08"},
        {"mm-dd", "08-05"},
        {"yyyymmdd", "20230805"},
        {"yy.m.d", "23.8.5"},
        {"yyyy年mm月dd日", "2023年08月05日"},
        {"hh:mm:ss.zzz", "07:04:09.030"},
        {"yyyy'年'm'月'", "2023年8月"},
        {"hh\"h\"nn", "07h04"},
        {"dd\"'s\"", "05's"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at.toString(DelphiToQtDateFormat(QString::fromUtf8(c.delphi))), QString::fromUtf8(c.expected))
            << c.delphi;
}

TEST(DateText, FixedForms)
{
    EXPECT_EQ(DateText(QDate(2023, 8, 18)), "2023-08-18");
    EXPECT_EQ(DateTimeText(QDateTime(QDate(2023, 8, 18), QTime(14, 5, 9))), "2023-08-18 14:05:09");
    EXPECT_EQ(TimeText(QTime(21, 30)), "21:30:00");
    EXPECT_EQ(DateText(QDate()), "");
    EXPECT_EQ(DateTimeText(QDateTime()), "");
}

TEST(DateText, Parse)
{
    struct Case {
        const char *text;
        const char *expected; // "" = invalid
    } cases[] = {
        {"2023-08-18", "2023-08-18 00:00:00"},
        {"2023-08-18 21:30:00", "2023-08-18 21:30:00"},
        {"2023-08-18 21:30", "2023-08-18 21:30:00"},
        {"2023/8/5 7:04:09", "2023-08-05 07:04:09"},
        {"2023.08.05", "2023-08-05 00:00:00"},
        {" 2023-08-18T08:00:00 ", "2023-08-18 08:00:00"},
        {"2023-02-30", ""},
        {"2023-08-18 24:00:00", ""},
        {"18-08-2023", ""},
        {"2023-08-18x", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateTimeText(ParseDateTimeText(c.text)), c.expected) << c.text;
    EXPECT_EQ(ParseDateText("2024-02-29 10:00:00"), QDate(2024, 2, 29));
}

TEST(DateText, NormalizeDateText)
{
    EXPECT_EQ(NormalizeDateText(2, ""), DateText(QDate::currentDate()));
    EXPECT_EQ(NormalizeDateText(0, ""), "");
    EXPECT_EQ(NormalizeDateText(3, ""), "");
    EXPECT_EQ(NormalizeDateText(0, "2023-08-05 10:00:00"), "2023-08-05");
    EXPECT_EQ(NormalizeDateText(3, "2023/8/5"), "2023-08-05");
    EXPECT_EQ(NormalizeDateText(0, QStringLiteral("2023年8月5日")), "2023-08-05");
    EXPECT_EQ(NormalizeDateText(0, "not a date"), "");
    EXPECT_EQ(NormalizeDateText(2, "2023-02-30"), DateText(QDate::currentDate()));
}
