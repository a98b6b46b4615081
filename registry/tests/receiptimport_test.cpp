#include "registry/receiptimport.h"

#include "charging/period.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "charging/pickrules.h"
#include "receipts/housestate.h"
#include "receipts/receiptlines.h"
#include "receipts/receiptstate.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"
#include "importtext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

// Writes the sheet to an .xlsx (texts that are plain numbers as number
// cells) and reads it back as the wizard does.
WorkbookTable ThroughXlsx(const QString &folder, const WorkbookTable &sheet)
{
    const QString path = QDir(folder).filePath(QStringLiteral("receipts.xlsx"));
    QFile::remove(path);
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "收据");
    for (qsizetype c = 0; c < sheet.columns.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), sheet.columns[c].toUtf8().constData(), nullptr);
    for (size_t r = 0; r < sheet.rows.size(); ++r)
        for (qsizetype c = 0; c < sheet.rows[r].size(); ++c) {
            const QString &text = sheet.rows[r][c];
            bool number = false;
            const double value = text.toDouble(&number);
            if (text.isEmpty())
                continue;
            if (number && !text.contains(u' '))
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), value, nullptr);
            else
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    WorkbookReader reader;
    WorkbookTable read;
    EXPECT_TRUE(reader.open(path)) << reader.errorText().toStdString();
    EXPECT_TRUE(reader.readSheet(0, &read)) << reader.errorText().toStdString();
    return read;
}

// The columns most cases use, and a row of them.
const QStringList kColumns = {Q("明细行数"), Q("单据编号"), Q("开单日期"), Q("门牌号"), Q("收费编号"),
                              Q("收费名称"), Q("起始日期"), Q("数量"),     Q("单价"),   Q("说明")};
QStringList Row(const QString &count, const QString &house, const QString &item, const QString &qty = Q("1"),
                const QString &price = Q("10"), const QString &date = Q("2024-05-06"), const QString &code = {})
{
    return {count, code, date, house, item, Q("名称"), Q("2024-01-01"), qty, price, Q("备注")};
}

class ReceiptImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = CurrentSettings();
        SystemSettings s = saved_;
        s.pointAmt = 2;
        s.allowNegativeAmt = false;
        s.smsSendType = 0;
        ReplaceSettings(s);
        PublishTestOperator(1, Q("管理员"), true);
        RegisterHouseStateRecompute();
        SetQueueReceiptSmsHandler({});
        db_.exec(Q("insert into aa_calcformula(calcformulaid,name) values(1,'面积*单价')"));
        // code, kind, cycle, formula, multiplier
        item(1, "WY", 0, 1, 0, 1);   // periodic, monthly
        item(2, "SF", 1, 4, 0, 2);   // metered, multiplier 2
        item(3, "MJ", 2, 4, 1, 1);   // one-off by 面积*单价
        item(4, "YJ", 3, 4, 0, 1);   // deposit
        item(5, "wy", 2, 4, 0, 1);   // a later item with the same code (codes compare without case)
        // a step plan: 0-10 at 1, 10-20 at 2, reached through the formula 阶梯金额
        db_.exec(Q("insert into aa_calcformula(calcformulaid,name) values(2,'阶梯金额')"));
        db_.exec(Q("insert into aa_step(stepid,name) values(1,'阶梯')"));
        db_.exec(Q("insert into aa_stepitem(stepitemid,stepid,startqty,endqty,price) values(1,1,0,10,1),(2,1,10,20,2)"));
        item(6, "JT", 2, 4, 2, 1);
        db_.exec(Q("update aa_chargeitem set stepid=1 where chargeitemid=6"));
        house(1, "A-1", 88.5);
        house(2, "A-2", 100);
        house(7, "D-1", 50);
        house(3, "D-1", 60);          // the lowest houseid of a number held twice
    }
    void TearDown() override
    {
        SetUpdateHouseChargeItemStateHandler({});
        SetQueueReceiptSmsHandler({});
        ReplaceSettings(saved_);
    }
    void item(int id, const char *code, int kind, int cycle, int formula, double multiplier)
    {
        db_.exec(Q("insert into aa_chargeitem(chargeitemid,tablecode,name,chargeflag,cycleflag,calcformulaid,stepid,"
                   "gtflag,gtrate,dfrate,useflag) values(?,?,?,?,?,?,0,0,1,?,0)"),
                 {id, Q(code), Q(code), kind, cycle, formula, multiplier});
    }
    void house(int id, const char *code, double area)
    {
        db_.exec(Q("insert into aa_house(houseid,tablecode,name,marea,units,floors,yjamt,useflag) "
                   "values(?,?,'业主',?,2,3,0,0)"),
                 {id, Q(code), area});
    }

    // Imports the sheet (through an .xlsx) with every label matched; the
    // result lines as the wizard shows them.
    QStringList import(const WorkbookTable &sheet, const std::function<bool()> &step = {})
    {
        return importRead(ThroughXlsx(dir_.path(), sheet), step);
    }
    // The same with the cells as the reader gives text cells.
    QStringList importRead(const WorkbookTable &read, const std::function<bool()> &step = {})
    {
        QList<int> sources;
        for (const ImportMappingRow &row : ReceiptImportMapping())
            sources << MatchImportColumn(row.label, read.columns);
        ReceiptRowImporter importer(sources, op_);
        QStringList lines;
        ImportRows(
            read, importer,
            [&lines](bool failed, int n, const QString &m) { lines << ReceiptImportResultLine(failed, n, m); }, step);
        return lines;
    }
    WorkbookTable sheet(const QList<QStringList> &rows, const QStringList &columns = kColumns)
    {
        WorkbookTable t;
        t.columns = columns;
        t.rows.assign(rows.begin(), rows.end());
        return t;
    }
    // Each receipt as "house:line count", in saleid order.
    QStringList receipts()
    {
        QStringList out;
        SqlQuery q = db_.query(Q("select a.houseid,(select count(*) from ss_saledetail d where d.saleid=a.saleid) "
                                 "from ss_sale a order by a.saleid"));
        while (q.next())
            out << QStringLiteral("%1:%2").arg(q.intValue(0)).arg(q.intValue(1));
        return out;
    }
    QVariant one(const QString &sql, const QList<QVariant> &params = {}) { return db_.scalar(sql, params); }
    int count(const char *table) { return one(Q("select count(*) from ") + Q(table)).toInt(); }
    // The first column of each row of a select, as text.
    QStringList texts(const QString &sql)
    {
        QStringList out;
        SqlQuery q = db_.query(sql);
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    // A period ends the day before the next one starts, and a row's next
    // period starts the day after its paid-up date (a month: 01-01..01-31).
    void setDayOffsets()
    {
        SystemSettings s = CurrentSettings();
        s.autoAddEndDays = -1;
        s.autoAddStartDays = 1;
        ReplaceSettings(s);
    }
    // Empties the receipts, the house rows and their kept bases.
    void clearReceiptsAndRows()
    {
        for (const char *table : {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base"})
            db_.exec(Q("delete from ") + Q(table));
    }
    // Imports the rows of one receipt: saved with `refusal` empty, else
    // refused with it.
    void importOneReceipt(const WorkbookTable &rows, const QString &refusal)
    {
        const QStringList result = import(rows);
        EXPECT_EQ(result, QStringList{refusal.isEmpty() ? Q("导入成功！第(1)笔收据！")
                                                        : Q("导入失败！第(1)笔收据！") + refusal})
            << result.join(u'\n').toStdString();
    }

    FixtureDb fx_;
    SqlConnection db_ = fx_.data();
    QTemporaryDir dir_;
    SystemSettings saved_;
    const OperatorSnapshot op_{1, Q("管理员"), {}, {}};
};

// ---------------------------------------------------------------------------
// Grouping rows into receipts by 明细行数

struct GroupingCase {
    const char *name;
    QList<QStringList> rows;
    QStringList lines;    // result lines
    QStringList receipts; // "houseid:lines" of the saved receipts
};

TEST_F(ReceiptImport, RowsAreGroupedByTheirLineCount)
{
    const QList<GroupingCase> cases = {
        {"3 and 2",
         {Row("3", "A-1", "WY"), Row("", "", "SF"), Row("", "", "YJ"), Row("2", "A-2", "WY"), Row("", "", "YJ")},
         {Q("导入成功！第(1)笔收据！"), Q("导入成功！第(2)笔收据！")},
         {"1:3", "2:2"}},
        {"letters end the receipt with their row",
         {Row("abc", "A-1", "WY"), Row("1", "A-2", "WY")},
         {Q("导入失败！第(1)笔收据！明细行数错误！"), Q("导入成功！第(2)笔收据！")},
         {"2:1"}},
        {"zero and below end it the same way",
         {Row("0", "A-1", "WY"), Row("-1", "A-1", "WY"), Row("1", "A-2", "WY")},
         {Q("导入失败！第(1)笔收据！明细行数错误！"), Q("导入失败！第(2)笔收据！明细行数错误！"),
          Q("导入成功！第(3)笔收据！")},
         {"2:1"}},
        {"an empty count on a first row",
         {Row("", "A-1", "WY"), Row("1", "A-2", "WY")},
         {Q("导入失败！第(1)笔收据！明细行数错误！"), Q("导入成功！第(2)笔收据！")},
         {"2:1"}},
        {"a house check comes before the count's failure",
         {Row("x", "", "WY")},
         {Q("导入失败！第(1)笔收据！门牌号为空！")},
         {}},
        {"the sheet ends inside a receipt",
         {Row("1", "A-1", "WY"), Row("3", "A-2", "WY"), Row("", "", "WY")},
         {Q("导入成功！第(1)笔收据！"), Q("导入失败！第(2)笔收据！明细行数错误！")},
         {"1:1"}},
        {"header cells of continuation rows are not read",
         {Row("2", "A-1", "WY", "1", "10", "2024-05-06"), Row("9", "A-2", "YJ", "1", "10", "2030-01-01"),
          Row("1", "A-2", "YJ")},
         {Q("导入成功！第(1)笔收据！"), Q("导入成功！第(2)笔收据！")},
         {"1:2", "2:1"}},
    };
    for (const GroupingCase &c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec(Q("delete from ss_saledetail"));
        db_.exec(Q("delete from ss_sale"));
        EXPECT_EQ(import(sheet(c.rows)), c.lines);
        EXPECT_EQ(receipts(), c.receipts);
    }
    // The continuation row's date was not read either.
    EXPECT_EQ(one(Q("select billdate from ss_sale where houseid=1")).toString(), Q("2024-05-06"));
}

// The imported total, and the deposit balance it makes, are summed in
// decimals and stored with at most 15 significant digits: 0.1 + 0.2 + 0.3
// is 0.6, not the double sum 0.6000000000000001, and 0.3 - 0.1 - 0.2 is 0,
// not a negative remainder that refused the receipt.
TEST_F(ReceiptImport, TheTotalIsSummedInDecimals)
{
    struct Case {
        const char *house;
        int houseId;
        const char *a, *b, *c, *stored;
    } const cases[] = {{"A-1", 1, "0.1", "0.2", "0.3", "0.6"}, {"A-2", 2, "0.3", "-0.1", "-0.2", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(import(sheet({Row("3", Q(c.house), "YJ", "1", Q(c.a)), Row("", "", "YJ", "1", Q(c.b)),
                                Row("", "", "YJ", "1", Q(c.c))})),
                  QStringList{Q("导入成功！第(1)笔收据！")});
        EXPECT_EQ(one(Q("select count(*) from ss_sale where houseid=? and totalamt=%1").arg(Q(c.stored)), {c.houseId})
                      .toInt(),
                  1)
            << one(Q("select printf('%.17g',totalamt) from ss_sale where houseid=?"), {c.houseId}).toString().toStdString();
        EXPECT_EQ(one(Q("select count(*) from aa_house where houseid=? and yjamt=%1").arg(Q(c.stored)), {c.houseId})
                      .toInt(),
                  1)
            << one(Q("select printf('%.17g',yjamt) from aa_house where houseid=?"), {c.houseId}).toString().toStdString();
    }
}

// ---------------------------------------------------------------------------
// Header values

TEST_F(ReceiptImport, HeaderValuesFollowTheMapping)
{
    const QStringList columns = {Q("*明细行数"), Q("单据编号"), Q("开单日期"), Q("开单人"), Q("*门牌号"),
                                 Q("联系人"),    Q("收款人"),   Q("业务部门"), Q("备注"),   Q("*收费编号")};
    const WorkbookTable mapped = sheet(
        {
            {Q("1"), Q("HAND-1"), Q("2023/2/3"), QString(), Q("A-1"), Q("O'Neil"), Q("王五"), Q("一部"), Q("x';--"),
             Q("WY")},
            {Q("1"), QString(), QString(), Q("李四"), Q("A-2"), QString(), QString(), QString(), QString(), Q("WY")},
        },
        columns);
    EXPECT_EQ(import(mapped), QStringList({Q("导入成功！第(1)笔收据！"), Q("导入成功！第(2)笔收据！")}));
    const QString cols = Q("billcode||'|'||ifnull(billdate,'null')||'|'||op_name||'|'||linkman||'|'||skr_name||'|'||"
                           "department_name||'|'||m_remark||'|'||ifnull(phone,'null')");
    EXPECT_EQ(one(Q("select %1 from ss_sale where houseid=1").arg(cols)).toString(),
              Q("HAND-1|2023-02-03|管理员|O'Neil|王五|一部|x';--|null"));
    const QString numbered = Q("SK") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + Q("0001");
    EXPECT_EQ(one(Q("select %1 from ss_sale where houseid=2").arg(cols)).toString(),
              numbered + Q("|") + TodayText() + Q("|李四||管理员|||null"));

    // Without a 开单日期 column no billdate is written.
    const WorkbookTable undated = sheet({{Q("1"), Q("A-1"), Q("WY")}}, {Q("明细行数"), Q("门牌号"), Q("收费编号")});
    EXPECT_EQ(import(undated), QStringList({Q("导入成功！第(1)笔收据！")}));
    EXPECT_TRUE(one(Q("select billdate from ss_sale order by saleid desc limit 1")).isNull());
    EXPECT_TRUE(one(Q("select op_name from ss_sale order by saleid desc limit 1")).isNull());
    // A second run saves a mapped number again, as given.
    EXPECT_EQ(import(mapped).size(), 2);
    EXPECT_EQ(one(Q("select count(*) from ss_sale where billcode='HAND-1'")).toInt(), 2);
}

// ---------------------------------------------------------------------------
// Lines

TEST_F(ReceiptImport, LinesAreComputedByTheLineRule)
{
    const QStringList columns = {Q("明细行数"), Q("门牌号"), Q("收费编号"), Q("起始日期"), Q("截止日期"),
                                 Q("起码"),     Q("止码"),   Q("数量"),     Q("单价"),     Q("金额"),
                                 Q("说明")};
    const WorkbookTable rows = sheet(
        {
            // periodic monthly without an end: the end its quantity reaches
            // (an end the sheet gives must be that one: see
            // APeriodicLineKeepsThePeriodTheSheetGives)
            {Q("5"), Q("A-1"), Q("WY"), Q("2023-01-01"), QString(), QString(), QString(), Q("3"), Q("2.5"),
             Q("999"), Q("物业")},
            // metered: quantity from the readings and the multiplier
            {QString(), QString(), Q("SF"), QString(), QString(), Q("100"), Q("130"), Q("5"), Q("1.5"), QString(),
             QString()},
            // no formula and no price
            {QString(), QString(), Q("YJ"), QString(), QString(), QString(), QString(), Q("2"), QString(), QString(),
             QString()},
            // 面积*单价 with the area of the receipt's own house (a date that
            // is no date refuses the receipt: see UnreadableValues… below)
            {QString(), QString(), Q("MJ"), QString(), QString(), QString(), QString(), Q("1"), Q("2"), QString(),
             QString()},
            // the step amount of 15: 10 × 1 + 5 × 2
            {QString(), QString(), Q("JT"), QString(), QString(), QString(), QString(), Q("15"), Q("9"), QString(),
             QString()},
        },
        columns);
    EXPECT_EQ(import(rows), QStringList({Q("导入成功！第(1)笔收据！")}));
    const PeriodOffsets offsets{CurrentSettings().autoAddEndDays, CurrentSettings().autoAddStartDays};
    const QString end = CalcPeriodEndDate(1, 3, QDate(2023, 1, 1), offsets);
    ASSERT_FALSE(end.isEmpty());
    QStringList lines;
    SqlQuery q = db_.query(Q("select chargeitemid||'|'||ifnull(startdate,'null')||'|'||ifnull(enddate,'null')||'|'||"
                             "startqty||'|'||endqty||'|'||qty||'|'||price||'|'||amt||'|'||ifnull(d_remark,'null') "
                             "from ss_saledetail order by saledetailid"));
    while (q.next())
        lines << q.textValue(0);
    EXPECT_EQ(lines, QStringList({Q("1|2023-01-01|") + end.left(10) + Q("|0.0|0.0|3.0|2.5|7.5|物业"),
                                  Q("2|null|null|100.0|130.0|60.0|1.5|90.0|"), Q("4|null|null|0.0|0.0|2.0|0.0|0.0|"),
                                  Q("3|null|null|0.0|0.0|1.0|2.0|177.0|"), Q("6|null|null|0.0|0.0|15.0|9.0|20.0|")}));
    // The digit columns of the line amounts.
    EXPECT_EQ(one(Q("select y1||b1 from ss_saledetail where chargeitemid=3")).toString(), Q("71"));
    EXPECT_DOUBLE_EQ(one(Q("select totalamt from ss_sale")).toDouble(), 294.5);
}

// A line whose period ends before it starts refuses its receipt, naming its
// worksheet row and both dates, a periodic line's too whatever its quantity;
// a periodic line's end computed from its quantity never ends before its
// start.
TEST_F(ReceiptImport, ALineEndingBeforeItStartsRefusesItsReceipt)
{
    const QStringList columns = {Q("明细行数"), Q("门牌号"), Q("收费编号"), Q("起始日期"), Q("截止日期"),
                                 Q("起码"),     Q("止码"),   Q("数量"),     Q("单价")};
    SystemSettings s = CurrentSettings();
    s.autoAddEndDays = -1; // a period ends the day before the next one starts
    ReplaceSettings(s);
    const auto line = [](const char *count, const char *house, const char *item, const char *start, const char *end,
                         const char *qty) {
        return QStringList{Q(count), Q(house), Q(item), Q(start), Q(end), QString(), QString(), Q(qty), Q("10")};
    };
    struct Case {
        const char *name;
        QList<QStringList> rows;
        QString result;
    } cases[] = {
        {"a deposit",
         {line("2", "A-1", "WY", "2024-01-01", "", "1"), line("", "", "YJ", "2024-05-01", "2024-04-30", "1")},
         Q("导入失败！第(1)笔收据！第(3)行截止日期“2024-04-30”早于起始日期“2024-05-01”！")},
        {"a meter", {line("1", "A-1", "SF", "2024-04-01", "2024-03-31", "1")},
         Q("导入失败！第(1)笔收据！第(2)行截止日期“2024-03-31”早于起始日期“2024-04-01”！")},
        {"one day", {line("1", "A-1", "SF", "2024-04-01", "2024-04-01", "1")}, Q("导入成功！第(1)笔收据！")},
        {"periodic without periods", {line("1", "A-1", "WY", "2024-04-01", "2024-03-31", "0")},
         Q("导入失败！第(1)笔收据！第(2)行截止日期“2024-03-31”早于起始日期“2024-04-01”！")},
        {"periodic without periods, no end typed", {line("1", "A-1", "WY", "2024-04-01", "", "0")},
         Q("导入成功！第(1)笔收据！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec(Q("delete from ss_saledetail"));
        db_.exec(Q("delete from ss_sale"));
        const bool saved = c.result.startsWith(Q("导入成功"));
        EXPECT_EQ(import(sheet(c.rows, columns)), QStringList{c.result});
        EXPECT_EQ(count("ss_sale"), saved ? 1 : 0);
    }
    // the periodic line of no periods is saved without an end (not the day before its start)
    EXPECT_TRUE(one(Q("select enddate from ss_saledetail")).isNull());
}

TEST_F(ReceiptImport, AHouseNumberHeldTwiceTakesTheLowestHouse)
{
    EXPECT_EQ(import(sheet({Row("1", "D-1", "MJ", "1", "1")})), QStringList({Q("导入成功！第(1)笔收据！")}));
    EXPECT_EQ(receipts(), QStringList({"3:1"}));
    EXPECT_DOUBLE_EQ(one(Q("select amt from ss_saledetail")).toDouble(), 60);
    // A code held twice takes the lowest chargeitemid (codes compare without case).
    EXPECT_EQ(import(sheet({Row("1", "A-1", "wY")})).size(), 1);
    EXPECT_EQ(one(Q("select chargeitemid from ss_saledetail order by saledetailid desc limit 1")).toInt(), 1);
}

// ---------------------------------------------------------------------------
// Checks of a receipt

struct CheckCase {
    const char *name;
    QList<QStringList> rows;
    QString message; // empty: saved
};

TEST_F(ReceiptImport, AFailedReceiptSavesNothing)
{
    const QList<CheckCase> cases = {
        {"empty house number", {Row("1", "", "WY")}, Q("门牌号为空！")},
        {"unknown house", {Row("1", "Z-9", "WY")}, Q("门牌号不存在！")},
        {"only an unknown item", {Row("1", "A-1", "NOPE")}, Q("收费编号不存在！")},
        {"an unknown item beside known ones",
         {Row("3", "A-1", "WY"), Row("", "", "NOPE"), Row("", "", "SF")},
         Q("收费编号不存在！")},
        {"the house checks come first", {Row("1", "Z-9", "NOPE")}, Q("门牌号不存在！")},
        {"the unknown item comes before the empty lines", {Row("2", "A-1", ""), Row("", "", "NOPE")},
         Q("收费编号不存在！")},
        {"all item codes empty", {Row("2", "A-1", ""), Row("", "", "")}, Q("收费明细为空！")},
        {"a negative total", {Row("2", "A-1", "YJ", "1", "-0.02"), Row("", "", "YJ", "1", "0.01")},
         Q("总金额不能为负数！")},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import(sheet(c.rows)), QStringList({Q("导入失败！第(1)笔收据！") + c.message}));
        EXPECT_EQ(count("ss_sale"), 0);
        EXPECT_EQ(count("ss_saledetail"), 0);
        EXPECT_EQ(count("xt_log"), 0);
    }
    // Negative amounts allowed: the same receipt is saved.
    SystemSettings s = CurrentSettings();
    s.allowNegativeAmt = true;
    ReplaceSettings(s);
    EXPECT_EQ(import(sheet(cases.last().rows)), QStringList({Q("导入成功！第(1)笔收据！")}));
    EXPECT_DOUBLE_EQ(one(Q("select totalamt from ss_sale")).toDouble(), -0.01);
    EXPECT_EQ(one(Q("select cnamt from ss_sale")).toString().isEmpty(), false);
}

// ---------------------------------------------------------------------------
// What the save engine does for each imported receipt

TEST_F(ReceiptImport, EachReceiptUpdatesItsHouseLogsAndQueuesItsSms)
{
    SystemSettings s = CurrentSettings();
    s.smsSendType = 1;
    s.allowNegativeAmt = true; // the deposit refund alone
    ReplaceSettings(s);
    QList<qint64> smsSales;
    SetQueueReceiptSmsHandler([&smsSales](SqlConnection &, qint64 saleId, const QString &, const OperatorSnapshot &op) {
        EXPECT_EQ(op.name, Q("管理员"));
        smsSales << saleId;
    });
    const WorkbookTable rows = sheet({
        Row("2", "A-1", "WY", "3", "10", "2024-02-01"),
        Row("", "", "YJ", "1", "500"),
        Row("1", "A-1", "YJ", "1", "-200", "2024-03-01"),
        Row("1", "A-2", "WY", "1", "10", "2024-01-15"),
    });
    EXPECT_EQ(import(rows), QStringList({Q("导入成功！第(1)笔收据！"), Q("导入成功！第(2)笔收据！"),
                                         Q("导入成功！第(3)笔收据！")}));
    const PeriodOffsets offsets{s.autoAddEndDays, s.autoAddStartDays};
    EXPECT_EQ(one(Q("select enddate from aa_housechargeitem where houseid=1 and chargeitemid=1")).toString(),
              CalcPeriodEndDate(1, 3, QDate(2024, 1, 1), offsets).left(10));
    EXPECT_EQ(one(Q("select enddate from aa_housechargeitem where houseid=2 and chargeitemid=1")).toString(),
              CalcPeriodEndDate(1, 1, QDate(2024, 1, 1), offsets).left(10));
    EXPECT_DOUBLE_EQ(one(Q("select yjamt from aa_house where houseid=1")).toDouble(), 300);
    EXPECT_EQ(one(Q("select newchargedate from aa_house where houseid=1")).toString(), Q("2024-03-01"));
    EXPECT_EQ(one(Q("select newchargedate from aa_house where houseid=2")).toString(), Q("2024-01-15"));
    // One log row per receipt, naming the operator who imported.
    EXPECT_EQ(one(Q("select count(*) from ss_sale a where (select count(*) from xt_log l where l.billid=a.saleid "
                    "and l.logflag=0 and l.billcode=a.billcode and l.op_name=?)=1"),
                  {Q("管理员")})
                  .toInt(),
              3);
    QList<qint64> sales;
    SqlQuery q = db_.query(Q("select saleid from ss_sale order by saleid"));
    while (q.next())
        sales << q.intValue(0);
    EXPECT_EQ(smsSales, sales);
}

TEST_F(ReceiptImport, ARowThatRaisesEndsTheImportWithItsFailureLine)
{
    int rows = 0;
    const auto step = [this, &rows] {
        if (++rows == 1) // the house look-up of the next receipt fails
            db_.exec(Q("alter table aa_house rename to aa_house_gone"));
        return true;
    };
    const QStringList lines = import(sheet({Row("1", "A-1", "WY"), Row("1", "A-2", "WY"), Row("1", "A-2", "WY")}), step);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], Q("导入成功！第(1)笔收据！"));
    EXPECT_TRUE(lines[1].startsWith(Q("导入失败！第(2)笔收据！"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(Q("aa_house"))) << lines[1].toStdString();
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(receipts(), QStringList({"1:1"}));
}

TEST_F(ReceiptImport, AReceiptTheSaveRefusesFailsAloneAndWritesNothing)
{
    db_.exec(Q("create trigger refuse_line before insert on ss_saledetail when new.price=13 "
               "begin select raise(abort, 'refused'); end"));
    const QStringList lines = import(sheet({Row("1", "A-1", "WY"), Row("2", "A-2", "WY"), Row("", "", "SF", "1", "13"),
                                            Row("1", "A-2", "WY")}));
    EXPECT_EQ(lines, QStringList({Q("导入成功！第(1)笔收据！"), Q("导入失败！第(2)笔收据！保存失败！"),
                                  Q("导入成功！第(3)笔收据！")}));
    EXPECT_EQ(receipts(), QStringList({"1:1", "2:1"}));
    EXPECT_EQ(count("xt_log"), 2);
    EXPECT_EQ(count("ss_saledetail"), 2);
}

TEST(ReceiptImportMapping, CountFirstAndTheRequiredRows)
{
    const QList<ImportMappingRow> &rows = ReceiptImportMapping();
    ASSERT_EQ(rows.size(), 26);
    EXPECT_EQ(rows.first().label, Q("*明细行数"));
    QStringList required;
    for (const ImportMappingRow &row : rows)
        if (IsRequiredImportRow(row))
            required << row.label;
    EXPECT_EQ(required, QStringList({Q("*明细行数"), Q("*门牌号"), Q("*收费编号"), Q("*收费名称")}));
    EXPECT_EQ(ReceiptImportResultLine(true, 3, Q("门牌号为空！")), Q("导入失败！第(3)笔收据！门牌号为空！"));
    EXPECT_EQ(ReceiptImportResultLine(false, 12, Q("x")), Q("导入成功！第(12)笔收据！"));
    const ImportCategory *category = FindImportCategory(2);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->caption, Q("导入收据资料"));
    EXPECT_EQ(category->itemText, Q("收据资料"));
}

} // namespace

// ---------------------------------------------------------------------------
// The house row each line pays

// A house holding 停车费 twice (P-1: both paid to 2023-12-31; P-2: one paid
// to January, one taken on in March at 120) and two water meters (P-1: the
// kitchen's at 100, a new one at 0), 物业费 paid to 2023-12-31: each imported
// line names the row whose state it continues (two lines of one state take
// the rows in turn), a line that continues no row of an item held twice
// refuses its receipt naming its row, a back payment un-pays nothing; voided,
// un-voided and deleted, every row follows its own lines, and the next
// receipt proposes each row's next period.
TEST_F(ReceiptImport, EachLineNamesTheRowWhoseStateItContinues)
{
    setDayOffsets();
    item(7, "TC", 0, 1, 0, 1); // 停车费, monthly
    item(8, "DB", 1, 4, 0, 1); // water meters read by the ton
    house(20, "P-1", 90);
    house(21, "P-2", 90);
    const auto row = [this](int id, int houseId, int itemId, const char *start, const char *end, double reading,
                            double price) {
        db_.exec(Q("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,"
                   "endqty,qty,price,amt) values(?,?,?,?,?,?,?,1,?,0)"),
                 {id, houseId, itemId, Q(start), *end ? QVariant(Q(end)) : QVariant(), reading, reading, price});
    };
    row(31, 20, 7, "2023-01-01", "2023-12-31", 0, 100);
    row(32, 20, 7, "2023-01-01", "2023-12-31", 0, 100);
    row(33, 20, 8, "2023-01-01", "", 100, 3.2);
    row(34, 20, 8, "2023-12-01", "", 0, 3.2);
    row(35, 20, 1, "2023-01-01", "2023-12-31", 0, 1);
    row(41, 21, 7, "2023-01-01", "2024-01-31", 0, 100);
    row(42, 21, 7, "2024-03-01", "", 0, 120);
    db_.exec(Q("insert or replace into xt_tablekey(tablename,maxkey) values('aa_housechargeitem',42)"));

    const QStringList columns = {Q("明细行数"), Q("开单日期"), Q("门牌号"), Q("收费编号"), Q("起始日期"),
                                 Q("起码"),     Q("止码"),     Q("数量"),   Q("单价")};
    const auto line = [](const char *count, const char *house, const char *code, const char *start, const char *from,
                         const char *to, const char *qty, const char *price) {
        return QStringList{Q(count), Q("2024-01-05"), Q(house), Q(code), Q(start), Q(from), Q(to), Q(qty), Q(price)};
    };
    const QStringList result = import(sheet(
        {
            line("5", "P-1", "TC", "2024-01-01", "", "", "1", "100"), // rows 2-6
            line("", "", "TC", "2024-01-01", "", "", "1", "100"),
            line("", "", "DB", "", "100", "130", "", "3.2"),
            line("", "", "DB", "", "0", "5", "", "3.2"),
            line("", "", "WY", "2023-06-01", "", "", "1", "1"), // a back payment
            line("2", "P-2", "TC", "2024-03-01", "", "", "1", "120"), // rows 7-8: the later row first
            line("", "", "TC", "2024-02-01", "", "", "1", "100"),
            line("1", "P-1", "TC", "2024-05-01", "", "", "1", "100"), // row 9: continues neither space
        },
        columns));
    EXPECT_EQ(result, QStringList({Q("导入成功！第(1)笔收据！"), Q("导入成功！第(2)笔收据！"),
                                   Q("导入失败！第(3)笔收据！第(9)行收费编号“TC”在本户有 2 行，此行的起始日期“2024-05-01”"
                                     "接不上其中任何一行，无法确定所缴的是哪一行！")}));
    QStringList named;
    SqlQuery q = db_.query(Q("select saleid||':'||chargeitemid||'/'||ifnull(housechargeitemid,'none') from ss_saledetail "
                             "order by saledetailid"));
    while (q.next())
        named << q.textValue(0);
    EXPECT_EQ(named, QStringList({"1:7/31", "1:7/32", "1:8/33", "1:8/34", "1:1/35", "2:7/42", "2:7/41"}));

    const auto rows = [this](int houseId) {
        QStringList out;
        SqlQuery r = db_.query(Q("select housechargeitemid||':'||ifnull(enddate,'null')||'|'||endqty||'|'||qty||'|'||price "
                                 "from aa_housechargeitem where houseid=? order by housechargeitemid"),
                               {houseId});
        while (r.next())
            out << r.textValue(0);
        return out;
    };
    const auto next = [](qlonglong houseId) {
        MemTable items, lines;
        LoadReceiptLines(lines, 0);
        LoadHouseChargeItems(items, houseId);
        ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{-1, 1});
        QStringList out;
        for (int r = 0; r < lines.rowCount(); ++r)
            out << QStringLiteral("%1/%2:%3|%4")
                       .arg(lines.value(r, u"chargeitemid").toLongLong())
                       .arg(lines.value(r, u"housechargeitemid").toLongLong())
                       .arg(lines.value(r, u"startdate").toString())
                       .arg(lines.value(r, u"startqty").toDouble());
        return out;
    };
    const QStringList saved1 = {"31:2024-01-31|0.0|1.0|100.0", "32:2024-01-31|0.0|1.0|100.0",
                                "33:null|130.0|30.0|3.2",     "34:null|5.0|5.0|3.2",
                                "35:2023-12-31|0.0|1.0|1.0"};
    const QStringList before1 = {"31:2023-12-31|0.0|1.0|100.0", "32:2023-12-31|0.0|1.0|100.0",
                                 "33:null|100.0|1.0|3.2",       "34:null|0.0|1.0|3.2", // as set up
                                 "35:2023-12-31|0.0|1.0|1.0"};
    const QStringList saved2 = {"41:2024-02-29|0.0|1.0|100.0", "42:2024-03-31|0.0|1.0|120.0"};
    const QStringList before2 = {"41:2024-01-31|0.0|1.0|100.0", "42:null|0.0|1.0|120.0"};
    // in charge-item code order: DB, TC, WY
    const QStringList next1 = {"8/33:2023-01-01|130", "8/34:2023-12-01|5", "7/31:2024-02-01|0", "7/32:2024-02-01|0",
                               "1/35:2024-01-01|0"};
    const QStringList first1 = {"8/33:2023-01-01|100", "8/34:2023-12-01|0", "7/31:2024-01-01|0", "7/32:2024-01-01|0",
                                "1/35:2024-01-01|0"};
    const QStringList next2 = {"7/41:2024-03-01|0", "7/42:2024-04-01|0"};
    const QStringList first2 = {"7/41:2024-02-01|0", "7/42:2024-03-01|0"};
    EXPECT_EQ(rows(20), saved1);
    EXPECT_EQ(rows(21), saved2);
    EXPECT_EQ(next(20), next1);
    EXPECT_EQ(next(21), next2);
    struct Step {
        int mode;
        QStringList rows1, rows2, next1, next2;
    };
    const Step steps[] = {{ReceiptStateMode::Void, before1, before2, first1, first2},
                          {ReceiptStateMode::Unvoid, saved1, saved2, next1, next2},
                          {ReceiptStateMode::Delete, before1, before2, first1, first2}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.mode);
        for (const qint64 saleId : {1, 2})
            ASSERT_EQ(ChangeReceiptState(0, step.mode, saleId, op_), QString());
        EXPECT_EQ(rows(20), step.rows1);
        EXPECT_EQ(rows(21), step.rows2);
        EXPECT_EQ(next(20), step.next1);
        EXPECT_EQ(next(21), step.next2);
    }
}

// ---------------------------------------------------------------------------
// The import agrees with the entry

// House M-1 holds 水费 (metered by the ton) as two meters: A from 2023-01-01,
// set up at 100 and charged to 130 by a receipt of 2023-12-05; B taken on
// from 2024-01-01 in the house editor, 起码 1000 typed. Each imported line
// names the meter whose reading it continues, that reading being where the
// entry's house pick starts the meter's next line: a new meter at its 起码
// (its 止码 stored 0 or empty), or at its 止码 where the clerk typed one (read
// since); so 1000→1010 is B's first line, and a line from 0 continues
// neither. A's receipt either names its row or, written before lines named
// their rows, names none (A keeps a base, B, added after, none).
TEST_F(ReceiptImport, ANewMeterBesideAChargedOneStartsAtItsStartReading)
{
    setDayOffsets();
    item(8, "DB", 1, 4, 0, 1);
    house(23, "M-1", 90);
    const QStringList columns = {Q("明细行数"), Q("开单日期"), Q("门牌号"), Q("收费编号"),
                                 Q("起码"),     Q("止码"),     Q("单价")};
    const auto line = [](const char *count, const char *from, const char *to) {
        return QStringList{Q(count), Q("2024-02-05"), *count ? Q("M-1") : QString(), Q("DB"), Q(from), Q(to), Q("3.2")};
    };
    struct Case {
        const char *name;
        QVariant meterB;     // B's 止码 as the house editor stored it
        bool linesNamedNone; // A's receipt written before lines named their rows
        QList<QStringList> rows;
        QString result;       // after "导入…第(1)笔收据！"
        QStringList named;    // the rows the imported lines name
        const char *readings; // "A|B" after
    };
    const QString refusedFrom =
        Q("第(2)行收费编号“DB”在本户有 2 行，此行的起码“%1”接不上其中任何一行，无法确定所缴的是哪一行！");
    const Case cases[] = {
        {"止码 stored 0", 0.0, false, {line("1", "1000", "1010")}, {}, {"52"}, "130.0|1010.0"},
        {"止码 stored empty", QVariant(), false, {line("1", "1000", "1010")}, {}, {"52"}, "130.0|1010.0"},
        {"both meters on one receipt, the new one first", 0.0, false,
         {line("2", "1000", "1010"), line("", "130", "150")}, {}, {"52", "51"}, "150.0|1010.0"},
        {"two readings of the new meter", 0.0, false, {line("2", "1000", "1010"), line("", "1010", "1025")}, {},
         {"52", "52"}, "130.0|1025.0"},
        {"A's receipt names no row", 0.0, true, {line("2", "1000", "1010"), line("", "130", "140")}, {},
         {"52", "51"}, "140.0|1010.0"},
        {"a line from 0 continues neither meter", 0.0, false, {line("1", "0", "10")}, refusedFrom.arg(Q("0")), {},
         "130.0|0.0"},
        {"B read since its set-up: from its 止码", 1005.0, false, {line("1", "1005", "1010")}, {}, {"52"},
         "130.0|1010.0"},
        {"B read since its set-up: not from its 起码", 1005.0, false, {line("1", "1000", "1010")},
         refusedFrom.arg(Q("1000")), {}, "130.0|1005.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearReceiptsAndRows();
        db_.exec(Q("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,"
                   "endqty,qty,price,amt) values(51,23,8,'2023-01-01',null,100,130,30,3.2,0),"
                   "(52,23,8,'2024-01-01',null,1000,?,0,3.2,0)"),
                 {c.meterB});
        // A's receipt: 100→130 on 2023-12-05
        db_.exec(Q("insert into ss_sale(saleid,billcode,billdate,houseid,totalamt) values(900,'OLD-1','2023-12-05',23,96)"));
        db_.exec(Q("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startqty,endqty,qty,price,amt,"
                   "housechargeitemid) values(900,900,8,100,130,30,3.2,96,?)"),
                 {c.linesNamedNone ? QVariant() : QVariant(51)});
        if (c.linesNamedNone) // the earlier build's recompute kept A's state before its first receipt
            db_.exec(Q("insert into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) values(51,null,100,1)"));

        importOneReceipt(sheet(c.rows, columns), c.result);
        const QStringList named = texts(Q("select ifnull(housechargeitemid,'none') from ss_saledetail "
                                          "where saleid<>900 order by saledetailid"));
        EXPECT_EQ(named, c.named) << named.join(u' ').toStdString();
        const QString readings = texts(Q("select ifnull(endqty,0.0) from aa_housechargeitem where houseid=23 "
                                         "order by housechargeitemid"))
                                     .join(u'|');
        EXPECT_EQ(readings, Q(c.readings)) << readings.toStdString();
    }
}

// A periodic line keeps the period the sheet gives: the end its quantity of
// the item's periods reaches from its start (the line rule's, as the entry
// computes it) must be the sheet's end, or the receipt is refused naming the
// row; a period ending before it starts is refused; without an end in the
// sheet the line ends where its quantity reaches (a quantity of no periods:
// no end); an end with the quantity left empty is refused (no quantity is
// made up from the dates). Of an item whose cycle has no calendar length the
// typed end stands. House P-3 holds 物业费 once and 停车费 twice (two spaces),
// all paid to 2023-12-31; 季度费 (quarterly) and 吨费 (a periodic item by the
// ton) it does not hold. Months end on their last day (end-day setting -1).
TEST_F(ReceiptImport, APeriodicLineKeepsThePeriodTheSheetGives)
{
    setDayOffsets();
    item(7, "TC", 0, 1, 0, 1);  // 停车费, monthly
    item(9, "JD", 0, 2, 0, 1);  // quarterly
    item(10, "DW", 0, 4, 0, 1); // by the ton
    house(22, "P-3", 90);
    const QStringList columns = {Q("明细行数"), Q("开单日期"), Q("门牌号"), Q("收费编号"),
                                 Q("起始日期"), Q("截止日期"), Q("数量"),   Q("单价")};
    const auto line = [](const char *count, const char *code, const char *start, const char *end, const char *qty) {
        return QStringList{Q(count), Q("2024-01-05"), *count ? Q("P-3") : QString(), Q(code),
                           Q(start), Q(end),           Q(qty),                        Q("100")};
    };
    const QString refusedQty = Q("第(%1)行数量“%2”与起始日期“%3”、截止日期“%4”不符");
    struct Case {
        const char *name;
        QList<QStringList> rows;
        QString result;       // after "导入…第(1)笔收据！"
        QStringList lines;    // the saved lines: "item/row:start..end|qty"
        const char *paidUpTo; // rows 61|62|63 after (an item the house does not hold gets a row of its own)
    };
    const char *unpaid = "2023-12-31|2023-12-31|2023-12-31";
    const Case cases[] = {
        {"six months typed as six", {line("1", "WY", "2024-01-01", "2024-06-30", "6")}, {},
         {"1/61:2024-01-01..2024-06-30|6.0"}, "2024-06-30|2023-12-31|2023-12-31"},
        {"six months typed as one", {line("1", "WY", "2024-01-01", "2024-06-30", "1")},
         refusedQty.arg(2).arg(Q("1"), Q("2024-01-01"), Q("2024-06-30")) + Q("（按此数量截止于“2024-01-31”）！"), {},
         unpaid},
        {"a reversed period", {line("1", "WY", "2024-03-01", "2024-02-01", "1")},
         Q("第(2)行截止日期“2024-02-01”早于起始日期“2024-03-01”！"), {}, unpaid},
        {"a reversed period of no periods", {line("1", "WY", "2024-03-01", "2024-02-01", "0")},
         Q("第(2)行截止日期“2024-02-01”早于起始日期“2024-03-01”！"), {}, unpaid},
        {"no end: where the quantity reaches", {line("1", "WY", "2024-01-01", "", "3")}, {},
         {"1/61:2024-01-01..2024-03-31|3.0"}, "2024-03-31|2023-12-31|2023-12-31"},
        {"no end and no periods: none", {line("1", "WY", "2024-01-01", "", "0")}, {}, {"1/61:2024-01-01..|0.0"},
         unpaid},
        {"an end with the quantity empty", {line("1", "WY", "2024-01-01", "2024-03-31", "")},
         refusedQty.arg(2).arg(QString(), Q("2024-01-01"), Q("2024-03-31")) + Q("（请填写这段期间的周期数）！"), {},
         unpaid},
        {"two quarters", {line("1", "JD", "2024-01-01", "2024-06-30", "2")}, {}, {"9/none:2024-01-01..2024-06-30|2.0"},
         unpaid},
        {"quarters counted as months", {line("1", "JD", "2024-01-01", "2024-06-30", "6")},
         refusedQty.arg(2).arg(Q("6"), Q("2024-01-01"), Q("2024-06-30")) + Q("（按此数量截止于“2025-06-30”）！"), {},
         unpaid},
        {"a cycle without calendar length keeps the end", {line("1", "DW", "2024-01-01", "2024-06-30", "1")}, {},
         {"10/none:2024-01-01..2024-06-30|1.0"}, unpaid},
        {"two spaces, each its own period",
         {line("2", "TC", "2024-01-01", "2024-03-31", "3"), line("", "TC", "2024-01-01", "2024-01-31", "1")},
         {},
         {"7/62:2024-01-01..2024-03-31|3.0", "7/63:2024-01-01..2024-01-31|1.0"},
         "2023-12-31|2024-03-31|2024-01-31"},
        {"two spaces, the second line's quantity not its period",
         {line("2", "TC", "2024-01-01", "2024-03-31", "3"), line("", "TC", "2024-01-01", "2024-03-31", "1")},
         refusedQty.arg(3).arg(Q("1"), Q("2024-01-01"), Q("2024-03-31")) + Q("（按此数量截止于“2024-01-31”）！"), {},
         unpaid},
        {"two spaces, the second period reversed",
         {line("2", "TC", "2024-01-01", "2024-03-31", "3"), line("", "TC", "2024-02-01", "2024-01-31", "1")},
         Q("第(3)行截止日期“2024-01-31”早于起始日期“2024-02-01”！"), {}, unpaid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearReceiptsAndRows();
        db_.exec(Q("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,"
                   "endqty,qty,price,amt) values(61,22,1,'2023-01-01','2023-12-31',0,0,1,100,0),"
                   "(62,22,7,'2023-01-01','2023-12-31',0,0,1,100,0),(63,22,7,'2023-01-01','2023-12-31',0,0,1,100,0)"));
        importOneReceipt(sheet(c.rows, columns), c.result);
        const QStringList lines = texts(Q("select chargeitemid||'/'||ifnull(housechargeitemid,'none')||':'||"
                                          "ifnull(startdate,'')||'..'||ifnull(enddate,'')||'|'||qty from ss_saledetail "
                                          "order by saledetailid"));
        EXPECT_EQ(lines, c.lines) << lines.join(u' ').toStdString();
        EXPECT_EQ(count("ss_sale"), c.result.isEmpty() ? 1 : 0);
        const QString paidUpTo = texts(Q("select ifnull(enddate,'null') from aa_housechargeitem "
                                         "where housechargeitemid in (61,62,63) order by housechargeitemid"))
                                     .join(u'|');
        EXPECT_EQ(paidUpTo, Q(c.paidUpTo)) << paidUpTo.toStdString();
    }
}

// The import refuses what the entry's save refuses, naming the sheet's rows:
// one row paid twice for one period (an item held once: both lines name its
// row), and a line ending before its row began. Nothing of either receipt is
// written; a receipt paying the row's next period beside January is saved.
TEST_F(ReceiptImport, TheImportRefusesWhatTheEntryRefusesNamingTheSheetRows)
{
    setDayOffsets();
    item(7, "TC", 0, 1, 0, 1); // 停车费, monthly
    house(20, "P-1", 90);
    db_.exec(Q("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,"
               "endqty,qty,price,amt) values(31,20,7,'2023-01-01','2023-12-31',0,0,1,100,0),"
               "(32,20,1,'2024-03-01',null,0,0,1,1,0)"));
    const QStringList columns = {Q("明细行数"), Q("开单日期"), Q("门牌号"), Q("收费编号"), Q("起始日期"), Q("数量"), Q("单价")};
    const auto line = [](const char *count, const char *house, const char *code, const char *start) {
        return QStringList{Q(count), Q("2024-01-05"), Q(house), Q(code), Q(start), Q("1"), Q("100")};
    };
    const QStringList result = import(sheet(
        {
            line("2", "P-1", "TC", "2024-01-01"), // rows 2-3: January twice
            line("", "", "TC", "2024-01-01"),
            line("1", "P-1", "WY", "2024-01-01"), // row 4: before its row began
            line("2", "P-1", "TC", "2024-01-01"), // rows 5-6: January and February
            line("", "", "TC", "2024-02-01"),
        },
        columns));
    EXPECT_EQ(result,
              QStringList({Q("导入失败！第(1)笔收据！第(2)行和第(3)行TC缴的是同一行的同一期间（2024-01-01 至 2024-01-31 与 "
                             "2024-01-01 至 2024-01-31），一张单据不能把同一期间缴两次！"),
                           Q("导入失败！第(2)笔收据！第(4)行WY：截止日期 2024-01-31 早于所缴那一行的起始日期 2024-03-01，"
                             "此行在本行收费项目开始之前！"),
                           Q("导入成功！第(3)笔收据！")}));
    EXPECT_EQ(db_.scalar(Q("select count(*) from ss_sale")).toInt(), 1);
    EXPECT_EQ(db_.scalar(Q("select enddate from aa_housechargeitem where housechargeitemid=31")).toString(),
              Q("2024-02-29"));
}
