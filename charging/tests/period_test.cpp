/*
 * Pins down CalcPeriodEndDate by exact string comparison: each case turns a mode, a count and a
 * start text into a QDateTime, passes offsets, and compares the returned end text. The table runs
 * every case with default PeriodOffsets. The two direct tests vary the offsets per mode and feed
 * inputs whose end cannot be written, which must come back as an empty QString rather than a
 * clamped date.
 */
#include "charging/period.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One table row; result is the expected end in yyyy-MM-dd, compared as text so the time of day
// never takes part.
struct PeriodCase
{
    int mode;
    double count;
    const char *start; // "yyyy-MM-dd" or "yyyy-MM-dd HH:mm"
    const char *result;
};

// Lets gtest name a failing case by its inputs instead of printing the struct's raw bytes.
void PrintTo(const PeriodCase &c, std::ostream *os)
{
    *os << "mode " << c.mode << " count " << c.count << " from " << c.start;
}

// Chooses the format by length: text longer than ten characters carries a time, so "2024-01-01
// 12:00" is parsed with HH:mm, while "2024-01-01" becomes that day's midnight.
QDateTime Start(const char *text)
{
    const QString s = QString::fromLatin1(text);
    return s.size() > 10 ? QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"))
                         : QDate::fromString(s, QStringLiteral("yyyy-MM-dd")).startOfDay();
}

class PeriodEndTable : public ::testing::TestWithParam<PeriodCase>
{};

// With the fallback offsets: end days -1, start days 0.
TEST_P(PeriodEndTable, WithFallbackOffsets)
{
    const PeriodCase c = GetParam();
    EXPECT_EQ(CalcPeriodEndDate(c.mode, c.count, Start(c.start), PeriodOffsets{}),
              QString::fromLatin1(c.result));
}

// A month count ends one day before the same day that many months on, clamped to a shorter month:
// 2024-01-31 plus one month is 2024-02-29, less a day 2024-02-28. A fraction adds days: 1.5 from
// 2024-01-01 is 2024-02-01, plus 15 days is 2024-02-16, less a day 2024-02-15. A day count ends
// count minus one days on, so 30 days from 2024-01-01 ends 2024-01-30.
INSTANTIATE_TEST_SUITE_P(
    Cycles, PeriodEndTable,
    ::testing::Values(
        // months
        PeriodCase{1, 1, "2024-01-01", "2024-01-31"}, PeriodCase{1, 1, "2024-01-31", "2024-02-28"},
        PeriodCase{1, 1, "2023-01-31", "2023-02-27"}, PeriodCase{1, 1, "2024-03-31", "2024-04-29"},
        PeriodCase{1, 2, "2024-12-31", "2025-02-27"}, PeriodCase{1, 1.5, "2024-01-01", "2024-02-15"},
        PeriodCase{1, 0.33, "2024-01-01", "2024-01-09"}, PeriodCase{1, 0.5, "2024-01-01 12:00", "2024-01-15"},
        PeriodCase{1, 0.333, "2024-01-01", "2024-01-09"}, PeriodCase{1, 0, "2024-05-10", "2024-05-09"},
        // a negative count moves back: -1.5 is -2 months and +15 days
        PeriodCase{1, -1.5, "2024-05-01", "2024-03-15"}, PeriodCase{1, -1, "2024-03-31", "2024-02-28"},
        // quarters (count x 3) and years (count x 12)
        PeriodCase{1, 3, "2024-01-15", "2024-04-14"}, PeriodCase{1, 3, "2023-11-30", "2024-02-28"},
        PeriodCase{1, 6, "2024-08-31", "2025-02-27"}, PeriodCase{1, 12, "2024-03-01", "2025-02-28"},
        PeriodCase{1, 12, "2024-02-29", "2025-02-27"}, PeriodCase{1, 48, "2024-02-29", "2028-02-28"},
        PeriodCase{1, 12, "2023-12-31", "2024-12-30"},
        // other mode values count months too
        PeriodCase{2, 1, "2024-01-31", "2024-02-28"}, PeriodCase{12, 1, "2024-01-31", "2024-02-28"},
        // days: the fraction is dropped
        PeriodCase{0, 30, "2024-01-01", "2024-01-30"}, PeriodCase{0, 2.5, "2024-01-01", "2024-01-02"},
        PeriodCase{0, 1, "2024-02-28", "2024-02-28"}, PeriodCase{0, 2, "2024-02-28", "2024-02-29"},
        PeriodCase{0, 2, "2023-02-28", "2023-03-01"}, PeriodCase{0, 366, "2024-01-01", "2024-12-31"},
        PeriodCase{0, 1, "2024-12-31", "2024-12-31"}, PeriodCase{0, 2, "2024-12-31", "2025-01-01"},
        PeriodCase{0, 2.999, "2024-01-01", "2024-01-03"},
        // next start date
        PeriodCase{-1, 0, "2024-01-31", "2024-01-31"}, PeriodCase{-1, 0, "2024-12-31 18:30", "2024-12-31"}));

// Mode -1 adds the start days, 2024-12-31 to 2025-01-01, and with count 3 the result lands three
// days further. Day mode adds the end days in place of the default -1: one day from 2024-12-31
// ends 2025-01-03. Month mode clamps two months to 2025-02-28, then adds 2 days to reach
// 2025-03-02.
TEST(CalcPeriodEndDate, OffsetsApplyByMode)
{
    const QDateTime start = QDate(2024, 12, 31).startOfDay();
    const PeriodOffsets offsets{/*autoAddEndDays=*/2, /*autoAddStartDays=*/1};
    EXPECT_EQ(CalcPeriodEndDate(-1, 0, start, offsets), "2025-01-01");
    EXPECT_EQ(CalcPeriodEndDate(-1, 3, start, offsets), "2025-01-04");
    EXPECT_EQ(CalcPeriodEndDate(0, 1, start, offsets), "2025-01-03");
    EXPECT_EQ(CalcPeriodEndDate(1, 2, start, offsets), "2025-03-02");
    // Zero end days keeps the clamped day itself, 2025-02-28, one day after the 2025-02-27 the
    // table gets.
    EXPECT_EQ(CalcPeriodEndDate(1, 2, QDate(2024, 12, 31), PeriodOffsets{0, 0}), "2025-02-28");
}

TEST(CalcPeriodEndDate, EmptyWhenTheDateCannotBeWritten)
{
    const QDateTime start = QDate(2024, 1, 1).startOfDay();
    EXPECT_EQ(CalcPeriodEndDate(1, 1, QDateTime(), PeriodOffsets{}), QString());
    EXPECT_EQ(CalcPeriodEndDate(1, std::numeric_limits<double>::quiet_NaN(), start, PeriodOffsets{}), QString());
    EXPECT_EQ(CalcPeriodEndDate(1, std::numeric_limits<double>::infinity(), start, PeriodOffsets{}), QString());
    EXPECT_EQ(CalcPeriodEndDate(1, 1e12, start, PeriodOffsets{}), QString());
    EXPECT_EQ(CalcPeriodEndDate(0, -1e9, start, PeriodOffsets{}), QString());
    EXPECT_EQ(CalcPeriodEndDate(1, 12 * 8000, start, PeriodOffsets{}), QString());
    // 7976 years from 2024-01-01 reach 10000-01-01, and the one day taken off leaves the last
    // writable date, 9999-12-31; 8000 years go past it.
    EXPECT_EQ(CalcPeriodEndDate(1, 12 * 7976, start, PeriodOffsets{}), "9999-12-31");
    // Two days on from the last writable date lands in year 10000, so the end cannot be written.
    EXPECT_EQ(CalcPeriodEndDate(0, 2, QDate(9999, 12, 31), PeriodOffsets{0, 0}), QString());
}

} // namespace
