#include "charging/period.h"

#include "charging/rounding.h"
#include "core/util/datetext.h"

#include <cmath>

namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
// Wider than any move that can stay inside the years 1..9999.
constexpr double kMaxMonths = 12.0 * 10000;
constexpr double kMaxDays = 366.0 * 10000;

bool InCalendar(const QDate &d)
{
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

} // namespace

namespace {

// The end of a period from a start date and the time of day on it.
QString PeriodEnd(int mode, double count, QDate date, qint64 msOfDay, const PeriodOffsets &offsets)
{
    if (!std::isfinite(count))
        return {};
    count = RoundTo2OrOwnDecimals(0, RoundToDecimals(2, count));
    const double whole = std::floor(count);
    const double fraction = count - whole;
    const bool countsDays = mode == 0 || mode == -1;
    if (std::fabs(whole) > (countsDays ? kMaxDays : kMaxMonths))
        return {};

    // Date and time of day are kept apart so that the arithmetic is in
    // calendar days, untouched by time zones and daylight saving.
    if (countsDays) {
        date = date.addDays(static_cast<qint64>(whole));
    } else {
        date = date.addMonths(static_cast<int>(whole));
        if (fraction > 0) {
            msOfDay += std::llround(fraction * 30.0 * static_cast<double>(kMsPerDay));
            date = date.addDays(msOfDay / kMsPerDay);
        }
    }
    date = date.addDays(mode == -1 ? offsets.autoAddStartDays : offsets.autoAddEndDays);
    if (!InCalendar(date))
        return {};
    return DateText(date);
}

} // namespace

QString CalcPeriodEndDate(int mode, double count, const QDateTime &start, const PeriodOffsets &offsets)
{
    if (!start.isValid())
        return {};
    return PeriodEnd(mode, count, start.date(), start.time().msecsSinceStartOfDay(), offsets);
}

QString CalcPeriodEndDate(int mode, double count, const QDate &start, const PeriodOffsets &offsets)
{
    // the start of the day, without making a date-time of it
    if (!start.isValid())
        return {};
    return PeriodEnd(mode, count, start, 0, offsets);
}

QString CycleEndDate(int cycleFlag, double count, const QDate &start, const PeriodOffsets &offsets)
{
    int mode = 1;
    switch (cycleFlag) {
    case 0: mode = 0; break;  // days
    case 1: break;            // months
    case 2: count *= 3; break;  // quarters
    case 3: count *= 12; break; // years
    default: return {};
    }
    return CalcPeriodEndDate(mode, count, start, offsets);
}

bool PeriodEndsBeforeStart(const QString &startDate, const QString &endDate)
{
    const QDate start = ParseDateText(startDate), end = ParseDateText(endDate);
    return start.isValid() && end.isValid() && end < start;
}
