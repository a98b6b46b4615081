/*
 * Takes the welcome page's reminder figures with one single-row aggregate select per figure. Each
 * count uses the same condition builders as the reminder lists, so it follows the rule of the list
 * it stands for. Any failed or empty select yields an invalid value, which reads as 0.
 */
#include "charging/remindercounts.h"

#include "charging/reminderrules.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/settings/systemsettings.h"

namespace {

// CountOf names its count column iCnt and reads it back by this name, so the two must agree.
const QString kCountColumn = QStringLiteral("iCnt");

// The single value of a one-row aggregate select; 0 when it failed or gave
// null.
QVariant AggregateValue(const QString &from, const QString &columns, const QString &column,
                        const SqlCondition &condition)
{
    MemTable table;
    OpenQueryToMemTable(table, kQueryNoOrder, from, columns, QString(), 1, condition.sql, condition.params);
    if (!table.isActive() || table.isEmpty())
        return {};
    return table.value(0, column);
}

int CountOf(const QString &from, const QString &keyColumn, const SqlCondition &condition)
{
    return AggregateValue(from, QStringLiteral("count(%1) as iCnt").arg(keyColumn), kCountColumn, condition).toInt();
}

} // namespace

ReminderCounts CountReminders(const QDate &today, const SystemSettings &settings)
{
    const QString houses = QStringLiteral("aa_house a");
    ReminderCounts counts;
    // The bare table has no a alias here, so the condition names useflag unqualified; a null sum
    // reads as 0.
    counts.depositTotal = AggregateValue(QStringLiteral("aa_house"), QStringLiteral("sum(yjamt) as yjamt"),
                                         QStringLiteral("yjamt"), SqlCondition(QStringLiteral("useflag=0")))
                              .toDouble();
    // The charge-due condition refers to b.useflag and a.enddate, so the house must be joined as b
    // onto the charge-item rows a.
    counts.chargeDue =
        CountOf(QStringLiteral("(aa_housechargeitem a left join aa_house b on a.houseid=b.houseid)"),
                QStringLiteral("housechargeitemid"), ChargeDueCondition(today, settings.chargeRemindDays));
    counts.contracts = CountOf(houses, QStringLiteral("houseid"), ContractCondition(today, settings.contractRemindDays));
    counts.birthdays = CountOf(houses, QStringLiteral("houseid"),
                               BirthdayCondition(today, today.addDays(settings.birthdayRemindDays)));
    counts.owners = CountOf(houses, QStringLiteral("houseid"), OwnerCondition(FirstDayOfMonth(today), false));
    return counts;
}
