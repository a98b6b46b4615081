/*
 * Runs RefreshKeysOrNameCodes on a fixture database. TableKeys sets each counter in xt_tablekey to
 * its table's largest key, making missing counters and lowering ones set too high. NameCodes
 * rewrites namecode from each master table's name through MakeNameCode. An empty return means
 * success. On failure the returned text and the error log give the reason, and no row changes.
 */
#include "core/db/records.h"
#include "core/maintenance/keyrefresh.h"
#include "testsupport/fixturedb.h"
#include "testsupport/localserver.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyRefresh, TableKeysTakeTheLargestKeyAndMakeMissingCounters)
{
    FixtureDb db;
    SqlConnection c = db.data();
    c.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name) values(3,'1-101','甲'),(57,'1-102','乙')"));
    c.exec(QStringLiteral("delete from xt_tablekey where tablename='aa_house'"));
    // Set too high on purpose: the refresh brings it back down to 1, the largest staffid present.
    c.exec(QStringLiteral("update xt_tablekey set maxkey=99 where tablename='aa_staff'"));
    EXPECT_TRUE(RefreshKeysOrNameCodes(KeyRefreshMode::TableKeys).isEmpty());
    EXPECT_EQ(c.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_house'")).toInt(), 57);
    EXPECT_EQ(c.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_staff'")).toInt(), 1);
    // ss_sale has no rows here, so its counter becomes 0.
    EXPECT_EQ(c.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='ss_sale'")).toInt(), 0);
    // Neither xt_tablekey itself nor aa_stafflvcfg gets a counter row.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from xt_tablekey where tablename='xt_tablekey'")).toInt(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from xt_tablekey where tablename='aa_stafflvcfg'")).toInt(), 0);
}

TEST(KeyRefresh, NameCodesOfEveryMasterTableWithNameAndCode)
{
    FixtureDb db;
    SqlConnection c = db.data();
    // The doubled quote stores 王'建国, so the code is made from a name that holds a quote.
    c.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode) values(1,'1-101','王''建国','x')"));
    c.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,name,namecode) values(1,'物业管理费','')"));
    c.exec(QStringLiteral("update aa_staff set namecode='old'"));
    EXPECT_TRUE(RefreshKeysOrNameCodes(KeyRefreshMode::NameCodes).isEmpty());
    EXPECT_EQ(c.scalar(QStringLiteral("select namecode from aa_house where houseid=1")).toString(),
              MakeNameCode(QStringLiteral("王'建国")));
    EXPECT_EQ(c.scalar(QStringLiteral("select namecode from aa_chargeitem where chargeitemid=1")).toString(),
              MakeNameCode(QStringLiteral("物业管理费")));
    EXPECT_EQ(c.scalar(QStringLiteral("select namecode from aa_staff where staffid=1")).toString(),
              MakeNameCode(QStringLiteral("管理员")));
}

TEST(KeyRefresh, AFailureChangesNothing)
{
    FixtureDb db;
    SqlConnection c = db.data();
    c.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode) values(1,'1-101','王建国','x')"));
    c.exec(QStringLiteral("insert into aa_staff(staffid,name,namecode) values(2,'李四','y')"));
    // Aborts every namecode update on aa_staff, so the refresh fails partway. Row 1 of aa_house
    // still holding x below shows that no earlier change is kept.
    c.exec(QStringLiteral("create trigger refuse before update of namecode on aa_staff "
                          "begin select raise(abort,'refused'); end"));
    // the clerk reads why, and the error log keeps it
    const QString failed = RefreshKeysOrNameCodes(KeyRefreshMode::NameCodes);
    EXPECT_TRUE(failed.startsWith(QStringLiteral("刷新失败！\r\n原因："))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("refused"))) << failed.toStdString();
    const QStringList log = TodaysErrorLogEntries();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(kKeyRefreshLogCode) && log.last().contains(QStringLiteral("刷新首拼码失败，数据保持原样")))
        << log.last().toStdString();
    EXPECT_EQ(c.scalar(QStringLiteral("select namecode from aa_house where houseid=1")).toString(), QStringLiteral("x"));
    EXPECT_TRUE(RefreshKeysOrNameCodes(7).isEmpty()); // an unknown mode changes nothing
}

} // namespace
