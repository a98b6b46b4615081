#pragma once
#include <QString>
#include <QStringList>

// The names of the codes of aa_chargeitem, by code.
extern const QStringList gChargeFlagNames; // by chargeflag, 5 entries
extern const QStringList gCycleFlagNames;  // by cycleflag, 12 entries
extern const QStringList gGtFlagNames;     // by gtflag, 2 entries

// The entry of a table, or the empty text for a code outside it.
QString NameOfCode(const QStringList &table, int code);
