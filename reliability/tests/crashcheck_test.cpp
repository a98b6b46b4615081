// The checks of the crash round catch what they are there for: a folder the
// driver filled is found sound, and each kind of damage done to it by hand is
// found and named.
#include "reliability/crash/crashwork.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs the crash driver once to fill a fresh folder, replays its standard output into a Ledger,
// and requires CheckFolder to find nothing, so that every breach found later comes from a hand
// edit alone. It then shows that a breach the driver itself reports passes through the ledger into
// the check's answer. Each Damage pairs an SQL script run on the data database with a fragment
// that the breach list must then contain.
struct Damage {
    const char *what;
    const char *sql;
    const char *found; // a part of the breach it must cause
};

TEST(CrashChecks, EachKindOfDamageIsFound)
{
    crash::CrashFolder folder;
    ASSERT_TRUE(folder.ready()) << folder.error().toStdString();
    QProcess driver;
    driver.start(QStringLiteral(PROPFEE_CRASH_DRIVER),
                 {folder.programFolder(), folder.gatewayUrl(), QStringLiteral("5"), QStringLiteral("40"),
                  QStringLiteral("beside")});
    // Waits up to 120 seconds, so a hung driver fails the test instead of blocking it.
    ASSERT_TRUE(driver.waitForFinished(120000));
    ASSERT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
    crash::Ledger ledger;
    // An empty answer is required before the ledger is trusted as the record of what the driver
    // did.
    ASSERT_EQ(ledger.applyOutput(driver.readAllStandardOutput()), QStringList());
    // At least one SMS send must be booked, or the "sent message booked as queued" damage below
    // would have no row to change.
    ASSERT_GT(ledger.perKind.value(QStringLiteral("sms")), 0);
    ASSERT_EQ(crash::CheckFolder(folder.programFolder(), ledger), QStringList());
    const QString data = DatabaseFilePath(DatabaseKind::Data, folder.programFolder());
    // The 'IM' receipts come from the import; the two import damages below need them to exist.
    ASSERT_GT(SqlConnection::openFile(data).scalar(QStringLiteral("select count(*) from ss_sale where billcode like 'IM%'")).toInt(),
              0); // the import ran

    // A copy, so the ledger used by the damage loop stays free of this reported breach.
    crash::Ledger told = ledger;
    // For example, the line "breach the import refused receipt IM1-0-1: …" comes back from
    // CheckFolder as the text after "breach ", alone.
    told.apply(QStringLiteral("breach the import refused receipt IM1-0-1: 收费编号不存在！"));
    EXPECT_EQ(crash::CheckFolder(folder.programFolder(), told),
              QStringList{QStringLiteral("the import refused receipt IM1-0-1: 收费编号不存在！")});

    // The sound file is kept beside the live one, so that each damage is undone before the next
    // and no two damages stack.
    ASSERT_TRUE(QFile::copy(data, data + QStringLiteral(".sound")));
    const Damage damages[] = {
        {"a total that is not the sum of its lines",
         "update ss_sale set totalamt=totalamt+1 where saleid=(select min(saleid) from ss_sale)", "sum of its lines"},
        {"a receipt without its log row",
         "delete from xt_log where billid=(select min(saleid) from ss_sale) and logflag=0", "has no log row"},
        {"a receipt number given twice",
         "update ss_sale set billcode=(select billcode from ss_sale order by saleid limit 1) "
         "where saleid=(select max(saleid) from ss_sale)",
         "receipt number twice"},
        {"a key counter behind its table", "update xt_tablekey set maxkey=1 where tablename='ss_sale'",
         "key counter of ss_sale"},
        {"an acknowledged receipt lost",
         "delete from ss_saledetail where saleid=(select max(saleid) from ss_sale); "
         "delete from ss_sale where saleid=(select max(saleid) from ss_sale)",
         "is gone"},
        {"a house state that is not its recompute", "update aa_housechargeitem set enddate='1999-01-01'",
         "differs from its recompute"},
        {"a sent message booked as queued", "update sm_sms set billstate=0", "was sent but is booked"},
        {"a house without a valid receipt not back where it was set up",
         "update aa_housechargeitem set endqty=0 where chargeitemid=2 and "
         "houseid=(select houseid from aa_house where tablecode='1-106')",
         "without a valid receipt holds"},
        {"an imported receipt without one of its lines",
         "delete from ss_saledetail where saledetailid=(select max(d.saledetailid) from ss_saledetail d "
         "join ss_sale s on s.saleid=d.saleid where s.billcode like 'IM%')",
         "of its"},
        {"an imported receipt that had to fail",
         "update ss_sale set billcode='IMX'||substr(billcode,3) "
         "where saleid=(select min(saleid) from ss_sale where billcode like 'IM%')",
         "had to fail but was saved"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        {
            // The connection lives only in this block, so it is closed before CheckFolder reads
            // the file.
            SqlConnection c = SqlConnection::openFile(data);
            c.execScript(QString::fromUtf8(d.sql));
        }
        // The damage is checked against the unchanged ledger, so only the edit can cause the
        // breach.
        const QStringList breaches = crash::CheckFolder(folder.programFolder(), ledger);
        EXPECT_TRUE(breaches.join(u'\n').contains(QString::fromUtf8(d.found))) << breaches.join(u'\n').toStdString();
        // QFile::copy does not overwrite an existing file, so the damaged file is removed first.
        ASSERT_TRUE(QFile::remove(data));
        ASSERT_TRUE(QFile::copy(data + QStringLiteral(".sound"), data));
    }
}

} // namespace
