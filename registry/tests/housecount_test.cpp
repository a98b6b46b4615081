// The house list's page counts of the window's own views (use flag, and a
// category with the ones below it) come from the counts the database keeps.
// Whatever is done to the houses, those counts equal counting the houses with
// the category joined as the house view joins it, and an older database gets
// them from the upgrade.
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
    // from a kept count: every use flag without category, and with each
    // category of the tree (and one that is not there).
    void ExpectCountsAgree(const char *after)
    {
        SqlConnection db = fx.data();
        for (const char *level : {"", "01", "0101", "010101", "02", "03"}) {
            for (HouseUseFilter use : {HouseUseFilter::All, HouseUseFilter::InUse, HouseUseFilter::Stopped}) {
                const SqlCondition c = HouseListFilter(use, QString::fromUtf8(level));
                const QString kept = *level ? QStringLiteral("aa_house_typecount") : QStringLiteral("aa_house_count");
                ASSERT_TRUE(HouseListSelect().countStatement(c).contains(kept)) << after;
                MemTable page;
                const QueryCounts counts = OpenPagedQuery(page, kQueryPage, HouseListSelect(), 1, c);
                // the category as the house view joins it
                QStringList parts;
                if (use != HouseUseFilter::All)
                    parts << QStringLiteral("a.useflag=%1").arg(use == HouseUseFilter::Stopped ? 1 : 0);
                if (*level)
                    parts << QStringLiteral("b.levelcode like ?");
                const int counted =
                    db.scalar(QStringLiteral("select count(*) from aa_house a left join aa_housetype b on "
                                             "a.housetypeid=b.housetypeid") +
                                  (parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(" and ")),
                              *level ? QList<QVariant>{QString::fromUtf8(level) + u'%'} : QList<QVariant>{})
                        .toInt();
                EXPECT_EQ(counts.recordCount, counted)
                    << after << " / condition '" << c.sql.toStdString() << "' level " << level;
            }
        }
    }
    // The counts agree at the start and after each step.
    void ExpectCountsAgreeAfterEach(const char *start, std::initializer_list<const char *> steps)
    {
        ExpectCountsAgree(start);
        SqlConnection db = fx.data();
        for (const char *step : steps) {
            db.exec(QString::fromUtf8(step));
            ExpectCountsAgree(step);
        }
    }
    // A database of `version` without a kept count (`drop` takes it away
    // after `before`, `meanwhile` changes the houses without it): the
    // upgrade makes it, and it follows a change (`after`) made afterwards.
    void ExpectTheUpgradeToCount(const char *before, const char *drop, const char *meanwhile, int version,
                                 const char *after)
    {
        SqlConnection db = fx.data();
        db.exec(QString::fromUtf8(before));
        db.execScript(QString::fromUtf8(drop));
        db.exec(QString::fromUtf8(meanwhile));
        db.exec(QStringLiteral("update xt_accountset set cfgvalues=? where cfgkey='dbver'"), {version});
        ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion));
        ExpectCountsAgree("the upgrade");
        db.exec(QString::fromUtf8(after));
        ExpectCountsAgree(after);
    }
    // The category tree: 一期 (01) with 一栋 (0101) and its 一单元 (010101),
    // and 二期 (02).
    void AddCategories()
    {
        fx.data().exec(QStringLiteral(
            "insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values"
            "(1,'一期',-1,'01','01'),(2,'一栋',1,'0101','0101'),(3,'一单元',2,'010101','010101'),(4,'二期',-1,'02','02')"));
    }

    FixtureDb fx;
};

} // namespace

TEST_F(HouseCount, TheKeptCountFollowsEveryChangeOfTheHouses)
{
    ExpectCountsAgreeAfterEach("an empty database", {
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
    });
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
    // version 7: before the kept count
    ExpectTheUpgradeToCount(
        "insert into aa_house(houseid,tablecode,useflag) values(1,'A1',0),(2,'A2',0),(3,'A3',1)",
        "drop trigger aa_house_count_insert; drop trigger aa_house_count_delete;"
        "drop trigger aa_house_count_update; drop table aa_house_count;",
        "insert into aa_house(houseid,tablecode,useflag) values(4,'A4',0)", 7,
        "insert into aa_house(houseid,tablecode,useflag) values(5,'A5',1)");
}

TEST_F(HouseCount, TheKeptCategoryCountFollowsEveryChangeOfTheHouses)
{
    AddCategories();
    ExpectCountsAgreeAfterEach("the categories alone", {
        "insert into aa_house(houseid,tablecode,housetypeid) values(1,'A1',1)", // the default flag
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values(2,'A2',2,0),(3,'A3',3,1),(4,'A4',4,0)",
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values(5,'A5',null,0)", // no category
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values(6,'A6',0,1)",    // none either
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values(7,'A7',99,0)",   // one that is gone
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values(8,'A8','3',null)", // a text key, no flag
        "update aa_house set housetypeid=3 where houseid=1",               // into a sub-category
        "update aa_house set housetypeid=3 where houseid=1",               // no change
        "update aa_house set housetypeid=4, useflag=1 where houseid=2",    // both at once
        "update aa_house set housetypeid=null where houseid=3",            // out of every category
        "update aa_house set housetypeid=2 where houseid=5",               // into one from none
        "update aa_house set useflag=0 where houseid=8",                   // the flag alone
        "update aa_house set name='王五', housetypeid=housetypeid where houseid in (4,7)",
        "update aa_house set houseid=70 where houseid=7",                  // a new key keeps the category
        "update aa_housetype set levelcode='0201' where housetypeid=3",    // a category moves under 二期
        "delete from aa_housetype where housetypeid=2",                    // a category goes: its houses in none
        "delete from aa_house where houseid=1",
        "delete from aa_house where housetypeid=4",
        "delete from aa_house",
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values(9,'A9',3,0)",
    });
}

TEST_F(HouseCount, TheUpgradeCountsTheHousesOfEachCategory)
{
    AddCategories();
    // version 9: before the kept category count
    ExpectTheUpgradeToCount(
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values"
        "(1,'A1',1,0),(2,'A2',2,0),(3,'A3',3,1),(4,'A4',null,0),(5,'A5',4,null)",
        "drop trigger aa_house_typecount_insert; drop trigger aa_house_typecount_delete;"
        "drop trigger aa_house_typecount_update; drop table aa_house_typecount;",
        "insert into aa_house(houseid,tablecode,housetypeid,useflag) values(6,'A6',3,0)", 9,
        "update aa_house set housetypeid=1 where houseid=6");
}
