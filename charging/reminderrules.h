#pragma once
#include "core/db/dataaccess.h"

#include <QDate>
#include <QString>

#include <functional>

// The five reminder kinds of the welcome page and the reminder list: what
// each list selects, under which condition, and how its window looks. The
// conditions are the one source of both the welcome page's counts and the
// lists, so a count always equals the rows its list shows.
//
// Dates and day counts are bound values; the date arithmetic is done by the
// registered date functions (datediff, dateadd, iif) in the statement.

enum ReminderKind {
    kReminderChargeDue = 5, // 收费提醒: charge items due soon or overdue
    kReminderContract = 6,  // 合同提醒: contracts ending soon or ended
    kReminderBirthday = 7,  // 生日提醒: owners' birthdays in the coming days
    kReminderOwner = 8,     // 业主提醒: houses paid / not paid since a date
    kReminderDeposit = 9,   // 押金余额: houses holding a deposit
};

struct ReminderKindInfo {
    int kind = 0;
    QString caption;  // window caption
    QString gridName; // name of the grid layout
    QString keyField; // key of the list's rows
    bool prefillReceipt = false; // offers 转入开单
    bool sidePanel = false;      // 截止日期 and 查询
    bool statusBox = false;      // 收费状态 (未收费 / 已收费)
    bool footer = false;         // footer summaries
    bool groupByHouse = false;   // grouped by the house number column
};

// The description of a kind; nullptr outside 5-9.
const ReminderKindInfo *ReminderKindOf(int kind);

// The window caption before a kind is set.
inline const QString kReminderDefaultCaption = QStringLiteral("系统提醒");

// --- conditions ------------------------------------------------------------------
// Each is a "where" part with "?" for its values, starting with a blank.

// Items of houses in use whose paid-up end date lies from today to `days`
// days ahead, or is already past.
SqlCondition ChargeDueCondition(const QDate &today, int days);
// Items of houses in use paid up to a day before `date` (after 查询).
SqlCondition ChargePaidBeforeCondition(const QDate &date);
// Houses in use whose contract ends from today to `days` days ahead, or has
// ended.
SqlCondition ContractCondition(const QDate &today, int days);
// Houses in use whose owner's birthday, moved into the year of `from` or of
// `to`, falls from `from` to `to` (both included).
SqlCondition BirthdayCondition(const QDate &from, const QDate &to);
// Houses in use whose latest valid receipt is dated on or before `date` or
// that have none (paid false, 未收费); with a receipt after `date` (paid
// true, 已收费).
SqlCondition OwnerCondition(const QDate &date, bool paid);
// Houses in use with a non-zero deposit balance.
SqlCondition DepositCondition();

// What the list of a kind selects (its condition comes separately).
struct ReminderSelect {
    QString from;
    QString columns;
    QString order;
};
ReminderSelect ReminderListSelect(int kind);

// The inputs of a list load, taken on the UI thread.
struct ReminderInputs {
    QDate today;
    int remindDays = 0;     // the lead days of the kind (charge, contract, birthday)
    QDate chosenDate;       // 截止日期 (charge after 查询, owner)
    bool paid = false;      // 收费状态 已收费 (owner)
};

// The condition a kind's list opens with (and the welcome page counts by);
// for the charge kind the condition before 查询.
SqlCondition InitialReminderCondition(int kind, const ReminderInputs &inputs);

// The first day of the month of `day`: the default 截止日期.
QDate FirstDayOfMonth(const QDate &day);

// The day reminders are taken for: today, unless a test set a clock.
QDate ReminderToday();
// Replaces the clock (an empty function restores today); returns the old one.
std::function<QDate()> SetReminderClock(std::function<QDate()> clock);
