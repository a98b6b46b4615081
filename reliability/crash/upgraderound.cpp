// The upgrade round of the crash suite: the driver upgrades a folder that an
// earlier build left (the start-up upgrade: update database brought up to
// the program's steps, then the main database to the program's version with
// the house rows repaired) and is killed at a random moment of it; after
// every kill the folder holds the old version untouched or the new one
// complete, and a start after it completes the upgrade.
#include "reliability/crash/crashwork.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/houserepair.h"
#include "testsupport/oldfolder.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <iterator>

namespace crash {

namespace {

// Houses added to the old folder, each with its 水费 row emptied by the
// earlier rule and one void receipt: the repair has work enough to be killed in.
constexpr int kEmptiedHouses = 200;

QString DataPath(const QString &folder) { return DatabaseFilePath(DatabaseKind::Data, folder); }
QString UpdatePath(const QString &folder) { return DatabaseFilePath(DatabaseKind::UpdateCfg, folder); }

QStringList Rows(const QString &path, const QString &sql)
{
    SqlConnection c = SqlConnection::openFile(path);
    return crash::Rows(c, sql);
}

const QString kStateRows = QStringLiteral(
    "select housechargeitemid,enddate,endqty,qty,price from aa_housechargeitem order by housechargeitemid");
// The rows as the repairs leave them on the folders whose rows agree with
// their valid receipts: a row of an item whose receipts are all void reads
// where its first line started (these lines have no start date, so no
// paid-up date); its quantity and price stay.
QString FirstLine(const char *column)
{
    return QStringLiteral("(select a.%1 from ss_sale b join ss_saledetail a on a.saleid=b.saleid where "
                          "b.houseid=h.houseid and a.chargeitemid=h.chargeitemid "
                          "order by b.billdate,b.saleid,a.saledetailid limit 1)")
        .arg(QLatin1String(column));
}
const QString kAllVoid = QStringLiteral(
    "(not exists (select 1 from ss_sale b join ss_saledetail a on a.saleid=b.saleid where b.houseid=h.houseid "
    "and a.chargeitemid=h.chargeitemid and b.billstate=0) and exists (select 1 from ss_sale b join ss_saledetail a "
    "on a.saleid=b.saleid where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid))");
const QString kRepairedRows = QStringLiteral("select h.housechargeitemid,h.enddate,case when %1 then %2 else h.endqty end,"
                                             "h.qty,h.price from aa_housechargeitem h order by h.housechargeitemid")
                                  .arg(kAllVoid, FirstLine("startqty"));
const QString kStepRows =
    QStringLiteral("select versionno,flag,recid,content from detaildb order by versionno,flag,recid,detaildbid");

// What the folder held before the upgrade and must hold after it.
struct Expected {
    QString oldVersion;
    QStringList oldRows, newRows, oldSteps, newSteps;
};

// The emptied rows: for the folders of the two old kinds in the shape
// version 12 looks for (reading, quantity and price 0), for the office's in
// the shape the void rule before version 11 left (reading its start reading,
// which its voided receipt did not start from; quantity and price kept),
// which only version 14 repairs.
void AddEmptiedHouses(const QString &folder, OldFolder kind)
{
    const bool office = kind == OldFolder::UsedAtBrokenVersion11;
    const qint64 water = office ? kOfficeWater : kOldWaterItem;
    SqlConnection c = SqlConnection::openFile(DataPath(folder));
    SqlTransaction tx(c);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < kEmptiedHouses; ++i) {
        const qint64 house = 100 + i, sale = 100 + i;
        c.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,useflag) values(?,?,?,0)"),
               {house, QStringLiteral("9-%1").arg(house), QStringLiteral("业主%1").arg(house)});
        c.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,"
                              "startqty,endqty,qty,price,amt) values(?,?,?,'2023-01-01',null,?,?,?,?,0)"),
               {house, house, water, double(i), office ? double(i) : 0.0, office ? 10.0 : 0.0, office ? 3.2 : 0.0});
        c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,op_name,houseid,totalamt,billstate) "
                              "values(?,?,?,'管理员',?,32,2)"),
               {sale, QStringLiteral("SK%1").arg(sale), today, house});
        const double from = office ? i + 5 : i;
        c.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startqty,endqty,qty,price,amt) "
                              "values(?,?,?,?,?,10,3.2,32)"),
               {sale, sale, water, from, from + 10});
    }
    c.exec(QStringLiteral("update xt_tablekey set maxkey=? where tablename in "
                          "('aa_house','aa_housechargeitem','ss_sale','ss_saledetail')"),
           {100 + kEmptiedHouses});
    tx.commit();
}

Expected Expect(const QString &folder, OldFolder kind)
{
    Expected e;
    e.oldVersion = kind == OldFolder::MadeBeforeVersion11 ? QStringLiteral("10") : QStringLiteral("11");
    e.oldRows = Rows(DataPath(folder), kStateRows);
    e.newRows = Rows(DataPath(folder), kRepairedRows);
    e.oldSteps = Rows(UpdatePath(folder), kStepRows);
    SqlConnection memory = SqlConnection::openFile(QStringLiteral(":memory:"), true);
    memory.execScript(SchemaScript(DatabaseKind::UpdateCfg));
    e.newSteps = crash::Rows(memory, kStepRows);
    return e;
}

void CopyFolder(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (DatabaseKind kind : kAllDatabaseKinds)
        QFile::copy(DatabaseFilePath(kind, from), DatabaseFilePath(kind, to));
}

} // namespace

int RunUpgradeDriver(const QString &folder)
{
    gExeDir = folder;
    RegisterProgramConnections(folder);
    RegisterHouseStateRepair();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const UpgradeResult r = UpgradeDatabase();
    std::fputs(r ? "upgraded\n" : "failed\n", stdout);
    std::fflush(stdout);
    return r ? 0 : 1;
}

QStringList CheckUpgradeKill(const QString &folder, const QString &oldVersion, const QStringList &oldRows,
                             const QStringList &newRows, const QStringList &oldSteps, const QStringList &newSteps,
                             bool *upgraded)
{
    QStringList out;
    for (DatabaseKind kind : kAllDatabaseKinds) {
        const QString path = DatabaseFilePath(kind, folder);
        try {
            SqlConnection c = SqlConnection::openFile(path);
            const QString verdict = c.scalar(QStringLiteral("pragma integrity_check")).toString();
            if (verdict != u"ok")
                out << QStringLiteral("%1: integrity_check says %2").arg(QFileInfo(path).fileName(), verdict);
        } catch (const std::exception &e) {
            out << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), ExceptionText(e));
        }
    }
    if (!out.isEmpty())
        return out;
    const QStringList steps = Rows(UpdatePath(folder), kStepRows);
    if (steps != oldSteps && steps != newSteps)
        out << QStringLiteral("the update database holds neither the old steps nor the program's (%1 rows)")
                   .arg(steps.size());
    const QString version = Rows(DataPath(folder), QStringLiteral("select cfgvalues from xt_accountset "
                                                                  "where typeflag=1 and cfgkey='dbver'"))
                                .value(0);
    const bool hasTable = !Rows(DataPath(folder), QStringLiteral("select name from sqlite_master where type='table' "
                                                                 "and name='aa_housechargeitem_base'"))
                               .isEmpty();
    const QStringList rows = Rows(DataPath(folder), kStateRows);
    *upgraded = version == QString::number(gDbSchemaVersion);
    if (version == oldVersion) {
        if (hasTable)
            out << QStringLiteral("still at version %1, but with the table of version 11").arg(version);
        if (rows != oldRows)
            out << QStringLiteral("still at version %1, but house rows changed").arg(version);
    } else if (*upgraded) {
        if (!hasTable)
            out << QStringLiteral("at version %1 without aa_housechargeitem_base").arg(version);
        if (steps != newSteps)
            out << QStringLiteral("at version %1 with the old update steps").arg(version);
        for (qsizetype i = 0; i < qMax(rows.size(), newRows.size()); ++i)
            if (rows.value(i) != newRows.value(i))
                out << QStringLiteral("house row %1 after the upgrade, expected %2").arg(rows.value(i), newRows.value(i));
    } else {
        out << QStringLiteral("database version %1, neither the old %2 nor the new %3")
                   .arg(version, oldVersion)
                   .arg(gDbSchemaVersion);
    }
    return out;
}

RoundResult RunUpgradeRound(const QString &driverPath, int kills, quint32 seed)
{
    RoundResult result;
    QTemporaryDir dir;
    QRandomGenerator rng(seed);
    const auto run = [&](const QString &folder, int killAfterMs, QString *finished) {
        QProcess driver;
        driver.start(driverPath, {QStringLiteral("--upgrade"), folder});
        if (!driver.waitForStarted(30000))
            return qint64(-1);
        QByteArray out;
        while (!out.contains("ready\n") && driver.state() == QProcess::Running) {
            driver.waitForReadyRead(1000);
            out += driver.readAllStandardOutput();
        }
        QElapsedTimer clock;
        clock.start();
        if (killAfterMs >= 0) {
            while (driver.state() == QProcess::Running && clock.elapsed() < killAfterMs)
                driver.waitForFinished(int(qMax<qint64>(1, killAfterMs - clock.elapsed())));
            driver.kill(); // SIGKILL
        }
        driver.waitForFinished(120000);
        const qint64 took = clock.elapsed();
        out += driver.readAllStandardOutput();
        *finished = QString::fromUtf8(out).split(u'\n').value(1);
        return took;
    };
    const OldFolder kinds[] = {OldFolder::MadeBeforeVersion11, OldFolder::MarkedVersion11WithoutItsTable,
                               OldFolder::UsedAtBrokenVersion11};
    for (const OldFolder kind : kinds) {
        const QString kindName = kind == OldFolder::MadeBeforeVersion11 ? QStringLiteral("made before 11")
                                 : kind == OldFolder::MarkedVersion11WithoutItsTable
                                     ? QStringLiteral("marked 11")
                                     : QStringLiteral("office used at the broken 11");
        const QString model = dir.filePath(QStringLiteral("model"));
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir(model).removeRecursively();
        MakeOldProgramFolder(model, kind);
        AddEmptiedHouses(model, kind);
        Expected e = Expect(model, kind);
        // how long an upgrade takes here, from the driver's "ready" to its end
        CopyFolder(model, work);
        QString finished;
        const qint64 whole = run(work, -1, &finished);
        bool upgraded = false;
        // The office's rows behind their receipts are set by the repair: what
        // they must read is the app suite's to check; here the uninterrupted
        // upgrade's rows are what every killed one must reach.
        if (kind == OldFolder::UsedAtBrokenVersion11)
            e.newRows = Rows(DataPath(work), kStateRows);
        QStringList breaches = CheckUpgradeKill(work, e.oldVersion, e.oldRows, e.newRows, e.oldSteps, e.newSteps,
                                                &upgraded);
        if (whole < 0 || finished != u"upgraded" || !upgraded)
            breaches << QStringLiteral("the upgrade without a kill did not complete (%1)").arg(finished);
        for (const QString &b : std::as_const(breaches))
            result.breaches << QStringLiteral("%1, no kill: %2").arg(kindName, b);
        if (!breaches.isEmpty())
            return result;
        for (int k = 1; k <= kills / int(std::size(kinds)); ++k) {
            CopyFolder(model, work);
            run(work, int(rng.bounded(quint32(whole + 1))), &finished);
            ++result.kills;
            breaches = CheckUpgradeKill(work, e.oldVersion, e.oldRows, e.newRows, e.oldSteps, e.newSteps, &upgraded);
            ++result.perKind[upgraded ? QStringLiteral("upgrade killed after it committed")
                                      : QStringLiteral("upgrade killed before it committed")];
            // the next start completes it
            run(work, -1, &finished);
            QStringList after =
                CheckUpgradeKill(work, e.oldVersion, e.oldRows, e.newRows, e.oldSteps, e.newSteps, &upgraded);
            if (!upgraded || finished != u"upgraded")
                after << QStringLiteral("the start after the kill did not complete the upgrade (%1)").arg(finished);
            if (QFile::exists(UpdatePath(work) + QStringLiteral(".new")))
                after << QStringLiteral("the start after the kill left the update database's temporary file");
            for (const QString &b : std::as_const(breaches))
                result.breaches << QStringLiteral("%1, kill %2: %3").arg(kindName).arg(k).arg(b);
            for (const QString &b : std::as_const(after))
                result.breaches << QStringLiteral("%1, start after kill %2: %3").arg(kindName).arg(k).arg(b);
            if (!result.breaches.isEmpty())
                return result;
        }
    }
    return result;
}

} // namespace crash
