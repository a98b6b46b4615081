#include "testsupport/folderat14.h"

#include "core/db/databasefiles.h"
#include "core/db/numbering.h"
#include "core/db/sqlconnection.h"
#include "testsupport/atef5d5d5.h"
#include "testsupport/earlierbuild.h"

#include <QDir>

namespace {

// A schema script of that build (testsupport/fixtures/atef5d5d5/).
QString Script(const char *name) { return EarlierBuildScript(QStringLiteral("atef5d5d5"), QString::fromLatin1(name)); }

// The office as its clerks set it up in that build's house editor.
const char kSetUp[] = R"(
UPDATE xt_accountset SET cfgvalues='1' WHERE cfgkey='autoadd_startdays';
INSERT INTO aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,cycleflag,calcformulaid,stepid,
  gtflag,gtrate,dfrate,remark,useflag) VALUES
  (1,'01','停车费','TCF',100,0,1,0,0,0,1,1,'',0),
  (2,'02','水费','SF',3.2,1,1,0,0,0,1,1,'',0);
INSERT INTO aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,housestatus_name,useflag) VALUES
  (1,'6-101','业主六','YZL','13800006101',90,1,1,0,'已入住',0);
INSERT INTO aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt,remark)
  VALUES
  (1,1,1,'2023-01-01','2023-12-31',0,0,1,100,0,'东区车位'),
  (2,1,1,'2023-01-01','2023-12-31',0,0,1,100,0,'西区车位'),
  (3,1,2,'2023-01-01','2023-12-31',100,100,0,3.2,0,'厨房水表'),
  (4,1,2,'2024-01-01',NULL,0,0,0,3.2,0,'新装水表');
INSERT OR REPLACE INTO xt_tablekey(tablename,maxkey) VALUES ('aa_chargeitem',2),('aa_house',1),('aa_housechargeitem',4);
)";

// The receipt as that build's save engine wrote it (the master, then its
// lines, the operation-log row), then its recompute (its statements,
// testsupport/atef5d5d5.h; every row exists: no insert): per item its bases
// kept and each row set to what its rule gave (停车费: the latest period end
// 2024-02-29 for both rows begun by then, quantity and price kept since the
// house holds it twice; 水费: both meters' rows begun by the lines' time,
// the chain ending at the dated line's 130, the latest period end
// 2024-01-31), then the house.
void WriteTheReceipt(SqlConnection &c)
{
    c.exec("insert into ss_sale(billsource,billdate,op_name,billtype,houseid,skfs_name,totalamt,cnamt,billcode,saleid) "
           "values(0,'2024-01-05','管理员',0,1,'现金',312,'叁佰壹拾贰元整','SK0001',1)");
    c.exec("insert into ss_saledetail(chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt,saleid,saledetailid) "
           "values(1,'2024-01-01','2024-02-29',0,0,2,100,200,1,1),"
           "(2,'2024-01-01','2024-01-31',100,130,30,3.2,96,1,2),"
           "(2,NULL,NULL,0,5,5,3.2,16,1,3)");
    c.exec("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) "
           "values(1,'管理员','2024-01-05 09:12:00','【新增】单据','SK0001',1,0)");
    c.exec("insert or replace into xt_tablekey(tablename,maxkey) values ('ss_sale',1),('ss_saledetail',3)");
    c.exec(atef5d5d5::kKeepBase, {kAt14House, kAt14Parking});
    for (const qint64 row : {1, 2})
        c.exec(atef5d5d5::kUpdateRow, {QStringLiteral("2024-02-29"), 0.0, 1.0, 100.0, row});
    c.exec(atef5d5d5::kKeepBase, {kAt14House, kAt14Water});
    c.exec(atef5d5d5::kUpdateRow, {QStringLiteral("2024-01-31"), 130.0, 0.0, 3.2, 3});
    c.exec(atef5d5d5::kUpdateRow, {QStringLiteral("2024-01-31"), 130.0, 0.0, 3.2, 4});
    c.exec(atef5d5d5::kUpdateHouse, {0.0, QStringLiteral("2024-01-05"), kAt14House});
}

} // namespace

void MakeFolderAtVersion14(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw SqlError(QStringLiteral("cannot create %1").arg(folder));
    const QString data = DatabaseFilePath(DatabaseKind::Data, folder);
    MakeDatabaseFromScript(data, Script("datacfg.sql") + Script("datacfg_starter.sql") + QString::fromUtf8(kSetUp));
    {
        SqlConnection c = SqlConnection::openFile(data);
        SqlTransaction tx(c);
        WriteTheReceipt(c);
        tx.commit();
    }
    MakeDatabaseFromScript(DatabaseFilePath(DatabaseKind::UpdateCfg, folder), Script("updatecfg.sql"));
    MakeDatabaseFromScript(DatabaseFilePath(DatabaseKind::GridCfg, folder), SchemaScript(DatabaseKind::GridCfg));
}

void AddAVoidedMeterSlipAt14(const QString &folder)
{
    SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder));
    SqlTransaction tx(c);
    const QVariant price = c.scalar("select price from aa_chargeitem where chargeitemid=2");
    // that build's operation log keys came after every row the log holds
    c.exec("insert into xt_tablekey(tablename,maxkey) select 'xt_log',ifnull(max(logid),0) from xt_log where true "
           "on conflict(tablename) do update set maxkey=max(maxkey,excluded.maxkey)");
    c.exec("insert into aa_house(houseid,tablecode,name,namecode,phone,marea,units,floors,yjamt,housestatus_name,useflag) "
           "values(?,?,'业主九','YZJ','13800009101',80,1,1,0,'已入住',0)",
           {kSlipHouse, QString::fromLatin1(kSlipHouseCode)});
    c.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,"
           "price,amt,remark) values(?,?,2,'2023-01-01','2024-05-31',100,100,0,?,0,'')",
           {kSlipRow, kSlipHouse, price});
    // that build's save: the master, its line, the operation log row, then
    // its recompute (the base kept before the first receipt)
    const auto save = [&](qint64 saleId, const char *code, const char *billDate, const char *start, const char *end,
                          double from, double to, const char *logged) {
        c.exec("insert into ss_sale(billsource,billdate,op_name,billtype,houseid,skfs_name,totalamt,billcode,saleid) "
               "values(0,?,'管理员',0,?,'现金',?,?,?)",
               {QString::fromLatin1(billDate), kSlipHouse, (to - from) * price.toDouble(), QString::fromLatin1(code),
                saleId});
        c.exec("insert into ss_saledetail(chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt,saleid,saledetailid) "
               "values(2,?,?,?,?,?,?,?,?,?)",
               {QString::fromLatin1(start), QString::fromLatin1(end), from, to, to - from, price,
                (to - from) * price.toDouble(), saleId, saleId * 10});
        c.exec("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) "
               "values(?,'管理员',?,'【新增】单据',?,?,0)",
               {NextTableKey(c, QStringLiteral("xt_log")), QString::fromLatin1(logged), QString::fromLatin1(code), saleId});
        c.exec(atef5d5d5::kKeepBase, {kSlipHouse, 2});
        c.exec(atef5d5d5::kUpdateRow, {QString::fromLatin1(end), to, to - from, price, kSlipRow});
        c.exec(atef5d5d5::kUpdateHouse, {0.0, QString::fromLatin1(billDate), kSlipHouse});
    };
    save(kSlipValidReceipt, "SK9001", "2024-07-05", "2024-06-01", "2024-06-30", 100, 200, "2024-07-05 10:00:00");
    save(kSlipVoidedReceipt, "SK9002", "2024-07-08", "2024-07-01", "2024-07-31", 120, 130, "2024-07-08 10:00:00");
    // its void, and the recompute from the valid receipt left
    c.exec("update ss_sale set billstate=2,zf_name='管理员',zfdate='2024-07-09 09:00:00' where saleid=?",
           {kSlipVoidedReceipt});
    c.exec("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) "
           "values(?,'管理员','2024-07-09 09:00:00','【作废】单据','SK9002',?,0)",
           {NextTableKey(c, QStringLiteral("xt_log")), kSlipVoidedReceipt});
    c.exec(atef5d5d5::kUpdateRow, {QStringLiteral("2024-06-30"), 200.0, 100.0, price, kSlipRow});
    c.exec(atef5d5d5::kUpdateHouse, {0.0, QStringLiteral("2024-07-05"), kSlipHouse});
    const char *const keys[][2] = {{"aa_house", "houseid"},
                                   {"aa_housechargeitem", "housechargeitemid"},
                                   {"ss_sale", "saleid"},
                                   {"ss_saledetail", "saledetailid"}};
    for (const auto &[table, key] : keys)
        c.exec(QStringLiteral("update xt_tablekey set maxkey=max(maxkey,(select max(%2) from %1)) where tablename='%1'")
                   .arg(QLatin1String(table), QLatin1String(key)));
    tx.commit();
}
