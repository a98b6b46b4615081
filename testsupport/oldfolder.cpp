#include "testsupport/oldfolder.h"

#include "core/db/databasefiles.h"
#include "charging/rounding.h"
#include "core/db/sqlconnection.h"
#include "testsupport/atef5d5d5.h"
#include "testsupport/earlierbuild.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>

namespace {

// A schema script of an earlier build (testsupport/fixtures/<build>/).
QString FixtureScript(const QString &build, const QString &name) { return EarlierBuildScript(build, name); }

QString OldScript(const QString &name) { return FixtureScript(QStringLiteral("before_v11"), name); }

// The update database of the build of version 12 (59311e4): the program's
// steps up to version 12 (a version's steps stay as released; that build
// carried these).
const char kStepsAfter12[] = "delete from detaildb where versionno>12";

void MakeDatabase(const QString &path, const QString &script) { MakeDatabaseFromScript(path, script); }

// What the build before version 11 wrote for the houses, the item and the
// two receipts (its recompute set the house rows as described in the
// header).
const char kOldData[] = R"(
INSERT INTO aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,cycleflag,calcformulaid,stepid,
  gtflag,gtrate,dfrate,remark,useflag) VALUES (1,'S1','水费','SF',3.2,1,5,0,0,0,1,1,'',0);
INSERT INTO aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,housestatus_name,useflag) VALUES
  (1,'1-101','业主甲','YZJ','13800001101',80,1,1,0,'已入住',0),
  (2,'1-102','业主乙','YZY','13800001102',90,1,1,0,'已入住',0);
INSERT INTO aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt)
  VALUES (1,1,1,'2023-01-01',NULL,100,120,20,3.2,0),
         (2,2,1,'2023-01-01',NULL,50,0,0,0,0);
INSERT INTO ss_sale(saleid,billcode,billdate,op_name,houseid,linkman,skfs_name,totalamt,cnamt,billstate,zf_name,zfdate)
  VALUES (1,'SK0001',:today,'管理员',1,'业主甲','现金',64,'陆拾肆元整',0,NULL,NULL),
         (2,'SK0002',:today,'管理员',2,'业主乙','现金',64,'陆拾肆元整',2,'管理员',:today);
INSERT INTO ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt)
  VALUES (1,1,1,NULL,NULL,100,120,20,3.2,64),
         (2,2,1,NULL,NULL,50,70,20,3.2,64);
INSERT OR REPLACE INTO xt_tablekey(tablename,maxkey) VALUES
  ('aa_chargeitem',1),('aa_house',2),('aa_housechargeitem',2),('ss_sale',2),('ss_saledetail',2);
)";

// ---------------------------------------------------------------------------
// The office of OldFolder::UsedAtBrokenVersion11, written by the statements
// the builds really ran, each with the commit it is taken from.

// 5c604d7, the build before version 11 (database version 10): its
// receipts/housestate.cpp and receipts/receiptstate.cpp as e22cd88 wrote
// them (unchanged up to that build): the recompute after every save and
// void, by the kind's order (periodic by end date, metered by the largest
// end reading).
namespace e22cd88 {
const char kLatestLine[] =
    "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? order by ";
const char kByEndDate[] = "a.enddate desc limit 1";
const char kByEndQty[] = "a.endqty desc limit 1";
const char kStateRows[] = "select count(*) from aa_housechargeitem where houseid=? and chargeitemid=?";
const char kUpdateWhole[] =
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where houseid=? and chargeitemid=?";
const char kUpdateReached[] = "update aa_housechargeitem set enddate=?,endqty=? where houseid=? and chargeitemid=?";
// its void rule: no valid line left
const char kUpdateUnpaid[] =
    "update aa_housechargeitem set enddate=null,endqty=startqty where houseid=? and chargeitemid=?";
const char kDepositSum[] = "select coalesce(sum(a.amt),0) from (ss_sale b cross join ss_saledetail a on a.saleid=b.saleid) "
                           "inner join aa_chargeitem c on a.chargeitemid=c.chargeitemid "
                           "where b.billstate=0 and b.houseid=? and c.chargeflag=3";
const char kLatestBillDate[] =
    "select billdate from ss_sale where houseid=? and billstate=0 order by billdate desc limit 1";
const char kUpdateHouse[] = "update aa_house set yjamt=?,newchargedate=? where houseid=?";
// receipts/receiptstate.cpp, 作废
const char kVoid[] = "update ss_sale set billstate=2,zf_name=?,zfdate=? where saleid=?";

QVariant DateOrNull(const QVariant &v) { return v.isNull() || v.toString().isEmpty() ? QVariant() : v; }
QVariant NumberOrZero(const QVariant &v) { return v.isNull() ? QVariant(0.0) : v; }

// RecomputeItem and RecomputeHouse of that build for the receipt's house
// and items (every row here exists, so no insert).
void Recompute(SqlConnection &c, qint64 houseId, const QList<qint64> &items)
{
    for (const qint64 item : items) {
        const int kind = int(c.scalar("select chargeflag from aa_chargeitem where chargeitemid=?", {item}).toLongLong());
        if (kind != 0 && kind != 1 && kind != 4)
            continue;
        QList<QVariant> latest;
        {
            SqlQuery q = c.query(QString::fromLatin1(kLatestLine) + QLatin1String(kind == 1 ? kByEndQty : kByEndDate),
                                 {houseId, item});
            if (q.next())
                latest = {DateOrNull(q.value(0)), DateOrNull(q.value(1)), NumberOrZero(q.value(2)),
                          NumberOrZero(q.value(3)), NumberOrZero(q.value(4)), NumberOrZero(q.value(5))};
        }
        const qint64 rows = c.scalar(kStateRows, {houseId, item}).toLongLong();
        if (latest.isEmpty())
            c.exec(kUpdateUnpaid, {houseId, item});
        else if (rows == 1)
            c.exec(kUpdateWhole, {latest[1], latest[3], latest[4], latest[5], houseId, item});
        else
            c.exec(kUpdateReached, {latest[1], latest[3], houseId, item});
    }
    const QVariant deposits = c.scalar(kDepositSum, {houseId});
    c.exec(kUpdateHouse, {deposits, DateOrNull(c.scalar(kLatestBillDate, {houseId})), houseId});
}
} // namespace e22cd88

// 8999d33 (the build of version 11 whose folders kept the update database
// of the build before: the start marked them 11 without running a step, as
// a version without rows only advanced the stored version). Its save wrote
// the receipt, then its recompute failed at its first statement on the
// missing table ("insert or ignore into aa_housechargeitem_base ...") and
// core/save/savechangeset.cpp rolled the recompute back to its savepoint
// (logged as B_10002) and committed the receipt: the house rows stayed. Its
// voids failed whole (the recompute in the same transaction).

struct OfficeLine {
    qint64 item;
    const char *start, *end;
    double startQty, endQty, qty, price, amt;
};

// A receipt's rows as the change-set save wrote them (e22cd88 and 8999d33
// alike: the header, then its lines).
qint64 SaveReceipt(SqlConnection &c, qint64 saleId, qint64 houseId, const char *billDate,
                   const QList<OfficeLine> &lines)
{
    double total = 0;
    for (const OfficeLine &l : lines)
        total += l.amt;
    c.exec("insert into ss_sale(saleid,billcode,billdate,op_name,houseid,skfs_name,totalamt) values(?,?,?,?,?,?,?)",
           {saleId, QStringLiteral("SK%1").arg(saleId, 4, 10, QLatin1Char('0')), QString::fromLatin1(billDate),
            QStringLiteral("管理员"), houseId, QStringLiteral("现金"), total});
    for (const OfficeLine &l : lines) {
        const qint64 id = c.scalar("select ifnull(max(saledetailid),0)+1 from ss_saledetail").toLongLong();
        const auto date = [](const char *d) { return *d ? QVariant(QString::fromLatin1(d)) : QVariant(); };
        c.exec("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,"
               "amt) values(?,?,?,?,?,?,?,?,?,?)",
               {id, saleId, l.item, date(l.start), date(l.end), l.startQty, l.endQty, l.qty, l.price, l.amt});
    }
    return saleId;
}

QList<qint64> ItemsOf(const QList<OfficeLine> &lines)
{
    QList<qint64> items;
    for (const OfficeLine &l : lines)
        if (!items.contains(l.item))
            items << l.item;
    return items;
}

// Saved by the build before version 11: the receipt, then its recompute.
void SaveBefore11(SqlConnection &c, qint64 saleId, qint64 houseId, const char *billDate, const QList<OfficeLine> &lines)
{
    SaveReceipt(c, saleId, houseId, billDate, lines);
    e22cd88::Recompute(c, houseId, ItemsOf(lines));
}

// Voided by the build before version 11: the state, then the recompute.
void VoidBefore11(SqlConnection &c, qint64 saleId, const char *day)
{
    c.exec(e22cd88::kVoid, {QStringLiteral("管理员"), QString::fromLatin1(day), saleId});
    const qint64 house = c.scalar("select houseid from ss_sale where saleid=?", {saleId}).toLongLong();
    QList<qint64> items;
    SqlQuery q = c.query("select distinct chargeitemid from ss_saledetail where saleid=? order by saledetailid", {saleId});
    while (q.next())
        items << q.intValue(0);
    e22cd88::Recompute(c, house, items);
}

// The office as set up: its items, houses and their rows.
const char kOfficeSetUp[] = R"(
UPDATE xt_accountset SET cfgvalues='1' WHERE cfgkey='autoadd_startdays';
INSERT INTO aa_calcformula(calcformulaid,name,namecode,defaultflag,useflag) VALUES (1,'面积*单价*数量','MJ',0,0);
INSERT INTO aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,cycleflag,calcformulaid,stepid,
  gtflag,gtrate,dfrate,remark,useflag) VALUES
  (1,'01','物业费','WYF',100,0,1,0,0,0,1,1,'',0),
  (2,'02','水费','SF',3.5,1,1,0,0,0,1,2,'',0),
  (3,'03','面积管理费','MJGLF',1.5,0,1,1,0,0,1,1,'',0);
INSERT INTO aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,housestatus_name,useflag) VALUES
  (1,'1-101','业主一','YZY','13800001101',88.5,1,1,0,'已入住',0),
  (4,'1-104','业主四','YZS','13800001104',66,1,1,0,'已入住',0),
  (5,'1-105','业主五','YZW','13800001105',95,1,1,0,'已入住',0),
  (6,'1-106','业主六','YZL','13800001106',86.3,1,1,0,'已入住',0),
  (7,'1-107','业主七','YZQ','13800001107',70,1,1,0,'已入住',0),
  (8,'1-108','业主八','YZB','13800001108',50,1,1,0,'已入住',0);
INSERT INTO aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt)
  VALUES
  (1,1,1,'2023-01-01','2023-12-31',0,0,1,100,0),
  (2,1,2,'2023-01-01',NULL,0,100,0,3.5,0),
  (3,1,3,'2023-01-01','2023-12-31',0,0,1,1.5,0),
  (4,4,1,'2024-01-01',NULL,0,0,1,100,0),
  (5,4,2,'2024-01-01',NULL,0,0,0,3.5,0),
  (6,4,3,'2024-01-01',NULL,0,0,1,1.5,0),
  (7,5,1,'2023-01-01','2023-12-31',0,0,1,100,0),
  (8,5,2,'2023-01-01',NULL,0,500,0,3.5,0),
  (9,5,3,'2023-01-01','2023-12-31',0,0,1,1.5,0),
  (10,6,1,'2023-06-01','2023-12-31',0,0,1,100,0),
  (11,6,2,'2023-06-01',NULL,0,600,0,3.5,0),
  (12,6,3,'2023-06-01','2023-12-31',0,0,1,1.5,0),
  (13,7,2,'2023-01-01',NULL,9000,9900,0,3.5,0),
  (14,8,1,'2023-01-01','2023-12-31',0,0,1,100,0);
INSERT OR REPLACE INTO xt_tablekey(tablename,maxkey) VALUES
  ('aa_calcformula',1),('aa_chargeitem',3),('aa_house',8),('aa_housechargeitem',14);
)";

void UseTheOffice(SqlConnection &c)
{
    constexpr qint64 F = kOfficeFee, W = kOfficeWater, A = kOfficeArea;
    // --- with the build before version 11 (5c604d7, statements of e22cd88), at version 10
    // 1-105 pays January, the receipt is then voided: its rows are emptied
    // by that build's void rule (no paid-up date, reading its start reading,
    // quantity and price kept).
    SaveBefore11(c, 3, 5, "2024-01-08",
                 {{F, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}, {W, "2023-01-01", "", 500, 540, 80, 3.5, 280},
                  {A, "2024-01-01", "2024-01-31", 0, 0, 1, 1.5, 142.5}});
    VoidBefore11(c, 3, "2024-01-09");
    // 1-106 pays January; that receipt is voided too.
    SaveBefore11(c, 4, 6, "2024-01-03",
                 {{F, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}, {W, "2023-06-01", "", 600, 620, 40, 3.5, 140},
                  {A, "2024-01-01", "2024-01-31", 0, 0, 1, 1.5, 129.45}});
    VoidBefore11(c, 4, "2024-01-04");
    // 1-107's old meter: 9900→9990.
    SaveBefore11(c, 5, 7, "2023-12-05", {{W, "2023-01-01", "", 9900, 9990, 180, 3.5, 630}});
    // 1-108 pays January; the clerk then sets its paid-up date to the end of
    // June in the house editor (its update of the row's end date).
    SaveBefore11(c, 6, 8, "2024-01-04", {{F, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}});
    c.exec("update aa_housechargeitem set enddate=? where housechargeitemid=?", {QStringLiteral("2024-06-30"), 14});
    // 1-106's rows emptied whole (no paid-up date, reading, quantity and
    // price 0): the shape version 12's repair looks for (b44922b); no build
    // here wrote it on a void, an office may have by hand.
    c.exec("update aa_housechargeitem set enddate=null,endqty=0,qty=0,price=0 where houseid=6");

    // --- with the build of version 11 without its table (8999d33), marked 11
    c.exec("update xt_accountset set cfgvalues='11' where cfgkey='dbver'");
    // 1-101 pays January, and (its rows unmoved) January again, 100→131.
    SaveReceipt(c, 1, 1, "2024-01-05",
                {{F, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}, {W, "2023-01-01", "", 100, 120, 40, 3.5, 140},
                 {A, "2024-01-01", "2024-01-31", 0, 0, 1, 1.5, 132.75}});
    SaveReceipt(c, 2, 1, "2024-01-20",
                {{F, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}, {W, "2023-01-01", "", 100, 131, 62, 3.5, 217},
                 {A, "2024-01-01", "2024-01-31", 0, 0, 1, 1.5, 132.75}});
    // 1-104, never paid before, pays January 0→12.
    SaveReceipt(c, 7, 4, "2024-01-06",
                {{F, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}, {W, "2024-01-01", "", 0, 12, 24, 3.5, 84},
                 {A, "2024-01-01", "2024-01-31", 0, 0, 1, 1.5, 99}});
    // 1-107's meter replaced: the new one read 0→10.
    SaveReceipt(c, 8, 7, "2024-01-05", {{W, "2023-01-01", "", 0, 10, 20, 3.5, 70}});
    c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('ss_sale',8),"
           "('ss_saledetail',(select max(saledetailid) from ss_saledetail))");
}

// ---------------------------------------------------------------------------
// The office of OldFolder::WorkedAtVersion12: the office above, upgraded to
// version 12 and then worked for months by the build of version 12, every
// statement as that build ran it.

// 59311e4, the build of version 12: its receipts/housestate.cpp (the
// recompute after every save, void and un-void: the latest valid line by
// period end, then bill date, then line, for a meter too; the kept bases of
// aa_housechargeitem_base; without a valid line the return to them), its
// receipts/receiptstate.cpp (void, un-void), its receipts/houserepair.cpp
// (the hook of its upgrade to 12) and the house editor's save of
// registry/housesave.cpp (the changed columns of a row, then
// KeepEditedHouseItemBase).
namespace at59311e4 {
const char kItemsOfReceipt[] =
    "select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
    "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid";
const char kKindOfItem[] = "select chargeflag from aa_chargeitem where chargeitemid=?";
const char kLatestLine[] =
    "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? "
    "order by a.enddate desc,b.billdate desc,a.saledetailid desc limit 1";
const char kKeepBase[] =
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
    "select housechargeitemid,enddate,endqty,1 from aa_housechargeitem where houseid=? and chargeitemid=?";
const char kReturnToBase[] =
    "update aa_housechargeitem set "
    "enddate=(select b.enddate from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid),"
    "endqty=(select b.endqty from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid) "
    "where houseid=? and chargeitemid=? and exists (select 1 from aa_housechargeitem_base b "
    "where b.housechargeitemid=aa_housechargeitem.housechargeitemid and b.known=1)";
const char kFirstLine[] =
    "select a.startdate,a.startqty from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=? and a.chargeitemid=? order by b.billdate,b.saleid,a.saledetailid limit 1";
const char kReturnToFirstLine[] =
    "update aa_housechargeitem set enddate=case when ifnull(startdate,'')=? then null else ? end,endqty=? "
    "where houseid=? and chargeitemid=? and exists (select 1 from aa_housechargeitem_base b "
    "where b.housechargeitemid=aa_housechargeitem.housechargeitemid and b.known=0)";
const char kReturnUnknown[] =
    "update aa_housechargeitem set enddate=null,endqty=startqty where houseid=? and chargeitemid=? and exists "
    "(select 1 from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid "
    "and b.known=0)";
const char kBaseOfRow[] =
    "select h.houseid,h.chargeitemid,b.known from aa_housechargeitem h inner join aa_housechargeitem_base b "
    "on b.housechargeitemid=h.housechargeitemid where h.housechargeitemid=?";
const char kKnowBaseFromFirstLine[] =
    "update aa_housechargeitem_base set enddate=(select case when ifnull(h.startdate,'')=? then null else ? end "
    "from aa_housechargeitem h where h.housechargeitemid=aa_housechargeitem_base.housechargeitemid),endqty=?,known=1 "
    "where housechargeitemid=?";
const char kKnowBaseUnpaid[] =
    "update aa_housechargeitem_base set enddate=null,endqty=(select h.startqty from aa_housechargeitem h "
    "where h.housechargeitemid=aa_housechargeitem_base.housechargeitemid),known=1 where housechargeitemid=?";
const char kEditBaseEndDate[] = "update aa_housechargeitem_base set enddate=? where housechargeitemid=?";
const char kEditBaseEndQty[] = "update aa_housechargeitem_base set endqty=? where housechargeitemid=?";
const char kForgetBase[] = "delete from aa_housechargeitem_base where housechargeitemid in "
                           "(select housechargeitemid from aa_housechargeitem where houseid=? and chargeitemid=?)";
const char kDepositLines[] = "select a.amt from (ss_sale b cross join ss_saledetail a on a.saleid=b.saleid) "
                             "inner join aa_chargeitem c on a.chargeitemid=c.chargeitemid "
                             "where b.billstate=0 and b.houseid=? and c.chargeflag=3";
const char kUnvoid[] = "update ss_sale set billstate=0,zf_name='',zfdate=null where saleid=?";
const char kMarkedItems[] =
    "select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid "
    "where e.known=0 and not exists (select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid and b.billstate=0) "
    "order by h.houseid,h.chargeitemid";

// The start-day setting as that build's settings held it: the office's 1
// once the login loaded them, the default 0 while its upgrade ran before.
constexpr int kOfficeStartDays = 1, kStartDaysBeforeLogin = 0;

// unchanged since e22cd88
using e22cd88::DateOrNull;
using e22cd88::NumberOrZero;
using e22cd88::kLatestBillDate;
using e22cd88::kStateRows;
using e22cd88::kUpdateHouse;
using e22cd88::kUpdateReached;
using e22cd88::kUpdateWhole;
using e22cd88::kVoid;

struct FirstLineBase {
    bool known = false;
    QString start;
    QVariant paidUpTo;
    QVariant startQty;
};

FirstLineBase FirstLineOf(SqlConnection &c, qint64 houseId, qint64 itemId, int startDays)
{
    FirstLineBase base;
    SqlQuery q = c.query(kFirstLine, {houseId, itemId});
    if (!q.next())
        return base;
    base.known = true;
    const QDate start = QDate::fromString(q.textValue(0).left(10), QStringLiteral("yyyy-MM-dd"));
    base.startQty = NumberOrZero(q.value(1));
    if (start.isValid()) {
        base.start = start.toString(QStringLiteral("yyyy-MM-dd"));
        base.paidUpTo = start.addDays(-startDays).toString(QStringLiteral("yyyy-MM-dd"));
    }
    return base;
}

void ReturnToBeforeTheFirstReceipt(SqlConnection &c, qint64 houseId, qint64 itemId, int startDays)
{
    c.exec(kReturnToBase, {houseId, itemId});
    const FirstLineBase first = FirstLineOf(c, houseId, itemId, startDays);
    if (first.known)
        c.exec(kReturnToFirstLine, {first.start, first.paidUpTo, first.startQty, houseId, itemId});
    else
        c.exec(kReturnUnknown, {houseId, itemId});
    c.exec(kForgetBase, {houseId, itemId});
}

// RecomputeItem (every row of the office exists: no insert); 6cd4159's is
// the same with its own order of the lines (`latestLine`).
void RecomputeItem(SqlConnection &c, qint64 houseId, qint64 itemId, int startDays, const char *latestLine = kLatestLine)
{
    const int kind = int(c.scalar(kKindOfItem, {itemId}).toLongLong());
    if (kind != 0 && kind != 1 && kind != 4)
        return;
    QList<QVariant> latest;
    {
        SqlQuery q = c.query(latestLine, {houseId, itemId});
        if (q.next())
            latest = {DateOrNull(q.value(0)), DateOrNull(q.value(1)), NumberOrZero(q.value(2)),
                      NumberOrZero(q.value(3)), NumberOrZero(q.value(4)), NumberOrZero(q.value(5))};
    }
    const qint64 rows = c.scalar(kStateRows, {houseId, itemId}).toLongLong();
    if (rows == 0)
        return;
    if (latest.isEmpty()) {
        ReturnToBeforeTheFirstReceipt(c, houseId, itemId, startDays);
        return;
    }
    c.exec(kKeepBase, {houseId, itemId});
    if (rows == 1)
        c.exec(kUpdateWhole, {latest[1], latest[3], latest[4], latest[5], houseId, itemId});
    else
        c.exec(kUpdateReached, {latest[1], latest[3], houseId, itemId});
}

void RecomputeHouse(SqlConnection &c, qint64 houseId)
{
    QList<double> deposits;
    {
        SqlQuery q = c.query(kDepositLines, {houseId});
        while (q.next())
            deposits << q.doubleValue(0);
    }
    const double balance = SumAmounts(deposits, AmountFormat{});
    c.exec(kUpdateHouse, {balance, DateOrNull(c.scalar(kLatestBillDate, {houseId})), houseId});
}

// UpdateHouseChargeItemState for a receipt
void UpdateHouseChargeItemState(SqlConnection &c, qint64 saleId, const char *latestLine = kLatestLine, int startDays = kOfficeStartDays)
{
    const qint64 houseId = c.scalar("select houseid from ss_sale where saleid=?", {saleId}).toLongLong();
    QList<qint64> items;
    {
        SqlQuery q = c.query(kItemsOfReceipt, {saleId});
        while (q.next())
            if (!items.contains(q.intValue(0)))
                items << q.intValue(0);
    }
    for (const qint64 item : std::as_const(items))
        RecomputeItem(c, houseId, item, startDays, latestLine);
    RecomputeHouse(c, houseId);
}

// Its upgrade to version 12 on a folder marked 11 without the table: the
// statements of version 12 (its update database), then its step hook
// (RepairEmptiedHouseItems: RecomputeHouseItemState of every marked item,
// under the settings not yet loaded).
void UpgradeTo12(SqlConnection &c)
{
    SqlConnection steps = SqlConnection::openFile(QStringLiteral(":memory:"), true);
    steps.execScript(SchemaScript(DatabaseKind::UpdateCfg));
    steps.exec(kStepsAfter12);
    SqlQuery q = steps.query("select content from detaildb where versionno=12 order by flag desc,recid");
    while (q.next())
        c.execScript(q.textValue(0));
    QList<QPair<qint64, qint64>> marked;
    {
        SqlQuery m = c.query(kMarkedItems);
        while (m.next())
            marked.append({m.intValue(0), m.intValue(1)});
    }
    for (const auto &[houseId, itemId] : std::as_const(marked)) {
        RecomputeItem(c, houseId, itemId, kStartDaysBeforeLogin);
        RecomputeHouse(c, houseId);
    }
    c.exec("update xt_accountset set cfgvalues='12' where cfgkey='dbver'");
}
} // namespace at59311e4

// core/db/numbering.cpp: NextTableKey (unchanged since e22cd88)
qint64 NextTableKey(SqlConnection &c, const char *table)
{
    return c.scalar("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                    "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey",
                    {QString::fromLatin1(table)})
        .toLongLong();
}

// core/save/savechangeset.cpp: InsertOpLog (unchanged since e22cd88), as a
// save of a new receipt ("【新增】单据") and receipts/receiptstate.cpp's void
// and un-void ("【作废】单据", "【反作废】单据") wrote it: the operator, the
// clock, the text, the receipt's number and key, bill flag 0.
void InsertOpLog(SqlConnection &c, const QString &at, const QString &what, qint64 saleId)
{
    const qint64 logId = NextTableKey(c, "xt_log");
    const QString code = c.scalar("select billcode from ss_sale where saleid=?", {saleId}).toString();
    c.exec("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,?,?)",
           {QStringLiteral("管理员"), at, what, code, saleId, 0, logId});
}

// The clock of the office's computer when the clerk did something the
// fixture dates `at` ("2024-03-06 10:00:00"): never before the log's last
// row, as the clock ran on while receipts were entered late (a receipt
// billed in January entered in March is logged in March).
QString ClockAt(SqlConnection &c, const QString &at)
{
    return c.scalar("select max(?,ifnull((select datetime(opdate,'+1 minute') from xt_log order by logid desc limit 1),''))",
                    {at})
        .toString();
}

// Saved, voided and un-voided by a build whose recompute after each takes
// the latest line by `LatestLine` (its statement): the receipt with its
// operation log row, and its recompute.
template <const char *LatestLine>
struct ReceiptRoutinesOf {
    static void save(SqlConnection &c, qint64 saleId, qint64 houseId, const char *billDate, const QList<OfficeLine> &lines)
    {
        const QString now = ClockAt(c, QString::fromLatin1(billDate) + QStringLiteral(" 09:00:00"));
        SaveReceipt(c, saleId, houseId, billDate, lines);
        InsertOpLog(c, now, QStringLiteral("【新增】单据"), saleId);
        at59311e4::UpdateHouseChargeItemState(c, saleId, LatestLine);
    }
    static void voidReceipt(SqlConnection &c, qint64 saleId, const char *day)
    {
        const QString now = ClockAt(c, QString::fromLatin1(day) + QStringLiteral(" 10:00:00"));
        c.exec(at59311e4::kVoid, {QStringLiteral("管理员"), now, saleId});
        at59311e4::UpdateHouseChargeItemState(c, saleId, LatestLine);
        InsertOpLog(c, now, QStringLiteral("【作废】单据"), saleId);
    }
    static void unvoid(SqlConnection &c, qint64 saleId)
    {
        c.exec(at59311e4::kUnvoid, {saleId});
        at59311e4::UpdateHouseChargeItemState(c, saleId, LatestLine);
        InsertOpLog(c, ClockAt(c, QString()), QStringLiteral("【反作废】单据"), saleId);
    }
};

// By the build of version 12.
using At12 = ReceiptRoutinesOf<at59311e4::kLatestLine>;
constexpr auto SaveAt12 = At12::save;
constexpr auto VoidAt12 = At12::voidReceipt;
constexpr auto UnvoidAt12 = At12::unvoid;

// The house editor of version 12 saving a row's paid-up date or reading
// (the changed column, then KeepEditedHouseItemBase) or its price (no kept
// base for that).
void EditRowAt12(SqlConnection &c, qint64 rowId, const char *column, const QVariant &value)
{
    using namespace at59311e4;
    c.exec(QStringLiteral("update aa_housechargeitem set %1=? where housechargeitemid=?").arg(QLatin1String(column)),
           {value, rowId});
    const bool endDate = qstrcmp(column, "enddate") == 0, endQty = qstrcmp(column, "endqty") == 0;
    if (!endDate && !endQty)
        return;
    SqlQuery q = c.query(kBaseOfRow, {rowId});
    if (!q.next())
        return;
    const qint64 houseId = q.intValue(0), itemId = q.intValue(1);
    if (q.intValue(2) == 0) {
        const FirstLineBase first = FirstLineOf(c, houseId, itemId, kOfficeStartDays);
        if (first.known)
            c.exec(kKnowBaseFromFirstLine, {first.start, first.paidUpTo, first.startQty, rowId});
        else
            c.exec(kKnowBaseUnpaid, {rowId});
    }
    if (endDate)
        c.exec(kEditBaseEndDate, {DateOrNull(value), rowId});
    else
        c.exec(kEditBaseEndQty, {NumberOrZero(value), rowId});
}

// Houses the office took on at version 12 (the house editor: the house and
// its rows), and the two charge items it added.
const char kOfficeAt12[] = R"(
INSERT INTO aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,cycleflag,calcformulaid,stepid,
  gtflag,gtrate,dfrate,remark,useflag) VALUES
  (4,'04','季度服务费','JDFWF',30,0,2,0,0,0,1,1,'',0),
  (5,'05','装修押金','ZXYJ',500,3,11,0,0,0,1,1,'',0);
)";

struct HouseAt12 {
    qint64 id;
    const char *code;
    double area;
    double reading; // 水费 as set up
    const char *start = "2023-01-01", *paidUpTo = "2023-12-31";
};

const HouseAt12 kHousesAt12[] = {
    {21, "2-101", 90, 300},  {22, "2-102", 70, 0, "2024-01-01", ""}, {23, "2-103", 85, 50}, {24, "2-104", 60, 100},
    {25, "2-105", 75, 20},   {26, "2-106", 100, 40}, {27, "2-107", 95, 60},  {28, "2-108", 80, 100},
    {29, "2-109", 65, 100},  {31, "3-101", 60, 10},  {32, "3-102", 65, 20},  {33, "3-103", 70, 30},
    {34, "3-104", 75, 40},   {35, "3-105", 80, 50},  {36, "3-106", 85, 9900}, {37, "3-107", 90, 70},
    {38, "3-108", 95, 80},   {39, "3-109", 100, 90}, {40, "3-110", 105, 100}, {41, "3-111", 110, 110},
    {42, "3-112", 115, 120}, {43, "3-113", 120, 130}, {44, "3-114", 125, 140},
};

// The row of an item of a house taken on at version 12.
qint64 RowAt12(qint64 houseId, qint64 itemId) { return houseId * 10 + itemId; }

// The house editor taking a house on: the house, then its rows of 物业费,
// 水费, 面积管理费 and 季度服务费.
void TakeOnHouse(SqlConnection &c, const HouseAt12 &h)
{
    {
        c.exec("insert into aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,housestatus_name,"
               "useflag) values(?,?,?,'',?,?,1,1,0,'已入住',0)",
               {h.id, QString::fromLatin1(h.code), QStringLiteral("业主%1").arg(h.id),
                QStringLiteral("1390000%1").arg(h.id, 4, 10, QLatin1Char('0')), h.area});
        const QVariant start = QString::fromLatin1(h.start);
        const QVariant paid = *h.paidUpTo ? QVariant(QString::fromLatin1(h.paidUpTo)) : QVariant();
        for (const auto &[item, price] : {QPair<qint64, double>{kOfficeFee, 100}, {kOfficeWater, 3.5},
                                          {kOfficeArea, 1.5}, {4, 30}})
            c.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,"
                   "endqty,qty,price,amt) values(?,?,?,?,?,0,?,?,?,0)",
                   {RowAt12(h.id, item), h.id, item, start, item == kOfficeWater ? QVariant() : paid,
                    item == kOfficeWater ? h.reading : 0.0, item == kOfficeWater ? 0.0 : 1.0, price});
    }
}

void TakeOnHousesAt12(SqlConnection &c)
{
    c.execScript(QString::fromUtf8(kOfficeAt12));
    for (const HouseAt12 &h : kHousesAt12)
        TakeOnHouse(c, h);
}

// A receipt's lines of the office at version 12.
OfficeLine FeeLine(const char *start, const char *end, double months = 1)
{
    return {kOfficeFee, start, end, 0, 0, months, 100, 100 * months};
}
OfficeLine AreaLine(double area, const char *start, const char *end, double months = 1)
{
    return {kOfficeArea, start, end, 0, 0, months, 1.5, area * 1.5 * months};
}
OfficeLine QuarterLine(const char *start, const char *end, double quarters = 1)
{
    return {4, start, end, 0, 0, quarters, 30, 30 * quarters};
}
OfficeLine WaterLine(double from, double to, const char *start = "2023-01-01", const char *end = "")
{
    return {kOfficeWater, start, end, from, to, (to - from) * 2, 3.5, (to - from) * 7};
}

// How a build saves, voids and un-voids a receipt.
struct BuildRoutines {
    void (*save)(SqlConnection &, qint64 saleId, qint64 houseId, const char *billDate, const QList<OfficeLine> &);
    void (*voidReceipt)(SqlConnection &, qint64 saleId, const char *day);
    void (*unvoid)(SqlConnection &, qint64 saleId);
};
const BuildRoutines kAt12{SaveAt12, VoidAt12, UnvoidAt12};

void WorkTheAgreeingHouses(SqlConnection &c, qint64 &sale, const BuildRoutines &build);

void WorkAt12(SqlConnection &c)
{
    qint64 sale = 100;
    const auto save = [&](qint64 house, const char *billDate, const QList<OfficeLine> &lines) {
        SaveAt12(c, ++sale, house, billDate, lines);
        return sale;
    };
    // A (2-101): paid to 2023-12-31; its first receipt starts in March (the
    // first two months waived, the quarter from April), then is voided: the
    // rows go back to what they held.
    const qint64 a = save(21, "2024-03-05",
                          {FeeLine("2024-03-01", "2024-03-31"), AreaLine(90, "2024-03-01", "2024-03-31"),
                           QuarterLine("2024-04-01", "2024-06-30"), WaterLine(300, 320)});
    VoidAt12(c, a, "2024-03-06");
    // B (2-102): taken on in 2024, never paid; a receipt from March voided.
    const qint64 b = save(22, "2024-03-10",
                          {FeeLine("2024-03-01", "2024-03-31"), AreaLine(70, "2024-03-01", "2024-03-31"),
                           QuarterLine("2024-04-01", "2024-06-30"), WaterLine(0, 15, "2024-01-01")});
    VoidAt12(c, b, "2024-03-11");
    // C (2-103): its January voided, then the clerk sets 物业费 paid to the
    // end of October (owes from November).
    const qint64 cc = save(23, "2024-01-05",
                           {FeeLine("2024-01-01", "2024-01-31"), AreaLine(85, "2024-01-01", "2024-01-31"),
                            QuarterLine("2024-01-01", "2024-03-31"), WaterLine(50, 62)});
    VoidAt12(c, cc, "2024-01-06");
    EditRowAt12(c, RowAt12(23, kOfficeFee), "enddate", QStringLiteral("2023-10-31"));
    // D (2-104): read 100→200→220, then the meter is replaced and the clerk
    // types the new meter's 止码 3.
    save(24, "2024-01-05", {FeeLine("2024-01-01", "2024-01-31"), AreaLine(60, "2024-01-01", "2024-01-31"),
                            WaterLine(100, 200)});
    save(24, "2024-02-05", {FeeLine("2024-02-01", "2024-02-29"), AreaLine(60, "2024-02-01", "2024-02-29"),
                            WaterLine(200, 220)});
    EditRowAt12(c, RowAt12(24, kOfficeWater), "endqty", 3.0);
    // E (2-105): its January voided, then 面积管理费's price set to 2.
    const qint64 e = save(25, "2024-01-05",
                          {FeeLine("2024-01-01", "2024-01-31"), AreaLine(75, "2024-01-01", "2024-01-31"),
                           QuarterLine("2024-01-01", "2024-03-31"), WaterLine(20, 30)});
    VoidAt12(c, e, "2024-01-07");
    EditRowAt12(c, RowAt12(25, kOfficeArea), "price", 2.0);
    // F (2-106): January paid, then a second 物业费 row taken on from March.
    save(26, "2024-01-04", {FeeLine("2024-01-01", "2024-01-31"), AreaLine(100, "2024-01-01", "2024-01-31"),
                            QuarterLine("2024-01-01", "2024-03-31"), WaterLine(40, 52)});
    c.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,"
           "price,amt) values(265,26,1,'2024-03-01',null,0,0,1,100,0)");
    // G (2-107): six months to 2024-06-30; after a refund the clerk sets the
    // row back to 2024-03-31.
    save(27, "2024-01-03", {FeeLine("2024-01-01", "2024-06-30", 6), AreaLine(95, "2024-01-01", "2024-01-31"),
                            WaterLine(60, 75)});
    EditRowAt12(c, RowAt12(27, kOfficeFee), "enddate", QStringLiteral("2024-03-31"));
    // H (2-108): 水费 100→150 to 2024-03-31, 150→170 without dates billed
    // 2024-05-10, 170→190 to 2024-04-30 billed 2024-05-20: the row at 190.
    save(28, "2024-04-02", {FeeLine("2024-01-01", "2024-03-31", 3), WaterLine(100, 150, "2024-03-01", "2024-03-31")});
    save(28, "2024-05-10", {WaterLine(150, 170, "")});
    save(28, "2024-05-20", {WaterLine(170, 190, "2024-04-01", "2024-04-30")});
    // 2-109: a period to 2024-03-31 read 100→110, then 110→125 without
    // dates billed 2024-02-05: this build kept the row at 110.
    save(29, "2024-01-10", {WaterLine(100, 110, "2024-03-01", "2024-03-31")});
    save(29, "2024-02-05", {WaterLine(110, 125, "")});
    WorkTheAgreeingHouses(c, sale, kAt12);
    c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_chargeitem',5),('aa_house',44),"
           "('aa_housechargeitem',(select max(housechargeitemid) from aa_housechargeitem)),('ss_sale',?),"
           "('ss_saledetail',(select max(saledetailid) from ss_saledetail))",
           {sale});
}

// Houses whose rows agree with their receipts (3-1xx), worked by `build`.
void WorkTheAgreeingHouses(SqlConnection &c, qint64 &sale, const BuildRoutines &build)
{
    const auto save = [&](qint64 house, const char *billDate, const QList<OfficeLine> &lines) {
        build.save(c, ++sale, house, billDate, lines);
        return sale;
    };
    const auto month = [&](qint64 house, double area, int m, double from, double to, bool quarter = false) {
        const QDate first(2024, m, 1);
        const QByteArray start = first.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        const QByteArray end = first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        const QByteArray billed = first.addDays(4).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        const QByteArray quarterEnd = first.addMonths(3).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        QList<OfficeLine> lines = {FeeLine(start.constData(), end.constData()),
                                   AreaLine(area, start.constData(), end.constData()), WaterLine(from, to)};
        if (quarter)
            lines << QuarterLine(start.constData(), quarterEnd.constData());
        return save(house, billed.constData(), lines); // the texts are read before they go
    };
    month(31, 60, 1, 10, 25, true);
    month(31, 60, 2, 25, 37);
    month(31, 60, 3, 37, 50);
    save(32, "2024-01-08", {FeeLine("2024-01-01", "2024-12-31", 12), AreaLine(65, "2024-01-01", "2024-01-31"),
                            QuarterLine("2024-01-01", "2024-12-31", 4), WaterLine(20, 28)});
    save(32, "2024-02-06", {AreaLine(65, "2024-02-01", "2024-02-29"), WaterLine(28, 31)});
    month(33, 70, 1, 30, 41);
    const qint64 feb33 = month(33, 70, 2, 41, 50);
    build.voidReceipt(c, feb33, "2024-02-07");
    build.unvoid(c, feb33);
    month(34, 75, 1, 40, 45);
    month(34, 75, 2, 45, 52);
    build.voidReceipt(c, month(34, 75, 3, 52, 60), "2024-03-08");
    save(35, "2024-01-05", {FeeLine("2024-01-01", "2024-01-31"), AreaLine(80, "2024-01-01", "2024-01-31"),
                            {5, "", "", 0, 0, 1, 500, 500}, WaterLine(50, 55)});
    month(35, 80, 2, 55, 61);
    save(36, "2024-01-05", {FeeLine("2024-01-01", "2024-01-31"), WaterLine(9900, 9990)});
    save(36, "2024-02-05", {FeeLine("2024-02-01", "2024-02-29"), WaterLine(0, 10)}); // the meter replaced
    save(37, "2024-01-05", {WaterLine(70, 80)});
    month(38, 95, 1, 80, 90, true);
    month(38, 95, 2, 90, 95);
    month(38, 95, 3, 95, 105);
    month(38, 95, 4, 105, 110, true);
    save(40, "2024-01-05", {FeeLine("2024-01-01", "2024-02-29", 2), AreaLine(105, "2024-01-01", "2024-02-29", 2),
                            WaterLine(100, 120)});
    build.voidReceipt(c, month(41, 110, 1, 110, 118), "2024-01-05");
    month(41, 110, 1, 110, 118);
    save(42, "2024-02-05", {FeeLine("2024-02-01", "2024-02-29"), WaterLine(120, 133)}); // January waived
    save(43, "2024-01-05", {FeeLine("2024-01-01", "2024-01-31"), WaterLine(130, 140, "2024-01-01", "2024-01-31")});
    save(43, "2024-02-05", {FeeLine("2024-02-01", "2024-02-29"), WaterLine(140, 152, "2024-02-01", "2024-02-29")});
    save(44, "2024-03-05", {FeeLine("2024-03-01", "2024-03-31"), AreaLine(125, "2024-03-01", "2024-03-31")});
    save(44, "2024-02-05", {FeeLine("2024-02-01", "2024-02-29"), AreaLine(125, "2024-02-01", "2024-02-29")}); // entered late
}

// 1-109, taken on with the office: paid to 2023-12-31; its January paid
// and voided with the build before version 11 (its rule emptied the row),
// then paid again with the broken 11 (the row stayed empty).
void EmptiedThenPaidAgain(SqlConnection &c)
{
    c.exec("insert into aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,housestatus_name,useflag) "
           "values(9,'1-109','业主九','YZJ','13800001109',72,1,1,0,'已入住',0)");
    c.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,"
           "price,amt) values(15,9,1,'2023-01-01','2023-12-31',0,0,1,100,0)");
    SaveBefore11(c, 9, 9, "2024-01-04", {{kOfficeFee, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}});
    VoidBefore11(c, 9, "2024-01-05");
    SaveReceipt(c, 10, 9, "2024-01-12", {{kOfficeFee, "2024-01-01", "2024-01-31", 0, 0, 1, 100, 100}});
}


// ---------------------------------------------------------------------------
// 6cd4159, the build of version 13: its receipts/housestate.cpp (the
// recompute: the latest valid line by period end, a meter's undated line at
// its bill date, then bill date, then line) and its receipts/houserepair.cpp
// (the step hook of its version 13, RepairHouseRowsFromReceipts, and its
// upgrade log entry). Its house editor's KeepEditedHouseItemBase, void,
// un-void and the rest of its recompute are 59311e4's (EditRowAt12 above).
namespace at6cd4159 {
const char kLatestLine[] =
    "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? "
    "order by case when (select c.chargeflag from aa_chargeitem c where c.chargeitemid=a.chargeitemid)=1 "
    "then ifnull(nullif(a.enddate,''),b.billdate) else nullif(a.enddate,'') end desc,"
    "b.billdate desc,a.saledetailid desc limit 1";
const char kFirstLineCharge[] =
    "select a.qty,a.price from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=? and a.chargeitemid=? order by b.billdate,b.saleid,a.saledetailid limit 1";
const char kRowStart[] = "select startdate from aa_housechargeitem where houseid=? and chargeitemid=? limit 1";
const char kRowsWithLines[] =
    "select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid where c.chargeflag in (0,1,4) and exists "
    "(select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid) order by h.houseid,h.chargeitemid";
const char kBehindByDate[] = "select count(*) from aa_housechargeitem where houseid=? and chargeitemid=? "
                             "and (ifnull(enddate,'')='' or enddate<?)";
const char kBehindByReading[] =
    "select count(*) from aa_housechargeitem h where h.houseid=? and h.chargeitemid=? "
    "and (ifnull(h.endqty,0)<? or (ifnull(h.endqty,0)<>? and exists (select 1 from ss_sale b "
    "cross join ss_saledetail a on a.saleid=b.saleid where b.houseid=h.houseid and b.billstate=0 "
    "and a.chargeitemid=h.chargeitemid and (a.endqty=ifnull(h.endqty,0) or a.startqty=ifnull(h.endqty,0)))))";
const char kRows[] = "select enddate,endqty,qty,price from aa_housechargeitem where houseid=? and chargeitemid=?";
const char kItem[] = "select name,chargeflag from aa_chargeitem where chargeitemid=?";

// unchanged since 59311e4 (and e22cd88)
using at59311e4::FirstLineBase;
using at59311e4::FirstLineOf;
using at59311e4::kForgetBase;
using at59311e4::kKindOfItem;
using at59311e4::RecomputeHouse;
using e22cd88::DateOrNull;
using e22cd88::kStateRows;
using e22cd88::kUpdateReached;
using e22cd88::kUpdateWhole;
using e22cd88::NumberOrZero;

// Its settings once loaded, and the folder's own read by its upgrade: the
// office's start-day setting.
constexpr int kStartDays = 1;

void RecomputeItem(SqlConnection &c, qint64 houseId, qint64 itemId)
{
    at59311e4::RecomputeItem(c, houseId, itemId, kStartDays, kLatestLine);
}

using Routines = ReceiptRoutinesOf<kLatestLine>;
const BuildRoutines kRoutines{Routines::save, Routines::voidReceipt, Routines::unvoid};

// HouseItemLine: paid-up date, reading, quantity, price
struct Line {
    QVariant endDate;
    double endQty = 0, qty = 0, price = 0;
};

std::optional<Line> LatestValidLine(SqlConnection &c, qint64 houseId, qint64 itemId)
{
    SqlQuery q = c.query(kLatestLine, {houseId, itemId});
    if (!q.next())
        return std::nullopt;
    return Line{DateOrNull(q.value(1)), NumberOrZero(q.value(3)).toDouble(), NumberOrZero(q.value(4)).toDouble(),
                NumberOrZero(q.value(5)).toDouble()};
}

std::optional<Line> FirstLineStart(SqlConnection &c, qint64 houseId, qint64 itemId)
{
    const FirstLineBase first = FirstLineOf(c, houseId, itemId, kStartDays);
    if (!first.known)
        return std::nullopt;
    SqlQuery q = c.query(kFirstLineCharge, {houseId, itemId});
    q.next();
    Line line{first.paidUpTo, first.startQty.toDouble(), NumberOrZero(q.value(0)).toDouble(),
              NumberOrZero(q.value(1)).toDouble()};
    const QVariant rowStart = c.scalar(kRowStart, {houseId, itemId});
    if (!first.start.isEmpty() && DateOrNull(rowStart).toString() == first.start)
        line.endDate = QVariant();
    return line;
}

void SetHouseItemRows(SqlConnection &c, qint64 houseId, qint64 itemId, const Line &line)
{
    const qint64 rows = c.scalar(kStateRows, {houseId, itemId}).toLongLong();
    if (rows == 1)
        c.exec(kUpdateWhole, {line.endDate, line.endQty, line.qty, line.price, houseId, itemId});
    else
        c.exec(kUpdateReached, {line.endDate, line.endQty, houseId, itemId});
    c.exec(kForgetBase, {houseId, itemId});
    RecomputeHouse(c, houseId);
}

bool SameRow(const QVariant &endDate, double endQty, double qty, double price, const Line &line, bool withQtyAndPrice)
{
    const QString date = endDate.isNull() ? QString() : endDate.toString();
    const QString target = line.endDate.isNull() ? QString() : line.endDate.toString();
    return date == target && endQty == line.endQty && (!withQtyAndPrice || (qty == line.qty && price == line.price));
}

int RowsApart(SqlConnection &c, qint64 houseId, qint64 itemId, const Line &line)
{
    QList<QList<QVariant>> rows;
    {
        SqlQuery q = c.query(kRows, {houseId, itemId});
        while (q.next())
            rows.append({q.value(0), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()});
    }
    int apart = 0;
    for (const QList<QVariant> &r : rows)
        if (!SameRow(r[0], r[1].toDouble(), r[2].toDouble(), r[3].toDouble(), line, rows.size() == 1))
            ++apart;
    return apart;
}

bool Behind(SqlConnection &c, qint64 houseId, qint64 itemId, int kind, const Line &latest)
{
    if (!latest.endDate.isNull() && c.scalar(kBehindByDate, {houseId, itemId, latest.endDate}).toLongLong() > 0)
        return true;
    return kind == 1 && c.scalar(kBehindByReading, {houseId, itemId, latest.endQty, latest.endQty}).toLongLong() > 0;
}

bool Ahead(SqlConnection &c, qint64 houseId, qint64 itemId, const Line &start)
{
    SqlQuery q = c.query(kRows, {houseId, itemId});
    while (q.next()) {
        const QString date = q.textValue(0);
        if (!date.isEmpty() && (start.endDate.isNull() || date > start.endDate.toString()))
            return true;
    }
    return false;
}

// Its step hook of version 13 (RepairHouseRowsFromReceipts and
// HouseRowRepairNotes, the item names in item code order; here the codes
// follow the keys): the notes of its upgrade log entry.
QStringList RepairHouseRowsFromReceipts(SqlConnection &c)
{
    QMap<qint64, int> fromLatest, toFirst;
    QList<QPair<qint64, qint64>> items;
    {
        SqlQuery q = c.query(kRowsWithLines);
        while (q.next())
            items.append({q.intValue(0), q.intValue(1)});
    }
    for (const auto &[houseId, itemId] : std::as_const(items)) {
        const int kind = int(c.scalar(kKindOfItem, {itemId}).toLongLong());
        if (const std::optional<Line> latest = LatestValidLine(c, houseId, itemId)) {
            if (!Behind(c, houseId, itemId, kind, *latest))
                continue;
            fromLatest[itemId] += int(c.scalar(kStateRows, {houseId, itemId}).toLongLong());
            RecomputeItem(c, houseId, itemId);
            RecomputeHouse(c, houseId);
        } else if (const std::optional<Line> start = FirstLineStart(c, houseId, itemId)) {
            if (Ahead(c, houseId, itemId, *start))
                continue;
            const int apart = RowsApart(c, houseId, itemId, *start);
            if (apart == 0)
                continue;
            SetHouseItemRows(c, houseId, itemId, *start);
            toFirst[itemId] += apart;
        }
    }
    const auto counts = [&](const QMap<qint64, int> &by) {
        QStringList parts;
        for (auto it = by.cbegin(); it != by.cend(); ++it)
            parts << QStringLiteral("%1 %2 行").arg(c.scalar(kItem, {it.key()}).toString()).arg(it.value());
        return parts.isEmpty() ? QStringLiteral("无") : parts.join(QStringLiteral("，"));
    };
    return {QStringLiteral("房屋收费项目修复（落后于收据的行，按最新有效收据重算）：%1。").arg(counts(fromLatest)),
            QStringLiteral("房屋收费项目修复（收据全部作废的行，恢复到第一张收据开始时）：%1。").arg(counts(toFirst))};
}

// Its upgrade from version 12, run on the office's first start of that
// build (kEarlierStep13Day): the statement of version 13 (a comment), its
// hook, the stored version; after the commit the entry of its upgrade log,
// dated that day.
QString UpgradeTo13(SqlConnection &c)
{
    const QStringList notes = RepairHouseRowsFromReceipts(c);
    c.exec("update xt_accountset set cfgvalues='13' where cfgkey='dbver'");
    QString entry = QStringLiteral("%1 数据升级到第 13 版：\n").arg(QLatin1String(kEarlierStep13Day));
    for (const QString &line : notes)
        entry += line + u'\n';
    return entry;
}

// charging/pickrules.cpp: the line a house pick carries forward from a
// house's charge item (LoadHouseChargeItems' select, CarriedForward): from
// the day after the paid-up date by the start-day setting (CalcPeriodEndDate
// mode -1, count 0), else the row's own start; the paid-up date as its end;
// the row's reading as both readings; the house's quantity and price.
struct CarriedLine {
    qint64 item = 0;
    QByteArray start, end; // the texts the receipt line points at
    double startQty = 0, price = 0, dfRate = 1;
    // The line once the clerk typed its end reading: receipts/lineamount.cpp
    // takes a metered line's quantity from its readings times the meter
    // multiplier, its amount as quantity times price.
    OfficeLine read(double endReading) const
    {
        const double qty = (endReading - startQty) * dfRate;
        return {item, start.constData(), end.constData(), startQty, endReading, qty, price, qty * price};
    }
};

CarriedLine CarriedForward(SqlConnection &c, qint64 houseId, qint64 itemId)
{
    SqlQuery q = c.query("select a.startdate as hc_startdate,a.enddate as hc_enddate,a.endqty as hc_endqty,"
                         "a.qty as hc_qty,a.price as hc_price,b.dfrate from ((aa_housechargeitem a left join "
                         "aa_chargeitem b on a.chargeitemid=b.chargeitemid) left join aa_calcformula c on "
                         "b.calcformulaid=c.calcformulaid) where a.houseid=? and a.chargeitemid=?",
                         {houseId, itemId});
    if (!q.next())
        throw SqlError(QStringLiteral("no row of item %1 at house %2").arg(itemId).arg(houseId));
    const QString paidUpTo = q.textValue(1);
    const QString start = paidUpTo.isEmpty() ? q.textValue(0)
                                             : QDate::fromString(paidUpTo, QStringLiteral("yyyy-MM-dd"))
                                                   .addDays(kStartDays)
                                                   .toString(QStringLiteral("yyyy-MM-dd"));
    return {itemId, start.toLatin1(), paidUpTo.toLatin1(), q.doubleValue(2), q.doubleValue(4), q.doubleValue(5)};
}

// A receipt written in its 收据开单 on `savedAt` (the save engine: the
// receipt's key and number, its rows, the operation log row, the recompute).
qint64 SaveFromTheEntry(SqlConnection &c, qint64 houseId, const QString &savedAt, const QList<OfficeLine> &lines)
{
    const qint64 saleId = NextTableKey(c, "ss_sale");
    const QByteArray billDate = savedAt.left(10).toLatin1();
    SaveReceipt(c, saleId, houseId, billDate.constData(), lines);
    c.exec("update xt_tablekey set maxkey=(select max(saledetailid) from ss_saledetail) where tablename='ss_saledetail'");
    InsertOpLog(c, savedAt, QStringLiteral("【新增】单据"), saleId);
    at59311e4::UpdateHouseChargeItemState(c, saleId, kLatestLine);
    return saleId;
}
} // namespace at6cd4159

// The maker's notes of the upgrade log as delivered with a build (its first
// paragraph; entries of upgrades go after it, the newest first).
const char kMakersLog[] = "物业收费管理系统 升级日志\n本文件记录程序每个版本的变化，最新的版本在最前面。\n\n"
                          "V22.1(Build2023081801)升级内容：\n2023-08-18 V22.1 正式版发布！\n";

void WriteUpgradeLog(const QString &folder, const QString &entry)
{
    QString text = QString::fromUtf8(kMakersLog);
    text.insert(text.indexOf(QStringLiteral("\n\n")) + 2, entry.isEmpty() ? QString() : entry + u'\n');
    QFile f(QDir(folder).filePath(QStringLiteral("TP_updatelog22.1.txt")));
    if (!f.open(QIODevice::WriteOnly) || f.write("\xEF\xBB\xBF" + text.toUtf8()) < 0)
        throw SqlError(QStringLiteral("cannot write %1").arg(f.fileName()));
}

// The houses of the clerk's edits after receipts (4-1xx) at version 12,
// taken on as the others: 物业费 paid to 2023-12-31, 水费 read at `reading`.
const HouseAt12 kHousesOfClerkEdits[] = {
    {51, "4-101", 60, 500}, {52, "4-102", 60, 100}, {53, "4-103", 60, 600},
    {54, "4-104", 60, 500}, {55, "4-105", 60, 100}, {56, "4-106", 60, 0},
    {57, "4-107", 60, 500}, {58, "4-108", 60, 100}, {59, "4-109", 60, 0},
};

// At version 12, with that build's routines: receipts, then the clerk's
// edits in the house editor (2-104's new meter and 2-107's date set back
// are WorkAt12's).
void ClerkEditsAt12(SqlConnection &c)
{
    for (const HouseAt12 &h : kHousesOfClerkEdits)
        TakeOnHouse(c, h);
    qint64 sale = c.scalar("select max(saleid) from ss_sale").toLongLong();
    const auto save = [&](qint64 house, const char *billDate, const QList<OfficeLine> &lines) {
        SaveAt12(c, ++sale, house, billDate, lines);
        return sale;
    };
    const auto water = [](qint64 house) { return RowAt12(house, kOfficeWater); };
    // 4-101: read 500→520, the meter replaced: the new meter's 5
    save(51, "2024-01-05", {FeeLine("2024-01-01", "2024-01-31"), WaterLine(500, 520)});
    EditRowAt12(c, water(51), "endqty", 5.0);
    // 4-102: read 100→120, the reading corrected to 110
    save(52, "2024-01-05", {WaterLine(100, 120)});
    EditRowAt12(c, water(52), "endqty", 110.0);
    // 4-103: read 600→610; a receipt of another meter read 0→8 kept for its
    // money, the row set back to its own meter's 610
    save(53, "2024-01-05", {WaterLine(600, 610)});
    save(53, "2024-02-05", {WaterLine(0, 8)});
    EditRowAt12(c, water(53), "endqty", 610.0);
    // 4-104: as 4-101, then the new meter read 5→12
    save(54, "2024-01-05", {WaterLine(500, 520)});
    EditRowAt12(c, water(54), "endqty", 5.0);
    save(54, "2024-02-05", {WaterLine(5, 12)});
    // 4-105: read 100→120→130, the new meter's 4 typed, then February voided
    save(55, "2024-01-05", {WaterLine(100, 120)});
    const qint64 feb = save(55, "2024-02-05", {WaterLine(120, 130)});
    EditRowAt12(c, water(55), "endqty", 4.0);
    VoidAt12(c, feb, "2024-02-20");
    // 4-106: six months to June, set back to March after a refund, then
    // April to June paid again
    save(56, "2024-01-05", {FeeLine("2024-01-01", "2024-06-30", 6)});
    EditRowAt12(c, RowAt12(56, kOfficeFee), "enddate", QStringLiteral("2024-03-31"));
    save(56, "2024-04-02", {FeeLine("2024-04-01", "2024-06-30", 3)});
    // 4-107: as 4-101 (read on at version 13 after its step: WorkAfterStep13)
    save(57, "2024-01-05", {WaterLine(500, 520)});
    EditRowAt12(c, water(57), "endqty", 5.0);
    // 4-108: read 100→110, then 110→120 misread, the clerk types 110 back
    save(58, "2024-01-05", {WaterLine(100, 110)});
    save(58, "2024-02-05", {WaterLine(110, 120)});
    EditRowAt12(c, water(58), "endqty", 110.0);
    // 4-109: set up at reading 0; its first receipt read from 50 to 120
    save(59, "2024-01-05", {WaterLine(50, 120)});
    c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_house',59),"
           "('aa_housechargeitem',(select max(housechargeitemid) from aa_housechargeitem)),('ss_sale',?),"
           "('ss_saledetail',(select max(saledetailid) from ss_saledetail))",
           {sale});
}

// At version 13 after its step, with that build: 4-107's next receipt read
// from what its 收据开单 proposed (the row the step set at 520) to 530.
void WorkAfterStep13(SqlConnection &c)
{
    const at6cd4159::CarriedLine proposed = at6cd4159::CarriedForward(c, 57, kOfficeWater);
    at6cd4159::SaveFromTheEntry(c, 57, QStringLiteral("2024-06-05 09:30:12"), {proposed.read(530)});
}

// The office made at version 13 by 6cd4159's set-up: its items, 2-103 (its
// January voided), 2-104 (a new meter's 3 typed after its receipts) and the
// houses that agree with their receipts, worked by that build.
const char kOfficeAt13[] = R"(
UPDATE xt_accountset SET cfgvalues='1' WHERE cfgkey='autoadd_startdays';
INSERT INTO aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,cycleflag,calcformulaid,stepid,
  gtflag,gtrate,dfrate,remark,useflag) VALUES
  (1,'01','物业费','WYF',100,0,1,0,0,0,1,1,'',0),
  (2,'02','水费','SF',3.5,1,1,0,0,0,1,2,'',0),
  (3,'03','面积管理费','MJGLF',1.5,0,1,1,0,0,1,1,'',0);
)";

void WorkAt13(SqlConnection &c)
{
    c.execScript(QString::fromUtf8(kOfficeAt13) + QString::fromUtf8(kOfficeAt12));
    for (const HouseAt12 &h : kHousesAt12)
        if (h.id == 22 || h.id == 23 || h.id == 24 || h.id > 30)
            TakeOnHouse(c, h);
    qint64 sale = 100;
    const auto save = [&](qint64 house, const char *billDate, const QList<OfficeLine> &lines) {
        at6cd4159::Routines::save(c, ++sale, house, billDate, lines);
        return sale;
    };
    const qint64 jan = save(23, "2024-01-05", {FeeLine("2024-01-01", "2024-01-31"), AreaLine(85, "2024-01-01", "2024-01-31"),
                                               QuarterLine("2024-01-01", "2024-03-31"), WaterLine(50, 62)});
    at6cd4159::Routines::voidReceipt(c, jan, "2024-01-06");
    save(24, "2024-01-05", {FeeLine("2024-01-01", "2024-01-31"), AreaLine(60, "2024-01-01", "2024-01-31"),
                            WaterLine(100, 200)});
    save(24, "2024-02-05", {FeeLine("2024-02-01", "2024-02-29"), AreaLine(60, "2024-02-01", "2024-02-29"),
                            WaterLine(200, 220)});
    EditRowAt12(c, RowAt12(24, kOfficeWater), "endqty", 3.0); // KeepEditedHouseItemBase unchanged
    WorkTheAgreeingHouses(c, sale, at6cd4159::kRoutines);
    // 2-102: taken on in 2024, never paid; a receipt from March voided (its
    // rows back where they were set up)
    const qint64 b = save(22, "2024-03-10",
                          {FeeLine("2024-03-01", "2024-03-31"), AreaLine(70, "2024-03-01", "2024-03-31"),
                           QuarterLine("2024-04-01", "2024-06-30"), WaterLine(0, 15, "2024-01-01")});
    at6cd4159::Routines::voidReceipt(c, b, "2024-03-11");
    c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_chargeitem',5),('aa_house',44),"
           "('aa_housechargeitem',(select max(housechargeitemid) from aa_housechargeitem)),('ss_sale',?),"
           "('ss_saledetail',(select max(saledetailid) from ss_saledetail))",
           {sale});
}

} // namespace

QList<OfficeHouse> OfficeHouses()
{
    return {
        {1, "1-101", "January paid twice at the broken 11, 100→131", 140, 295.75},
        {4, "1-104", "never paid before; January paid at the broken 11, 0→12", 20, 255.00},
        {5, "1-105", "its only receipt voided by the rule before 11", 540, 522.50},
        {6, "1-106", "its only receipt voided, rows emptied whole (quantity and price too)", 637, 0},
        {7, "1-107", "meter replaced at the broken 11 (9990, then 0→10)", 30, 140.00},
        {8, "1-108", "paid-up date set ahead by the clerk", 0, 100.00},
    };
}

QList<HouseAtVersion12> OfficeHousesAtVersion12()
{
    return {
        {9, "1-109", "emptied by the void rule before 11, paid again at the broken 11"},
        {21, "2-101", "A: its first receipt (from March) voided, back to 2023-12-31"},
        {22, "2-102", "B: never paid, a receipt from March voided"},
        {23, "2-103", "C: its receipt voided, then paid-up date set to 2023-10-31"},
        {24, "2-104", "D: 100→200→220, then the new meter's 3 typed"},
        {25, "2-105", "E: its receipt voided, then 面积管理费's price set to 2"},
        {26, "2-106", "F: a second 物业费 row taken on from March"},
        {27, "2-107", "G: six months to June, set back to March after a refund"},
        {28, "2-108", "H: 100→150 to March, 150→170 without dates, 170→190 to April"},
        {29, "2-109", "a period to March read 100→110, then 110→125 without dates: kept at 110"},
        {31, "3-101", "January to March"},
        {32, "3-102", "the year ahead, 面积管理费 monthly"},
        {33, "3-103", "February voided and un-voided"},
        {34, "3-104", "March voided"},
        {35, "3-105", "a deposit of 500"},
        {36, "3-106", "the meter replaced: 9900→9990, then 0→10"},
        {37, "3-107", "水费 only"},
        {38, "3-108", "January to April, two quarters"},
        {39, "3-109", "no receipt"},
        {40, "3-110", "two months on one receipt"},
        {41, "3-111", "January voided and written again"},
        {42, "3-112", "January waived, February paid"},
        {43, "3-113", "a meter read with periods"},
        {44, "3-114", "February entered after March"},
    };
}

void MakeOldProgramFolder(const QString &folder, OldFolder kind)
{
    if (!QDir().mkpath(folder))
        throw SqlError(QStringLiteral("cannot create %1").arg(folder));
    const QString today = QStringLiteral("'%1'").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString version = kind == OldFolder::MadeBeforeVersion11 ? QStringLiteral("10") : QStringLiteral("11");
    if (kind == OldFolder::MadeAtVersion13) {
        const QString at13 = QStringLiteral("at6cd4159");
        MakeDatabase(DatabaseFilePath(DatabaseKind::Data, folder),
                     FixtureScript(at13, QStringLiteral("datacfg.sql")) + FixtureScript(at13, QStringLiteral("datacfg_starter.sql")));
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder));
        SqlTransaction tx(c);
        WorkAt13(c);
        tx.commit();
        MakeDatabase(DatabaseFilePath(DatabaseKind::UpdateCfg, folder), FixtureScript(at13, QStringLiteral("updatecfg.sql")));
        MakeDatabase(DatabaseFilePath(DatabaseKind::GridCfg, folder), SchemaScript(DatabaseKind::GridCfg));
        WriteUpgradeLog(folder, QString());
        return;
    }
    const bool afterStep13 = kind == OldFolder::UpgradedByTheEarlierStep13 || kind == OldFolder::UpgradedByTheEarlierStep14;
    const bool atLeast12 = kind == OldFolder::WorkedAtVersion12 || afterStep13;
    const bool office = kind == OldFolder::UsedAtBrokenVersion11 || atLeast12;
    QString entryOf13, entryOf14;
    if (office) {
        const QString path = DatabaseFilePath(DatabaseKind::Data, folder);
        MakeDatabase(path, OldScript(QStringLiteral("datacfg.sql")) + OldScript(QStringLiteral("datacfg_starter.sql")) +
                               QString::fromUtf8(kOfficeSetUp));
        SqlConnection c = SqlConnection::openFile(path);
        SqlTransaction tx(c);
        UseTheOffice(c);
        if (atLeast12) {
            EmptiedThenPaidAgain(c);
            at59311e4::UpgradeTo12(c);
            TakeOnHousesAt12(c);
            WorkAt12(c);
        }
        if (afterStep13) {
            ClerkEditsAt12(c);
            tx.commit();
            SqlTransaction upgrade(c);
            entryOf13 = at6cd4159::UpgradeTo13(c);
            upgrade.commit();
            SqlTransaction after(c);
            WorkAfterStep13(c);
            after.commit();
        }
        if (kind == OldFolder::UpgradedByTheEarlierStep14) {
            SqlTransaction upgrade(c);
            entryOf14 = atef5d5d5::UpgradeTo14(c, folder);
            upgrade.commit();
            SqlTransaction after(c);
            atef5d5d5::WorkAfterStep14(c);
            after.commit();
        } else if (!afterStep13) {
            tx.commit();
        }
    } else {
        MakeDatabase(DatabaseFilePath(DatabaseKind::Data, folder),
                     OldScript(QStringLiteral("datacfg.sql")) + OldScript(QStringLiteral("datacfg_starter.sql"))
                         + QString::fromUtf8(kOldData).replace(QStringLiteral(":today"), today)
                         + QStringLiteral("\nUPDATE xt_accountset SET cfgvalues='%1' WHERE cfgkey='dbver';").arg(version));
    }
    if (kind == OldFolder::UpgradedByTheEarlierStep13) {
        MakeDatabase(DatabaseFilePath(DatabaseKind::UpdateCfg, folder),
                     FixtureScript(QStringLiteral("at6cd4159"), QStringLiteral("updatecfg.sql")));
        WriteUpgradeLog(folder, entryOf13);
    } else if (kind == OldFolder::UpgradedByTheEarlierStep14) {
        MakeDatabase(DatabaseFilePath(DatabaseKind::UpdateCfg, folder),
                     FixtureScript(QStringLiteral("atef5d5d5"), QStringLiteral("updatecfg.sql")));
        WriteUpgradeLog(folder, entryOf14 + u'\n' + entryOf13); // the newest first
    } else if (kind == OldFolder::WorkedAtVersion12) {
        MakeDatabase(DatabaseFilePath(DatabaseKind::UpdateCfg, folder),
                     SchemaScript(DatabaseKind::UpdateCfg) + QLatin1String(kStepsAfter12) + u';');
    }
    else
        MakeDatabase(DatabaseFilePath(DatabaseKind::UpdateCfg, folder), OldScript(QStringLiteral("updatecfg.sql")));
    MakeDatabase(DatabaseFilePath(DatabaseKind::GridCfg, folder), SchemaScript(DatabaseKind::GridCfg));
}

QList<HouseAtVersion12> HousesOfClerkEdits()
{
    return {
        {51, "4-101", "read 500→520, then the new meter's 5 typed"},
        {52, "4-102", "read 100→120, then corrected to 110"},
        {53, "4-103", "read 600→610, another meter's 0→8 kept, then set back to 610"},
        {54, "4-104", "read 500→520, the new meter's 5 typed, then read 5→12"},
        {55, "4-105", "read 100→120→130, the new meter's 4 typed, then February voided"},
        {56, "4-106", "物业费 six months to June, set back to March, then April to June paid"},
        {57, "4-107", "read 500→520, the new meter's 5 typed; after the step of 13 read 520→530 from the proposal"},
        {58, "4-108", "read 100→110, then 110→120 misread, the clerk types 110 back"},
        {59, "4-109", "set up at reading 0, its first receipt read 50→120"},
    };
}
