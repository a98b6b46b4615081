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
