/*
 * Checks the reminder lists and counts against rows the fixture holds, with the expected keys
 * worked out by hand. ListKeys opens a kind's list query under a condition and returns its key
 * column in list order. The tests compare those keys with expected rows, with the totals
 * CountReminders gives, and with single-house birthday windows. The case names show that kinds 5
 * to 9 are charges due, contracts, birthdays, owners and deposits. Reminders tests fill the
 * fixture before each test; the stand-alone tests start from an empty FixtureDb.
 */
#include "charging/remindercounts.h"
#include "charging/reminderrules.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "testsupport/reminderrows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The keys of a kind's list, in the list's order.
QList<int> ListKeys(int kind, const SqlCondition &condition)
{
    // The select's source, columns and order come from the kind, and the condition's SQL and
    // parameters go into the same query, so keys come back in the order the select sorts them.
    const ReminderSelect sel = ReminderListSelect(kind);
    MemTable t;
    OpenQueryToMemTable(t, kQueryAll, sel.from, sel.columns, sel.order, 1, condition.sql, condition.params);
    // A failed query leaves the table inactive; the check names the kind, and the empty key list
    // it returns makes the caller's comparison fail too.
    EXPECT_TRUE(t.isActive()) << "kind " << kind;
    // The key column is taken from the kind's description, so one helper serves every kind.
    const QString key = ReminderKindOf(kind)->keyField;
    QList<int> keys;
    for (int r = 0; r < t.rowCount(); ++r)
        keys << t.value(r, key).toInt();
    return keys;
}

class Reminders : public ::testing::Test {
protected:
    void SetUp() override { ReminderFixture::fill(fx); }
    FixtureDb fx;
};

} // namespace

TEST_F(Reminders, ListsHoldTheHandComputedRows)
{
    const QDate today = ReminderFixture::today();
    const QDate monthStart = FirstDayOfMonth(today);
    struct Case {
        const char *what;
        int kind;
        ReminderInputs in;
        QList<int> keys; // in list order
    };
    // Each input gives today, the days ahead to look, for owners the month's first day, and
    // whether owners paid since that day are listed rather than those not paid.
    const Case cases[] = {
        // charge items ordered by item code: 01 (11 13), 02 (14 18)
        {"charge due in 7 days or overdue", 5, {today, 7, {}, false}, {11, 13, 14, 18}},
        {"charge due today or overdue", 5, {today, 0, {}, false}, {13, 14, 18}},
        {"contracts by end date", 6, {today, 30, {}, false}, {4, 7, 1, 2}},
        {"contracts ended or ending today", 6, {today, 0, {}, false}, {4, 7}},
        {"birthdays across the new year, by mm-dd", 7, {today, 5, {}, false}, {2, 7, 1}},
        {"birthdays today only", 7, {today, 0, {}, false}, {7}},
        {"owners not paid since the 1st, never paid first", 8, {today, 0, monthStart, false}, {3, 1, 4}},
        {"owners paid since the 1st", 8, {today, 0, monthStart, true}, {6, 2, 7}},
        {"deposits, negative ones too", 9, {today, 0, {}, false}, {1, 2, 4, 7}},
    };
    for (const Case &c : cases) {
        QList<int> keys = ListKeys(c.kind, InitialReminderCondition(c.kind, c.in));
        if (c.kind == 5) // items of one charge item code come in any order
            std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

TEST_F(Reminders, ChargeAfterQueryListsItemsPaidUpToADayBeforeTheDate)
{
    // The listed set grows with the date: 2024-10-31 finds none, 2024-12-01 only item 14,
    // 2025-01-07 all four items due.
    EXPECT_EQ(ListKeys(5, ChargePaidBeforeCondition(QDate(2024, 12, 1))), QList<int>({14}));
    EXPECT_EQ(ListKeys(5, ChargePaidBeforeCondition(QDate(2025, 1, 7))), QList<int>({11, 13, 14, 18}));
    EXPECT_EQ(ListKeys(5, ChargePaidBeforeCondition(QDate(2024, 10, 31))), QList<int>());
}

// Every count must equal the size of the list it would open under the configured reminder days, so
// counts and lists cannot drift apart.
TEST_F(Reminders, CountsEqualTheListsTheyOpen)
{
    const SystemSettings s = ReminderFixture::settings();
    const QDate today = ReminderFixture::today();
    const ReminderCounts c = CountReminders(today, s);
    EXPECT_DOUBLE_EQ(c.depositTotal, 1614.01); // house 5 is stopped
    EXPECT_EQ(c.chargeDue, 4);
    EXPECT_EQ(c.contracts, 4);
    EXPECT_EQ(c.birthdays, 3);
    EXPECT_EQ(c.owners, 3);

    // Builds the same inputs the counts use: today, the kind's days, the month's first day and the
    // not-paid branch.
    const auto listed = [&](int kind, int days) {
        return ListKeys(kind, InitialReminderCondition(kind, {today, days, FirstDayOfMonth(today), false})).size();
    };
    EXPECT_EQ(c.chargeDue, listed(5, s.chargeRemindDays));
    EXPECT_EQ(c.contracts, listed(6, s.contractRemindDays));
    EXPECT_EQ(c.birthdays, listed(7, s.birthdayRemindDays));
    EXPECT_EQ(c.owners, listed(8, 0));
}

// A database without houses gives a zero deposit total and zero counts rather than an error.
TEST(ReminderCountsEmpty, NoHousesGiveZeroEverywhere)
{
    FixtureDb fx;
    const ReminderCounts c = CountReminders(QDate(2024, 12, 30), ReminderFixture::settings());
    EXPECT_EQ(c.depositTotal, 0.0);
    EXPECT_EQ(c.chargeDue + c.contracts + c.birthdays + c.owners, 0);
}

// Dropping the house charge item table fails only the charge select: its count falls to 0 and an
// error is logged, while the contracts count and the deposit total keep their values, so each
// count is computed on its own.
TEST_F(Reminders, AFailedSelectLeavesOnlyItsCountAtZero)
{
    fx.data().exec("drop table aa_housechargeitem");
    const ReminderCounts c = CountReminders(ReminderFixture::today(), ReminderFixture::settings());
    EXPECT_EQ(c.chargeDue, 0);
    EXPECT_EQ(c.contracts, 4);
    EXPECT_DOUBLE_EQ(c.depositTotal, 1614.01);
    EXPECT_FALSE(fx.errorLogEntries().isEmpty());
}

// BirthdayCondition takes the window's first and last day. The cases check a window that runs into
// the new year from both sides, and 29 February in and out of a leap year.
TEST(BirthdayWindow, MovesTheBirthdayIntoEitherYearOfTheWindow)
{
    FixtureDb fx;
    struct Case {
        QDate today;
        int days;
        const char *birthday;
        bool listed;
    };
    const Case cases[] = {
        {QDate(2024, 12, 30), 5, "1990-12-31", true},  // in the first year
        {QDate(2024, 12, 30), 5, "1990-01-01", true},  // in the second year
        {QDate(2024, 12, 30), 5, "1990-01-04", true},  // last day of the window
        {QDate(2024, 12, 30), 5, "1990-01-05", false}, // a day after it
        {QDate(2024, 12, 30), 5, "1990-12-29", false}, // a day before it
        {QDate(2024, 12, 30), 1, "1990-01-01", false}, // window ends on 31 December
        {QDate(2025, 2, 27), 2, "1996-02-29", true},   // 29 February falls on the 28th
        {QDate(2024, 2, 28), 1, "1996-02-29", true},   // and on itself in a leap year
        {QDate(2024, 3, 1), 3, "1996-02-29", false},
        {QDate(2024, 6, 1), 0, "2030-06-01", true},    // a birthday in a later year moves back
    };
    for (const Case &c : cases) {
        SqlConnection db = fx.data();
        // Each case starts from one house, so the list holds 0 or 1 rows for that birthday alone.
        db.exec("delete from aa_house");
        db.exec("insert into aa_house(houseid,tablecode,useflag,birthday) values(1,'X',0,?)",
                {QString::fromUtf8(c.birthday)});
        // The window's last day is today plus days and is included: from 2024-12-30 with 5 days it
        // ends 2025-01-04, which is listed, while 01-05 is not.
        const SqlCondition cond = BirthdayCondition(c.today, c.today.addDays(c.days));
        EXPECT_EQ(ListKeys(7, cond).size(), c.listed ? 1 : 0)
            << c.birthday << " from " << c.today.toString(Qt::ISODate).toStdString() << " +" << c.days;
    }
}
