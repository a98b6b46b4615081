#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "testsupport/fixturedb.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    UpgradeResult upgrade() { return UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, 6); }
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

// A version between the stored one and the target without any row in the
// update database is an error: nothing runs (not even the steps of the
// versions that have them) and the version stays, so that a database is never
// marked with steps it did not get.
TEST_F(Upgrade, AVersionWithoutStepsIsAnErrorAndTheDatabaseKeepsItsVersion)
{
    const struct {
        QList<int> withSteps;
        int missing;
    } cases[] = {{{}, 5}, {{5}, 6}, {{6}, 5}};
    for (const auto &c : cases) {
        update.exec("delete from detaildb where versionno<7");
        for (int v : c.withSteps)
            addTrace(v, true, 1);
        setStoredVersion("4");
        const int logged = fx.errorLogEntries().size();
        const UpgradeResult r = upgrade();
        EXPECT_FALSE(r);
        EXPECT_EQ(r.missingVersion, c.missing);
        EXPECT_EQ(r.storedVersion, 4);
        EXPECT_EQ(storedVersion(), "4");
        EXPECT_TRUE(trace().isEmpty());
        const QStringList log = fx.errorLogEntries();
        ASSERT_EQ(log.size(), logged + 1);
        EXPECT_TRUE(log.last().contains("[U_10002] [0_0_-1]")) << log.last().toStdString();
        EXPECT_TRUE(log.last().contains(QStringLiteral("version %1").arg(c.missing))) << log.last().toStdString();
        EXPECT_EQ(MissingUpgradeStepsText(r),
                  QStringLiteral("数据升级失败！更新文件缺少第 %1 版的升级步骤，数据仍为第 4 版，未作任何修改。"
                                 "请重新安装本程序后再启动。")
                      .arg(c.missing));
    }
    // a version that changes nothing still carries a row, and then counts
    add(5, true, 1, "-- nothing to change");
    addTrace(6, false, 1);
    EXPECT_TRUE(upgrade());
    EXPECT_EQ(storedVersion(), "6");
}

// Step hooks run inside the upgrade's transaction after both passes of the
// versions being upgraded, in version order; a raising hook undoes it all.
TEST_F(Upgrade, StepHooksRunAfterThePassesOfTheirVersionsAndFailWithThem)
{
    setStoredVersion("4");
    addTrace(5, true, 1);
    addTrace(6, false, 1);
    const auto traceHook = [](const char *what) {
        return [what](SqlConnection &data) {
            data.exec("insert into upgrade_trace(what) values(?)", {QString::fromLatin1(what)});
        };
    };
    SetUpgradeStepHook(6, traceHook("hook6"));
    SetUpgradeStepHook(5, traceHook("hook5"));
    SetUpgradeStepHook(4, traceHook("hook4")); // the stored version has it already
    EXPECT_TRUE(upgrade());
    EXPECT_EQ(trace(), QStringList({"v5ar1", "v6br1", "hook5", "hook6"}));

    db.exec("delete from upgrade_trace");
    setStoredVersion("5");
    SetUpgradeStepHook(6, [](SqlConnection &) { throw SqlError("the repair failed"); });
    EXPECT_FALSE(upgrade());
    EXPECT_TRUE(trace().isEmpty());
    EXPECT_EQ(storedVersion(), "5");
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[U_10001]") && log[0].contains("the repair failed")) << log[0].toStdString();
    for (int v : {4, 5, 6})
        SetUpgradeStepHook(v, {});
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

namespace {

// The rows of an update database's detaildb, in a fixed order.
QStringList StepRows(SqlConnection &update)
{
    QStringList rows;
    SqlQuery q = update.query("select versionno||'|'||flag||'|'||recid||'|'||content from detaildb "
                              "order by versionno,flag,recid,detaildbid");
    while (q.next())
        rows << q.textValue(0);
    return rows;
}

QStringList ProgramStepRows()
{
    SqlConnection memory = SqlConnection::openFile(":memory:", true);
    memory.execScript(SchemaScript(DatabaseKind::UpdateCfg));
    return StepRows(memory);
}

QStringList FolderStepRows(const QString &folder)
{
    SqlConnection update = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::UpdateCfg, folder));
    return StepRows(update);
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

ino_t FileNode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// The update steps travel with the program: the setup step (and the start,
// below) brings a folder's update database up to the steps built into the
// program, built beside it and renamed over it; one that has them already,
// and the main database, are left as they are.
TEST(UpdateDatabaseRefresh, AFolderOfAnEarlierBuildGetsTheProgramsSteps)
{
    TempProgramDir dir;
    MakeOldProgramFolder(dir.path(), OldFolder::MadeBeforeVersion11);
    const QString updatePath = DatabaseFilePath(DatabaseKind::UpdateCfg, dir.path());
    const QString dataPath = DatabaseFilePath(DatabaseKind::Data, dir.path());
    ASSERT_NE(FolderStepRows(dir.path()), ProgramStepRows());
    const QByteArray data = FileBytes(dataPath);

    QStringList refreshed;
    EXPECT_TRUE(CreateMissingDatabases(dir.path(), true, &refreshed).isEmpty());
    EXPECT_EQ(refreshed, QStringList{DatabaseFileName(DatabaseKind::UpdateCfg)});
    EXPECT_EQ(FolderStepRows(dir.path()), ProgramStepRows());
    EXPECT_TRUE(ProgramStepRows().join('\n').contains(QStringLiteral("%1|1|1|").arg(gDbSchemaVersion)));
    EXPECT_EQ(FileBytes(dataPath), data);
    EXPECT_FALSE(QFile::exists(updatePath + ".new"));

    // up to date: not written again
    const ino_t node = FileNode(updatePath);
    refreshed.clear();
    CreateMissingDatabases(dir.path(), true, &refreshed);
    EXPECT_TRUE(refreshed.isEmpty());
    EXPECT_FALSE(RefreshUpdateDatabase(dir.path()));
    EXPECT_EQ(FileNode(updatePath), node);

    // a file that is no update database, beside what a killed refresh left
    for (const QByteArray &content : {QByteArray(3000, 'x'), QByteArray("SQLite format 3")}) {
        QFile f(updatePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        QFile leftover(updatePath + ".new");
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("half");
        leftover.close();
        EXPECT_TRUE(RefreshUpdateDatabase(dir.path()));
        EXPECT_EQ(FolderStepRows(dir.path()), ProgramStepRows());
        EXPECT_FALSE(QFile::exists(updatePath + ".new"));
    }

    // a missing one stays missing: the start says "更新文件丢失！"
    ASSERT_TRUE(QFile::remove(updatePath));
    EXPECT_FALSE(RefreshUpdateDatabase(dir.path()));
    EXPECT_FALSE(QFile::exists(updatePath));
}

// The start-up form on the folders an earlier build left: the update
// database is brought up first, then the main database goes to the
// program's version with the table version 11 creates.
TEST(UpdateDatabaseRefresh, TheStartUpUpgradeTakesAnOldFolderToTheProgramsVersion)
{
    for (const OldFolder kind : {OldFolder::MadeBeforeVersion11, OldFolder::MarkedVersion11WithoutItsTable}) {
        TempProgramDir dir;
        MakeOldProgramFolder(dir.path(), kind);
        RegisterProgramConnections(dir.path());
        const UpgradeResult r = UpgradeDatabase();
        EXPECT_TRUE(r);
        EXPECT_EQ(r.storedVersion, gDbSchemaVersion);
        SqlConnection data = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, dir.path()));
        EXPECT_EQ(StoredDatabaseVersion(data), gDbSchemaVersion);
        EXPECT_TRUE(data.hasTable("aa_housechargeitem_base"));
        EXPECT_EQ(data.scalar("select count(*) from sqlite_master where name='aa_housechargeitem_base_delete'").toInt(), 1);
        // filled as version 11 fills it: the row of the valid receipt is marked as not known
        EXPECT_EQ(data.scalar("select known from aa_housechargeitem_base where housechargeitemid=1").toString(), "0");
        EXPECT_EQ(FolderStepRows(dir.path()), ProgramStepRows());
    }
}
