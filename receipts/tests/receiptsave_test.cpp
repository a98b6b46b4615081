// The receipt save: the checks in their order, and the change sets of a new
// and of a modified receipt saved through the engine with the recompute
// registered.
#include "receipt_fixture.h"

#include "charging/capitals.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "receipts/lineamount.h"
#include "receipts/receiptsave.h"

namespace {

// Seeds two charge items and house 7, opens the lines with key 0 (an empty set, since the first
// test's rows are numbered from its own additions) and fills a header dated 2023-04-05 on that
// house. Tests add rows through line() and run the check or the save through check() and save().
class ReceiptSave : public ReceiptFixture {
protected:
    ReceiptSave()
    {
        item(1, QStringLiteral("物业费"), ChargeKind::Periodic, 1, 2.5);
        item(3, QStringLiteral("装修押金"), ChargeKind::Deposit, 1, 500);
        house(7, QStringLiteral("1-0101"), QStringLiteral("张三"));
        LoadReceiptLines(lines, 0);
        header.billDate = QDate(2023, 4, 5);
        header.houseId = 7;
        header.houseText = QStringLiteral("1-0101");
    }
    // Appends one posted row with quantity 1, so price and amount are the same value. An empty
    // QVariant item gives the blank row that the check reports.
    void line(const QVariant &item, double amt)
    {
        lines.append();
        lines.setFieldValue(u"chargeitemid", item);
        lines.setFieldValue(u"qty", 1.0);
        lines.setFieldValue(u"price", amt);
        lines.setFieldValue(u"amt", amt);
        lines.post();
    }
    // Returns only the check's message. The flags are, in order: department required, pay kind
    // required, period required, and negative total allowed. Each default is off.
    QString check(bool dept = false, bool pay = false, bool section = false, bool negative = false,
                  const ReceiptCheckCaptions &captions = {})
    {
        return CheckReceipt(header, captions, lines, dept, pay, section, negative).message;
    }
    // Runs the check with every flag off and hands its total to ReceiptChangeSet. With loaded null
    // and saleId 0 the set is for a new receipt. An empty optional, meaning nothing to write, is
    // reported as the message "no" with key 0, which the unchanged-save step expects.
    SaveReply save(const MemTable *loaded = nullptr, qint64 saleId = 0)
    {
        const ReceiptCheck c = CheckReceipt(header, {}, lines, false, false, false, false);
        const std::optional<ChangeSet> cs =
            ReceiptChangeSet(header, c.total, lines, loaded, saleId, op.name, AmountFormat{2, QStringLiteral("¥")});
        if (!cs)
            return SaveReply{QStringLiteral("no"), 0, {}};
        return SaveChangeSet(*cs, op);
    }
    // Reads every log row's content in logid order, so a test can compare the whole sequence of
    // log entries.
    QStringList logTexts()
    {
        QStringList out;
        SqlQuery q = db.query(QStringLiteral("select opcontent from xt_log order by logid"));
        while (q.next())
            out << q.textValue(0);
        return out;
    }

    MemTable lines;
    ReceiptHeaderValues header;
};

} // namespace

// Each step fills in what was just reported missing, so the next expected message shows which
// check runs next: house, department, pay kind, period, no lines, a blank row, period order,
// negative total.
TEST_F(ReceiptSave, ChecksInTheirOrder)
{
    header.houseText.clear();
    EXPECT_EQ(check(true, true, true), QStringLiteral("门牌号不能为空，请重新选择！"));
    ReceiptCheckCaptions renamed;
    renamed.house = QStringLiteral("房号：");
    // The house caption "房号：" turns the message into "房号不能为空", with the trailing colon dropped.
    EXPECT_EQ(check(false, false, false, false, renamed), QStringLiteral("房号不能为空，请重新选择！"));
    header.houseText = QStringLiteral("1-0101");
    EXPECT_EQ(check(true, true, true), QStringLiteral("业务部门为必填项！"));
    header.department = QStringLiteral("物业部");
    EXPECT_EQ(check(true, true, true), QStringLiteral("收款方式为必填项！"));
    header.payKind = QStringLiteral("现金");
    EXPECT_EQ(check(true, true, true), QStringLiteral("收费区间为必填项！"));
    // With the period flag off and no rows yet, the empty-detail check is the next to fail.
    EXPECT_EQ(check(true, true, false), QStringLiteral("收费明细不能为空，请添加！"));
    line(1, 10);
    line(QVariant(), 0);
    line(QVariant(), 0);
    // Messages count rows from 1. Two rows are blank, but only the first of them (index 1) is
    // named.
    EXPECT_EQ(check(), QStringLiteral("收费明细：第(2)行为空，请删除！"));
    // Deleting at index 1 twice removes both blank rows and leaves the fee row of 10.
    lines.setRecNo(1);
    lines.deleteRow();
    lines.setRecNo(1);
    lines.deleteRow();
    // The deposit row of -10.01 brings the total to 10 - 10.01 = -0.01.
    line(3, -10.01);
    // a period that ends before it starts, before the total
    lines.setRecNo(1);
    lines.setFieldValue(u"by_chargeitemname", QStringLiteral("装修押金"));
    lines.setFieldValue(u"startdate", QStringLiteral("2023-04-02"));
    lines.setFieldValue(u"enddate", QStringLiteral("2023-04-01"));
    lines.post();
    // The dates are checked before the total, and the message names the row's item as set in
    // by_chargeitemname.
    EXPECT_EQ(check(), QStringLiteral("收费明细：第(2)行装修押金的截止日期早于起始日期，请修改！"));
    lines.setRecNo(1);
    lines.setFieldValue(u"enddate", QStringLiteral("2023-04-02"));
    lines.post();
    EXPECT_EQ(check(), QStringLiteral("总金额不能为负数！"));
    // The negative flag lets the -0.01 total pass with an empty message.
    EXPECT_EQ(check(false, false, false, true), QString());
    lines.setRecNo(1);
    // 10 + (-10) sums to exactly 0, which is neither negative nor refused.
    lines.setFieldValue(u"amt", -10.0);
    lines.post();
    const ReceiptCheck zero = CheckReceipt(header, {}, lines, false, false, false, false);
    EXPECT_EQ(zero.message, QString());
    EXPECT_EQ(zero.total, 0);
}

TEST_F(ReceiptSave, ANewReceiptWritesOnlyItsColumnsAndTheModificationsOnlyWhatChanged)
{
    line(1, 300);
    const SaveReply reply = save();
    ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
    ASSERT_GT(reply.key, 0);
    EXPECT_FALSE(reply.code.isEmpty());
    // Every optional text empty: those columns stay null.
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where saleid=? and linkman is null and "
                                 "m_remark is null and billstate=0 and printqty=0 and dj_smsqty=0 and "
                                 "totalamt=300 and cnamt=? and b1='3' and q1='¥'"),
                  {reply.key, AmountToChineseCapitals(300)})
                  .toInt(),
              1);
    // A new receipt writes exactly one log row.
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("【新增】单据")});
    EXPECT_EQ(states(7, 1).size(), 1);

    // Modifications.
    MemTable loaded;
    // Reloads the stored header and lines and copies the saved code into the header, so the next
    // save is compared with what is now stored.
    const auto reload = [&] {
        OpenQueryToMemTable(loaded, kQueryNoCount, gSaleViewFrom, gSaleViewFields, QStringLiteral("a.saleid"), 1,
                            QStringLiteral("a.saleid=?"), {reply.key});
        LoadReceiptLines(lines, reply.key);
        header.billCode = reply.code;
    };
    reload();
    // An unchanged receipt gives no change set and writes no log row.
    EXPECT_EQ(save(&loaded, reply.key).msg, QStringLiteral("no")); // nothing changed
    EXPECT_EQ(logTexts().size(), 1);

    line(3, 0); // a line added, the total unchanged: ss_sale untouched
    // Overwriting cnamt by hand shows whether the save rewrites the header row: it must stay
    // untouched while the total is still 300.
    db.exec(QStringLiteral("update ss_sale set cnamt='untouched' where saleid=?"), {reply.key});
    ASSERT_TRUE(save(&loaded, reply.key).ok());
    EXPECT_EQ(one(QStringLiteral("select cnamt from ss_sale where saleid=?"), {reply.key}).toString(),
              QStringLiteral("untouched"));
    EXPECT_EQ(logTexts().last(), QStringLiteral("【新增】明细"));

    reload();
    header.remark = QStringLiteral("改备注");
    lines.setRecNo(1);
    lines.deleteRow();
    ASSERT_TRUE(save(&loaded, reply.key).ok());
    // Both the header change and the deleted row are named in one log text, joined by 、.
    EXPECT_EQ(logTexts().last(), QStringLiteral("【修改】主单据、【删除】明细"));
    EXPECT_EQ(one(QStringLiteral("select cnamt from ss_sale where saleid=?"), {reply.key}).toString(),
              QStringLiteral("untouched")); // the total did not change

    reload();
    // The single remaining row set to 250 changes the total, so totalamt, the capitals and the b1
    // and s1 columns are all rewritten.
    lines.first();
    lines.setFieldValue(u"amt", 250.0);
    lines.post();
    ASSERT_TRUE(save(&loaded, reply.key).ok());
    EXPECT_EQ(one(QStringLiteral("select totalamt||'|'||cnamt||'|'||b1||'|'||s1 from ss_sale where saleid=?"),
                  {reply.key})
                  .toString(),
              QStringLiteral("250.0|%1|2|5").arg(AmountToChineseCapitals(250)));
}

// The total is summed in decimals at the amount setting, and stored as
// numbers are written: the binary noise of the lines' sum is not kept (0.1 +
// 0.2 + 0.3 is 0.6000000000000001 as a double sum), and lines that add up to
// nothing give exactly 0 in any order, never the remainder that was stored
// as 5.55e-17 or refused as a negative total (-2.8e-17). The same holds for
// the deposit balance summed from deposit lines.
TEST_F(ReceiptSave, TotalsAndDepositBalancesAreSummedInDecimals)
{
    // Each case gives the row amounts and the decimal literal that the total must equal exactly.
    struct Case {
        QList<double> amounts;
        const char *stored; // the literal the stored value must equal
    };
    // For example {1.005, 2.675} must give 3.68, the decimal sum 3.680 at 2 places.
    const Case cases[] = {
        {{0.1, 0.2, 0.3}, "0.6"}, {{1234567890.12, 0.01, 0.02}, "1234567890.15"}, {{300}, "300"},
        {{0.1, 0.2, -0.3}, "0"},  {{0.3, -0.1, -0.2}, "0"}, {{-0.2, 0.3, -0.1}, "0"},
        {{0.7, 0.1, -0.8, 0.01}, "0.01"}, {{1.005, 2.675}, "3.68"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Reopening with key 0 clears the rows before each case.
        LoadReceiptLines(lines, 0);
        for (const double amount : c.amounts)
            line(3, amount);
        const ReceiptCheck checked = CheckReceipt(header, {}, lines, false, false, false, false, AmountFormat{2, {}});
        EXPECT_EQ(checked.message, QString()); // not negative
        // Comparing with the literal parsed to a double requires the nearest double to the
        // decimal, not the binary sum.
        EXPECT_EQ(checked.total, QString::fromLatin1(c.stored).toDouble());
        const SaveReply reply = save();
        ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
        // The row is found only when totalamt equals the literal in SQL. On failure the stored
        // value is printed to 17 digits to show any noise.
        EXPECT_EQ(one(QStringLiteral("select cnamt from ss_sale where saleid=? and totalamt=%1")
                          .arg(QLatin1String(c.stored)),
                      {reply.key})
                      .toString(),
                  AmountToChineseCapitals(QString::fromLatin1(c.stored).toDouble()))
            << one(QStringLiteral("select printf('%.17g',totalamt) from ss_sale where saleid=?"), {reply.key})
                   .toString()
                   .toStdString();
        // Every row uses item 3, the deposit, so the house's yjamt must equal the same total.
        EXPECT_EQ(one(QStringLiteral("select count(*) from aa_house where houseid=7 and yjamt=%1")
                          .arg(QLatin1String(c.stored)))
                      .toInt(),
                  1)
            << houseValue(7, "yjamt").toString().toStdString();
        // Puts every saved receipt in state 2, the state a void gives, so the next case's deposit
        // balance counts only its own receipt.
        db.exec(QStringLiteral("update ss_sale set billstate=2"));
    }
}
