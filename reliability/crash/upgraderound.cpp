// The upgrade round of the crash suite: the driver upgrades a folder that an
// earlier build left (the start-up upgrade: update database brought up to
// the program's steps, the backup of the main database, then the main
// database to the program's version with the house rows repaired) and is
// killed at a random moment of the backup, of the steps or of the whole; after
// every kill the folder holds the old version untouched or the new one
// complete, every backup under its name is whole and holds the old version,
// and a start after it completes the upgrade with one entry in the upgrade
// log naming its backup.
#include "reliability/crash/crashwork.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/programfiles.h"
#include "admin/backupengine.h"
#include "admin/backuptemporaries.h"
#include "admin/backuparchive.h"
#include "admin/databasecopy.h"
#include "admin/upgradebackup.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "receipts/upgrade/upgradesteps.h"
#include "testsupport/oldfolder.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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

void CopyDatabases(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (DatabaseKind kind : kAllDatabaseKinds)
        QFile::copy(DatabaseFilePath(kind, from), DatabaseFilePath(kind, to));
}

} // namespace

namespace {

void Report(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int RunUpgradeDriver(const QString &folder)
{
    gExeDir = folder;
    RegisterProgramConnections(folder);
    RegisterHouseStateRepair();
    // as the start does before the login's upgrade: what a killed backup
    // left beside its archive, then the work folder emptied (an upgrade
    // that finds its backup already whole writes no other, so nothing else
    // empties it)
    RemoveKilledBackupTemporaries();
    EmptyWorkFolder(ProgramWorkFolder());
    // the program's backup, its start and end reported with the time since "ready"
    QElapsedTimer clock;
    SetUpgradeBackupWriter([&clock](const QString &database, int fromVersion) {
        Report(QStringLiteral("backing-up %1").arg(clock.elapsed()));
        const QString archive = WriteUpgradeBackup(database, fromVersion);
        Report(QStringLiteral("backed-up %1").arg(clock.elapsed()));
        return archive;
    });
    Report(QStringLiteral("ready"));
    clock.start();
    const UpgradeResult r = UpgradeDatabase();
    Report(r ? QStringLiteral("upgraded") : QStringLiteral("failed"));
    return r ? 0 : 1;
}

namespace {

// The number a report line carries after its word ("backed-up 120"), -1
// when the output has no such line.
qint64 ReportedAt(const QStringList &lines, const QString &word)
{
    for (const QString &line : lines)
        if (line.startsWith(word + u' '))
            return line.mid(word.size() + 1).toLongLong();
    return -1;
}

// The archive's database copy, unpacked into `into`; empty with the reason
// in *why when the archive is not a whole backup of one copy.
QString UnpackedCopy(const QString &archive, const QString &into, QString *why)
{
    BackupArchiveReader reader(archive);
    if (reader.state() != BackupArchiveReader::State::Open) {
        *why = QStringLiteral("no zip archive: ") + reader.error();
        return {};
    }
    const QList<ArchiveMember> members = reader.members();
    if (members.size() != 1 || !members[0].name.endsWith(QStringLiteral("_data.bak"))) {
        *why = QStringLiteral("%1 entries, not one database copy").arg(members.size());
        return {};
    }
    const QString copy = QDir(into).filePath(QFileInfo(archive).fileName() + QStringLiteral(".db"));
    try {
        reader.extract(members[0], copy);
    } catch (const std::exception &e) {
        *why = ExceptionText(e);
        return {};
    }
    return copy;
}

// The upgrade's report in the main database (core/upgrade/upgradereport.h).
QJsonObject StoredReport(const QString &folder)
{
    const QString row = Rows(DataPath(folder), QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 "
                                                              "and cfgkey='upgradenotice'"))
                            .value(0);
    return QJsonDocument::fromJson(row.toUtf8()).object();
}

QString BackupFolderOf(const QString &folder) { return QDir(folder).filePath(QStringLiteral("自动备份数据")); }

} // namespace

QStringList CheckUpgradeBackups(const QString &folder, const QString &oldVersion, const QStringList &oldRows,
                                bool upgraded)
{
    QStringList out;
    const QDir backups(BackupFolderOf(folder));
    QStringList whole;
    QTemporaryDir scratch;
    for (const QString &name : backups.entryList(QDir::Files)) { // the hidden partial archives apart
        QString why;
        const QString copy = UnpackedCopy(backups.filePath(name), scratch.path(), &why);
        if (copy.isEmpty()) {
            out << QStringLiteral("backup %1 is not whole: %2").arg(name, why);
            continue;
        }
        const DataFileVerdict verdict = CheckDataFile(copy, gDbSchemaVersion);
        if (verdict.kind != DataFileVerdict::Valid || QString::number(verdict.version) != oldVersion)
            out << QStringLiteral("backup %1 holds no database of version %2 (version %3)")
                       .arg(name, oldVersion)
                       .arg(verdict.version);
        else if (Rows(copy, kStateRows) != oldRows)
            out << QStringLiteral("backup %1 holds other house rows than the folder before the upgrade").arg(name);
        else
            whole << backups.filePath(name);
        QFile::remove(copy);
    }
    if (upgraded) {
        const QString named = StoredReport(folder).value(QStringLiteral("backup")).toString();
        if (!whole.contains(named))
            out << QStringLiteral("upgraded, but its report names no whole backup (%1)").arg(named);
    }
    return out;
}

QStringList CheckUpgradeCompleted(const QString &folder)
{
    QStringList out;
    const QStringList left = QDir(BackupFolderOf(folder)).entryList({QStringLiteral(".*.part")},
                                                                           QDir::Files | QDir::Hidden);
    if (!left.isEmpty())
        out << QStringLiteral("partial backups left: %1").arg(left.join(u' '));
    if (!QDir(QDir(folder).filePath(QStringLiteral("T_Zip"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out << QStringLiteral("the working folder T_Zip is not empty: %1")
                   .arg(QDir(QDir(folder).filePath(QStringLiteral("T_Zip")))
                            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                            .join(u' '));
    QFile log(QDir(folder).filePath(QFileInfo(UpgradeLogPath()).fileName()));
    const QString text = log.open(QIODevice::ReadOnly) ? DecodeLogText(log.readAll()) : QString();
    const QString header = QStringLiteral("数据升级到第 %1 版：").arg(gDbSchemaVersion);
    if (text.count(header) != 1)
        out << QStringLiteral("the upgrade log holds %1 entries of the upgrade, not one").arg(text.count(header));
    const QString named = text.section(QStringLiteral("升级前的数据已备份到："), 1).section(u'\n', 0, 0);
    if (named.isEmpty() || !QFileInfo(QDir::fromNativeSeparators(named)).isFile())
        out << QStringLiteral("the upgrade log names no backup that is there (%1)").arg(named);
    if (!StoredReport(folder).value(QStringLiteral("entry")).toString().isEmpty())
        out << QStringLiteral("the upgrade's report still waits for the log");
    return out;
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
    // One run of the driver, killed `killAfterMs` after its report `from`
    // (never when negative): its report lines after "ready" and how long it
    // ran after `from`.
    struct Run {
        qint64 took = -1;
        QStringList lines;
        QString finished() const
        {
            return lines.contains(QStringLiteral("upgraded")) ? QStringLiteral("upgraded") : lines.value(lines.size() - 1);
        }
    };
    const auto run = [&](const QString &folder, qint64 killAfterMs, const QByteArray &from = "ready") {
        Run r;
        QProcess driver;
        driver.start(driverPath, {QStringLiteral("--upgrade"), folder});
        if (!driver.waitForStarted(30000))
            return r;
        QByteArray out;
        const QByteArray seen = from == "ready" ? QByteArray("ready\n") : "\n" + from + ' ';
        while (!out.contains(seen) && driver.state() == QProcess::Running) {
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
        r.took = clock.elapsed();
        out += driver.readAllStandardOutput();
        r.lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        r.lines.removeFirst(); // "ready"
        return r;
    };
    const auto at = [&rng](qint64 from, qint64 to) {
        return from + qint64(rng.bounded(quint32(qMax<qint64>(0, to - from) + 1)));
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
        // how long an upgrade and its backup take here, from the driver's "ready"
        CopyDatabases(model, work);
        const Run timed = run(work, -1);
        const qint64 whole = timed.took;
        const qint64 backupFrom = ReportedAt(timed.lines, QStringLiteral("backing-up"));
        const qint64 backupTo = ReportedAt(timed.lines, QStringLiteral("backed-up"));
        bool upgraded = false;
        // The office's rows behind their receipts are set by the repair: what
        // they must read is the app suite's to check; here the uninterrupted
        // upgrade's rows are what every killed one must reach.
        if (kind == OldFolder::UsedAtBrokenVersion11)
            e.newRows = Rows(DataPath(work), kStateRows);
        QStringList breaches = CheckUpgradeKill(work, e.oldVersion, e.oldRows, e.newRows, e.oldSteps, e.newSteps,
                                                &upgraded);
        breaches << CheckUpgradeBackups(work, e.oldVersion, e.oldRows, upgraded) << CheckUpgradeCompleted(work);
        if (whole < 0 || timed.finished() != u"upgraded" || !upgraded)
            breaches << QStringLiteral("the upgrade without a kill did not complete (%1)").arg(timed.finished());
        if (backupFrom < 0 || backupTo < backupFrom)
            breaches << QStringLiteral("the upgrade without a kill made no backup before its steps");
        for (const QString &b : std::as_const(breaches))
            result.breaches << QStringLiteral("%1, no kill: %2").arg(kindName, b);
        if (!breaches.isEmpty())
            return result;
        for (int k = 1; k <= kills / int(std::size(kinds)); ++k) {
            CopyDatabases(model, work);
            // by turns during the backup, during the steps after it, anywhere
            const QByteArray from = k % 3 == 1 ? "backing-up" : k % 3 == 2 ? "backed-up" : "ready";
            const qint64 killAt = k % 3 == 1   ? at(0, backupTo - backupFrom)
                                  : k % 3 == 2 ? at(0, whole - backupTo)
                                               : at(0, whole);
            const Run killed = run(work, killAt, from);
            ++result.kills;
            breaches = CheckUpgradeKill(work, e.oldVersion, e.oldRows, e.newRows, e.oldSteps, e.newSteps, &upgraded);
            breaches << CheckUpgradeBackups(work, e.oldVersion, e.oldRows, upgraded);
            const QString phase = upgraded ? QStringLiteral("after it committed")
                                  : ReportedAt(killed.lines, QStringLiteral("backed-up")) >= 0
                                      ? QStringLiteral("during its steps")
                                  : ReportedAt(killed.lines, QStringLiteral("backing-up")) >= 0
                                      ? QStringLiteral("during its backup")
                                      : QStringLiteral("before its backup");
            ++result.perKind[QStringLiteral("upgrade killed ") + phase];
            // the next start completes it
            const Run next = run(work, -1);
            QStringList after =
                CheckUpgradeKill(work, e.oldVersion, e.oldRows, e.newRows, e.oldSteps, e.newSteps, &upgraded);
            after << CheckUpgradeBackups(work, e.oldVersion, e.oldRows, upgraded) << CheckUpgradeCompleted(work);
            if (!upgraded || next.finished() != u"upgraded")
                after << QStringLiteral("the start after the kill did not complete the upgrade (%1)").arg(next.finished());
            if (QFile::exists(UpdatePath(work) + QStringLiteral(".new")))
                after << QStringLiteral("the start after the kill left the update database's temporary file");
            for (const QString &b : std::as_const(breaches))
                result.breaches << QStringLiteral("%1, kill %2 %3 ms after %4: %5")
                                       .arg(kindName)
                                       .arg(k)
                                       .arg(killAt)
                                       .arg(QString::fromLatin1(from), b);
            for (const QString &b : std::as_const(after))
                result.breaches << QStringLiteral("%1, start after kill %2: %3").arg(kindName).arg(k).arg(b);
            if (!result.breaches.isEmpty())
                return result;
        }
    }
    return result;
}

} // namespace crash
