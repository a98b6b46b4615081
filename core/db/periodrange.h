#pragma once
// The period words of the date trees ("今日", "本周", "上月", …) as calendar
// ranges.

#include "core/db/dataaccess.h"

#include <QDate>
#include <QString>

// One period word: the datediff() unit it counts in and how many of those
// periods lie before the current one.
struct QuickPeriod {
    const char16_t *word;
    const char *unit; // "d", "ww" (weeks from Sunday), "m", "q", "yyyy"
    int diff;
};

// The period of a word; null for any other word.
const QuickPeriod *FindQuickPeriod(const QString &word);

// The condition of QuickFilterCondition as a range of the column's text,
// "(c>=? and c<?)" with the first day of the period and the first day
// after it bound as "yyyy-mm-dd", so that an index on the column serves
// it. It finds the dates the program writes ("yyyy-mm-dd" and
// "yyyy-mm-dd hh:mm:ss"); other spellings of a date ("2024/5/10") fall
// outside. Words that are no period give QuickFilterCondition's condition.
SqlCondition QuickFilterRange(const QString &word, const QString &dateColumn,
                              const QDate &today = QDate::currentDate());
