/*
 * Tests the generic record writers InsertRecord, UpdateRecord and DeleteRecords against a fresh
 * fixture database, reading every result back through the fixture's own SqlConnection. The Records
 * fixture wraps the two status writes most tests use. Race starts one call on several threads at
 * once, each opening its own connection, so that competing inserts and renames meet the duplicate
 * checks together. The tests cover key allocation through xt_tablekey, duplicate and existence
 * checks, code schemes, refused names, delete refusals for referenced rows and the rights taken
 * with deleted staff.
 */
#include "core/db/joinviews.h"
#include "core/db/records.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

class Records : public ::testing::Test {
protected:
    // db is built from fx.data(), which works only because fx is declared before db; members are
    // initialized in declaration order, so swapping the two would hand db an unconstructed
    // fixture.
    Records() : db(fx.data()) {}
    // A null scalar, such as max() over an empty table, reads as 0 through toInt().
    int count(const QString &sql, const QList<QVariant> &params = {}) { return db.scalar(sql, params).toInt(); }
    // The name code comes from MakeNameCode and both flags start at 0. A row matching dup refuses
    // the insert with the caption followed by "重复！"; an empty answer means the row was stored.
    QString addStatus(const QString &name, const SqlCondition &dup)
    {
        return InsertRecord({.table = "aa_housestatus",
                             .columns = {"name", "namecode", "defaultflag", "useflag"},
                             .values = {name, MakeNameCode(name), 0, 0},
                             .keyColumn = "housestatusid",
                             .duplicate = dup,
                             .caption = "状态"});
    }
    // Renames a status, refusing a name another status has.
    QString renameStatus(int id, const QString &name)
    {
        // The duplicate condition leaves out the row itself through housestatusid<>?, so renaming
        // a status to its own name passes.
        return UpdateRecord({.table = "aa_housestatus",
                             .columns = {"name"},
                             .values = {name},
                             .existence = {"housestatusid=?", {id}},
                             .duplicate = {"name=? and housestatusid<>?", {name, id}},
                             .where = {"housestatusid=?", {id}}});
    }
    FixtureDb fx;
    SqlConnection db;
};

// Runs `call` on n threads at once (each opens its own connection), and
// answers what each returned.
QStringList Race(int n, const std::function<QString(int)> &call)
{
    // ready works as a start barrier: each thread counts itself in and then spins until all n have
    // arrived, so the calls start together instead of one by one as the threads are created.
    std::atomic<int> ready{0};
    // Sized up front; thread i writes only slot i, so no two threads write the same entry.
    QStringList answers(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < n)
                std::this_thread::yield();
            answers[i] = call(i);
        });
    // Every thread is joined before returning, so the locals the threads capture by reference stay
    // alive while they run.
    for (std::thread &t : threads)
        t.join();
    return answers;
}

} // namespace

// The condition housestatusid<0 never matches, so the first status goes in and takes key 1.
// "vacant" is refused against "Vacant", so the check ignores case. maxkey ends at 2 after three
// calls, so the refused insert spends no key.
TEST_F(Records, InsertTakesTheNextKeyAndChecksDuplicatesCaseInsensitively)
{
    EXPECT_EQ(addStatus("O'Neil 空置", {"housestatusid<0"}), "");
    EXPECT_EQ(addStatus("Vacant", {"name=?", {"Vacant"}}), "");
    EXPECT_EQ(addStatus("vacant", {"name=?", {"vacant"}}), "状态重复！");
    EXPECT_EQ(count("select count(*) from aa_housestatus"), 2);
    EXPECT_EQ(db.scalar("select name from aa_housestatus where housestatusid=1").toString(), "O'Neil 空置");
    // The Latin part and the space are kept as they stand and each Chinese character gives its
    // initial, giving "O'Neil KZ"; the apostrophe also comes back unchanged in the name.
    EXPECT_EQ(db.scalar("select namecode from aa_housestatus where housestatusid=1").toString(), "O'Neil KZ");
    EXPECT_EQ(count("select maxkey from xt_tablekey where tablename='aa_housestatus'"), 2);
}

// An empty condition matches every row: once the table holds one status, any further insert is
// refused.
TEST_F(Records, AnEmptyDuplicateConditionCountsEveryRow)
{
    EXPECT_EQ(addStatus("a", {}), "");
    EXPECT_EQ(addStatus("b", {}), "状态重复！");
    EXPECT_EQ(count("select count(*) from aa_housestatus"), 1);
}

TEST_F(Records, CodeFlagAppendsTheSchemeCodeAndReloadsTheRow)
{
    MemTable target;
    // Three columns but only two values: the value for tablecode comes from code scheme 5
    // ("SF001"). The reload then fills target with the new row through gChargeItemViewFrom.
    const QString r = InsertRecord({.table = "aa_chargeitem",
                                    .columns = {"name", "price", "tablecode"},
                                    .values = {"物业费", 1.5},
                                    .keyColumn = "chargeitemid",
                                    .duplicate = {"chargeitemid<0"},
                                    .caption = "收费编号",
                                    .codeScheme = 5,
                                    .reload = {&target, gChargeItemViewFrom, "a.*"}});
    EXPECT_EQ(r, "");
    ASSERT_EQ(target.rowCount(), 1);
    EXPECT_EQ(target.fieldText(u"tablecode"), "SF001");
    EXPECT_EQ(target.fieldInt(u"chargeitemid"), 1);
    // a scheme that gives no code fails the insert and writes nothing
    db.exec("update xt_billconfig set startno='' where billconfigid=5");
    // With an empty startno the scheme gives no code, and the insert fails with "保存失败！". Both the
    // row count and maxkey stay at 1, so the failed insert leaves no row and spends no key.
    EXPECT_EQ(InsertRecord({.table = "aa_chargeitem",
                            .columns = {"name", "tablecode"},
                            .values = {"水费"},
                            .keyColumn = "chargeitemid",
                            .duplicate = {"chargeitemid<0"},
                            .caption = "收费编号",
                            .codeScheme = 5}),
              "保存失败！");
    EXPECT_EQ(count("select count(*) from aa_chargeitem"), 1);
    EXPECT_EQ(count("select maxkey from xt_tablekey where tablename='aa_chargeitem'"), 1);
}

// A column name carrying SQL and an unknown table are both refused: aa_house still exists, and
// each refusal adds one error log entry, the first tagged [A_10001].
TEST_F(Records, NamesOutsideTheSchemaAreRefusedAndLogged)
{
    EXPECT_EQ(InsertRecord({.table = "aa_housestatus",
                            .columns = {"name;drop table aa_house"},
                            .values = {"x"},
                            .keyColumn = "housestatusid",
                            .duplicate = {"housestatusid<0"},
                            .caption = "状态"}),
              "保存失败！");
    EXPECT_EQ(InsertRecord({.table = "no_table", .columns = {"name"}, .values = {"x"}, .keyColumn = "id", .caption = "状态"}),
              "保存失败！");
    EXPECT_TRUE(db.hasTable("aa_house"));
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains("[A_10001]"));
}

TEST_F(Records, UpdateChecksExistenceAndDuplicates)
{
    addStatus("空置", {"housestatusid<0"});
    addStatus("已入住", {"housestatusid<0"});
    auto rename = [&](int id, const QString &name) { return renameStatus(id, name); };
    // Existence is checked before duplicates. Id 9 is missing, and renaming id 1 to the name id 2
    // holds is refused.
    EXPECT_EQ(rename(9, "x"), "保存失败！该资料不存在！");
    EXPECT_EQ(rename(1, "已入住"), "保存失败！该资料已存在！");
    EXPECT_EQ(rename(1, "装修中"), "");
    EXPECT_EQ(db.scalar("select name from aa_housestatus where housestatusid=1").toString(), "装修中");
    // keys above the factory styles
    db.exec("insert into pr_printcfg(printcfgid,stylename) values(11,'A'),(12,'B')");
    auto renameStyle = [&](int id, const QString &name) {
        return UpdateRecord({.table = "pr_printcfg",
                             .columns = {"stylename"},
                             .values = {name},
                             .existence = {"printcfgid=?", {id}},
                             .duplicate = {"stylename=? and printcfgid<>?", {name, id}},
                             .where = {"printcfgid=?", {id}}});
    };
    // The same checks on pr_printcfg answer with that table's own messages, and "b" clashes with
    // "B", so the check ignores case here too.
    EXPECT_EQ(renameStyle(13, "C"), "保存失败！该样式不存在！");
    EXPECT_EQ(renameStyle(11, "b"), "保存失败！样式名称重复！");
}

// The checks and the write are one transaction: connections racing to store
// the same name store it once, and two rows renamed to one name at the same
// time never both take it.
TEST_F(Records, RacingConnectionsPassTheChecksOneAtATime)
{
    constexpr int kConnections = 4;
    for (int round = 0; round < 8; ++round) {
        const QString name = QStringLiteral("状态%1").arg(round);
        // Every thread inserts the same name with the same duplicate condition: exactly one stores
        // it and the other three get the duplicate answer.
        const QStringList answers = Race(kConnections, [&](int) { return addStatus(name, {"name=?", {name}}); });
        EXPECT_EQ(count("select count(*) from aa_housestatus where name=?", {name}), 1) << round;
        EXPECT_EQ(answers.count(""), 1) << answers.join('|').toStdString();
        EXPECT_EQ(answers.count("状态重复！"), kConnections - 1) << answers.join('|').toStdString();
    }
    for (int round = 0; round < 8; ++round) {
        const QString name = QStringLiteral("改名%1").arg(round);
        // The four statuses added below take keys first to first+3, because every key here was
        // given out by addStatus, so thread i renames a row of its own.
        const int first = count("select max(housestatusid) from aa_housestatus") + 1;
        for (int i = 0; i < kConnections; ++i)
            addStatus(QStringLiteral("旧%1-%2").arg(round).arg(i), {"housestatusid<0"});
        const QStringList answers = Race(kConnections, [&](int i) { return renameStatus(first + i, name); });
        EXPECT_EQ(count("select count(*) from aa_housestatus where name=?", {name}), 1) << round;
        EXPECT_EQ(answers.count(""), 1) << answers.join('|').toStdString();
        EXPECT_EQ(answers.count("保存失败！该资料已存在！"), kConnections - 1) << answers.join('|').toStdString();
    }
}

// The row went away between the existence check and the update (here: the
// update's condition finds none): nothing changed, so nothing looks saved.
TEST_F(Records, AnUpdateThatChangesNoRowFails)
{
    addStatus("空置", {"housestatusid<0"});
    // Existence passes on row 1, but the update's condition, row 2, matches nothing; the save
    // still fails as if the row were missing and row 1 keeps its name.
    const QString answer = UpdateRecord({.table = "aa_housestatus",
                                         .columns = {"name"},
                                         .values = {"装修中"},
                                         .existence = {"housestatusid=1"},
                                         .duplicate = {"housestatusid<0"},
                                         .where = {"housestatusid=2"}});
    EXPECT_EQ(answer, "保存失败！该资料不存在！");
    EXPECT_EQ(db.scalar("select name from aa_housestatus").toString(), "空置");
}

TEST_F(Records, UpdateReloadsTheChangedRow)
{
    addStatus("空置", {"housestatusid<0"});
    MemTable t;
    EXPECT_EQ(UpdateRecord({.table = "aa_housestatus",
                            .columns = {"useflag"},
                            .values = {1},
                            .existence = {"housestatusid=1"},
                            .duplicate = {"housestatusid<0"},
                            .where = {"housestatusid=1"},
                            .keyColumn = "housestatusid",
                            .reload = {&t, "aa_housestatus", "*"}}),
              "");
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.fieldInt(u"useflag"), 1);
}

TEST_F(Records, DeletingAHouseChecksReceiptsAndTakesItsChargeItems)
{
    db.exec("insert into aa_house(houseid,tablecode,name) values(7,'A7','x'),(8,'A8','y')");
    db.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid) values(1,7,1),(2,8,1),(3,8,2)");
    db.exec("insert into ss_sale(saleid,houseid,billcode) values(1,7,'SK1')");
    // House 7 is named by a receipt in ss_sale, so it is refused and its charge item stays. House
    // 8 goes, and so do both of its aa_housechargeitem rows.
    EXPECT_EQ(DeleteRecords("aa_house", {"houseid=?", {7}}), "该业主信息已被单据引用，不能删除！");
    EXPECT_EQ(count("select count(*) from aa_house where houseid=7"), 1);
    EXPECT_EQ(count("select count(*) from aa_housechargeitem where houseid=7"), 1);
    EXPECT_EQ(DeleteRecords("aa_house", {"houseid=?", {8}}), "");
    EXPECT_EQ(count("select count(*) from aa_house where houseid=8"), 0);
    EXPECT_EQ(count("select count(*) from aa_housechargeitem where houseid=8"), 0);
    EXPECT_TRUE(fx.errorLogEntries().isEmpty()); // refusals are not logged
}

TEST_F(Records, DeletingAChargeItemChecksHousesAndReceiptLines)
{
    db.exec("insert into aa_chargeitem(chargeitemid,tablecode,name) values(1,'SF1','a'),(2,'SF2','b'),(3,'SF3','c')");
    db.exec("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid) values(1,1,1)");
    db.exec("insert into ss_saledetail(saledetailid,saleid,chargeitemid) values(1,1,2)");
    // The refusal message names the table that refers to the item: aa_housechargeitem for item 1,
    // ss_saledetail for item 2.
    EXPECT_EQ(DeleteRecords("aa_chargeitem", {"chargeitemid=?", {1}}), "该收费项目已被业主固定收费项目引用，不能删除！");
    EXPECT_EQ(DeleteRecords("aa_chargeitem", {"chargeitemid=?", {2}}), "该收费项目已被单据收费明细引用，不能删除！");
    EXPECT_EQ(DeleteRecords("aa_chargeitem", {"chargeitemid=?", {3}}), "");
    EXPECT_EQ(count("select count(*) from aa_chargeitem"), 2);
}

TEST_F(Records, EmptyConditionsRefuseHousesButClearOtherTables)
{
    db.exec("insert into aa_house(houseid,tablecode,name) values(1,'A1','x')");
    db.exec("insert into aa_phrase(phraseid,name) values(1,'a'),(2,'b')");
    // An empty condition deletes nothing from aa_house and fails, but clears every row of
    // aa_phrase.
    EXPECT_EQ(DeleteRecords("aa_house", {}), "删除失败！");
    EXPECT_EQ(count("select count(*) from aa_house"), 1);
    EXPECT_EQ(DeleteRecords("aa_phrase", {}), "");
    EXPECT_EQ(count("select count(*) from aa_phrase"), 0);
}

// Deleted staff take their rights with them, in the same transaction, so a
// later employee who gets the same key inherits nothing.
TEST_F(Records, DeletingStaffDeletesTheirRights)
{
    db.exec("insert into aa_staff(staffid,tablecode,name) values(7,'YG7','a'),(8,'YG8','b'),(9,'YG9','c')");
    db.exec("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values"
            "(1,7,'0100101'),(2,7,'0100102'),(3,8,'0100101'),(4,9,'0100101')");
    EXPECT_EQ(DeleteRecords("aa_staff", {"staffid=?", {7}}), "");
    EXPECT_EQ(db.scalar("select group_concat(staffid) from (select staffid from xt_authoritydetail order by 1)").toString(),
              "8,9");
    // a delete that fails keeps the rights as well
    db.execScript("create trigger keep_staff before delete on aa_staff when old.staffid=8 "
                  "begin select raise(abort,'kept'); end");
    // The trigger aborts only on staff 8, yet the whole delete fails and the rights of staff 9
    // stay too, so rows and rights go together or not at all.
    EXPECT_EQ(DeleteRecords("aa_staff", {"staffid in (8,9)"}), "删除失败！");
    EXPECT_EQ(count("select count(*) from xt_authoritydetail where staffid in (8,9)"), 2);
    db.execScript("drop trigger keep_staff");
    EXPECT_EQ(DeleteRecords("aa_staff", {"staffid in (8,9)"}), "");
    EXPECT_EQ(count("select count(*) from xt_authoritydetail"), 0);
    EXPECT_EQ(count("select count(*) from aa_staff where staffid=1"), 1); // the administrator stays
}

TEST(NameCode, PinyinInitialsOfTheName)
{
    EXPECT_EQ(MakeNameCode(""), "");
    EXPECT_EQ(MakeNameCode("物业A1"), "WYA1");
}
