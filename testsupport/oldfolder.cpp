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

} // namespace

void MakeOldProgramFolder(const QString &folder, OldFolder kind)
{
    if (!QDir().mkpath(folder))
        throw SqlError(QStringLiteral("cannot create %1").arg(folder));
    const QString today = QStringLiteral("'%1'").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString version = kind == OldFolder::MadeBeforeVersion11 ? QStringLiteral("10") : QStringLiteral("11");
    MakeDatabase(DatabaseFilePath(DatabaseKind::Data, folder),
                 OldScript(QStringLiteral("datacfg.sql")) + OldScript(QStringLiteral("datacfg_starter.sql"))
                     + QString::fromUtf8(kOldData).replace(QStringLiteral(":today"), today)
                     + QStringLiteral("\nUPDATE xt_accountset SET cfgvalues='%1' WHERE cfgkey='dbver';").arg(version));
    MakeDatabase(DatabaseFilePath(DatabaseKind::UpdateCfg, folder), OldScript(QStringLiteral("updatecfg.sql")));
    MakeDatabase(DatabaseFilePath(DatabaseKind::GridCfg, folder), SchemaScript(DatabaseKind::GridCfg));
}
