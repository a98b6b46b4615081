#pragma once
#include <QString>

// The amount settings the charging rules need, passed in by the caller (the
// main window's start-up load fills one from xt_accountset; tests and
// workers use their own copy).
struct AmountFormat
{
    int pointAmt = 2;  // decimals of line amounts (point_amt)
    QString amtUnit;   // currency sign in front of the digit columns (amtunit)
};

// Day offsets added to computed period dates (autoadd_enddays,
// autoadd_startdays). The defaults are the fallbacks used when a stored
// setting does not parse.
struct PeriodOffsets
{
    int autoAddEndDays = -1;
    int autoAddStartDays = 0;
};
