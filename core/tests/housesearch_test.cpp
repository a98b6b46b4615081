// The house search through the trigram index finds exactly the rows of the
// LIKE search, for every kind of text, and the index follows inserts,
// changes and deletes; a database of the version before gets the index from
// the upgrade.
#include "core/db/dataaccess.h"
#include "core/db/databasefiles.h"
#include "core/db/housesearch.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

namespace {

// The house columns searched together in most checks, all under the alias a of aa_house.
const QStringList kColumns = {"a.tablecode", "a.name",  "a.namecode", "a.linkman",
                              "a.phone",     "a.wxcode", "a.idcard",   "a.remark"};

// Runs the condition's SQL and parameters over aa_house a and keeps only houseid in ascending
// order. Two conditions can then be compared as plain id lists, whatever each query's plan.
QList<qint64> Houses(const SqlCondition &c)
{
    MemTable t;
    OpenQueryToMemTable(t, kQueryAll, QStringLiteral("aa_house a"), QStringLiteral("a.houseid"),
                        QStringLiteral("a.houseid asc"), 1, c.sql, c.params);
    QList<qint64> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, u"houseid").toLongLong();
    return out;
}

class HouseSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqlConnection db = fx.data();
        // Rows with quotes, % and _ in the text, nulls beside empty strings, and traditional and
        // accented letters, so the texts below meet the LIKE edge cases. The doubled quote makes
        // row 2's name a'b.
        db.exec(QStringLiteral(
            "insert into aa_house(houseid,tablecode,name,namecode,linkman,phone,wxcode,idcard,remark) values"
            "(1,'A-101','张三丰','ZSF','李四','13900001111','wx_zsf','110101199003074518','朝南三居'),"
            "(2,'A-102','王a''b','WAB',null,'13900002222',null,null,'50%首付'),"
            "(3,'B_201','Smith','S','a''b''c','010-8888','WX%1','','100% ok'),"
            "(4,'B-202','业主甲','YZJ','','','','','A_B 两字'),"
            "(5,'C-301','業主乙','YZY','','','','','ÄBC äbc')"));
    }
    FixtureDb fx;
};

} // namespace

TEST_F(HouseSearch, IndexFindsTheRowsOfTheLikeSearch)
{
    // Texts of one, two and three or more characters, with wildcards, quotes, only spaces, another
    // letter case and one found nowhere. Each must give the same ids both ways.
    const char *texts[] = {"张三丰", "三丰", "张", "a'b", "a'b'c", "13900", "0001111", "%", "50%", "0%首", "_",
                           "B_2",   "A_B", "_20", "业主", "業主乙", "不存在", "ok", "010-8", "wx_", "WX%1", "1990",
                           "  ",    "两字", "äbc", "abc", "SMITH", "朝南三居"};
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(Houses(HouseSearchCondition(kColumns, text)), Houses(LikeAnyOf(kColumns, text))) << t;
        // Once more with a single column, so the index must not match text that is found only in
        // another column.
        EXPECT_EQ(Houses(HouseSearchCondition({"a.tablecode"}, text)), Houses(LikeAnyOf({"a.tablecode"}, text))) << t;
    }
    // three characters or more go through the index, fewer scan
    EXPECT_TRUE(HouseSearchCondition(kColumns, QStringLiteral("张三丰")).sql.contains(QStringLiteral("aa_house_fts")));
    EXPECT_FALSE(HouseSearchCondition(kColumns, QStringLiteral("三丰")).sql.contains(QStringLiteral("aa_house_fts")));
    // This text has four characters and is still expected to stay off the index, so text holding %
    // scans too.
    EXPECT_FALSE(HouseSearchCondition(kColumns, QStringLiteral("50%首")).sql.contains(QStringLiteral("aa_house_fts")));
    // a column outside the index: the LIKE search
    EXPECT_FALSE(HouseSearchCondition({"a.e_mail"}, QStringLiteral("abc@")).sql.contains(QStringLiteral("aa_house_fts")));
}

TEST_F(HouseSearch, IndexFollowsInsertsChangesAndDeletes)
{
    SqlConnection db = fx.data();
    // Every text given here has three characters, so each find goes through the index.
    const auto find = [](const char *t) { return Houses(HouseSearchCondition(kColumns, QString::fromUtf8(t))); };
    db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name) values(9,'Z-999','新来的人')"));
    EXPECT_EQ(find("新来的"), QList<qint64>{9});
    db.exec(QStringLiteral("update aa_house set name='改过的名' where houseid=9"));
    EXPECT_EQ(find("新来的"), QList<qint64>{});
    EXPECT_EQ(find("改过的"), QList<qint64>{9});
    // A change to a column outside the index must leave the row's index entry as it was.
    db.exec(QStringLiteral("update aa_house set yjamt=5 where houseid=9")); // not an indexed column
    EXPECT_EQ(find("改过的"), QList<qint64>{9});
    db.exec(QStringLiteral("delete from aa_house where houseid=9"));
    EXPECT_EQ(find("改过的"), QList<qint64>{});
    // The full-text integrity-check command fails if the index no longer matches the rows after
    // the statements above.
    EXPECT_NO_THROW(db.exec(QStringLiteral("insert into aa_house_fts(aa_house_fts) values('integrity-check')")));
}

TEST_F(HouseSearch, TheUpgradeBuildsTheIndexOfAnOlderDatabase)
{
    SqlConnection db = fx.data();
    // Drops the search table, its three triggers and aa_house_use, so the database looks like one
    // made before the search index.
    db.execScript(QStringLiteral("drop trigger aa_house_fts_insert; drop trigger aa_house_fts_delete;"
                                 "drop trigger aa_house_fts_update; drop table aa_house_fts;"
                                 "drop index aa_house_use;"));
    // version 6: before the search index
    db.exec(QStringLiteral("update xt_accountset set cfgvalues=6 where cfgkey='dbver'"));
    // Upgrading from version 6 must rebuild the index and its triggers. The check finds a row that
    // was present before the upgrade and one inserted after it.
    ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion));
    EXPECT_EQ(Houses(HouseSearchCondition(kColumns, QStringLiteral("张三丰"))), QList<qint64>{1});
    db.exec(QStringLiteral("insert into aa_house(houseid,name) values(7,'后来的人')"));
    EXPECT_EQ(Houses(HouseSearchCondition(kColumns, QStringLiteral("后来的"))), QList<qint64>{7});
    // The aa_house_use index dropped above is back.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sqlite_master where name='aa_house_use'")).toInt(), 1);
}
