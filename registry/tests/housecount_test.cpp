// The house list's page counts of the use-flag views come from the count the
// database keeps per use flag. Whatever is done to the houses, that count
// equals counting them, and an older database gets it from the upgrade.
#include "core/db/databasefiles.h"
#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "registry/houselist.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

namespace {

class HouseCount : public ::testing::Test {
protected:
    // Each view's page count equals counting its houses, and it was read
    // from the kept count.
    void ExpectCountsAgree(const char *after)
    {
        SqlConnection db = fx.data();
        for (HouseUseFilter use : {HouseUseFilter::All, HouseUseFilter::InUse, HouseUseFilter::Stopped}) {
            const SqlCondition c = HouseListFilter(use, QString());
            ASSERT_TRUE(HouseListSelect().countStatement(c).contains(QStringLiteral("aa_house_count"))) << after;
            MemTable page;
            const QueryCounts counts = OpenPagedQuery(page, kQueryPage, HouseListSelect(), 1, c);
            const int counted =
                db.scalar(QStringLiteral("select count(*) from aa_house a") +
                          (c.sql.isEmpty() ? QString() : QStringLiteral(" where ") + c.sql))
                    .toInt();
            EXPECT_EQ(counts.recordCount, counted) << after << " / condition '" << c.sql.toStdString() << "'";
        }
    }

    FixtureDb fx;
};

} // namespace

TEST_F(HouseCount, TheKeptCountFollowsEveryChangeOfTheHouses)
{
    const char *steps[] = {
        "insert into aa_house(houseid,tablecode) values(1,'A1')",          // the default flag
        "insert into aa_house(houseid,tablecode,useflag) values(2,'A2',0),(3,'A3',1),(4,'A4',1)",
        "insert into aa_house(houseid,tablecode,useflag) values(5,'A5',null)", // neither view, but 全部
        "insert into aa_house(houseid,tablecode,useflag) values(6,'A6','1')", // a text flag is stored as 1
        "update aa_house set useflag=1 where houseid=1",
        "update aa_house set useflag=1 where houseid=1",                   // no change of flag
        "update aa_house set name='王''五', useflag=useflag where houseid in (2,3)",
        "update aa_house set useflag=0 where houseid=5",                   // NULL to in use
        "update aa_house set useflag=null where houseid=2",
        "update aa_house set houseid=20 where houseid=4",                  // a new key keeps the flag
        "delete from aa_house where houseid=3",
        "delete from aa_house where useflag=1",
        "delete from aa_house",                                            // every house
        "insert into aa_house(houseid,tablecode,useflag) values(7,'A7',0)",
    };
    ExpectCountsAgree("an empty database");
    SqlConnection db = fx.data();
    for (const char *step : steps) {
        db.exec(QString::fromUtf8(step));
        ExpectCountsAgree(step);
    }
}

TEST_F(HouseCount, ARolledBackChangeLeavesTheCountAsItWas)
{
    SqlConnection db = fx.data();
    db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,useflag) values(1,'A1',0),(2,'A2',1)"));
    db.exec(QStringLiteral("begin immediate"));
    db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,useflag) values(3,'A3',0)"));
    db.exec(QStringLiteral("update aa_house set useflag=0 where houseid=2"));
    db.exec(QStringLiteral("rollback"));
    ExpectCountsAgree("a rollback");
}

TEST_F(HouseCount, TheUpgradeCountsTheHousesOfAnOlderDatabase)
{
    SqlConnection db = fx.data();
    db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,useflag) values(1,'A1',0),(2,'A2',0),(3,'A3',1)"));
    db.execScript(QStringLiteral("drop trigger aa_house_count_insert; drop trigger aa_house_count_delete;"
                                 "drop trigger aa_house_count_update; drop table aa_house_count;"));
    db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,useflag) values(4,'A4',0)"));
    // version 7: before the kept count
    db.exec(QStringLiteral("update xt_accountset set cfgvalues=7 where cfgkey='dbver'"));
    ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion));
    ExpectCountsAgree("the upgrade");
    db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,useflag) values(5,'A5',1)"));
    ExpectCountsAgree("an insert after the upgrade");
}
