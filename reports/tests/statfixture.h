#pragma once
// A small database for the statistics: receipts of "today" 2026-03-15's
// month and around it, one of them holding a single quote in every text, a
// void one, a line of a deleted charge item and of a deleted house, and the
// charge-item state rows of the arrears list. Expected rows are written
// beside the data.
#include "core/db/sqlconnection.h"
#include "testsupport/fixturedb.h"

#include <QDate>
#include <QVariant>

inline QString StatDay(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

struct StatFixture {
    static QDate today() { return QDate(2026, 3, 15); }

    static void fill(const FixtureDb &fx)
    {
        SqlConnection db = fx.data();
        SqlTransaction tx(db);
        db.exec("insert into aa_house(houseid,tablecode,name,namecode,linkman,phone,useflag,marea,newchargedate) values"
                "(1,'A-101','张三','zs','李联系','13800000001',0,88.5,'2026-03-02'),"
                "(2,'A-102','O''Brien','ob','O''Brien','13900000002',0,120,'2026-03-15'),"
                "(3,'B-201','停用户','tyh','','',1,60,null)");
        db.exec("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,chargeflag,cycleflag,useflag) values"
                "(1,'01','物业费','wyf',0,1,0),(2,'W''02','水''费','sf',1,6,0),(3,'03','停用项','tyx',2,8,1)");
        // Receipts 1 and 2 carry their staff, the others none; 3 was voided at
        // the last second of today, 7 at the first second of tomorrow; 5 is
        // dated tomorrow, 4 last month; 6's house no longer exists.
        struct Sale {
            int id;
            const char *code, *date;
            int house;
            const char *op, *linkman, *phone, *staff, *remark;
            int state;
            QVariant zfdate;
        };
        const Sale sales[] = {
            {1, "SK001", "2026-03-02", 1, "张开单", "李联系", "13800000001", "甲", "三月物业", 0, {}},
            {2, "SK'002", "2026-03-15", 2, "O'Neil", "O'Brien", "139'0002", "乙'", "含'引号", 0, {}},
            {3, "SK003", "2026-03-10", 1, "张开单", "", "", nullptr, "", 2, "2026-03-15 23:59:59"},
            {4, "SK004", "2026-02-28", 2, "张开单", "", "", nullptr, "", 0, {}},
            {5, "SK005", "2026-03-16", 1, "张开单", "", "", nullptr, "", 0, {}},
            {6, "SK006", "2026-03-05", 99, "张开单", "", "", nullptr, "", 0, {}},
            {7, "SK007", "2026-03-06", 3, "张开单", "", "", nullptr, "", 2, "2026-03-16 00:00:00"},
        };
        for (const Sale &s : sales) {
            // every staff, department, payment-kind and section column: the
            // role's name followed by the receipt's mark ("主管甲", "会计乙'")
            QVariantList staff;
            for (const char *role : {"主管", "会计", "收款", "业务", "部门", "方式", "区间"})
                staff << (s.staff ? QVariant(QString::fromUtf8(role) + QString::fromUtf8(s.staff)) : QVariant());
            db.exec("insert into ss_sale(saleid,billcode,billdate,houseid,op_name,linkman,phone,m_remark,billstate,zfdate,"
                    "zg_name,kj_name,skr_name,ywy_name,department_name,skfs_name,section_name,printqty) "
                    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    QVariantList{s.id, QString::fromUtf8(s.code), QString::fromUtf8(s.date), s.house,
                                 QString::fromUtf8(s.op), QString::fromUtf8(s.linkman), QString::fromUtf8(s.phone),
                                 QString::fromUtf8(s.remark), s.state, s.zfdate}
                        + staff + QVariantList{s.id % 2});
        }
        db.exec("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,"
                "amt,d_remark,f1,y1) values"
                "(11,1,1,'2026-03-01','2026-03-31',0,0,1,100,100,'一月','1','0'),"
                "(12,1,2,'2026-03-01','2026-03-31',10,20,10,3.05,30.5,'读数''说明','3','5'),"
                "(21,2,1,'2026-03-01','2026-03-31',0,0,1,200,200,'','2','0'),"
                "(31,3,1,null,null,0,0,1,50,50,'','5','0'),"
                "(41,4,1,null,null,0,0,1,70,70,'','7','0'),"
                "(51,5,2,null,null,0,0,1,10,10,'','1','0'),"
                "(61,6,1,null,null,0,0,1,20,20,'','2','0'),"
                "(62,6,9,null,null,0,0,1,5,5,'','5','0'),"
                "(71,7,2,null,null,0,0,1,8,8,'','8','0')");
        db.exec("update ss_sale set f1='X' where saleid=1"); // a receipt digit that no line column shows
        // Charge-item state rows, paid up to (enddate); listed on today:
        // 102, 103 (stopped item of a house in use), 105.
        db.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
                "qty,price,amt) values"
                "(101,1,1,'2026-03-01','2026-03-15',0,0,1,100,100),"
                "(102,1,2,'2026-03-01','2026-03-14',10,20,10,0,30.5),"
                "(103,1,3,'2026-01-01','2026-01-31',0,0,1,20,20),"
                "(104,2,1,null,null,0,0,0,0,0),"
                "(105,2,2,'2025-12-01','2025-12-31',0,5,5,3.05,15.25),"
                "(106,3,1,'2025-01-01','2025-01-01',0,0,1,60,60),"
                "(107,99,1,'2025-01-01','2025-01-01',0,0,1,60,60)");
        tx.commit();
    }

    // Houses with Chinese owners, two charge items, staff for the lookups,
    // receipts of today (one void) and of last month, and charge-item state
    // rows of which two are overdue today.
    static void fillToday(const FixtureDb &fx)
    {
        SqlConnection db = fx.data();
        SqlTransaction tx(db);
        const QDate today = QDate::currentDate();
        const QDate lastMonth = QDate(today.year(), today.month(), 1).addDays(-1);
        db.exec("insert into aa_house(houseid,tablecode,name,namecode,linkman,phone,useflag,newchargedate) values"
                "(1,'A-101','张三','zs','张小三','13800000001',0,?),(2,'A-102','李四','ls','李小四','13800000002',0,?),"
                "(3,'B-201','王五','ww','','',1,null)",
                {StatDay(today), StatDay(lastMonth)});
        db.exec("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,chargeflag,cycleflag) values"
                "(1,'01','物业费','wyf',0,1),(2,'02','水费','sf',1,6)");
        db.exec("insert into aa_staff(staffid,tablecode,name,namecode,useflag,loginflag,sk_flag,zg_flag) values"
                "(11,'Y01','刘收款','lsk',0,1,1,0),(12,'Y02','陈主管','czg',0,1,0,1)");
        db.exec("insert into ss_sale(saleid,billcode,billdate,houseid,op_name,skr_name,zg_name,billstate,zfdate,printqty) values"
                "(1,'SK0001',?,1,'管理员','刘收款','陈主管',0,null,1),(2,'SK0002',?,2,'管理员','赵收款','陈主管',0,null,0),"
                "(3,'SK0003',?,1,'管理员','刘收款','',2,?,1),(4,'SK0004',?,2,'管理员','刘收款','',0,null,1)",
                {StatDay(today), StatDay(today), StatDay(today), StatDay(today) + QStringLiteral(" 09:00:00"), StatDay(lastMonth)});
        db.exec("insert into ss_saledetail(saledetailid,saleid,chargeitemid,qty,price,amt,d_remark) values"
                "(11,1,1,1,100,100,'本月物业费'),(12,1,2,10,3,30,'水表读数'),(21,2,1,1,200,200,''),"
                "(31,3,1,1,50,50,''),(41,4,1,1,70,70,'')");
        db.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
                "qty,price,amt) values (101,1,1,?,?,0,0,1,100,100),(102,1,2,?,?,0,30,10,3,30),"
                "(103,2,1,?,?,0,0,1,0,200),(104,3,1,?,?,0,0,1,50,50)",
                {StatDay(today.addDays(-30)), StatDay(today.addDays(-1)), StatDay(today.addDays(-30)), StatDay(today),
                 StatDay(today.addDays(-60)), StatDay(today.addDays(-11)), StatDay(today.addDays(-60)), StatDay(today.addDays(-11))});
        tx.commit();
    }
};
