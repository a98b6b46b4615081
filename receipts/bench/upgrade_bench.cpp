// The upgrade of a big folder of the build of version 14 (20,000 houses each
// holding a parking space twice and a water meter, 480,000 receipt lines of
// that build naming no row) to the program's version, step by step: each
// version's statements and step hook timed on their own (process CPU
// seconds in the counters v15..; the whole in the benchmark's time). Once per
// run: an upgrade changes its folder. Then what the steps of 20 and 22 spend
// most on, every row decided, item by item beside all at once.
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/housestate.h"
#include "receipts/upgrade/upgradesteps.h"
#include "testsupport/benchmain.h"
#include "testsupport/folderat14.h"
#include "testsupport/tempprogramdir.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int kHouses = 20000, kReceipts = 12; // two lines each: 480,000 lines

// The houses, rows and receipts of that build, beside the folder's own
// house 6-101 (houses from 1001, rows from 10001, receipts from 100001).
const char kFill[] = R"(
with recursive n(i) as (select 1 union all select i+1 from n where i<%1)
insert into aa_house(houseid,tablecode,name,namecode,marea,units,floors,yjamt,housestatus_name,useflag)
select 1000+i,'B-'||i,'业主'||i,'',88,1,1,0,'已入住',0 from n;
with recursive n(i) as (select 1 union all select i+1 from n where i<%1)
insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt)
select 10000+3*i+k,1000+i,case when k<2 then 1 else 2 end,'2023-01-01',date('2023-01-01','+'||(2*%2)||' months','-1 day'),
  0,case when k<2 then 0 else 10*%2 end,case when k<2 then 1 else 10 end,case when k<2 then 100 else 3.2 end,0
from n, (select 0 k union all select 1 union all select 2);
with recursive n(i) as (select 1 union all select i+1 from n where i<%1),
  m(j) as (select 0 union all select j+1 from m where j<%2-1)
insert into ss_sale(saleid,billcode,billdate,op_name,houseid,billstate,billsource,billtype,totalamt)
select 100000+i*%2+j,'BK'||(i*%2+j),date('2023-01-01','+'||(2*j)||' months'),'管理员',1000+i,0,0,0,200 from n, m;
insert into ss_saledetail(saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt)
select saleid,1,billdate,date(billdate,'+2 months','-1 day'),0,0,2,100,200 from ss_sale where saleid>=100000;
insert into ss_saledetail(saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt)
select saleid,2,billdate,date(billdate,'+2 months','-1 day'),10*((saleid-100000)%%2),10*((saleid-100000)%%2)+10,10,3.2,32
from ss_sale where saleid>=100000;
update xt_tablekey set maxkey=(select max(saledetailid) from ss_saledetail) where tablename='ss_saledetail';
update xt_tablekey set maxkey=(select max(saleid) from ss_sale) where tablename='ss_sale';
update xt_tablekey set maxkey=(select max(housechargeitemid) from aa_housechargeitem) where tablename='aa_housechargeitem';
update xt_tablekey set maxkey=(select max(houseid) from aa_house) where tablename='aa_house';
)";

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Makes the big folder of that build in `folder` and points the program's
// connections at it; false when it could not be made.
bool MakeBigFolderAt14(const QString &folder)
{
    MakeFolderAtVersion14(folder);
    {
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder));
        c.execScript(
            QStringLiteral("BEGIN IMMEDIATE;\n%1\nCOMMIT;").arg(QString::fromUtf8(kFill).arg(kHouses).arg(kReceipts)));
        if (c.scalar(QStringLiteral("select count(*) from ss_saledetail")).toLongLong() < 2LL * kHouses * kReceipts)
            return false;
    }
    RegisterProgramConnections(folder);
    return RefreshUpdateDatabase(folder);
}

// The big folder made in `folder`, outside the benchmark's time (the run
// skipped where it was not made).
void MakeBigFolderOutsideTheTime(benchmark::State &state, const TempProgramDir &folder)
{
    state.PauseTiming();
    if (!MakeBigFolderAt14(folder.path()))
        state.SkipWithError("the folder was not made");
    state.ResumeTiming();
}

void BM_UpgradeBigFolderFrom14(benchmark::State &state)
{
    RegisterHouseStateRepair();
    for (auto _ : state) {
        TempProgramDir folder;
        MakeBigFolderOutsideTheTime(state, folder);
        for (int v = 15; v <= gDbSchemaVersion; ++v) {
            const double start = CpuSeconds();
            const UpgradeResult r = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, v);
            state.counters[QStringLiteral("v%1").arg(v).toStdString()] = CpuSeconds() - start;
            if (!r)
                state.SkipWithError(r.failure.reason.toStdString().c_str());
        }
    }
}
BENCHMARK(BM_UpgradeBigFolderFrom14)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();

// The same upgrade as the program makes it at the login: one call from 14
// to the program's version (the whole in the benchmark's time).
void BM_UpgradeBigFolderFrom14InOneCall(benchmark::State &state)
{
    RegisterHouseStateRepair();
    for (auto _ : state) {
        TempProgramDir folder;
        MakeBigFolderOutsideTheTime(state, folder);
        const UpgradeResult r = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion);
        if (!r)
            state.SkipWithError(r.failure.reason.toStdString().c_str());
    }
}
BENCHMARK(BM_UpgradeBigFolderFrom14InOneCall)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();

// The big folder upgraded (once per run), for the decisions below.
const QString &UpgradedBigFolder()
{
    static const QString path = [] {
        auto *folder = KeepForRun(new TempProgramDir);
        RegisterHouseStateRepair();
        if (!MakeBigFolderAt14(folder->path()) || !UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion))
            return QString();
        return DatabaseFilePath(DatabaseKind::Data, folder->path());
    }();
    return path;
}

// Every row of the upgraded folder decided as a receipt change replays it:
// item by item as the step of 20 did (DecideHouseItemRows: four statements
// an item) beside all at once as the steps of 20 and 22 do now
// (DecideEveryHouseItem: the rows and the changes by hand in two statements,
// the lines in one a range of houses of about 1,024 items).
void BM_DecideEveryRowItemByItem(benchmark::State &state)
{
    if (UpgradedBigFolder().isEmpty())
        state.SkipWithError("the folder was not made");
    SqlConnection c = SqlConnection::openFile(UpgradedBigFolder());
    const HouseStateSettings settings{1, {}};
    for (auto _ : state) {
        QList<QPair<qint64, qint64>> items;
        {
            SqlQuery q = c.query(QStringLiteral("select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
                                                "inner join aa_chargeitem i on i.chargeitemid=h.chargeitemid where "
                                                "i.chargeflag in (0,1,4) order by 1,2"));
            while (q.next())
                items.append({q.intValue(0), q.intValue(1)});
        }
        qsizetype rows = 0;
        for (const auto &[house, item] : std::as_const(items))
            rows += DecideHouseItemRows(c, house, item, kTodaysRule, settings).size();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DecideEveryRowItemByItem)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();

void BM_DecideEveryRowAtOnce(benchmark::State &state)
{
    if (UpgradedBigFolder().isEmpty())
        state.SkipWithError("the folder was not made");
    SqlConnection c = SqlConnection::openFile(UpgradedBigFolder());
    const HouseStateSettings settings{1, {}};
    for (auto _ : state) {
        qsizetype rows = 0;
        DecideEveryHouseItem(c, kTodaysRule, settings, [&](qint64, qint64, const QList<DecidedRow> &r) { rows += r.size(); });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DecideEveryRowAtOnce)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();

} // namespace
