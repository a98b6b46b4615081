/*
 * Names of the chargeflag, cycleflag and gtflag codes, each list indexed by its code, with a
 * bounds-checked lookup.
 */
#include "charging/chargeitemnames.h"

const QStringList gChargeFlagNames = {
    QStringLiteral("周期性收费"), QStringLiteral("计量性收费"), QStringLiteral("一次性收费"),
    QStringLiteral("预收押金类"), QStringLiteral("公摊能耗类"),
};

const QStringList gCycleFlagNames = {
    QStringLiteral("天"), QStringLiteral("月"), QStringLiteral("季"),   QStringLiteral("年"),
    QStringLiteral("吨"), QStringLiteral("度"), QStringLiteral("立方"), QStringLiteral("张"),
    QStringLiteral("个"), QStringLiteral("次"), QStringLiteral("平方"), QStringLiteral("其它"),
};

const QStringList gGtFlagNames = {QStringLiteral("按户公摊"), QStringLiteral("按面积公摊")};

QString NameOfCode(const QStringList &table, int code)
{
    // Code 5 in the five-entry gChargeFlagNames, or any negative code, gives empty text.
    return (code >= 0 && code < table.size()) ? table[code] : QString();
}
