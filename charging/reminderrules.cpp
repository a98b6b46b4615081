/*
 * Builds the SQL pieces of the reminder lists: a table describing each kind, the where-conditions,
 * each list's from, columns and order, and a replaceable clock for today. A condition is text with
 * ? placeholders plus parameters bound in placeholder order. The conditions name tables by the
 * aliases ReminderListSelect gives them (a, and b for the house in the charge-due list), so both
 * must change together.
 */
#include "charging/reminderrules.h"

#include "core/db/joinviews.h"

#include <array>

namespace {

// Built once on first use. ReminderKindOf scans it in order and returns the first entry with a
// matching kind.
const std::array<ReminderKindInfo, 5> &KindTable()
{
    //                  kind, caption, grid layout, key, 转入开单, side panel, status box, footer, grouped
    static const std::array<ReminderKindInfo, 5> table = {{
        {kReminderChargeDue, QStringLiteral("收费提醒"), QStringLiteral("收费提醒明细"),
         QStringLiteral("housechargeitemid"), true, true, false, false, true},
        {kReminderContract, QStringLiteral("合同提醒"), QStringLiteral("合同提醒明细"), QStringLiteral("houseid"),
         true, false, false, false, false},
        {kReminderBirthday, QStringLiteral("生日提醒"), QStringLiteral("生日提醒明细"), QStringLiteral("houseid"),
         false, false, false, false, false},
        {kReminderOwner, QStringLiteral("业主提醒"), QStringLiteral("业主提醒明细"), QStringLiteral("houseid"), true,
         true, true, true, false},
        {kReminderDeposit, QStringLiteral("押金余额"), QStringLiteral("押金余额提醒明细"),
         QStringLiteral("houseid"), false, false, false, true, false},
    }};
    return table;
}

// "datediff('d',?,<column>) between 0 and ? or datediff('d',?,<column>)<0":
// from today to `days` ahead, or already past.
SqlCondition DueWithin(const QString &useFlag, const QString &column, const QDate &today, int days)
{
    // The parameters follow the three ? in order: today, days, today. With days 7, a date 3 days
    // ahead gives a difference of 3 and is kept, while one 10 days ahead is dropped. Any past date
    // gives a negative difference and is kept. Rows whose column is null, or whose use flag is not
    // 0, are left out.
    return SqlCondition(QStringLiteral(" %1=0 and %2 is not null and (datediff('d',?,%2) between 0 and ? or "
                                       "datediff('d',?,%2)<0)")
                            .arg(useFlag, column),
                        {today, days, today});
}

// The birthday moved into the year of `day`; null birthdays stay in their
// own year (the iif keeps the expression defined for them).
QString BirthdayInYearOf()
{
    // Both ? take the same day. datediff counts the years from the birthday to that day and
    // dateadd adds that many, so a birthday 44 years before the day's year lands in that year.
    return QStringLiteral("dateadd('yyyy',iif((datediff('yyyy',birthday,?)) is null,0,datediff('yyyy',birthday,?)),"
                          "birthday)");
}

} // namespace

const ReminderKindInfo *ReminderKindOf(int kind)
{
    for (const ReminderKindInfo &info : KindTable()) {
        if (info.kind == kind)
            return &info;
    }
    return nullptr;
}

SqlCondition ChargeDueCondition(const QDate &today, int days)
{
    return DueWithin(QStringLiteral("b.useflag"), QStringLiteral("a.enddate"), today, days);
}

SqlCondition ChargePaidBeforeCondition(const QDate &date)
{
    return SqlCondition(QStringLiteral(" b.useflag=0 and a.enddate is not null and (datediff('d',?,a.enddate)<0)"),
                        {date});
}

SqlCondition ContractCondition(const QDate &today, int days)
{
    return DueWithin(QStringLiteral("a.useflag"), QStringLiteral("a.htenddate"), today, days);
}

SqlCondition BirthdayCondition(const QDate &from, const QDate &to)
{
    const QString moved = BirthdayInYearOf();
    // The moved birthday is tested twice against from..to: once moved into the year of from, once
    // into the year of to. The parameters follow that order. The second test catches a window
    // crossing a year end, where a January birthday moved into a December start's year falls
    // before the start but lands inside the window when moved into the next year.
    return SqlCondition(QStringLiteral(" ((%1 between ? and ?) or (%1 between ? and ?)) and a.useflag=0 and "
                                       "a.birthday is not null ")
                            .arg(moved),
                        {from, from, from, to, to, to, from, to});
}

SqlCondition OwnerCondition(const QDate &date, bool paid)
{
    // The two branches are complements. paid keeps houses charged after the date; unpaid keeps
    // those charged on or before it, or never charged.
    if (paid)
        return SqlCondition(QStringLiteral(" a.useflag=0 and (a.newchargedate>?)"), {date});
    return SqlCondition(QStringLiteral(" a.useflag=0 and (a.newchargedate<=? or a.newchargedate is null)"), {date});
}

SqlCondition DepositCondition()
{
    return SqlCondition(QStringLiteral(" a.useflag=0 and (a.yjamt<>0)"));
}

ReminderSelect ReminderListSelect(int kind)
{
    switch (kind) {
    case kReminderChargeDue:
        return {QStringLiteral("((aa_housechargeitem a left join aa_house b on a.houseid=b.houseid) "
                               "left join aa_chargeitem d on a.chargeitemid=d.chargeitemid)"),
                QStringLiteral("a.*,b.tablecode as by_houseno,b.name as by_housename,b.marea as by_marea,"
                               "b.floors as by_floors,b.linkman as by_linkman,b.phone as by_phone,"
                               "b.newchargedate as by_newchargedate,d.tablecode as by_chargeitemno,"
                               "d.name as by_chargeitemname,d.chargeflag as by_chargeflag,"
                               "d.cycleflag as by_cycleflag"),
                QStringLiteral("d.tablecode asc")};
    case kReminderContract:
        return {gHouseViewFrom, gHouseViewFields, QStringLiteral("a.htenddate asc")};
    case kReminderBirthday:
        return {gHouseViewFrom, gHouseViewFields, QStringLiteral("format(a.birthday,'mm-dd') asc")};
    case kReminderOwner:
        return {gHouseViewFrom, gHouseViewFields, QStringLiteral("a.newchargedate asc")};
    case kReminderDeposit:
        return {gHouseViewFrom, gHouseViewFields, QStringLiteral("a.tablecode asc")};
    default:
        return {};
    }
}

SqlCondition InitialReminderCondition(int kind, const ReminderInputs &inputs)
{
    switch (kind) {
    case kReminderChargeDue:
        return ChargeDueCondition(inputs.today, inputs.remindDays);
    case kReminderContract:
        return ContractCondition(inputs.today, inputs.remindDays);
    case kReminderBirthday:
        return BirthdayCondition(inputs.today, inputs.today.addDays(inputs.remindDays));
    case kReminderOwner:
        return OwnerCondition(inputs.chosenDate, inputs.paid);
    case kReminderDeposit:
        return DepositCondition();
    default:
        return SqlCondition(QStringLiteral(" 1=0"));
    }
}

QDate FirstDayOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

namespace {
std::function<QDate()> &ReminderClock()
{
    static std::function<QDate()> clock;
    return clock;
}
} // namespace

QDate ReminderToday()
{
    const std::function<QDate()> &clock = ReminderClock();
    return clock ? clock() : QDate::currentDate();
}

std::function<QDate()> SetReminderClock(std::function<QDate()> clock)
{
    // The swap installs the new clock and returns the previous one, so a caller restores it by
    // passing that back. An empty clock makes ReminderToday use the system date.
    std::swap(ReminderClock(), clock);
    return clock;
}
