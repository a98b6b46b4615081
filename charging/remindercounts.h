#pragma once
#include <QDate>

struct SystemSettings;

// The figures of the welcome page's 系统提醒 box: the deposit total of the
// houses in use and how many rows each reminder list shows when opened.
struct ReminderCounts {
    double depositTotal = 0;
    int chargeDue = 0; // 收费提醒
    int contracts = 0; // 合同提醒
    int birthdays = 0; // 生日提醒
    int owners = 0;    // 业主提醒 (未收费 since the first day of the month)
};

// Takes the counts on connections of its own (any thread). The lead days
// come from the settings; `today` is the day the reminders are taken for.
// A failed select leaves its figure at 0 (the failure is in the error log).
ReminderCounts CountReminders(const QDate &today, const SystemSettings &settings);
