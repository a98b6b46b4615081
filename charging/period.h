#pragma once
#include "charging/amountformat.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// The day up to which a payment of `count` periods covers a recurring charge
// item, as "yyyy-mm-dd". Modes 0 and -1 count whole days (the fraction is
// dropped); any other mode counts calendar months, keeping the day of the
// month or clamping it to the last day of a shorter month, and adds the
// fraction of a month as that fraction of 30 days. The count is first rounded
// to two decimals; its whole part is the floor (-1.5 is -2 and +0.5).
// offsets.autoAddStartDays is added in mode -1 (the next period's start from
// the previous end date), offsets.autoAddEndDays in every other mode.
// Empty when the start is invalid, the count is not finite, or the date falls
// outside the years 1..9999.
QString CalcPeriodEndDate(int mode, double count, const QDateTime &start, const PeriodOffsets &offsets);
QString CalcPeriodEndDate(int mode, double count, const QDate &start, const PeriodOffsets &offsets);

// The end of `count` periods of a charge item's cycle from `start`: days
// for cycle 0 (天, mode 0), calendar months for 1 (月), three months each
// for 2 (季) and twelve for 3 (年), then offsets.autoAddEndDays. Empty for
// a cycle without a calendar length (4-11: 吨, 度, …) or when the date fails.
QString CycleEndDate(int cycleFlag, double count, const QDate &start, const PeriodOffsets &offsets);

// Whether a line's period ends before it starts: both texts are dates
// ("yyyy-mm-dd", a time after it is ignored) and the end lies before the
// start. An empty or unreadable date makes no such period.
bool PeriodEndsBeforeStart(const QString &startDate, const QString &endDate);
