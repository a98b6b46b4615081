#pragma once
// A fixture database for the reminder tests: houses whose charge items,
// contracts, birthdays, receipts and deposits fall inside and outside each
// reminder window of "today" 2024-12-30 with 7 days for charges, 30 for
// contracts and 5 for birthdays (so the birthday window crosses the new
// year: 2024-12-30 to 2025-01-04). The expected rows are written next to
// each house and item.
#include "core/db/sqlconnection.h"
#include "core/settings/systemsettings.h"
#include "testsupport/fixturedb.h"

#include <QDate>
#include <QVariant>

struct ReminderFixture {
    static QDate today() { return QDate(2024, 12, 30); }

    static SystemSettings settings()
    {
        SystemSettings s = CurrentSettings();
        s.chargeRemindDays = 7;
        s.contractRemindDays = 30;
        s.birthdayRemindDays = 5;
        return s;
    }

    static void fill(const FixtureDb &fx)
    {
        SqlConnection db = fx.data();
        SqlTransaction tx(db);
        const QVariant null;
        struct House {
            int id;
            const char *code, *name;
            int useflag;
            QVariant htenddate, birthday, newchargedate;
            double yjamt;
            const char *phone;
        };
        // Expectations with D = 2024-12-01 (first day of the month):
        //   contracts 1 2 4 7   birthdays 1 2 7   未收费 1 3 4   已收费 2 6 7   deposits 1 2 4 7
        const House houses[] = {
            {1, "A-101", "张伟", 0, "2025-01-10", "1980-12-31", "2024-11-15", 500, "13800000001"},
            {2, "A-102", "王芳", 0, "2025-01-29", "1990-01-01", "2024-12-10", -120.5, "13800000002"},
            {3, "A-103", "李娜", 0, "2025-01-30", "1985-01-05", null, 0, ""},
            {4, "A-104", "刘洋", 0, "2024-06-01", "1970-12-29", "2024-12-01", 1234.5, "13800000004"},
            {5, "B-201", "陈静", 1, "2025-01-01", "1980-12-31", null, 999, "13800000005"},
            {6, "A-105", "杨磊", 0, null, null, "2024-12-02", 0, ""},
            {7, "A-106", "赵敏", 0, "2024-12-30", "2000-12-30", "2024-12-20", 0.01, "13800000007"},
        };
        for (const House &h : houses)
            db.exec("insert into aa_house(houseid,tablecode,name,useflag,htenddate,birthday,newchargedate,yjamt,"
                    "phone,linkman,marea) values(?,?,?,?,?,?,?,?,?,?,?)",
                    {h.id, QString::fromUtf8(h.code), QString::fromUtf8(h.name), h.useflag, h.htenddate, h.birthday,
                     h.newchargedate, h.yjamt, QString::fromUtf8(h.phone), QString::fromUtf8(h.name), 90.5});
        db.exec("insert into aa_chargeitem(chargeitemid,tablecode,name,chargeflag,cycleflag) values"
                "(1,'01','物业费',0,1),(2,'02','水费',1,4)");
        struct Item {
            int id, house, item;
            QVariant enddate;
        };
        // Due within 7 days or overdue: 11 13 14 18. Paid up before
        // 2024-12-01: 14. Before 2025-01-07: 11 13 14 18.
        const Item items[] = {
            {11, 1, 1, "2025-01-06"}, // 7 days ahead: due
            {12, 1, 2, "2025-01-07"}, // 8 days ahead: not yet
            {13, 2, 1, "2024-12-30"}, // today
            {14, 2, 2, "2024-10-31"}, // overdue
            {15, 5, 1, "2024-11-01"}, // overdue, but the house is stopped
            {16, 3, 1, null},         // never paid: no end date
            {17, 4, 1, "2025-03-31"}, // far ahead
            {18, 4, 2, "2024-12-29"}, // overdue by a day
        };
        for (const Item &i : items)
            db.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,enddate) values(?,?,?,?)",
                    {i.id, i.house, i.item, i.enddate});
        tx.commit();
    }
};
