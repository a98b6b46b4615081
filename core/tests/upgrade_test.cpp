#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/upgrade/upgradereport.h"
#include "testsupport/fixturedb.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>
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
        EXPECT_TRUE(log.last().contains(QStringLiteral("更新文件缺少第 %1 版的升级步骤。").arg(c.missing)))
            << log.last().toStdString();
        EXPECT_EQ(UpgradeFailureText(r),
                  QStringLiteral("数据升级失败！更新文件缺少第 %1 版的升级步骤。数据仍为第 4 版，未作任何修改。"
                                 "请重新安装本程序后再启动。")
                      .arg(c.missing));
        EXPECT_TRUE(UpgradeEndsTheStart(r));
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
    qint64 mapped = -1; // the hooks read the file through its mapping
    SetUpgradeStepHook(6, [&](SqlConnection &data) {
        traceHook("hook6")(data);
        mapped = data.scalar("PRAGMA mmap_size").toLongLong();
    });
    EXPECT_TRUE(upgrade());
    EXPECT_EQ(trace(), QStringList({"v5ar1", "v6br1", "hook5", "hook6"}));
    EXPECT_GT(mapped, 0);
    // the pooled connection reads as a new one does again
    EXPECT_EQ(SqlConnection(gDbConnDefName).scalar("PRAGMA mmap_size"),
              SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, fx.path())).scalar("PRAGMA mmap_size"));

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

// A joint hook does the work of its versions where one upgrade runs all of
// them, at the last one's turn, instead of their own hooks; an upgrade that
// runs only some of them runs their own; setting the hook of one of its
// versions again drops it.
TEST_F(Upgrade, AJointHookStandsForItsVersionsWhereOneUpgradeRunsThemAll)
{
    for (int v : {5, 6, 7})
        addTrace(v, true, 1);
    const auto traceHook = [](const char *what) {
        return [what](SqlConnection &data) {
            data.exec("insert into upgrade_trace(what) values(?)", {QString::fromLatin1(what)});
        };
    };
    const auto upgradeFromTo = [&](int from, int to) {
        db.exec("delete from upgrade_trace");
        setStoredVersion(QString::number(from));
        EXPECT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, to));
        return trace();
    };
    SetUpgradeStepHook(5, traceHook("hook5"));
    SetUpgradeStepHook(6, traceHook("hook6"));
    SetUpgradeStepHook(7, traceHook("hook7"));
    SetJointUpgradeStepHook(6, 7, traceHook("joint67"));
    EXPECT_EQ(upgradeFromTo(4, 7), QStringList({"v5ar1", "v6ar1", "v7ar1", "hook5", "joint67"}));
    EXPECT_EQ(upgradeFromTo(5, 7), QStringList({"v6ar1", "v7ar1", "joint67"}));
    EXPECT_EQ(upgradeFromTo(4, 6), QStringList({"v5ar1", "v6ar1", "hook5", "hook6"}));
    EXPECT_EQ(upgradeFromTo(6, 7), QStringList({"v7ar1", "hook7"}));
    SetUpgradeStepHook(7, traceHook("hook7 again"));
    EXPECT_EQ(upgradeFromTo(5, 7), QStringList({"v6ar1", "v7ar1", "hook6", "hook7 again"}));
    SetJointUpgradeStepHook(6, 7, traceHook("joint67"));
    SetJointUpgradeStepHook(6, 7, {});
    EXPECT_EQ(upgradeFromTo(5, 7), QStringList({"v6ar1", "v7ar1", "hook6", "hook7 again"}));
    for (int v : {5, 6, 7})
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

// A step that adds a column runs again where the column is there already (a
// database that has it and is marked with an earlier version): the add is
// skipped, in any spelling, and the rest of the step runs.
TEST_F(Upgrade, AColumnAStepAddsThatIsThereAlreadyIsKept)
{
    add(6, true, 1, "ALTER TABLE aa_house ADD COLUMN wxcode2 TEXT");
    add(6, true, 2, "alter table \"aa_house\" add wxcode TEXT"); // a column of the table
    add(6, false, 1, "update aa_house set wxcode2='x'");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        setStoredVersion("5");
        EXPECT_TRUE(upgrade());
        EXPECT_TRUE(db.hasColumn("aa_house", "wxcode2"));
        EXPECT_EQ(storedVersion(), "6");
    }
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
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

namespace {

QString Today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

// The upgrade's backup and step hooks of a test, taken away after it.
struct UpgradeHooksOfATest {
    ~UpgradeHooksOfATest()
    {
        SetUpgradeBackupWriter({});
        for (int v = 4; v <= 15; ++v)
            SetUpgradeStepHook(v, {});
    }
};

int ReportRows(SqlConnection &db)
{
    return db.scalar("select count(*) from xt_accountset where cfgkey='upgradenotice'").toInt();
}

} // namespace

// The backup is written inside the upgrade's transaction before any step: it
// gets the database as the steps find it (another reader still sees the old
// version, no statement has run). The upgrade log's entry names it and gives
// the work lines, then each row changed and each row listed under their own
// headings; the counts come back in the result, and the notice waits for the
// first login, shown once.
TEST_F(Upgrade, TheBackupComesBeforeAnyStepAndTheLogNamesItWithEveryRowNoted)
{
    UpgradeHooksOfATest hooks;
    setStoredVersion("5");
    addTrace(6, true, 1);
    const QString backup = fx.file("自动备份数据/22.1_升级前备份_第5版_20240515093000.zip");
    QStringList seen;
    SetUpgradeBackupWriter([&](const QString &database, int fromVersion) {
        SqlConnection other = SqlConnection::openFile(database);
        seen << QFileInfo(database).canonicalFilePath() << QString::number(fromVersion)
             << other.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString()
             << QString::number(trace().size());
        return backup;
    });
    SetUpgradeStepHook(6, [](SqlConnection &) {
        NoteUpgradeWork(QStringLiteral("房屋收费项目修复：水费 2 行，物业费 1 行。"));
        NoteUpgradeRowChanged(QStringLiteral("1-101 水费：2024-03-31 / 150 → 2024-04-30 / 190"));
        NoteUpgradeRowListed(QStringLiteral("1-103 物业费：收据全部作废，第一张收据从 2024-03-01 开始"));
        NoteUpgradeRowChanged(QStringLiteral("1-102 物业费：空 → 2024-02-29"));
    });
    const UpgradeResult r = upgrade();
    ASSERT_TRUE(r);
    EXPECT_EQ(seen, QStringList({QFileInfo(fx.dataPath()).canonicalFilePath(), "5", "5", "0"}));
    EXPECT_EQ(trace(), QStringList{"v6ar1"});
    EXPECT_EQ(r.backupFile, backup);
    EXPECT_EQ(r.rowsChanged, 2);
    EXPECT_EQ(r.rowsListed, 1);
    EXPECT_EQ(UpgradeLogText(), Today() + QStringLiteral(" 数据升级到第 6 版：\n"
                                                         "升级前的数据已备份到：%1\n"
                                                         "房屋收费项目修复：水费 2 行，物业费 1 行。\n"
                                                         "改动的行（2 行）：\n"
                                                         "1-101 水费：2024-03-31 / 150 → 2024-04-30 / 190\n"
                                                         "1-102 物业费：空 → 2024-02-29\n"
                                                         "请核对的行（1 行）：\n"
                                                         "1-103 物业费：收据全部作废，第一张收据从 2024-03-01 开始\n")
                                          .arg(backup));
    const UpgradeNotice notice = PendingUpgradeNotice(db);
    EXPECT_TRUE(notice.due);
    EXPECT_EQ(UpgradeNoticeText(notice),
              QStringLiteral("数据已升级到第 6 版。升级改动了 2 行记录，另有 1 行列出请核对：每一行都已标记，在 收据开单、"
                             "修改单据、批量导入收据 和 业主资料 中用到该行时显示要核对什么，核对后按“已核对”；"
                             "改了什么、列出了什么，见 帮助 → 升级日志。升级前的数据已备份到：%1")
                  .arg(backup));
    MarkUpgradeNoticeShown(db);
    EXPECT_FALSE(PendingUpgradeNotice(db).due);
    EXPECT_EQ(ReportRows(db), 0); // in the log and shown: nothing of it waits
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());

    // an upgrade without rows to tell says so under both headings; a key
    // counter that lags behind the rows (here: none) does not fail it
    setStoredVersion("5");
    SetUpgradeStepHook(6, {});
    db.exec("delete from xt_tablekey where tablename='xt_accountset'");
    ASSERT_TRUE(upgrade());
    EXPECT_TRUE(UpgradeLogText().endsWith(QStringLiteral("\n%1 数据升级到第 6 版：\n升级前的数据已备份到：%2\n"
                                                         "改动的行：无\n请核对的行：无\n")
                                              .arg(Today(), backup)))
        << UpgradeLogText().toStdString();
    EXPECT_TRUE(UpgradeNoticeText(PendingUpgradeNotice(db))
                    .startsWith(QStringLiteral("数据已升级到第 6 版。升级改动了 0 行记录，没有要核对的行；")));

    // the notice counts the rows of its upgrade alone, also where the notice
    // of the one before was never shown (its entry is in the log)
    SetUpgradeStepHook(6, [](SqlConnection &) { NoteUpgradeRowListed(QStringLiteral("1-104 水费：……请核对")); });
    for (int i = 0; i < 2; ++i) {
        setStoredVersion("5");
        ASSERT_TRUE(upgrade());
        EXPECT_TRUE(UpgradeNoticeText(PendingUpgradeNotice(db))
                        .startsWith(QStringLiteral("数据已升级到第 6 版。升级改动了 0 行记录，另有 1 行列出请核对")))
            << i;
    }
    // it counts rows, not lines: one line covering three rows (one of them
    // listed by an earlier upgrade) is three rows
    SetUpgradeStepHook(6, [](SqlConnection &) {
        NoteUpgradeRowListed(QStringLiteral("无法核对：1-104 水费（…）、1-105 水费（…）、1-106 水费（…）；未改动，请核对"),
                             {QStringLiteral("1-104"), QStringLiteral("1-105"), QStringLiteral("1-106")});
        NoteUpgradeRowsListed(3, 1);
    });
    setStoredVersion("5");
    ASSERT_TRUE(upgrade());
    EXPECT_TRUE(UpgradeNoticeText(PendingUpgradeNotice(db))
                    .startsWith(QStringLiteral("数据已升级到第 6 版。升级改动了 0 行记录，另有 3 行列出请核对（其中 1 行是之前的升级列出的）："
                                               "每一行都已标记，在 收据开单、修改单据、批量导入收据 和 业主资料 中用到该行时显示要核对什么")))
        << UpgradeNoticeText(PendingUpgradeNotice(db)).toStdString();
    SetUpgradeStepHook(6, {});
    // every entry is kept in the database too, newest first
    const QStringList kept = SplitUpgradeLogEntries(KeptUpgradeLogEntries(db));
    ASSERT_EQ(kept.size(), 5);
    EXPECT_TRUE(kept[1].contains(QStringLiteral("1-104 水费：……请核对\n")));
    EXPECT_TRUE(kept[4].contains(QStringLiteral("1-103 物业费：")));
    for (const QString &entry : kept)
        EXPECT_TRUE(UpgradeLogText().contains(entry)) << entry.toStdString();
}

// An upgrade whose backup cannot be written does not run: no statement, no
// hook, the version kept, nothing reported; the reason, in the clerk's
// words, is what the error log holds and what the login tells with the
// remedy.
TEST_F(Upgrade, AnUpgradeWhoseBackupCannotBeWrittenDoesNotRun)
{
    UpgradeHooksOfATest hooks;
    setStoredVersion("5");
    addTrace(6, true, 1);
    SetUpgradeStepHook(6, [](SqlConnection &data) { data.exec("insert into upgrade_trace(what) values('hook')"); });
    SetUpgradeBackupWriter([](const QString &, int) -> QString {
        throw std::runtime_error("无法写入备份文件 /备份/x.zip：磁盘空间不足（No space left on device）");
    });
    const UpgradeResult r = upgrade();
    EXPECT_FALSE(r);
    EXPECT_TRUE(trace().isEmpty());
    EXPECT_EQ(storedVersion(), "5");
    EXPECT_EQ(r.storedVersion, 5);
    EXPECT_TRUE(r.backupFile.isEmpty());
    EXPECT_EQ(ReportRows(db), 0);
    EXPECT_FALSE(QFile::exists(UpgradeLogPath()));
    const QString reason = QStringLiteral("升级前无法备份数据：无法写入备份文件 /备份/x.zip：磁盘空间不足（No space left on device）。");
    EXPECT_EQ(r.failure.reason, reason);
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[U_10002] [0_0_-1] " + reason)) << log[0].toStdString();
    EXPECT_EQ(UpgradeFailureText(r), "数据升级失败！" + reason + "数据仍为第 5 版，未作任何修改。请确认备份文件夹可以写入、磁盘空间足够，再启动本程序。");
    EXPECT_TRUE(UpgradeEndsTheStart(r));
}

// A failed upgrade is told with the reason the error log holds and what to
// do; at a version the program works on (kOldestWorkableDbVersion and
// later: the versions after it only repair data) the start goes on and says
// so, below it the start ends. The backup written before a step that then
// failed is removed again (the database is as it holds it).
TEST(UpgradeFailure, TheClerkIsToldTheLoggedReasonAndTheProgramGoesOnOnlyAtAWorkableVersion)
{
    UpgradeHooksOfATest hooks;
    const QString sendTheLog = QStringLiteral("请把程序文件夹中 ErrorLog 文件夹里今天的错误日志发给服务商，处理好后再启动本程序。");
    const QString goesOn = QStringLiteral("本程序可以在该版本的数据上继续工作，登陆后照常使用即可，下次启动时会再次升级。");
    const struct {
        int stored;
        bool hookFails; // else a statement of the first pass
        QString reason;
        bool goesOn;
    } cases[] = {
        {5, false, "第 6 版的升级语句（编号 7）执行失败：数据库出错（no such table: no_such_table）。", false},
        {5, true, "第 6 版的数据修复失败：水费的行无法重算。", false},
        {kOldestWorkableDbVersion - 1, false,
         QStringLiteral("第 %1 版的升级语句（编号 7）执行失败：数据库出错（no such table: no_such_table）。").arg(kOldestWorkableDbVersion), false},
        {kOldestWorkableDbVersion, false,
         QStringLiteral("第 %1 版的升级语句（编号 7）执行失败：数据库出错（no such table: no_such_table）。").arg(kOldestWorkableDbVersion + 1), true},
        {kOldestWorkableDbVersion, true, QStringLiteral("第 %1 版的数据修复失败：水费的行无法重算。").arg(kOldestWorkableDbVersion + 1), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        FixtureDb fx;
        SqlConnection d = fx.data();
        SqlConnection u = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::UpdateCfg, fx.path()));
        const int target = c.stored + 1;
        d.exec("update xt_accountset set cfgvalues=? where cfgkey='dbver'", {QString::number(c.stored)});
        u.exec("delete from detaildb where versionno>?", {c.stored});
        u.exec("insert into detaildb(recid,versionno,flag,content) values(7,?,1,?)",
               {target, c.hookFails ? QStringLiteral("-- nothing") : QStringLiteral("insert into no_such_table values(1)")});
        SetUpgradeStepHook(target, [](SqlConnection &) { throw SqlError(QStringLiteral("水费的行无法重算")); });
        if (!c.hookFails)
            SetUpgradeStepHook(target, {});
        const QString backup = fx.file("before.zip");
        SetUpgradeBackupWriter([&](const QString &, int) {
            QFile f(backup);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            return backup;
        });
        const UpgradeResult r = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, target);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.failure.reason, c.reason);
        EXPECT_FALSE(QFile::exists(backup));
        EXPECT_TRUE(r.backupFile.isEmpty());
        EXPECT_EQ(StoredDatabaseVersion(d), c.stored);
        const QStringList log = fx.errorLogEntries();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].endsWith(c.reason + "\r\n")) << log[0].toStdString();
        EXPECT_EQ(UpgradeEndsTheStart(r), !c.goesOn);
        EXPECT_EQ(UpgradeFailureText(r), QStringLiteral("数据升级失败！%1数据仍为第 %2 版，未作任何修改。%3%4")
                                             .arg(c.reason)
                                             .arg(c.stored)
                                             .arg(c.goesOn ? goesOn : QString(), sendTheLog));
        SetUpgradeStepHook(target, {});
    }
}

// Each kind of database failure is told by what it means for the clerk, with
// the engine's words in brackets, and the remedy that fits it.
TEST(UpgradeFailure, ADatabaseFailureIsToldByItsKindWithItsRemedy)
{
    const struct {
        UpgradeStage stage;
        int code;
        const char *raised;
        bool goesOn;
        QString reason, remedy;
    } cases[] = {
        {UpgradeStage::Begin, SQLITE_BUSY, "database is locked", true, "无法开始升级：数据文件正被其他程序使用（database is locked）。",
         "请先关闭使用数据文件的其他程序（例如数据库查看工具），再启动本程序。"},
        {UpgradeStage::SecondPass, SQLITE_FULL, "database or disk is full", false,
         "第 13 版的升级语句（编号 4）执行失败：磁盘空间不足（database or disk is full）。", "请先腾出磁盘空间，再启动本程序。"},
        {UpgradeStage::StoreVersion, SQLITE_READONLY, "attempt to write a readonly database", false,
         "保存新的数据库版本失败：数据文件不能写入（attempt to write a readonly database）。",
         "请确认程序文件夹和其中的数据文件可以写入，再启动本程序。"},
        {UpgradeStage::StepHook, SQLITE_CORRUPT, "database disk image is malformed.", false,
         "第 13 版的数据修复失败：数据文件已损坏（database disk image is malformed）。",
         "请把程序文件夹中 ErrorLog 文件夹里今天的错误日志发给服务商，处理好后再启动本程序。"},
        {UpgradeStage::Open, 0, "数据库中的版本号“v5”不是数字", false, "无法读取数据库的版本：数据库中的版本号“v5”不是数字。",
         "请把程序文件夹中 ErrorLog 文件夹里今天的错误日志发给服务商，处理好后再启动本程序。"},
        {UpgradeStage::Backup, 0, "无法创建备份文件夹 /x/自动备份数据", true, "升级前无法备份数据：无法创建备份文件夹 /x/自动备份数据。",
         "请确认备份文件夹可以写入、磁盘空间足够，再启动本程序；也可以在 工具 → 备份配置 中另选本地备份路径。"},
    };
    for (const auto &c : cases) {
        const UpgradeFailure f = DescribeUpgradeFailure(c.stage, 13, 4, SqlError(QString::fromUtf8(c.raised), {}, c.code), c.goesOn);
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(f.remedy, c.remedy) << c.raised;
    }
}

// The report is stored with the upgrade, so its entry reaches the log even
// when the start that upgraded could not write the log: the next start
// writes it, once, also when the log already got it before the start ended.
TEST_F(Upgrade, AnEntryTheLogDidNotGetIsWrittenAtTheNextStartOnce)
{
    UpgradeHooksOfATest hooks;
    setStoredVersion("5");
    addTrace(6, true, 1);
    SetUpgradeStepHook(6, [](SqlConnection &) { NoteUpgradeRowChanged(QStringLiteral("1-101 水费：120 → 140")); });
    ASSERT_TRUE(QDir().mkpath(UpgradeLogPath())); // a folder where the log should be: not writable as a file
    ASSERT_TRUE(upgrade());
    EXPECT_EQ(storedVersion(), "6");
    QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[U_10002] [0_0_-1] 升级日志写入失败（下次启动时再写）：")) << log[0].toStdString();
    ASSERT_TRUE(QDir(UpgradeLogPath()).removeRecursively());

    const QString entry = Today() + QStringLiteral(" 数据升级到第 6 版：\n升级前未备份数据。\n改动的行（1 行）：\n1-101 水费：120 → 140\n"
                                                   "请核对的行：无\n");
    EXPECT_TRUE(WritePendingUpgradeLog(db));
    EXPECT_EQ(UpgradeLogText(), entry);
    EXPECT_TRUE(WritePendingUpgradeLog(db)); // noted: not again
    EXPECT_EQ(UpgradeLogText(), entry);
    EXPECT_TRUE(PendingUpgradeNotice(db).due); // the notice still waits for the login
    MarkUpgradeNoticeShown(db);
    EXPECT_EQ(ReportRows(db), 0);

    // a start that wrote the entry and ended before noting it: the next one
    // finds it in the log
    setStoredVersion("5");
    db.exec("delete from upgrade_trace");
    ASSERT_TRUE(QFile::remove(UpgradeLogPath()));
    ASSERT_TRUE(QDir().mkpath(UpgradeLogPath()));
    ASSERT_TRUE(upgrade());
    ASSERT_TRUE(QDir(UpgradeLogPath()).removeRecursively());
    ASSERT_TRUE(AddUpgradeLogEntry(entry));
    EXPECT_TRUE(WritePendingUpgradeLog(db));
    EXPECT_EQ(UpgradeLogText(), entry);
}
