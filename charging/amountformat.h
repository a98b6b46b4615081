#pragma once
#include "core/settings/systemsettings.h"

#include <QString>

// The amount settings the charging rules need, passed in by the caller. They
// come from the one decimals setting, SystemSettings::pointAmt (point_amt),
// through AmountFormatOf; a default-made one starts where the settings start.
struct AmountFormat
{
    int pointAmt = kPointAmtAtStart; // decimals of line amounts (point_amt)
    QString amtUnit;                 // currency sign in front of the digit columns (amtunit)
};

// The amount format of the settings; CurrentAmountFormat of the current ones.
AmountFormat AmountFormatOf(const SystemSettings &settings);
AmountFormat CurrentAmountFormat();

// Day offsets added to computed period dates (autoadd_enddays,
// autoadd_startdays). The defaults are the fallbacks used when a stored
// setting does not parse.
struct PeriodOffsets
{
    int autoAddEndDays = -1;
    int autoAddStartDays = 0;
};

// Display formats for quantities (kind 0), prices (1) and amounts (2) from
// the decimals and separator settings; any other kind gives the empty text.
QString NumberDisplayFormat(int kind, const SystemSettings &settings);
QString NumberDisplayFormat(int kind); // with the current settings

// The display format a layout row's token (d_coldisplayformat) stands for.
QString ColumnDisplayFormat(const QString &token, const SystemSettings &settings);
QString ColumnDisplayFormat(const QString &token);

// The part before the point (part 0) or from the point on (part 1) of a
// value written with NumberDisplayFormat(kind).
QString FormattedNumberPart(int part, int kind, double value, const SystemSettings &settings);
QString FormattedNumberPart(int part, int kind, double value);
