// The runner side of the crash round: the ledger of acknowledged steps, the
// invariants checked after every kill, and the kill loop.
#include "reliability/crash/crashwork.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

namespace crash {

// Flattens a result set into one string per row, cells joined by '|' and SQL nulls written as
// "null". Two results compare equal only when they hold the same rows in the same order, e.g. (5,
// NULL, 2024-01-01) becomes "5|null|2024-01-01".
QStringList Rows(SqlConnection &c, const QString &sql)
{
    QStringList out;
    SqlQuery q = c.query(sql);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.columnCount(); ++i)
            cells << (q.isNull(i) ? QStringLiteral("null") : q.textValue(i));
        out << cells.join(u'|');
    }
    return out;
}

namespace {

// The tables whose keys come from the key counters, with their key column.
const QList<QPair<QString, QString>> kCountedTables{
    {QStringLiteral("ss_sale"), QStringLiteral("saleid")},
    {QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid")},
    {QStringLiteral("aa_house"), QStringLiteral("houseid")},
    {QStringLiteral("aa_housechargeitem"), QStringLiteral("housechargeitemid")},
    {QStringLiteral("sm_sms"), QStringLiteral("smsid")},
    {QStringLiteral("xt_log"), QStringLiteral("logid")},
    {QStringLiteral("xt_baklog"), QStringLiteral("baklogid")},
};

// The house state as stored, and as the recompute makes it from the valid
// receipts (computed inside a transaction that is rolled back).
QStringList HouseStateBreaches(SqlConnection &c)
{
    // Charge-item rows and house rows are tagged 'item' or 'house' in the first column and ordered
    // by tag, house and third column. The stored and the recomputed lists therefore come out in
    // the same order and can be compared whole.
    const QString stateSql = QStringLiteral(
        "select 'item', houseid, chargeitemid, enddate, endqty, qty, price from aa_housechargeitem "
        "union all select 'house', houseid, yjamt, newchargedate, null, null, null from aa_house order by 1, 2, 3");
    const QStringList stored = Rows(c, stateSql);
    QStringList recomputed;
    {
        // The recompute replays UpdateHouseChargeItemState for every receipt in saleid order, so
        // the result is the state the stored receipts alone produce. The transaction is never
        // committed, and the stored data is left as it was.
        SqlTransaction tx(c);
        SqlQuery q = c.query(QStringLiteral("select saleid from ss_sale order by saleid"));
        QList<qint64> sales;
        while (q.next())
            sales << q.intValue(0);
        for (qint64 id : sales)
            UpdateHouseChargeItemState(c, id);
        recomputed = Rows(c, stateSql);
    } // rolled back
    if (stored == recomputed)
        return {};
    QStringList out;
    // Only stored rows missing from the recompute are named. When every stored row is present but
    // the lists still differ, for example because the recompute has an extra row, the general
    // message below is returned instead.
    for (const QString &row : stored)
        if (!recomputed.contains(row))
            out << QStringLiteral("house state %1 differs from its recompute").arg(row);
    return out.isEmpty() ? QStringList{QStringLiteral("house state differs from its recompute")} : out;
}

} // namespace

// Returns true when the runner understands the line. Only acknowledged outcomes change the
// expectations in now; begin and restore-begin lines just record what a kill may interrupt.
bool Ledger::apply(const QString &line)
{
    const QStringList w = line.split(u' ');
    if (w.isEmpty())
        return false;
    const QString &kind = w[0];
    if (kind == u"ready")
        return true;
    // A begin line marks the step under way, e.g. "begin void 17" gives {void, 17}, and "begin
    // save 0" gives a step with no known key.
    if (kind == u"begin" && w.size() == 3) {
        inFlight = {w[1], w[2].toLongLong()};
        return true;
    }
    if (kind == u"breach" && w.size() > 1) {
        // mid(7) drops the word "breach" and its space, keeping only the driver's message.
        driverBreaches << line.mid(7);
        return true;
    }
    // Every line past this point ends the in-flight step and is counted in perKind by its first
    // word, before its word count is checked. A malformed "save" line is therefore still counted,
    // even though apply then returns false.
    inFlight = {};
    ++perKind[kind];
    // Failed and refused steps are counted, but they are not acknowledged and they change no
    // expectation.
    if (kind == u"fail" || kind == u"refused")
        return true;
    ++acknowledged;
    // "save 42 <code> 12345" expects receipt 42 with that code, a total of 123.45 and not voided.
    // A modify or import line replaces the whole earlier entry.
    if ((kind == u"save" || kind == u"modify" || kind == u"import") && w.size() == 4) {
        now.receipts[w[1].toLongLong()] = {w[2], w[3].toLongLong(), false};
        return true;
    }
    // A void or unvoid of a receipt the ledger does not hold is still accepted, but it changes
    // nothing.
    if ((kind == u"void" || kind == u"unvoid") && w.size() == 2) {
        if (const auto it = now.receipts.find(w[1].toLongLong()); it != now.receipts.end())
            it->voided = kind == u"void";
        return true;
    }
    // A deleted receipt leaves the expected receipts and joins the deleted set, which CheckFolder
    // requires to be absent from the data.
    if (kind == u"delete" && w.size() == 2) {
        now.receipts.remove(w[1].toLongLong());
        now.deleted.insert(w[1].toLongLong());
        return true;
    }
    // The second number is 1 when the message was sent, and 0 when it was only queued; a later
    // line for the same message overwrites it.
    if (kind == u"sms" && w.size() == 3) {
        now.sms[w[1].toLongLong()] = w[2] == u"1";
        return true;
    }
    // The whole expectation at this moment is stored under the archive path, so a restore from
    // that archive brings back exactly what was acknowledged when it was made.
    if (kind == u"backup" && w.size() == 2) {
        archives[w[1]] = now;
        return true;
    }
    // The old (live) and new (archive) data signatures are held until the restore line arrives or
    // settleAfterKill settles a cut-off restore.
    if (kind == u"restore-begin" && w.size() == 4) {
        restoring = w[1];
        restoreSignatures = {w[2], w[3]};
        return true;
    }
    // A restore from an archive the ledger never saw acknowledged falls through to false.
    if (kind == u"restore" && w.size() == 2 && archives.contains(w[1])) {
        now = archives.value(w[1]);
        restoring.clear();
        restoreSignatures.clear();
        return true;
    }
    return false;
}

// Applies each non-empty line, including a last line without a newline, and returns the lines
// apply did not understand.
QStringList Ledger::applyOutput(const QByteArray &output)
{
    QStringList refused;
    for (const QByteArray &line : output.split('\n'))
        if (!line.isEmpty() && !apply(QString::fromUtf8(line)))
            refused << QString::fromUtf8(line);
    return refused;
}

// Brings the expectations in line with what a kill may have left half-done: a cut-off restore, the
// in-flight step, and receipts saved without acknowledgement. Any breach found on the way is
// returned.
QStringList Ledger::settleAfterKill(const QString &folder)
{
    QStringList breaches;
    const QString live = DataPath(folder);
    if (!restoring.isEmpty()) {
        const QString signature = DataSignature(live);
        // If the live data matches the archive's signature, the restore finished and the archive's
        // expectations apply. If it matches the old signature, nothing was restored. Any other
        // signature is a breach.
        if (signature == restoreSignatures.value(1))
            now = archives.value(restoring);
        else if (signature != restoreSignatures.value(0))
            breaches << QStringLiteral("a restore left neither the old nor the new data (%1, expected %2 or %3)")
                            .arg(signature, restoreSignatures.value(0), restoreSignatures.value(1));
        restoring.clear();
        restoreSignatures.clear();
    }
    // The step under way when the kill came may or may not have committed:
    // its receipt or message is taken as the database holds it.
    if (inFlight.second > 0) {
        // Only steps with a known key are looked up here. "begin save 0" and "begin import 0"
        // carry no key, and their receipts are found by the sweep below.
        SqlConnection c = SqlConnection::openFile(live);
        if (inFlight.first == u"sms") {
            const QVariant state = c.scalar(QStringLiteral("select billstate from sm_sms where smsid=?"), {inFlight.second});
            // A message row that is missing leaves the expectation as it was, so CheckFolder
            // reports it as gone if it had been acknowledged.
            if (state.isValid() && !state.isNull())
                now.sms[inFlight.second] = state.toInt() == 1;
        } else {
            SqlQuery q = c.query(QStringLiteral("select billcode, cast(round(totalamt*100) as integer), billstate "
                                                "from ss_sale where saleid=?"),
                                 {inFlight.second});
            if (q.next()) {
                // Whatever the step was, the receipt is then expected as stored: its code, its
                // cents, and voided when billstate is 2.
                now.receipts[inFlight.second] = {q.textValue(0), q.intValue(1), q.intValue(2) == 2};
            } else if (inFlight.first == u"delete") {
                now.receipts.remove(inFlight.second);
                now.deleted.insert(inFlight.second);
            }
        }
    }
    // Cleared here so that the next driver run starts with no step under way.
    inFlight = {};
    // Receipts saved by a step whose acknowledgement the kill cut off are
    // held to from now on, as they stand.
    {
        SqlConnection c = SqlConnection::openFile(live);
        SqlQuery q = c.query(QStringLiteral("select saleid, billcode, cast(round(totalamt*100) as integer), billstate "
                                            "from ss_sale"));
        // Deleted ids are skipped here, so a receipt deleted earlier is never adopted again.
        while (q.next())
            if (!now.receipts.contains(q.intValue(0)) && !now.deleted.contains(q.intValue(0)))
                now.receipts[q.intValue(0)] = {q.textValue(1), q.intValue(2), q.intValue(3) == 2};
    }
    // An archive the driver never reported is not one to restore from.
    const QDir backups(QDir(folder).filePath(QStringLiteral("backups")));
    // Removing unacknowledged files matters because the driver's Restore chooses from whatever
    // .zip files lie in this folder.
    for (const QString &name : backups.entryList(QDir::Files))
        if (!archives.contains(backups.filePath(name)))
            QFile::remove(backups.filePath(name));
    return breaches;
}

// Runs every invariant against the folder and returns one message per breach, or an empty list
// when all of them hold.
QStringList CheckFolder(const QString &folder, const Ledger &ledger)
{
    QStringList out;
    // integrity_check returns the single row "ok" for a sound file; anything else is reported with
    // the file name.
    for (DatabaseKind kind : kAllDatabaseKinds) {
        const QString path = DatabaseFilePath(kind, folder);
        SqlConnection c = SqlConnection::openFile(path);
        const QString verdict = c.scalar(QStringLiteral("pragma integrity_check")).toString();
        if (verdict != u"ok")
            out << QStringLiteral("%1: integrity_check says %2").arg(QFileInfo(path).fileName(), verdict);
    }
    SqlConnection c = SqlConnection::openFile(DataPath(folder));
    // A receipt's total may differ from the sum of its lines by at most half a cent. A receipt
    // with no lines is compared against 0.
    for (const QString &row : Rows(c, QStringLiteral(
                                          "select s.saleid, s.totalamt, coalesce(sum(d.amt),0) from ss_sale s "
                                          "left join ss_saledetail d on d.saleid=s.saleid group by s.saleid "
                                          "having abs(s.totalamt-coalesce(sum(d.amt),0))>0.005")))
        out << QStringLiteral("receipt, total, sum of its lines: %1").arg(row);
    // Each receipt needs a log row with logflag 0 that points at it.
    for (const QString &row : Rows(c, QStringLiteral("select saleid from ss_sale s where not exists "
                                                     "(select 1 from xt_log l where l.billid=s.saleid and l.logflag=0)")))
        out << QStringLiteral("receipt %1 has no log row").arg(row);
    // Each duplicated bill code is reported once, with the number of receipts that share it.
    for (const QString &row : Rows(c, QStringLiteral("select billcode, count(*) from ss_sale group by billcode "
                                                     "having count(*)>1")))
        out << QStringLiteral("receipt number twice: %1").arg(row);
    for (const auto &[table, key] : kCountedTables) {
        const QVariant counter =
            c.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename=?"), {table});
        const QVariant largest = c.scalar(QStringLiteral("select max(%1) from %2").arg(key, table));
        // A key counter is reported only when it is below the largest key stored in its table. A
        // table without a counter row, or with no rows, is skipped.
        if (!counter.isNull() && counter.isValid() && !largest.isNull() && counter.toLongLong() < largest.toLongLong())
            out << QStringLiteral("key counter of %1 is %2, below its largest key %3")
                       .arg(table, counter.toString(), largest.toString());
    }
    // Each acknowledged receipt must still exist, with the same code, total in cents and void
    // state that the ledger expects.
    for (auto it = ledger.now.receipts.constBegin(); it != ledger.now.receipts.constEnd(); ++it) {
        SqlQuery q = c.query(QStringLiteral("select billcode, cast(round(totalamt*100) as integer), billstate "
                                            "from ss_sale where saleid=?"),
                             {it.key()});
        if (!q.next()) {
            out << QStringLiteral("acknowledged receipt %1 (%2) is gone").arg(it.key()).arg(it->code);
            continue;
        }
        const Expectations::Receipt found{q.textValue(0), q.intValue(1), q.intValue(2) == 2};
        if (found.code != it->code || found.cents != it->cents || found.voided != it->voided)
            out << QStringLiteral("acknowledged receipt %1 is %2 %3 %4, expected %5 %6 %7")
                       .arg(it.key())
                       .arg(found.code)
                       .arg(found.cents)
                       .arg(found.voided ? "void" : "valid")
                       .arg(it->code)
                       .arg(it->cents)
                       .arg(it->voided ? "void" : "valid");
    }
    // A deleted receipt must have neither its header row nor any line left. An id that the
    // expectations hold as a receipt again is not checked here.
    for (qint64 id : ledger.now.deleted)
        if (!ledger.now.receipts.contains(id)
            && c.scalar(QStringLiteral("select (select count(*) from ss_sale where saleid=?)+"
                                       "(select count(*) from ss_saledetail where saleid=?)"),
                        {id, id})
                       .toInt()
                   > 0)
            out << QStringLiteral("deleted receipt %1 is still there").arg(id);
    for (auto it = ledger.now.sms.constBegin(); it != ledger.now.sms.constEnd(); ++it) {
        const QVariant state = c.scalar(QStringLiteral("select billstate from sm_sms where smsid=?"), {it.key()});
        // Every acknowledged message must exist. One acknowledged as sent must be booked with
        // billstate 1, while one only queued may be in any state.
        if (!state.isValid() || state.isNull())
            out << QStringLiteral("acknowledged message %1 is gone").arg(it.key());
        else if (it.value() && state.toInt() != 1)
            out << QStringLiteral("message %1 was sent but is booked as %2").arg(it.key()).arg(state.toInt());
    }
    // An imported receipt has every line it was written with ("IM…-<lines>"),
    // and one that had to fail ("IMX…") left nothing.
    SqlQuery imported = c.query(QStringLiteral("select s.billcode, count(d.saledetailid) from ss_sale s left join "
                                               "ss_saledetail d on d.saleid=s.saleid where s.billcode like 'IM%' "
                                               "group by s.saleid"));
    // The part of the code after its last '-' is the line count it was written with, e.g.
    // "IM123-0-3" must have three lines.
    while (imported.next()) {
        const QString code = imported.textValue(0);
        const qint64 lines = imported.intValue(1);
        if (code.startsWith(u"IMX"))
            out << QStringLiteral("imported receipt %1 had to fail but was saved").arg(code);
        else if (lines != code.section(u'-', -1).toLongLong())
            out << QStringLiteral("imported receipt %1 has %2 of its %3 lines")
                       .arg(code)
                       .arg(lines)
                       .arg(code.section(u'-', -1));
    }
    // The whole house state must equal its recompute from the receipts; see HouseStateBreaches.
    out << HouseStateBreaches(c);
    // The house of the only-receipt step without a valid receipt is where it
    // was set up: paid up to its day, its meter at its reading.
    for (const QString &row :
         Rows(c, QStringLiteral("select ifnull(p.enddate,'null'), m.endqty from aa_house h "
                                "join aa_housechargeitem p on p.houseid=h.houseid and p.chargeitemid=1 "
                                "join aa_housechargeitem m on m.houseid=h.houseid and m.chargeitemid=2 "
                                "where h.tablecode='%1' and not exists (select 1 from ss_sale s "
                                "where s.houseid=h.houseid and s.billstate=0) and (ifnull(p.enddate,'')<>'%2' or m.endqty<>%3)")
                     .arg(QLatin1String(kOnlyReceiptHouse), QLatin1String(kOnlyReceiptPaidUpTo))
                     .arg(kOnlyReceiptReading)))
        out << QStringLiteral("house %1 without a valid receipt holds %2, not its set-up %3|%4")
                   .arg(QLatin1String(kOnlyReceiptHouse), row, QLatin1String(kOnlyReceiptPaidUpTo))
                   .arg(kOnlyReceiptReading);
    // The driver's own breach lines are added to every check, because nothing shown here clears
    // them once the ledger holds them.
    out << ledger.driverBreaches;
    return out;
}

namespace {

// Feeds the complete lines the driver wrote into the ledger.
void Drain(QProcess &driver, QByteArray &pending, Ledger &ledger, QStringList &breaches)
{
    // Only complete lines are applied. A partial last line stays in pending until a later call
    // brings the rest of it.
    pending += driver.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        if (!ledger.apply(line))
            breaches << QStringLiteral("the driver said what the runner does not understand: ") + line;
    }
}

// Before each kill's random delay the driver acknowledges 1 to this many
// steps (the longest wait for them: kStepWaitMs).
constexpr int kMostStepsBeforeKill = 4;
// The wait for the acknowledged steps before a kill: 120000 ms, or two minutes.
constexpr int kStepWaitMs = 120000;

} // namespace

// Runs a round of kills against the folder with one ledger for the whole round. Each kill starts
// the driver with a seed drawn from rng, lets it work, kills it, settles the ledger and checks the
// folder. The round stops at the first kill that finds a breach.
RoundResult RunRound(const QString &driverPath, const QString &folder, const QString &gatewayUrl, int kills,
                     quint32 seed, int maxDelayMs)
{
    RoundResult result;
    Ledger ledger;
    QRandomGenerator rng(seed);
    for (int k = 1; k <= kills; ++k) {
        QStringList breaches;
        QProcess driver;
        driver.setProcessChannelMode(QProcess::SeparateChannels);
        driver.start(driverPath, {folder, gatewayUrl, QString::number(rng.generate())});
        // A driver that fails to start ends the round, and that kill is not counted.
        if (!driver.waitForStarted(30000)) {
            result.breaches << QStringLiteral("kill %1: the driver did not start").arg(k);
            break;
        }
        QByteArray pending;
        QElapsedTimer clock;
        bool ready = false;
        // There is no time limit on reaching "ready" while the driver runs. Everything read so far
        // stays in pending, so the first Drain also applies the "ready" line, which apply accepts.
        while (!ready && driver.state() == QProcess::Running) {
            driver.waitForReadyRead(1000);
            pending += driver.readAllStandardOutput();
            ready = pending.contains("ready\n");
        }
        // A few steps acknowledged first, then a random moment: every run
        // does real work however slow the machine is, and the kill still
        // lands anywhere in a step.
        const int steps = ledger.acknowledged + 1 + int(rng.bounded(quint32(kMostStepsBeforeKill)));
        // The step wait starts after "ready". For example, with 10 acknowledged steps and a draw
        // of 2, steps is 13, so the loop waits for three more acknowledged steps.
        clock.start();
        while (driver.state() == QProcess::Running && ledger.acknowledged < steps && clock.elapsed() < kStepWaitMs) {
            driver.waitForReadyRead(1000);
            Drain(driver, pending, ledger, breaches);
        }
        // The delay is anywhere from 0 to maxDelayMs inclusive.
        const int delay = int(rng.bounded(quint32(maxDelayMs) + 1));
        clock.start();
        while (driver.state() == QProcess::Running && clock.elapsed() < delay) {
            // Waits only for the rest of the delay, and at least 1 ms, so a late read cannot
            // overrun it by much.
            driver.waitForReadyRead(int(qMax<qint64>(1, delay - clock.elapsed())));
            Drain(driver, pending, ledger, breaches);
        }
        // Read before the kill, because after kill() the driver is never running, whichever way it
        // ended.
        const bool exitedByItself = driver.state() != QProcess::Running;
        driver.kill(); // SIGKILL
        driver.waitForFinished(30000);
        // A last drain picks up lines the driver wrote just before it died.
        Drain(driver, pending, ledger, breaches);
        ++result.kills;
        if (exitedByItself)
            breaches << QStringLiteral("the driver ended by itself (exit %1): %2")
                            .arg(driver.exitCode())
                            .arg(QString::fromUtf8(driver.readAllStandardError().right(2000)));
        // The ledger is settled before the check, because CheckFolder compares the data against
        // the settled expectations.
        breaches << ledger.settleAfterKill(folder);
        breaches << CheckFolder(folder, ledger);
        for (const QString &b : std::as_const(breaches))
            result.breaches << QStringLiteral("kill %1: %2").arg(k).arg(b);
        if (!breaches.isEmpty())
            break;
    }
    // The totals cover every kill of the round, including the one that stopped it.
    result.acknowledged = ledger.acknowledged;
    result.perKind = ledger.perKind;
    return result;
}

} // namespace crash
