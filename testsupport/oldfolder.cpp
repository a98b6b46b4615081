#include "testsupport/oldfolder.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace {

QString OldScript(const QString &name)
{
    QFile f(QStringLiteral(PROPFEE_SOURCE_DIR "/testsupport/fixtures/before_v11/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw SqlError(QStringLiteral("fixture script missing: %1").arg(f.fileName()));
    return QString::fromUtf8(f.readAll());
}

void MakeDatabase(const QString &path, const QString &script)
{
    QFile::remove(path);
    SqlConnection c = SqlConnection::openFile(path, true);
    c.execScript(QStringLiteral("BEGIN IMMEDIATE;\n") + script + QStringLiteral("\nCOMMIT;"));
}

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

} // namespace

QList<OfficeHouse> OfficeHouses()
{
    return {
        {1, "1-101", "January paid twice at the broken 11, 100→131", 140, 295.75},
        {4, "1-104", "never paid before; January paid at the broken 11, 0→12", 20, 255.00},
        {5, "1-105", "its only receipt voided by the rule before 11", 540, 522.50},
        {6, "1-106", "its only receipt voided, rows emptied whole", 637, 488.45},
        {7, "1-107", "meter replaced at the broken 11 (9990, then 0→10)", 30, 140.00},
        {8, "1-108", "paid-up date set ahead by the clerk", 0, 100.00},
    };
}

void MakeOldProgramFolder(const QString &folder, OldFolder kind)
{
    if (!QDir().mkpath(folder))
        throw SqlError(QStringLiteral("cannot create %1").arg(folder));
    const QString today = QStringLiteral("'%1'").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString version = kind == OldFolder::MadeBeforeVersion11 ? QStringLiteral("10") : QStringLiteral("11");
    if (kind == OldFolder::UsedAtBrokenVersion11) {
        const QString path = DatabaseFilePath(DatabaseKind::Data, folder);
        MakeDatabase(path, OldScript(QStringLiteral("datacfg.sql")) + OldScript(QStringLiteral("datacfg_starter.sql")) +
                               QString::fromUtf8(kOfficeSetUp));
        SqlConnection c = SqlConnection::openFile(path);
        SqlTransaction tx(c);
        UseTheOffice(c);
        tx.commit();
    } else {
        MakeDatabase(DatabaseFilePath(DatabaseKind::Data, folder),
                     OldScript(QStringLiteral("datacfg.sql")) + OldScript(QStringLiteral("datacfg_starter.sql"))
                         + QString::fromUtf8(kOldData).replace(QStringLiteral(":today"), today)
                         + QStringLiteral("\nUPDATE xt_accountset SET cfgvalues='%1' WHERE cfgkey='dbver';").arg(version));
    }
    MakeDatabase(DatabaseFilePath(DatabaseKind::UpdateCfg, folder), OldScript(QStringLiteral("updatecfg.sql")));
    MakeDatabase(DatabaseFilePath(DatabaseKind::GridCfg, folder), SchemaScript(DatabaseKind::GridCfg));
}
