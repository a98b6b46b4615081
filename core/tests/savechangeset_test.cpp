/*
 * Tests the save engine, which writes a ChangeSet (a master row plus numbered detail inserts,
 * edits and deletes) in one transaction, and the builder that turns a MemTable's cached changes
 * into those detail rows. The SaveEngine fixture adds a payments table, publishes an operator
 * other than the one handed to saves, and loads lines and payments into cached-update MemTables.
 * Tests edit those tables, attach them with AddDetailTableToChangeSet and save. The destructor
 * clears the recompute and SMS hooks and the operator so none reaches the next test. The
 * ChangeSetBuilder tests need no database.
 */
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/save/changeset.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// A receipt with two detail tables: its lines and, for the test, a table of
// payments that links to the receipt the same way.
class SaveEngine : public ::testing::Test {
protected:
    SaveEngine() : db(fx.data())
    {
        // paykind may not be null. AFailingDetailStatementLeavesNothing relies on this to make one
        // detail insert fail in the middle of a save.
        db.execScript("create table ss_salepay(salepayid integer primary key, saleid integer, "
                      "paykind text collate nocase not null, amt real default 0)");
        // the engine logs the operator it is handed, not the logged-in one
        OperatorInfo someoneElse;
        someoneElse.name = "someone else";
        PublishOperator(someoneElse);
    }
    ~SaveEngine() override
    {
        // Tests install hooks that throw. Without resetting them to empty handlers here, they
        // would stay installed for the next test.
        SetUpdateHouseChargeItemStateHandler({});
        SetQueueReceiptSmsHandler({});
        PublishOperator({});
    }

    // The master of a receipt change set.
    ChangeSet receipt(int updateflag, qint64 saleid, const QString &code)
    {
        // updateflag becomes the master write: 1 inserts a new receipt, 2 updates it, and 0 writes
        // no master statement at all, as the tests below show. Scheme 4 numbers the receipt when
        // code is empty. The five pairs fix the master column order billdate, houseid, op_name,
        // totalamt, m_remark, which LinesOnlyWriteNoMasterStatement depends on when it replaces
        // the values.
        ChangeSet cs;
        cs.kind = ChangeSetKind::Bill;
        cs.billFlag = BillFlag::Receipt;
        cs.write = MasterWrite(updateflag);
        cs.table = "ss_sale";
        AddJsonPair(cs, "billdate", QDate(2024, 3, 5));
        AddJsonPair(cs, "houseid", 7);
        AddJsonPair(cs, "op_name", "O'Hara");
        AddJsonPair(cs, "totalamt", 150.5);
        AddJsonPair(cs, "m_remark", "备注'");
        cs.keyColumn = "saleid";
        cs.key = saleid;
        cs.code = code;
        cs.scheme = 4;
        return cs;
    }
    // The receipt's lines and payments as the entry window holds them.
    void load(qint64 saleid)
    {
        // Cached updates keep each edit in the table's change log, which AddDetailTableToChangeSet
        // reads. With saleid 0 no row matches, so load(0) gives empty tables that still have the
        // columns of a new receipt.
        lines.setCachedUpdates(true);
        pays.setCachedUpdates(true);
        // The joined by_chargeitemname column only shows the item's name; the builder never writes
        // columns named by_.
        OpenQueryToMemTable(lines, kQueryAll, "ss_saledetail a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid",
                            "a.*,b.name as by_chargeitemname", "a.saledetailid", 1, "a.saleid=?", {saleid});
        OpenQueryToMemTable(pays, kQueryAll, "ss_salepay", "*", "salepayid", 1, "saleid=?", {saleid});
    }
    // enddate is passed as text, as a QDate or as null; TypedValuesAreStoredAsTheirJsonFormIs
    // shows that both forms are stored as the same date text.
    void addLine(int item, const QVariant &enddate, double amt, const QString &remark)
    {
        lines.append();
        lines.setFieldValue(u"chargeitemid", item);
        lines.setFieldValue(u"enddate", enddate);
        lines.setFieldValue(u"amt", amt);
        lines.setFieldValue(u"d_remark", remark);
        lines.post();
    }
    void addPay(const QString &kind, double amt)
    {
        pays.append();
        pays.setFieldValue(u"paykind", kind);
        pays.setFieldValue(u"amt", amt);
        pays.post();
    }
    QJsonObject save(const ChangeSet &cs)
    {
        // The reply is turned into JSON so tests read msg, m_pkid and m_billcode as a sender
        // would.
        const QJsonObject reply = SaveChangeSet(cs, op).toJson();
        ClearChangeLists();
        return reply;
    }
    // Returns the raw QVariant so tests can tell a stored null (invalid) from empty text.
    QVariant one(const QString &sql, const QList<QVariant> &params = {}) { return db.scalar(sql, params); }
    int count(const QString &table) { return one("select count(*) from " + table).toInt(); }

    // A new receipt with two lines and three payments.
    QJsonObject saveNewReceipt()
    {
        load(0);
        addLine(1, "2024-03-31", 100, "物业费");
        addLine(2, QDate(2024, 4, 30), 50.5, "水费");
        addPay("现金", 100);
        addPay("微信", 40);
        addPay("支付宝", 10.5);
        ChangeSet cs = receipt(1, 0, "");
        AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
        AddDetailTableToChangeSet(pays, cs, 1, "ss_salepay", "salepayid");
        return save(cs);
    }

    FixtureDb fx;
    SqlConnection db;
    MemTable lines, pays;
    // Every save in this fixture gets this snapshot with id 3. Its name has an apostrophe, and it
    // reaches xt_log exactly as given.
    const OperatorSnapshot op{3, "O'Hara", {}, {}};
};

} // namespace

TEST_F(SaveEngine, ANewReceiptSavesMasterLinesAndLogInOneGo)
{
    const QJsonObject reply = saveNewReceipt();
    EXPECT_EQ(reply.value("msg").toString(), "");
    // The new master takes key 1. An empty code is numbered "SK" plus the current date as yyyyMMdd
    // and something after it, so the check compares only the prefix.
    EXPECT_EQ(reply.value("m_pkid").toInteger(), 1);
    const QString code = reply.value("m_billcode").toString();
    EXPECT_TRUE(code.startsWith("SK" + QDate::currentDate().toString("yyyyMMdd")));
    EXPECT_EQ(one("select billcode from ss_sale where saleid=1").toString(), code);
    EXPECT_EQ(one("select m_remark from ss_sale where saleid=1").toString(), "备注'");
    // billstate, printqty and dj_smsqty all start at 0 on a new receipt, so their sum is 0.
    EXPECT_EQ(one("select billstate+printqty+dj_smsqty from ss_sale").toInt(), 0);
    // The lines never set saleid, yet each detail row gets its own key from 1 and the new master's
    // key 1, in both tables.
    EXPECT_EQ(one("select group_concat(saledetailid||':'||saleid) from ss_saledetail").toString(), "1:1,2:1");
    EXPECT_EQ(one("select group_concat(salepayid||':'||saleid) from ss_salepay").toString(), "1:1,2:1,3:1");
    EXPECT_EQ(one("select enddate from ss_saledetail where saledetailid=2").toString(), "2024-04-30");
    // The log row carries the operator handed to the save, not the published one, with billid 1
    // and logflag 0.
    EXPECT_EQ(one("select opcontent||'|'||op_name||'|'||billcode||'|'||billid||'|'||logflag from xt_log").toString(),
              "【新增】单据|O'Hara|" + code + "|1|0");
}

// Row entries are numbered across the whole change set, not per table: the two lines are
// insertdata0 and insertdata1 and the three payments insertdata2 to insertdata4. The counts, such
// as insertcnt1, are kept per table index.
TEST_F(SaveEngine, DetailRowNumbersRunOnAcrossTables)
{
    load(0);
    addLine(1, QVariant(), 1, "a");
    addLine(1, QVariant(), 2, "b");
    addPay("现金", 1);
    addPay("现金", 2);
    addPay("现金", 3);
    ChangeSet cs = receipt(1, 0, "");
    AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
    AddDetailTableToChangeSet(pays, cs, 1, "ss_salepay", "salepayid");
    const QJsonObject json = cs.toJson();
    for (int n = 0; n < 5; ++n)
        EXPECT_TRUE(json.contains(QString("insertdata%1").arg(n))) << n;
    EXPECT_FALSE(json.contains("insertdata5"));
    EXPECT_EQ(json.value("insertcnt1").toInt(), 3);
    EXPECT_EQ(json.value("editcnt0").toInt(), 0);
    EXPECT_EQ(json.value("delcnt1").toInt(), 0);
    // a new change set starts again at 0
    ChangeSet next = receipt(1, 0, "");
    // Numbering depends on the change set, not on the table index: attached as table 0 of a fresh
    // set, the three payments become insertdata0 to insertdata2.
    AddDetailTableToChangeSet(pays, next, 0, "ss_salepay", "salepayid");
    EXPECT_TRUE(next.toJson().contains("insertdata0"));
    EXPECT_FALSE(next.toJson().contains("insertdata3"));
}

TEST_F(SaveEngine, AModifiedReceiptLogsEachKindOfChange)
{
    const QString code = saveNewReceipt().value("m_billcode").toString();
    load(1);
    ASSERT_EQ(lines.rowCount(), 2);
    lines.first();
    lines.deleteRow(); // line 1
    lines.first();     // line 2: its date and remark cleared
    lines.setFieldValue(u"enddate", QVariant());
    lines.setFieldValue(u"d_remark", QString());
    lines.post();
    pays.first();
    pays.setFieldValue(u"amt", 99.0);
    pays.post();
    addPay("银行", 1);
    ChangeSet cs = receipt(2, 1, code);
    AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
    AddDetailTableToChangeSet(pays, cs, 1, "ss_salepay", "salepayid");
    EXPECT_TRUE(cs.toJson().contains("editdata1")); // the payment's edit follows the line's
    EXPECT_TRUE(cs.toJson().contains("insertdata0"));
    const QJsonObject reply = save(cs);
    EXPECT_EQ(reply.value("msg").toString(), "");
    EXPECT_EQ(reply.value("m_pkid").toInteger(), 1);
    EXPECT_EQ(count("ss_saledetail"), 1);
    // A cleared date is stored as null, but a cleared remark is stored as empty text, not null.
    EXPECT_FALSE(one("select enddate from ss_saledetail where saledetailid=2").isValid()); // cleared, not kept
    EXPECT_EQ(one("select d_remark is null from ss_saledetail where saledetailid=2").toInt(), 0);
    EXPECT_EQ(one("select d_remark from ss_saledetail where saledetailid=2").toString(), "");
    EXPECT_EQ(one("select amt from ss_salepay where salepayid=1").toDouble(), 99.0);
    // The added payment takes the next key, 4, and the existing receipt's key as its saleid.
    EXPECT_EQ(one("select saleid from ss_salepay where salepayid=4").toInt(), 1);
    // The log names each kind of change once, in a fixed order, whatever the order of the edits.
    EXPECT_EQ(one("select opcontent from xt_log where logid=2").toString(),
              "【修改】主单据、【删除】明细、【新增】明细、【修改】明细");
}

TEST_F(SaveEngine, TheRecomputeHearsTheItemsOfDeletedAndChangedLines)
{
    QList<qint64> heard;
    SetUpdateHouseChargeItemStateHandler(
        [&](SqlConnection &, qint64, const QList<qint64> &former) { heard = former; });
    const QString code = saveNewReceipt().value("m_billcode").toString();
    load(1);
    addLine(3, "2024-05-31", 10, "电费");
    ChangeSet added = receipt(0, 1, code);
    AddDetailTableToChangeSet(lines, added, 0, "ss_saledetail", "saledetailid");
    ASSERT_EQ(save(added).value("msg").toString(), "");
    // An insert-only save passes an empty list, because new lines had no item before.
    EXPECT_TRUE(heard.isEmpty()); // inserted lines carried nothing before

    load(1);
    ASSERT_EQ(lines.rowCount(), 3);
    lines.first();
    lines.deleteRow();                              // item 1 goes
    lines.setFieldValue(u"chargeitemid", 5);        // item 2 becomes item 5
    lines.post();
    lines.last();
    lines.setFieldValue(u"d_remark", QString("x")); // item 3 stays item 3
    lines.post();
    ChangeSet cs = receipt(0, 1, code);
    AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
    ASSERT_EQ(save(cs).value("msg").toString(), "");
    EXPECT_EQ(heard, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(one("select chargeitemid from ss_saledetail where saledetailid=2").toInt(), 5);
}

TEST_F(SaveEngine, LinesOnlyWriteNoMasterStatement)
{
    const QString code = saveNewReceipt().value("m_billcode").toString();
    db.exec("update ss_sale set m_remark='kept' where saleid=1");
    load(1);
    lines.first();
    lines.setFieldValue(u"amt", 7.0);
    lines.post();
    ChangeSet cs = receipt(0, 1, code);
    // Values are set, but with updateflag 0 no master statement runs: m_remark keeps "kept" and
    // the log names only the detail edit.
    cs.values = {"2000-01-01", 0, "x", 0, "overwritten?"};
    AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
    EXPECT_EQ(save(cs).value("msg").toString(), "");
    EXPECT_EQ(one("select m_remark from ss_sale").toString(), "kept");
    EXPECT_EQ(one("select opcontent from xt_log where logid=2").toString(), "【修改】明细");
}

TEST_F(SaveEngine, SettingsLogTheNumberingWordsWithoutABill)
{
    MemTable options, schemes;
    options.setCachedUpdates(true);
    schemes.setCachedUpdates(true);
    // typeflag=0 restricts the options loaded to that group; the test then edits the pagesize row
    // in it.
    OpenQueryToMemTable(options, kQueryAll, "xt_accountset", "*", "accountsetid", 1, "typeflag=0");
    OpenQueryToMemTable(schemes, kQueryAll, "xt_billconfig", "*", "billconfigid", 1, "");
    ASSERT_TRUE(options.locate(u"cfgkey", "pagesize"));
    options.setFieldValue(u"cfgvalues", "50");
    options.post();
    ASSERT_TRUE(schemes.locate(u"billconfigid", 4));
    schemes.setFieldValue(u"billmark", "RC");
    schemes.setFieldValue(u"notype", false);
    schemes.post();
    // A settings change set has no master table, key or code; it has only two detail tables, which
    // the log names together.
    ChangeSet cs;
    cs.kind = ChangeSetKind::Bill;
    cs.billFlag = BillFlag::Settings;
    cs.write = MasterWrite::None;
    AddDetailTableToChangeSet(options, cs, 0, "xt_accountset", "accountsetid");
    AddDetailTableToChangeSet(schemes, cs, 1, "xt_billconfig", "billconfigid");
    EXPECT_EQ(save(cs).value("msg").toString(), "");
    EXPECT_EQ(one("select cfgvalues from xt_accountset where cfgkey='pagesize'").toString(), "50");
    // notype false is stored as 0.
    EXPECT_EQ(one("select billmark||notype from xt_billconfig where billconfigid=4").toString(), "RC0");
    // With no bill, the log row has billid 0, an empty billcode and logflag 100.
    EXPECT_EQ(one("select opcontent||'|'||billid||'|'||billcode||'|'||logflag from xt_log").toString(),
              "【修改】系统设置、编号设置|0||100");
}

namespace {
ChangeSet House(int updateflag, qint64 id, const QString &code, const QString &name)
{
    // A house is master data numbered by scheme 1. tablecode is written as a column only when
    // updating; on an insert (updateflag 1) the code travels in cs.code. The duplicate check on
    // tablecode is set only when a code is given.
    ChangeSet cs;
    cs.kind = ChangeSetKind::MasterData;
    cs.billFlag = BillFlag::House;
    cs.write = MasterWrite(updateflag);
    cs.table = "aa_house";
    AddJsonPair(cs, "name", name);
    if (updateflag != 1)
        AddJsonPair(cs, "tablecode", code);
    cs.keyColumn = "houseid";
    cs.key = id;
    cs.code = code;
    cs.scheme = 1;
    if (!code.isEmpty())
        cs.duplicateCheck = {{"tablecode", code}};
    return cs;
}
} // namespace

TEST_F(SaveEngine, DuplicateHouseNumberIsRefusedAndNothingWritten)
{
    // The refusal below depends on this first house holding "A101".
    EXPECT_EQ(save(House(1, 0, "A101", "张三")).value("msg").toString(), "");
    const int keys = one("select maxkey from xt_tablekey where tablename='aa_house'").toInt();
    // "a101" clashes with "A101", so the house number check ignores case. The refusal returns key
    // 0, spends no key from xt_tablekey and adds no error log entry.
    const QJsonObject reply = save(House(1, 0, "a101", "李四"));
    EXPECT_EQ(reply.value("msg").toString(), "门牌号重复！");
    EXPECT_EQ(reply.value("m_pkid").toInteger(), 0);
    EXPECT_EQ(count("aa_house"), 1);
    EXPECT_EQ(one("select maxkey from xt_tablekey where tablename='aa_house'").toInt(), keys);
    EXPECT_EQ(count("xt_log"), 0); // master data writes no log row
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
    // the house itself keeps its number, also when only its case changes
    EXPECT_EQ(save(House(2, 1, "a101", "张三丰")).value("msg").toString(), "");
    EXPECT_EQ(one("select tablecode||name from aa_house").toString(), "a101张三丰");
    // an empty code takes the house scheme
    EXPECT_EQ(save(House(1, 0, "", "王五")).value("m_billcode").toString(), "00102");
}

TEST_F(SaveEngine, UpdatingARecordThatIsGoneFails)
{
    // Updating key 42, which no row has, is refused before anything is written.
    EXPECT_EQ(save(House(2, 42, "B1", "x")).value("msg").toString(), "保存失败！该资料不存在！");
}

TEST_F(SaveEngine, AFailingDetailStatementLeavesNothing)
{
    load(0);
    addLine(1, "2024-03-31", 100, "物业费");
    pays.append();
    // The payment is given no paykind, so its insert fails after the master and lines have been
    // written in the same save.
    pays.setFieldValue(u"amt", 5.0); // paykind may not be null
    pays.post();
    ChangeSet cs = receipt(1, 0, "");
    AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
    AddDetailTableToChangeSet(pays, cs, 1, "ss_salepay", "salepayid");
    const QJsonObject reply = save(cs);
    // The whole transaction is undone: no rows and no xt_tablekey entries for these tables remain.
    // The reply still carries the number the receipt would have had, and one error log entry
    // tagged [B_10000] is written.
    EXPECT_EQ(reply.value("msg").toString(), "保存失败！");
    EXPECT_EQ(reply.value("m_pkid").toInteger(), 0);
    EXPECT_FALSE(reply.value("m_billcode").toString().isEmpty()); // the number it would have had
    for (const char *t : {"ss_sale", "ss_saledetail", "ss_salepay", "xt_log"})
        EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(one("select count(*) from xt_tablekey where tablename in ('ss_sale','ss_saledetail','xt_log')").toInt(), 0);
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[B_10000]"));
}

TEST_F(SaveEngine, NamesOutsideTheSchemaFailTheSave)
{
    ChangeSet bad = receipt(1, 0, "X1");
    // An injected table name, an injected column name and an unknown detail column in xt_log each
    // fail the save, and no receipt is stored.
    bad.table = "ss_sale(billcode) values('x');--";
    EXPECT_EQ(save(bad).value("msg").toString(), "保存失败！");
    ChangeSet badColumn = receipt(1, 0, "X1");
    badColumn.columns = {"billdate", "houseid", "op_name", "totalamt", "m_remark=1--"};
    EXPECT_EQ(save(badColumn).value("msg").toString(), "保存失败！");
    ChangeSet badDetail = receipt(1, 0, "X1");
    // A detail insert holds its columns, its values and the key column, the same three parts as
    // its JSON array [[columns],[values],"key"].
    badDetail.details = {{.table = "xt_log", .inserts = {{{"nosuch"}, {1}, "logid"}}}};
    EXPECT_EQ(save(badDetail).value("msg").toString(), "保存失败！");
    EXPECT_EQ(count("ss_sale"), 0);
}

// The JSON form as senders send it: a key of the wrong type refuses the
// whole change set (logged) and writes nothing, instead of being read as
// empty. A string in place of the duplicate condition would otherwise skip
// the check and store a second A101.
TEST_F(SaveEngine, AWronglyTypedKeyIsRefusedAndWritesNothing)
{
    ASSERT_EQ(save(House(1, 0, "A101", "张三")).value("msg").toString(), "");
    const int housesBefore = count("aa_house");
    const QString keysBefore = one("select group_concat(tablename||maxkey) from xt_tablekey").toString();
    load(0);
    addLine(1, "2024-03-31", 100, "物业费");
    ChangeSet withLine = receipt(1, 0, "");
    AddDetailTableToChangeSet(lines, withLine, 0, "ss_saledetail", "saledetailid");
    const QJsonObject sale = withLine.toJson();
    const QJsonObject house = House(1, 0, "A101", "李四").toJson();
    struct Case {
        const char *key;
        QJsonValue value;
        // base refers to the locals sale and house declared above, which outlive the array.
        const QJsonObject &base;
    } cases[] = {
        {"m_checkfld", "tablecode='A101'", house},
        {"m_checkfld", QJsonArray{"tablecode", "A101"}, house},
        {"m_checkfld", QJsonObject{{"tablecode", QJsonArray{"A101"}}}, house},
        {"m_fldname", "billdate,houseid,op_name,totalamt,m_remark", sale},
        {"m_fldname", QJsonArray{"billdate", 7, "op_name", "totalamt", "m_remark"}, sale},
        {"m_fldname", QJsonValue(), sale},
        {"m_content", "'2024-03-05',7,'x',1,''", sale},
        {"m_content", QJsonArray{"2024-03-05", QJsonObject{}, "x", 1, ""}, sale},
        {"m_content", QJsonArray{"2024-03-05"}, sale},
        {"m_pkid", "new", sale},
        {"m_pkid", 1.5, sale},
        {"m_tbname", 5, sale},
        {"m_billcodde", QJsonArray{}, sale},
        {"updateflag", true, sale},
        {"d_tbcnt", "many", sale},
        {"insertcnt0", 1e12, sale},
        {"detailtbname0", QJsonValue(), sale},
        {"insertdata0", "chargeitemid,amt", sale},
        {"insertdata0", QJsonArray{QJsonArray{"chargeitemid"}, QJsonArray{1}}, sale},
        {"insertdata0", QJsonArray{QJsonArray{"chargeitemid"}, QJsonArray{1, 2}, "saledetailid"}, sale},
        {"insertdata0", QJsonArray{"chargeitemid", QJsonArray{1}, "saledetailid"}, sale},
    };
    // Every refused case adds exactly one error log entry, and the opening house save added none,
    // so after case k the log holds k entries.
    int logged = 0;
    for (const Case &c : cases) {
        // Each case changes a single key of an otherwise valid change set, so the refusal can only
        // come from that key's type.
        QJsonObject json = c.base;
        json.insert(QString::fromLatin1(c.key), c.value);
        const QJsonObject reply = SaveChangeSet(json, op);
        EXPECT_EQ(reply.value("msg").toString(), "保存失败！") << c.key;
        EXPECT_EQ(reply.value("m_pkid").toInteger(), 0) << c.key;
        EXPECT_EQ(count("aa_house"), housesBefore) << c.key;
        EXPECT_EQ(count("ss_sale") + count("ss_saledetail") + count("xt_log"), 0) << c.key;
        EXPECT_EQ(one("select group_concat(tablename||maxkey) from xt_tablekey").toString(), keysBefore) << c.key;
        const QStringList log = fx.errorLogEntries();
        ASSERT_EQ(log.size(), ++logged) << c.key;
        EXPECT_TRUE(log.last().contains("[B_10000]")) << c.key;
        // The log entry names the key that broke the change set.
        EXPECT_TRUE(log.last().contains(QString::fromLatin1(c.key))) << log.last().toStdString();
    }
    // the same forms, rightly typed, save
    EXPECT_EQ(SaveChangeSet(sale, op).value("msg").toString(), "");
    EXPECT_EQ(SaveChangeSet(house, op).value("msg").toString(), "门牌号重复！");
}

// What the typed value writes as JSON reads back to the same save: flags as
// texts or numbers, the kept key m_billcodde, row numbers across tables.
TEST_F(SaveEngine, TheJsonFormReadsBackToTheSameChangeSet)
{
    load(0);
    addLine(1, "2024-03-31", 100, "物业费");
    addPay("现金", 100);
    ChangeSet cs = receipt(1, 0, "SK1");
    AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
    AddDetailTableToChangeSet(pays, cs, 1, "ss_salepay", "salepayid");
    QJsonObject json = cs.toJson();
    // The JSON form keeps the key spelled m_billcodde, and a detail insert's third entry is its
    // key column's name.
    EXPECT_EQ(json.value("m_billcodde").toString(), "SK1");
    EXPECT_EQ(json.value("insertdata1").toArray().at(2).toString(), "salepayid");
    json.insert("modalflag", 1); // a number in place of the text
    json.insert("m_pkid", "0");  // a text in place of the number
    // A number where a text is expected, and a text where a number is expected, both read back to
    // the same change set.
    const ChangeSet back = ReadChangeSet(json);
    EXPECT_EQ(back.toJson(), cs.toJson());
    EXPECT_EQ(back.details.size(), 2);
    EXPECT_EQ(back.details[1].inserts.size(), 1);
    const QJsonObject reply = SaveChangeSet(json, op);
    EXPECT_EQ(reply.value("msg").toString(), "");
    EXPECT_EQ(reply.value("m_billcode").toString(), "SK1");
    EXPECT_EQ(one("select group_concat(saleid) from ss_salepay").toString(), "1");
    // a row entry that is missing is skipped; its number is spent
    ChangeSet two = receipt(1, 0, "SK2");
    AddDetailTableToChangeSet(lines, two, 0, "ss_saledetail", "saledetailid");
    AddDetailTableToChangeSet(pays, two, 1, "ss_salepay", "salepayid");
    QJsonObject gap = two.toJson();
    // Without insertdata0 the payment is still read from insertdata1: the numbers do not close up,
    // so a missing entry costs only its own row.
    gap.remove("insertdata0");
    const ChangeSet read = ReadChangeSet(gap);
    EXPECT_TRUE(read.details[0].inserts.isEmpty());
    EXPECT_EQ(read.details[1].inserts.size(), 1);
}

// The engine binds the typed values of a change set as it binds those of
// its JSON form: the same storage classes and bytes for whole and
// fractional numbers, yes/no, dates, quotes and Chinese texts, and null.
TEST_F(SaveEngine, TypedValuesAreStoredAsTheirJsonFormIs)
{
    // The same receipt is built twice: one copy is saved as a typed ChangeSet and the other
    // through its JSON form. A null cnamt and a true billsource are added to cover null and yes/no
    // values.
    const auto build = [this](const QString &code) {
        load(0);
        addLine(1, "2024-03-31", 100, "物业费");
        addLine(2, QVariant(), 50.25, "O'Neil");
        ChangeSet cs = receipt(1, 0, code);
        AddJsonPair(cs, "cnamt", QVariant());
        AddJsonPair(cs, "billsource", true);
        AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
        return cs;
    };
    EXPECT_EQ(save(build("SK1")).value("msg").toString(), "");
    EXPECT_EQ(SaveChangeSet(build("SK2").toJson(), op).value("msg").toString(), "");
    const auto stored = [this](const QString &code) {
        // The storage class and quoted value of every master and line value are joined and sorted,
        // so the two saves can be compared byte for byte.
        return one("select group_concat(v,'|') from (select typeof(billdate)||quote(billdate)||typeof(houseid)||"
                   "quote(houseid)||quote(op_name)||typeof(totalamt)||quote(totalamt)||quote(m_remark)||"
                   "quote(cnamt)||typeof(billsource)||quote(billsource) as v from ss_sale where billcode=? union all "
                   "select typeof(a.amt)||quote(a.amt)||quote(a.enddate)||quote(a.d_remark)||typeof(a.chargeitemid) "
                   "from ss_saledetail a join ss_sale b on a.saleid=b.saleid where b.billcode=? order by 1)",
                   {code, code})
            .toString();
    };
    const QString typed = stored("SK1");
    EXPECT_EQ(typed, stored("SK2"));
    // Read left to right: a text date, an integer house, the apostrophe doubled inside the quoted
    // texts, a real total, a NULL cnamt and true stored as integer 1.
    EXPECT_TRUE(typed.contains("text'2024-03-05'integer7'O''Hara'real150.5'备注'''NULLinteger1")) << typed.toStdString();
    // The whole amount 100 is stored as the real 100.0, and the line's key is an integer.
    EXPECT_TRUE(typed.contains("real100.0'2024-03-31''物业费'integer")) << typed.toStdString();
    EXPECT_TRUE(typed.contains("real50.25NULL'O''Neil'integer")) << typed.toStdString();
}

TEST_F(SaveEngine, NoCodeFromTheSchemeFailsTheSave)
{
    // Without scheme 4 an empty code cannot be filled, so the save fails and stores nothing.
    db.exec("delete from xt_billconfig where billconfigid=4");
    load(0);
    addLine(1, "2024-03-31", 100, "物业费");
    ChangeSet cs = receipt(1, 0, "");
    AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
    EXPECT_EQ(save(cs).value("msg").toString(), "保存失败！");
    EXPECT_EQ(count("ss_sale"), 0);
}

// A number the program proposed is replaced by the scheme's next one when
// it is stored meanwhile; a typed number, or a proposal still free, is
// stored as sent.
TEST_F(SaveEngine, AProposedNumberAlreadyStoredIsReplacedByTheNextOne)
{
    // The number the scheme gave is reused below, both as a proposal and as a typed number.
    const QString first = saveNewReceipt().value("m_billcode").toString(); // numbered by the scheme
    ASSERT_FALSE(first.isEmpty());
    struct Case {
        const char *name;
        QString code;
        bool proposed;
        bool keptAsSent;
    };
    // Only a proposal that is already stored is replaced. A typed number that is already stored is
    // saved as sent, so the third case leaves two receipts with the same billcode.
    const Case cases[] = {
        {"proposal already stored", first, true, false},
        {"proposal still free", "SK-FREE", true, true},
        {"typed number already stored", first, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(0);
        addLine(1, "2024-03-31", 100, "物业费");
        ChangeSet cs = receipt(1, 0, c.code);
        cs.codeProposed = c.proposed;
        AddDetailTableToChangeSet(lines, cs, 0, "ss_saledetail", "saledetailid");
        // through the senders' JSON form, where the mark travels as m_billcodeauto
        const QJsonObject json = cs.toJson();
        // The proposal mark travels as "1", and as an empty text when the number was typed.
        EXPECT_EQ(json.value("m_billcodeauto").toString(), c.proposed ? "1" : "");
        const QJsonObject reply = SaveChangeSet(json, op);
        ASSERT_EQ(reply.value("msg").toString(), "");
        const QString stored =
            one("select billcode from ss_sale where saleid=?", {reply.value("m_pkid").toInteger()}).toString();
        // The reply reports the number actually stored, including a replaced one.
        EXPECT_EQ(stored, reply.value("m_billcode").toString());
        if (c.keptAsSent) {
            EXPECT_EQ(stored, c.code);
        } else {
            EXPECT_NE(stored, c.code);
            EXPECT_TRUE(stored.startsWith("SK" + QDate::currentDate().toString("yyyyMMdd"))) << stored.toStdString();
            EXPECT_EQ(one("select count(*) from ss_sale where billcode=?", {stored}).toInt(), 1);
            // the log row names the number used
            EXPECT_EQ(one("select count(*) from xt_log where billcode=?", {stored}).toInt(), 1);
        }
    }
    // A change set that is not marked as proposed reads back unmarked.
    EXPECT_FALSE(ReadChangeSet(receipt(1, 0, "SK1").toJson()).codeProposed);
}

TEST_F(SaveEngine, AFailingRecomputeFailsTheWholeSave)
{
    qint64 seen = 0;
    // The handler runs inside the save's transaction: it sees the two new lines and changes
    // aa_house before it throws.
    SetUpdateHouseChargeItemStateHandler([&](SqlConnection &conn, qint64 saleId, const QList<qint64> &former) {
        seen = saleId;
        EXPECT_TRUE(former.isEmpty()); // a new receipt had no lines before
        // sees the receipt written in this transaction
        EXPECT_EQ(conn.scalar("select count(*) from ss_saledetail where saleid=?", {saleId}).toInt(), 2);
        conn.exec("update aa_house set yjamt=123 where houseid=7");
        conn.exec("insert into aa_house(houseid,tablecode) values(7,'A7')");
        throw std::runtime_error("recompute broke");
    });
    db.exec("insert into aa_house(houseid,tablecode,yjamt) values(7,'A7',0)");
    const QJsonObject reply = saveNewReceipt();
    // no receipt is kept while its house state is wrong
    EXPECT_EQ(reply.value("msg").toString(), "保存失败！");
    EXPECT_EQ(reply.value("m_pkid").toInteger(), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(count("ss_sale"), 0);
    EXPECT_EQ(count("ss_saledetail"), 0);
    EXPECT_EQ(count("xt_log"), 0);
    // The rollback also undoes the handler's own write, so yjamt stays 0.
    EXPECT_EQ(one("select yjamt from aa_house where houseid=7").toDouble(), 0.0);
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1); // logged once, as the recompute's failure
    EXPECT_TRUE(log[0].contains("[B_10002]"));
}

TEST_F(SaveEngine, ARecomputeThatEndsTheTransactionFailsTheSave)
{
    // The handler ends the transaction itself before throwing; the save still reports failure and
    // leaves nothing behind.
    SetUpdateHouseChargeItemStateHandler([](SqlConnection &conn, qint64, const QList<qint64> &) {
        conn.execScript("ROLLBACK");
        throw std::runtime_error("gone");
    });
    EXPECT_EQ(saveNewReceipt().value("msg").toString(), "保存失败！");
    EXPECT_EQ(count("ss_sale"), 0);
    EXPECT_EQ(count("xt_log"), 0);
}

TEST_F(SaveEngine, ReceiptSmsIsQueuedOnlyForNewReceiptsWithSendTypeOne)
{
    SystemSettings s = CurrentSettings();
    s.smsSendType = 1;
    ReplaceSettings(s);
    QString queued, queuedBy;
    // The handler sees the new receipt's billcode inside the same transaction and gets the
    // operator handed to the save.
    SetQueueReceiptSmsHandler([&](SqlConnection &conn, qint64 saleId, const QString &code, const OperatorSnapshot &op) {
        queued = code;
        queuedBy = op.name;
        EXPECT_EQ(conn.scalar("select billcode from ss_sale where saleid=?", {saleId}).toString(), code);
    });
    const QString code = saveNewReceipt().value("m_billcode").toString();
    EXPECT_EQ(queued, code);
    EXPECT_EQ(queuedBy, "O'Hara"); // the saving operator
    SetQueueReceiptSmsHandler([](SqlConnection &, qint64, const QString &, const OperatorSnapshot &) {
        throw std::runtime_error("sms");
    });
    EXPECT_EQ(saveNewReceipt().value("msg").toString(), "保存失败！");
    // A throwing queue handler fails the save: only the first receipt remains.
    EXPECT_EQ(count("ss_sale"), 1);
    s.smsSendType = 0;
    ReplaceSettings(s);
    // With send type 0 the throwing handler is still installed, yet the save succeeds, so the
    // handler is not called.
    EXPECT_EQ(saveNewReceipt().value("msg").toString(), "");
}

TEST(ChangeSetBuilder, RowsCarryTypedValuesAndLeaveOutKeysJoinsAndNulls)
{
    MemTable t;
    t.open({{"saledetailid", FieldKind::Integer},
            {"chargeitemid", FieldKind::Integer},
            {"startdate", FieldKind::Date},
            {"updatetime", FieldKind::DateTime},
            {"flag", FieldKind::Boolean},
            {"d_remark", FieldKind::Text},
            {"by_chargeitemname", FieldKind::Text},
            {"pic", FieldKind::Blob}});
    // updatetime is loaded as null, and the blob pic is not among the columns the edit carries.
    const QVariant row[] = {qlonglong(5), qlonglong(9), QString("2024-03-01"), QVariant(), true, QString("x"),
                            QString("物业费"), QByteArray("b")};
    t.appendLoadedRow(row);
    t.finishLoad();
    t.setCachedUpdates(true);
    t.first();
    t.setFieldValue(u"d_remark", QString("O'Neil"));
    // A date and time set on a Date field is carried as its date, "2024-03-02".
    t.setFieldValue(u"startdate", QDateTime(QDate(2024, 3, 2), QTime(13, 0)));
    t.post();
    t.append();
    t.setFieldValue(u"chargeitemid", 3);
    t.setFieldValue(u"flag", false);
    t.post();
    const DetailChanges ch = CollectDetailChanges(t, "saledetailid");
    ASSERT_EQ(ch.edits.size(), 1);
    ASSERT_EQ(ch.inserts.size(), 1);
    // The edit carries every non-key column except the by_ column and pic, with a null stays null
    // and true as 1. The key's name and value 5 come last.
    EXPECT_EQ(QJsonDocument(ch.edits[0].toJson()).toJson(QJsonDocument::Compact),
              R"([["chargeitemid","startdate","updatetime","flag","d_remark"],[9,"2024-03-02",null,1,"O'Neil"],"saledetailid",5])");
    // An insert carries only its cells that are not null, with false as 0, and the key's name
    // without a value.
    EXPECT_EQ(QJsonDocument(ch.inserts[0].toJson()).toJson(QJsonDocument::Compact),
              R"([["chargeitemid","flag"],[3,0],"saledetailid"])");
    t.first();
    t.deleteRow();
    // A delete carries only the key's name and value.
    EXPECT_EQ(QJsonDocument(CollectDetailChanges(t, "saledetailid").deletes[0].toJson()).toJson(QJsonDocument::Compact),
              R"(["saledetailid",5])");
}

// Whatever a column holds (its cells take their form from the values loaded,
// not from the field's kind), each changed cell goes as ChangeSetValue of its
// value gives it: the same type and the same value.
TEST(ChangeSetBuilder, EveryCellGoesAsItsValueGivesWhateverItsColumnHolds)
{
    struct Column {
        const char *name;
        FieldKind kind;
        QList<QVariant> loaded; // one per row: they set what the column holds
    };
    // Each column's cells take the types loaded into it, whatever its FieldKind says, and the
    // mixed column holds a different type in each row.
    const QList<Column> columns = {
        {"int_ints", FieldKind::Integer, {qlonglong(5), QVariant(), qlonglong(-7)}},
        {"int_doubles", FieldKind::Integer, {2.5, 3.0, -2.5}},
        {"int_bools", FieldKind::Integer, {true, false, QVariant()}},
        {"int_texts", FieldKind::Integer, {QString("12"), QString("x"), QString("")}},
        {"bool_ints", FieldKind::Boolean, {qlonglong(2), qlonglong(0), qlonglong(-1)}},
        {"bool_bools", FieldKind::Boolean, {false, true, QVariant()}},
        {"bool_texts", FieldKind::Boolean, {QString("true"), QString("0"), QString("")}},
        {"real_ints", FieldKind::Real, {qlonglong(7), qlonglong(0), QVariant()}},
        {"real_doubles", FieldKind::Real, {2.25, 1e300, -0.0}},
        {"real_bools", FieldKind::Real, {true, false, true}},
        {"real_texts", FieldKind::Real, {QString("1.5"), QString("x"), QString("3")}},
        {"text_texts", FieldKind::Text, {QString("x"), QString(""), QString("x")}},
        {"text_ints", FieldKind::Text, {qlonglong(42), QVariant(), qlonglong(-1)}},
        {"text_doubles", FieldKind::Text, {1.5, 2.0, QVariant()}},
        {"date_texts", FieldKind::Date, {QString("2024-03-01"), QString("2024-3-1"), QString("x")}},
        {"date_same", FieldKind::Date, {QString("2024-02-29"), QString("2024-02-29"), QString("")}},
        {"date_dates", FieldKind::Date, {QDate(2024, 3, 1), QDate(), QVariant()}},
        {"date_ints", FieldKind::Date, {qlonglong(20240301), QVariant(), qlonglong(1)}},
        {"stamp_texts", FieldKind::DateTime, {QString("2024-03-01 10:00:00"), QString("x"), QVariant()}},
        {"mixed", FieldKind::Integer, {qlonglong(4), QString("5"), 6.0}},
    };
    MemTable t;
    QList<MemField> fields{{"id", FieldKind::Integer}, {"note", FieldKind::Text}};
    for (const Column &c : columns)
        fields.append({c.name, c.kind});
    t.open(fields);
    for (int r = 0; r < 3; ++r) {
        QList<QVariant> row{qlonglong(r + 1), QString("n")};
        for (const Column &c : columns)
            row << c.loaded[r];
        t.appendLoadedRow(row.constData());
    }
    t.finishLoad();
    t.setCachedUpdates(true);
    // Changing only note makes each loaded row an edit, and each edit carries all of its columns.
    for (int r = 0; r < 3; ++r) { // edited rows carry every column
        t.setRecNo(r);
        t.setFieldValue(u"note", QString("m"));
        t.post();
    }
    t.append(); // a new row carries its cells that are not null
    t.setFieldValue(u"int_ints", qlonglong(9));
    t.setFieldValue(u"real_doubles", 0.5);
    t.setFieldValue(u"date_same", QString("2024-02-29"));
    t.setFieldValue(u"text_texts", QString("y"));
    t.post();

    const DetailChanges ch = CollectDetailChanges(t, "id");
    const QList<MemTable::ChangedRow> log = t.changes();
    ASSERT_EQ(ch.edits.size(), 3);
    ASSERT_EQ(ch.inserts.size(), 1);
    // Each carried value must match ChangeSetValue of the logged cell in both type and value;
    // logged is the row's position in the change log, and the insert is entry 3.
    const auto expectCarried = [&](const QStringList &names, const QList<QVariant> &carried, int logged) {
        ASSERT_EQ(names.size(), carried.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            const int col = t.fieldIndex(names[i]);
            const QVariant want = ChangeSetValue(t.field(col).kind, log[logged].values[col]);
            EXPECT_EQ(carried[i].typeId(), want.typeId()) << names[i].toStdString() << " row " << logged;
            EXPECT_EQ(carried[i], want) << names[i].toStdString() << " row " << logged;
        }
    };
    for (int r = 0; r < 3; ++r)
        expectCarried(ch.edits[r].columns, ch.edits[r].values, r);
    expectCarried(ch.inserts[0].columns, ch.inserts[0].values, 3);
    // The insert's columns follow field order, not the order the cells were set: date_same was set
    // before text_texts but comes after it.
    EXPECT_EQ(ch.inserts[0].columns, QStringList({"int_ints", "real_doubles", "text_texts", "date_same"}));
    // rows writing the same columns share one list of their names
    EXPECT_TRUE(ch.edits[0].columns.isSharedWith(ch.edits[2].columns));
}

// Values given in place of cells go as the cells would with those values:
// an inserted row carries one unless it is null (and leaves out its cell
// even where that holds a value), a modified row carries it null or not,
// and a row the log does not hold carries nothing; the table keeps its cells.
TEST(ChangeSetBuilder, ValuesGivenInPlaceGoAsCellsHoldingThem)
{
    MemTable t;
    t.open({{"id", FieldKind::Integer}, {"mark", FieldKind::Integer}, {"place", FieldKind::Integer},
            {"note", FieldKind::Text}});
    const QVariant loaded[2][4] = {{qlonglong(1), qlonglong(1), qlonglong(4), QString("a")},
                                   {qlonglong(2), qlonglong(1), qlonglong(4), QString("b")}};
    for (const auto &row : loaded)
        t.appendLoadedRow(row);
    t.finishLoad();
    t.setCachedUpdates(true);
    t.first();
    t.setFieldValue(u"note", QString("c")); // row 0 modified, row 1 left alone
    t.post();
    for (int i = 0; i < 2; ++i) { // rows 2 and 3 inserted
        t.append();
        t.setFieldValue(u"place", 7);
        t.setFieldValue(u"note", QString("n%1").arg(i));
        t.post();
    }
    const MemTable before = t;
    // Values are given for mark and place in every row; the table's cells themselves stay as they
    // are.
    ValuesInPlace given({t.fieldIndex(u"mark"), t.fieldIndex(u"place")}, t.rowCount());
    given.set(0, {QVariant(), 2});
    given.set(1, {0, 0});
    given.set(2, {1, QVariant()});
    given.set(3, {QVariant(), QVariant()});
    const DetailChanges ch = CollectDetailChanges(t, "id", {}, &given);
    ASSERT_EQ(ch.edits.size(), 1);
    ASSERT_EQ(ch.inserts.size(), 2);
    // Row 0 is an edit, so it carries the null given for mark and 2 for place. Row 1 is not in the
    // change log, so the values given for it go nowhere.
    EXPECT_EQ(QJsonDocument(ch.edits[0].toJson()).toJson(QJsonDocument::Compact),
              R"([["mark","place","note"],[null,2,"c"],"id",1])");
    // Row 2 carries the given mark 1 and leaves out place: its given value is null, even though
    // its cell holds 7. Row 3 gives nulls for both, so only note is carried.
    EXPECT_EQ(QJsonDocument(ch.inserts[0].toJson()).toJson(QJsonDocument::Compact), R"([["mark","note"],[1,"n0"],"id"])");
    EXPECT_EQ(QJsonDocument(ch.inserts[1].toJson()).toJson(QJsonDocument::Compact), R"([["note"],["n1"],"id"])");
    // The place value 2 is carried as LongLong, as an integer cell would be.
    EXPECT_EQ(ch.edits[0].values[1].typeId(), QMetaType::LongLong);
    EXPECT_EQ(t.changes().size(), before.changes().size());
    for (int r = 0; r < t.rowCount(); ++r)
        EXPECT_EQ(t.rowValues(r), before.rowValues(r)) << r;
}

// A date of a row goes as "yyyy-mm-dd": a text already so is carried as it
// stands, any other as reading and writing it gives (null when it is no date).
TEST(ChangeSetBuilder, DatesGoAsReadingAndWritingThemGives)
{
    // The texts include out-of-range months, a false leap day, spaces, a time part, full-width
    // digits and years at the ends of the range. Each is carried as ParseDateText then DateText
    // gives it, or as null.
    const QString texts[] = {"2024-03-01", "2024-3-1",   "2024-01-1 ", " 2024-01-01", "2024/03/01", "2024-02-29",
                             "2023-02-29", "2024-13-01", "2024-00-10", "0999-01-01", "1000-01-01", "9999-12-31",
                             "2024-03-01 10:00", "２０２４-03-01", "+024-03-01", "2024-03-0x", "", "x"};
    for (const QString &text : texts) {
        const QDate read = ParseDateText(text);
        const QVariant carried = ChangeSetValue(FieldKind::Date, text);
        EXPECT_EQ(carried, read.isValid() ? QVariant(DateText(read)) : QVariant()) << text.toStdString();
    }
    EXPECT_EQ(ChangeSetValue(FieldKind::Date, QDate(2024, 3, 1)), QVariant(QString("2024-03-01")));
    EXPECT_EQ(ChangeSetValue(FieldKind::Date, QVariant()), QVariant());
}

// Columns of looked-up names ("by_" in any case, anywhere in the name) are
// never written; other names are.
TEST(ChangeSetBuilder, LookedUpColumnsAreLeftOutInAnyCase)
{
    MemTable t;
    // by_ is matched in any case and anywhere in the name, so by_name, xBY_name and item_bY_ are
    // left out, while by, b_y_ and baby are carried.
    t.open({{"id", FieldKind::Integer},
            {"by_name", FieldKind::Text},
            {"xBY_name", FieldKind::Text},
            {"item_bY_", FieldKind::Text},
            {"by", FieldKind::Text},
            {"b_y_", FieldKind::Text},
            {"baby", FieldKind::Text}});
    t.setCachedUpdates(true);
    t.append();
    for (int c = 1; c < t.fieldCount(); ++c)
        t.setFieldValue(c, QString("v"));
    t.post();
    const DetailChanges ch = CollectDetailChanges(t, "id");
    ASSERT_EQ(ch.inserts.size(), 1);
    EXPECT_EQ(ch.inserts[0].columns, QStringList({"by", "b_y_", "baby"}));
}

TEST(ChangeSetBuilder, EmptyDetailRowsAreNamedByTheirFirstRow)
{
    MemTable t;
    t.open({{"housechargeitemid", FieldKind::Integer}, {"chargeitemid", FieldKind::Integer}});
    for (QVariant v : {QVariant(qlonglong(1)), QVariant(), QVariant(qlonglong(3)), QVariant()}) {
        const QVariant row[] = {qlonglong(0), v};
        t.appendLoadedRow(row);
    }
    t.finishLoad();
    // Rows 1 and 3 (from 0) have no chargeitemid, and the message names only the first, counted
    // from 1 as row (2). An unknown column name gives no message.
    EXPECT_EQ(CheckEmptyDetailRows("固定收费项目", t, "chargeitemid"), "固定收费项目：第(2)行为空，请删除！");
    EXPECT_EQ(CheckEmptyDetailRows("固定收费项目", t, "nosuch"), "");
    SetFieldsReadOnly(t, true);
    EXPECT_TRUE(t.field(1).readOnly);
}
