/*
 * Converts Gregorian dates to the lunar calendar using a table of packed 32-bit entries, one per
 * year, and formats the result as text. LunarYearEntry guards the table's range. SolarToLunarDate
 * finds the date's day index in its year and compares it with that year's lunar new year. From
 * there it walks forward through the year's month lengths, or, for a date before the new year,
 * backward through the previous year's months. SolarToLunar keeps the result in thread-local
 * globals, and LunarDateText builds the stem-branch year, animal, month and day names from it.
 */
#include "core/calendar/lunarcalendar.h"

#include <array>

// Each thread has its own copy, so these hold the last SolarToLunar result computed on the calling
// thread.
thread_local int gLunarYear = 0;
thread_local int gLunarMonth = 0;
thread_local int gLunarDay = 0;

namespace {

// One entry per year from kLunarFirstYear to kLunarLastYear inclusive, indexed by year minus
// kLunarFirstYear.
constexpr std::array<std::uint32_t, kLunarLastYear - kLunarFirstYear + 1> kLunarYearTable = {
#include "core/calendar/lunaryeartable.inc"
};

// Days in a common year before each month; SolarToLunarDate adds one more after February in leap
// years.
constexpr std::array<int, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Slot i (1 for the year's first month, up to 13 when there is a leap month) reads bit 19-(i-1),
// so slot 1 uses bit 19 and slot 13 uses bit 7; a set bit gives 30 days, a clear one 29.
int MonthLength(std::uint32_t entry, int i)
{
    return (entry >> (19 - (i - 1))) & 1u ? 30 : 29;
}

// Bits 20 to 23 hold the number of the month that is repeated; 0 means the year has no leap month.
int LeapMonthOf(std::uint32_t entry)
{
    return static_cast<int>((entry >> 20) & 0xFu);
}

} // namespace

// Returns 0 outside the table, and every caller treats 0 as a year it cannot convert.
std::uint32_t LunarYearEntry(int year)
{
    if (year < kLunarFirstYear || year > kLunarLastYear)
        return 0;
    return kLunarYearTable[static_cast<std::size_t>(year - kLunarFirstYear)];
}

// dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the -1 index.
QString WeekdayName(const QDate &date)
{
    static const char16_t *const names[] = {u"星期一", u"星期二", u"星期三", u"星期四",
                                            u"星期五", u"星期六", u"星期天"};
    if (!date.isValid())
        return {};
    return QString::fromUtf16(names[date.dayOfWeek() - 1]);
}

LunarDate SolarToLunarDate(int year, int month, int day)
{
    LunarDate r;
    const std::uint32_t e = LunarYearEntry(year);
    if (e == 0 || month < 1 || month > 12 || !QDate::isValid(year, month, day))
        return r;
    // Days from 1 January to the lunar new year, and to the date.
    const int newYearDay = static_cast<int>(e & 31u);
    // If the low five bits are 22, n0 is 21 (22 January, counted from 0) when bits 5-6 equal 1,
    // and otherwise 52 (22 February).
    const int n0 = ((e >> 5) & 3u) == 1 ? newYearDay - 1 : newYearDay + 30;
    // 0-based day of the year: in a year divisible by 4, 5 March gives 59 + 5 - 1 + 1 = 64.
    const int s = kDaysBeforeMonth[static_cast<std::size_t>(month - 1)] + day - 1
                  + (year % 4 == 0 && month > 2 ? 1 : 0);

    if (s >= n0) {
        const int leapMonth = LeapMonthOf(e);
        // n is the 0-based offset into the current month, m the month number and i the table slot.
        // When m is the leap month, the next slot repeats m, so m only advances on leaving the
        // leap slot. With leap month 4, slot 5 is the leap 4th and slot 6 is month 5.
        int n = s - n0, m = 1, i = 1;
        bool inLeap = false;
        int len = MonthLength(e, 1);
        while (n >= len) {
            n -= len;
            ++i;
            if (m == leapMonth) {
                inLeap = !inLeap;
                if (!inLeap)
                    ++m;
            } else {
                ++m;
            }
            len = MonthLength(e, i);
        }
        // n is 0-based, so the day of the month is n + 1.
        r = {true, year, m, n + 1, inLeap};
        return r;
    }

    // Before the new year: the date belongs to the lunar year begun in year-1.
    const std::uint32_t pe = LunarYearEntry(year - 1);
    if (pe == 0)
        return r;
    const int leapMonth = LeapMonthOf(pe);
    // n counts the days from the date up to the new year, at least 1, and the walk starts at the
    // last slot of the previous lunar year.
    int n = n0 - s, m = 12, i = leapMonth ? 13 : 12;
    bool inLeap = leapMonth == 12; // the 13th month is then the intercalary 12th
    int len = MonthLength(pe, i);
    while (n > len) {
        n -= len;
        --i;
        if (!inLeap)
            --m;
        if (m == leapMonth)
            inLeap = !inLeap;
        len = MonthLength(pe, i);
    }
    // n days before the end of a month of len days is day len - n + 1; one day before the new year
    // with len 30 gives day 30.
    r = {true, year - 1, m, len - n + 1, inLeap};
    return r;
}

bool SolarToLunar(int year, int month, int day)
{
    const LunarDate d = SolarToLunarDate(year, month, day);
    gLunarYear = d.year;
    gLunarMonth = d.month;
    gLunarDay = d.day;
    // On failure the globals take the fields of a default LunarDate.
    return d.leap;
}

QString LunarDateText(const QDate &date)
{
    static const QString stems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
    static const QString branches = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
    static const QString animals = QStringLiteral("鼠牛虎兔龙蛇马羊猴鸡狗猪");
    static const QString months = QStringLiteral("正二三四五六七八九十冬腊");
    static const QString digits = QStringLiteral("一二三四五六七八九十");

    if (!date.isValid())
        return {};
    const LunarDate d = SolarToLunarDate(date.year(), date.month(), date.day());
    if (!d.valid)
        return {};

    QString dayName;
    if (d.day <= 10)
        dayName = QStringLiteral("初") + digits[d.day - 1];
    else if (d.day < 20)
        dayName = QStringLiteral("十") + digits[d.day - 11];
    else if (d.day == 20)
        dayName = QStringLiteral("二十");
    else if (d.day < 30)
        dayName = QStringLiteral("廿") + digits[d.day - 21];
    else
        dayName = QStringLiteral("三十");

    // For 2024, k is 2020, giving stems[0] and branches[4], that is 甲辰 and 龙.
    const int k = d.year - 4; // 1904 was a 甲子 year; lunar years here are all > 1900
    QString text;
    text += stems[k % 10];
    text += branches[k % 12];
    text += QStringLiteral("年(");
    text += animals[k % 12];
    text += QStringLiteral(")  ");
    if (d.leap)
        text += QStringLiteral("闰");
    text += months[d.month - 1];
    text += QStringLiteral("月");
    text += dayName;
    return text;
}

QString LunarDateText()
{
    return LunarDateText(QDate::currentDate());
}
