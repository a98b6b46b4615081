#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <gtest/gtest.h>

namespace {

class Upgrade : public ::testing::Test {
protected:
    Upgrade() : db(fx.data()), update(SqlConnection::openFile(DatabaseFilePath(DatabaseKind::UpdateCfg, fx.path())))
    {
        db.exec("create table upgrade_trace(n INTEGER PRIMARY KEY, what TEXT)");
    }
    void setStoredVersion(const QString &v) { db.exec("update xt_accountset set cfgvalues=? where cfgkey='dbver'", {v}); }
    QString storedVersion() { return db.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString(); }
    // A statement that leaves its mark in upgrade_trace.
    void addTrace(int version, bool firstPass, int recid)
    {
        const QString what = QStringLiteral("v%1%2r%3").arg(version).arg(firstPass ? "a" : "b").arg(recid);
        add(version, firstPass, recid, "insert into upgrade_trace(what) values('" + what + "')");
    }
    void add(int version, bool firstPass, int recid, const QString &content)
    {
        update.exec("insert into detaildb(recid,versionno,flag,content) values(?,?,?,?)",
                    {recid, version, firstPass ? 1 : 0, content});
    }
    QStringList trace()
    {
        QStringList out;
        SqlQuery q = db.query("select what from upgrade_trace order by n");
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    bool upgrade() { return UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, 6); }
    FixtureDb fx;
    SqlConnection db;
    SqlConnection update;
};

} // namespace

TEST_F(Upgrade, AllFirstPassStatementsRunBeforeAnySecondPassOneAndTheVersionMovesWithThem)
{
    setStoredVersion("4");
    // inserted out of order: versions ascend, recids ascend within a version
    addTrace(6, false, 2);
    addTrace(6, true, 1);
    addTrace(5, false, 3);
    addTrace(5, true, 2);
    addTrace(5, true, 1);
    addTrace(4, true, 1); // the stored version has it already
    addTrace(7, true, 1); // beyond the program's version
    add(5, true, 5, "");
    add(6, false, 4, "  ");
    EXPECT_TRUE(upgrade());
    EXPECT_EQ(trace(), QStringList({"v5ar1", "v5ar2", "v6ar1", "v5br3", "v6br2"}));
    EXPECT_EQ(storedVersion(), "6");
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());

    // a second start has nothing to do
    EXPECT_TRUE(upgrade());
    EXPECT_EQ(trace().size(), 5);
}

// A row may hold several statements: each of them runs (a trigger body's
// semicolons stay inside it), and when a later one fails the whole upgrade
// is undone and the old version kept.
TEST_F(Upgrade, EveryStatementOfARowRunsOrNoneDoes)
{
    setStoredVersion("5");
    add(6, true, 1,
        "create trigger mark after insert on upgrade_trace begin "
        "update upgrade_trace set what=what||'!' where n=new.n; end;\n"
        "insert into upgrade_trace(what) values('a;1'); -- the first\n"
        "insert into upgrade_trace(what) values('b') /* the second */;\n");
    EXPECT_TRUE(upgrade());
    EXPECT_EQ(trace(), QStringList({"a;1!", "b!"}));
    EXPECT_EQ(storedVersion(), "6");

    db.execScript("drop trigger mark; delete from upgrade_trace");
    setStoredVersion("5");
    add(6, false, 2, "insert into upgrade_trace(what) values('c'); insert into no_such_table values(1)");
    EXPECT_FALSE(upgrade());
    EXPECT_TRUE(trace().isEmpty());
    EXPECT_EQ(storedVersion(), "5");
    EXPECT_FALSE(db.scalar("select count(*) from sqlite_master where name='mark'").toBool()); // undone as well
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[U_10001]"));
}

TEST_F(Upgrade, AVersionWithoutStatementsOnlyAdvancesTheStoredVersion)
{
    setStoredVersion("5");
    EXPECT_TRUE(upgrade());
    EXPECT_EQ(storedVersion(), "6");
}

TEST_F(Upgrade, SchemaChangesApply)
{
    setStoredVersion("5");
    add(6, true, 1, "alter table aa_house add column wxcode2 TEXT");
    add(6, false, 1, "update aa_house set wxcode2='x'");
    EXPECT_TRUE(upgrade());
    EXPECT_TRUE(db.hasColumn("aa_house", "wxcode2"));
}

TEST_F(Upgrade, AFailingStatementLeavesTheDatabaseAsItWas)
{
    const struct {
        bool failInFirstPass;
        const char *code;
    } cases[] = {{true, "[U_10000] [0_7_-1]"}, {false, "[U_10001] [0_7_-1]"}};
    for (const auto &c : cases) {
        FixtureDb f;
        SqlConnection d = f.data();
        SqlConnection u = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::UpdateCfg, f.path()));
        d.exec("update xt_accountset set cfgvalues='4' where cfgkey='dbver'");
        const auto add = [&](int v, bool pass, int recid, const QString &sql) {
            u.exec("insert into detaildb(recid,versionno,flag,content) values(?,?,?,?)", {recid, v, pass ? 1 : 0, sql});
        };
        add(5, true, 1, "create table new_one(a INTEGER)");
        add(5, false, 1, "insert into new_one values(1)");
        add(6, c.failInFirstPass, 7, "insert into no_such_table values(1)");
        EXPECT_FALSE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, 6));
        EXPECT_FALSE(d.hasTable("new_one")) << c.code;
        EXPECT_EQ(d.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString(), "4");
        const QStringList log = f.errorLogEntries();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(c.code)) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains("no_such_table")) << log[0].toStdString();
    }
}

TEST_F(Upgrade, NothingToDoOpensNoUpdateDatabase)
{
    // the update database is never needed when there is nothing to do
    const QString missing = "upgrade-test-missing";
    RegisterConnectionDefinition(missing, fx.file("nowhere.db"));
    EXPECT_TRUE(UpgradeDatabase(gDbConnDefName, missing, 6)); // at the version
    setStoredVersion("9");
    EXPECT_TRUE(UpgradeDatabase(gDbConnDefName, missing, 6)); // above it
    EXPECT_EQ(storedVersion(), "9");
    db.exec("delete from xt_accountset where cfgkey='dbver'");
    EXPECT_FALSE(UpgradeDatabase(gDbConnDefName, missing, 6)); // no stored version: never upgraded
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

TEST_F(Upgrade, AStoredVersionThatIsNoNumberIsLoggedAndLeftAlone)
{
    setStoredVersion("v5");
    addTrace(6, true, 1);
    EXPECT_FALSE(upgrade());
    EXPECT_TRUE(trace().isEmpty());
    EXPECT_EQ(storedVersion(), "v5");
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[U_10002] [0_0_-1]")) << log[0].toStdString();
}
