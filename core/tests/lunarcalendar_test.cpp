/*
 * Checks the solar-to-lunar conversion in several ways. LunarDateText is compared with published
 * dates and LunarYearEntry with a few fixed table entries. SolarToLunarDate is run on every month
 * start listed in a data file, and on dates outside the table. The tests also check that
 * SolarToLunar reports through globals and that WeekdayName runs from Sunday.
 */
#include "core/calendar/lunarcalendar.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

struct Published {
    QDate date;
    const char *text; // expected LunarDateText
};

// Dates as the official calendar publishes them: new years, intercalary
// months, month ends, the days before a new year, and years in which an
// astronomical calculation disagrees with the official calendar.
const Published kPublished[] = {
    {QDate(2023, 1, 22), "癸卯年(兔)  正月初一"},
    {QDate(2023, 3, 1), "癸卯年(兔)  二月初十"},
    {QDate(2023, 3, 22), "癸卯年(兔)  闰二月初一"},
    {QDate(2023, 4, 19), "癸卯年(兔)  闰二月廿九"},
    {QDate(2023, 4, 20), "癸卯年(兔)  三月初一"},
    {QDate(2023, 1, 10), "壬寅年(虎)  腊月十九"},
    {QDate(2023, 1, 21), "壬寅年(虎)  腊月三十"},
    {QDate(2021, 1, 10), "庚子年(鼠)  冬月廿七"},
    {QDate(2020, 5, 23), "庚子年(鼠)  闰四月初一"},
    {QDate(2020, 4, 23), "庚子年(鼠)  四月初一"},
    {QDate(2020, 1, 25), "庚子年(鼠)  正月初一"},
    {QDate(2024, 2, 10), "甲辰年(龙)  正月初一"},
    {QDate(2024, 2, 9), "癸卯年(兔)  腊月三十"},
    {QDate(1901, 2, 19), "辛丑年(牛)  正月初一"},
    {QDate(2012, 8, 17), "壬辰年(龙)  七月初一"},
    {QDate(2012, 8, 16), "壬辰年(龙)  六月廿九"},
    {QDate(2027, 2, 6), "丁未年(羊)  正月初一"},
    {QDate(2027, 2, 5), "丙午年(马)  腊月廿九"},
    {QDate(1954, 2, 3), "甲午年(马)  正月初一"},
    {QDate(1987, 7, 26), "丁卯年(兔)  闰六月初一"},
    {QDate(2033, 12, 22), "癸丑年(牛)  闰冬月初一"},
    {QDate(2034, 1, 20), "癸丑年(牛)  腊月初一"},
    {QDate(2034, 1, 19), "癸丑年(牛)  闰冬月廿九"},
    {QDate(2099, 1, 21), "己未年(羊)  正月初一"},
    {QDate(2099, 12, 31), "己未年(羊)  冬月二十"},
    {QDate(2000, 2, 5), "庚辰年(龙)  正月初一"},
    {QDate(2000, 2, 29), "庚辰年(龙)  正月廿五"},
};

TEST(LunarCalendar, PublishedDates)
{
    // Failures name the date in ISO form, since the expected text alone does not show which entry
    // broke.
    for (const Published &p : kPublished)
        EXPECT_EQ(LunarDateText(p.date), QString::fromUtf8(p.text)) << p.date.toString(Qt::ISODate).toStdString();
}

// Fixes the raw entries for the first and last covered years and three others. 1900 and 2100 fall
// outside the table and read as 0.
TEST(LunarCalendar, OrientationEntriesOfTheTable)
{
    EXPECT_EQ(LunarYearEntry(1901), 0x04AE53u);
    EXPECT_EQ(LunarYearEntry(2020), 0x474AB9u);
    EXPECT_EQ(LunarYearEntry(2023), 0x24DAB6u);
    EXPECT_EQ(LunarYearEntry(2024), 0x04B64Au);
    EXPECT_EQ(LunarYearEntry(2099), 0x2D92B5u);
    EXPECT_EQ(LunarYearEntry(1900), 0u);
    EXPECT_EQ(LunarYearEntry(2100), 0u);
}

// Every lunar month of the range: its first day maps to day 1 of that month,
// and the day before it to the last day of the previous month.
TEST(LunarCalendar, EveryMonthStartOfTheOfficialCalendar)
{
    QFile f(QStringLiteral(PROPFEE_SOURCE_DIR "/core/tests/data/lunar_month_starts.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    int rows = 0;
    LunarDate previous;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(u'#') || line.isEmpty())
            continue;
        // Each data line holds an ISO date, the lunar year, the month number and a leap flag
        // written as 1, separated by single spaces. Lines starting with # and empty lines are
        // skipped above.
        const QStringList parts = line.split(u' ');
        ASSERT_EQ(parts.size(), 4) << line.toStdString();
        const QDate date = QDate::fromString(parts[0], Qt::ISODate);
        const LunarDate got = SolarToLunarDate(date.year(), date.month(), date.day());
        ASSERT_TRUE(got.valid) << line.toStdString();
        EXPECT_EQ(got.year, parts[1].toInt()) << line.toStdString();
        EXPECT_EQ(got.month, parts[2].toInt()) << line.toStdString();
        EXPECT_EQ(got.day, 1) << line.toStdString();
        EXPECT_EQ(got.leap, parts[3] == QLatin1String("1")) << line.toStdString();
        // The first row has no previous month, so this check starts at the second row. For
        // example, for the month starting 2023-04-20, the day before must be the last day, 29 or
        // 30, of leap month 2 of 2023.
        if (rows > 0) {
            const QDate before = date.addDays(-1);
            const LunarDate end = SolarToLunarDate(before.year(), before.month(), before.day());
            EXPECT_EQ(end.year, previous.year) << line.toStdString();
            EXPECT_EQ(end.month, previous.month) << line.toStdString();
            EXPECT_EQ(end.leap, previous.leap) << line.toStdString();
            EXPECT_TRUE(end.day == 29 || end.day == 30) << line.toStdString();
        }
        previous = got;
        ++rows;
    }
    // The count is exact, so a lost or extra line in the file fails the test.
    EXPECT_EQ(rows, 2460);
}

TEST(LunarCalendar, OutsideTheTableGivesNothing)
{
    // 1901-02-18 is the day before the first new year covered, and 2023-02-30 is not a date, so
    // both are invalid like the years outside the table.
    EXPECT_FALSE(SolarToLunarDate(1901, 2, 18).valid);
    EXPECT_FALSE(SolarToLunarDate(1901, 1, 1).valid);
    EXPECT_FALSE(SolarToLunarDate(2100, 1, 1).valid);
    EXPECT_FALSE(SolarToLunarDate(2023, 2, 30).valid);
    EXPECT_TRUE(LunarDateText(QDate(1900, 12, 31)).isEmpty());
    EXPECT_TRUE(LunarDateText(QDate()).isEmpty());
    EXPECT_FALSE(SolarToLunar(2100, 6, 1));
    EXPECT_EQ(gLunarYear, 0);
}

TEST(LunarCalendar, SolarToLunarLeavesItsResultInTheGlobals)
{
    // SolarToLunar fills the globals for a covered date but returns true only for a day of a leap
    // month. Here 2023-03-22 is the first day of leap month 2, and 2023-03-01 is the tenth day of
    // the ordinary one.
    EXPECT_TRUE(SolarToLunar(2023, 3, 22));
    EXPECT_EQ(gLunarYear, 2023);
    EXPECT_EQ(gLunarMonth, 2);
    EXPECT_EQ(gLunarDay, 1);
    EXPECT_FALSE(SolarToLunar(2023, 3, 1)); // the ordinary second month
    EXPECT_EQ(gLunarMonth, 2);
    EXPECT_EQ(gLunarDay, 10);
}

TEST(Weekday, NamesFromSundayToSaturday)
{
    const char *expected[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int i = 0; i < 7; ++i) // 22 January 2023 was a Sunday
        EXPECT_EQ(WeekdayName(QDate(2023, 1, 22).addDays(i)), QString::fromUtf8(expected[i]));
    // An invalid date gives empty text.
    EXPECT_TRUE(WeekdayName(QDate()).isEmpty());
}

} // namespace
