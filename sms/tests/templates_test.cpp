/*
 * Tests FillSmsTemplate, SmsValueText and SmsTemplateByKind against one house with three charge
 * items. Most fill tests pass AllPlaceholders, every placeholder between bars, and compare the
 * result to Expected, which puts in a kind's values and leaves the other placeholders. A single
 * comparison therefore checks both what a kind fills and what it leaves alone. Receipt kinds 1 to
 * 3 read a saved receipt and its lines, and kinds 5 to 8 read a house charge item or the house.
 * Other kinds, or keys with no row, give the template back with an empty origin.
 */
#include "smsfixture.h"

#include "sms/smstemplates.h"

#include <QStringList>

namespace {

// Every placeholder of every kind, "<qq>" in lower case and a word that is
// none, each between bars.
const QStringList kAll = {
    "<门牌号>", "<业主姓名>", "<联系人>", "<联系电话>", "<微信>", "<QQ>", "<面积>", "<单元>", "<楼层>", "<物业状态>",
    "<押金余额>", "<备注>", "<交房日期>", "<入住日期>", "<合同起始>", "<合同截止>", "<最新交费>", "<出生日期>",
    "<今年生日>", "<主管>", "<会计>", "<收款人>", "<业务员>", "<业务部门>", "<收款方式>", "<收费区间>", "<总金额>",
    "<大写金额>", "<开单日期>", "<单据编号>", "<开单人>", "<收费明细>", "<收费编号>", "<收费名称>", "<起始日期>", "<截止日期>",
    "<起码>", "<止码>", "<数量>", "<单价>", "<金额>", "<说明>", "<qq>", "<不存在>",
};

// Bars at both ends give the first and the last placeholder neighbours as well: "|<门牌号>|…|<不存在>|".
QString AllPlaceholders()
{
    return u'|' + kAll.join(u'|') + u'|';
}

// The filled text: each placeholder's value where the kind has one, the
// placeholder itself elsewhere.
QString Expected(const QHash<QString, QString> &values)
{
    // values.value(p, p) falls back to the placeholder itself; the receipt has no "<QQ>", so
    // "|<QQ>|" stays in the expected text.
    QStringList parts;
    for (const QString &p : kAll)
        parts << values.value(p, p);
    return u'|' + parts.join(u'|') + u'|';
}

class Templates : public SmsTest {
protected:
    // The charge items are added with codes 02, 01, 03, so the detail text, which is ordered by
    // code, differs from the order of insertion; only the 01 item is attached to the house.
    Templates()
    {
        house = AddHouse();
        water = AddChargeItem(QStringLiteral("02"), QStringLiteral("水费"));
        fee = AddChargeItem(QStringLiteral("01"), QStringLiteral("物业费"));
        power = AddChargeItem(QStringLiteral("03"), QStringLiteral("电费"));
        item = AddHouseChargeItem(house, fee);
    }
    // Values every house-based kind shares; each case adds its own.
    QHash<QString, QString> HouseValues() const
    {
        return {{"<门牌号>", "1-2-301"},     {"<业主姓名>", "王建国"},     {"<联系人>", "王小明"},
                {"<联系电话>", "13800138000"}, {"<微信>", "wx_wang"},       {"<QQ>", "10001"},
                {"<面积>", "89.5"},          {"<单元>", "2"},             {"<楼层>", "3"},
                {"<备注>", "南向"}};
    }
    qint64 house = 0, water = 0, fee = 0, power = 0, item = 0;
};

TEST_F(Templates, ReceiptKindsFillTheReceiptAndItsLines)
{
    // Lines in the order 02, 01, 03 with 12.5, 100 and 0; the total is 112.5, and the zero line is
    // still listed.
    const SaveReply reply = SaveReceipt(house, QStringLiteral("13900139000"), {{water, 12.5}, {fee, 100.0}, {power, 0}});
    ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
    const qint64 sale = reply.key;
    const QString code = reply.code;
    // Contact and phone come from the receipt's own fields rather than the house's; <备注> is empty
    // because the receipt has no remark, and the house's remark is not used here.
    const QHash<QString, QString> receipt = {
        {"<门牌号>", "1-2-301"},  {"<业主姓名>", "王建国"},       {"<联系人>", "王太太"},     {"<联系电话>", "13900139000"},
        {"<面积>", "89.5"},       {"<单元>", "2"},                {"<楼层>", "3"},            {"<物业状态>", "已入住"},
        {"<押金余额>", "100"},    {"<主管>", "主管甲"},           {"<会计>", "会计乙"},       {"<收款人>", "收款丙"},
        {"<业务员>", "业务丁"},   {"<业务部门>", "物业部"},       {"<收款方式>", "现金"},     {"<收费区间>", "上半年"},
        {"<备注>", ""},           {"<总金额>", "112.5"},          {"<大写金额>", "壹佰壹拾贰元伍角"},
        {"<开单日期>", "2024-03-05"}, {"<单据编号>", code},       {"<开单人>", "值班员"},
        {"<收费明细>", "物业费100、水费12.5、电费0"},
    };
    // Kinds 1, 2 and 3 fill identically from the same receipt, and each origin is the one ss_sale
    // row.
    for (int kind : {1, 2, 3}) {
        const FilledSms filled = FillSmsTemplate(kind, sale, AllPlaceholders());
        EXPECT_EQ(filled.text, Expected(receipt)) << kind;
        ASSERT_EQ(filled.origin.rowCount(), 1);
        EXPECT_EQ(filled.origin.value(0, u"billcode").toString(), code);
    }

    // the lines, ordered by charge-item code, each through the line template
    Settings([](SystemSettings &s) { s.smsTemplets[1] = QStringLiteral("<收费编号><收费名称><金额>元<数量>×<单价><起始日期>~<截止日期><说明>"); });
    EXPECT_EQ(FillSmsTemplate(1, sale, QStringLiteral("明细：<收费明细>；再次：<收费明细>")).text,
              QStringLiteral("明细：01物业费100元1×1002024-01-01~2024-03-31、02水费12.5元1×12.52024-01-01~2024-03-31、"
                             "03电费0元1×02024-01-01~2024-03-31；再次：01物业费100元1×1002024-01-01~2024-03-31、"
                             "02水费12.5元1×12.52024-01-01~2024-03-31、03电费0元1×02024-01-01~2024-03-31"));
    // an empty line text adds nothing; the next one starts without a separator
    Settings([](SystemSettings &s) { s.smsTemplets[1] = QStringLiteral("<说明>"); });
    // Only the 02 and 03 lines get a remark, so the 01 line's text is empty, and the result is
    // "[甲、乙]" with no leading or doubled separator.
    Exec(QStringLiteral("update ss_saledetail set d_remark='甲' where chargeitemid=?"), {water});
    Exec(QStringLiteral("update ss_saledetail set d_remark='乙' where chargeitemid=?"), {power});
    EXPECT_EQ(FillSmsTemplate(3, sale, QStringLiteral("[<收费明细>]")).text, QStringLiteral("[甲、乙]"));
    // An empty line template makes every line empty, so the detail text is empty: "[]".
    Settings([](SystemSettings &s) { s.smsTemplets[1] = QString(); });
    EXPECT_EQ(FillSmsTemplate(3, sale, QStringLiteral("[<收费明细>]")).text, QStringLiteral("[]"));
    // the line placeholders of a receipt template itself stay
    EXPECT_EQ(FillSmsTemplate(1, sale, QStringLiteral("<收费名称><金额>")).text, QStringLiteral("<收费名称><金额>"));

    // a receipt without lines keeps "<收费明细>"
    Exec(QStringLiteral("delete from ss_saledetail where saleid=?"), {sale});
    // The ss_sale row stays; only its lines were deleted directly.
    EXPECT_EQ(FillSmsTemplate(1, sale, QStringLiteral("<业主姓名>：<收费明细>")).text, QStringLiteral("王建国：<收费明细>"));
}

TEST_F(Templates, ReminderKindsFillFromTheHouseOrItsChargeItem)
{
    // Kind 5 adds the house's dates and the charge item's fields, e.g. <起码> 10 and <单价> "2" from
    // the stored 2.0.
    QHash<QString, QString> charge = HouseValues();
    charge.insert({{"<交房日期>", "2020-05-01"}, {"<入住日期>", "2020-06-01"}, {"<合同起始>", "2023-01-01"},
                   {"<合同截止>", "2025-12-31"}, {"<最新交费>", "2024-03-05"}, {"<押金余额>", "100"},
                   {"<收费编号>", "01"},          {"<收费名称>", "物业费"},     {"<起始日期>", "2024-01-01"},
                   {"<截止日期>", "2024-03-31"},  {"<起码>", "10"},            {"<止码>", "25.5"},
                   {"<数量>", "15.5"},            {"<单价>", "2"},             {"<金额>", "31"},
                   {"<说明>", "按季"}});
    QHash<QString, QString> contract = HouseValues();
    contract.insert({{"<合同起始>", "2023-01-01"}, {"<合同截止>", "2025-12-31"}});
    QHash<QString, QString> birthday = HouseValues();
    // <今年生日> is the month and day of the birthday: 1980-07-15 gives "07-15".
    birthday.insert({{"<出生日期>", "1980-07-15"}, {"<今年生日>", "07-15"}});
    QHash<QString, QString> owner = HouseValues();
    owner.insert({{"<交房日期>", "2020-05-01"}, {"<入住日期>", "2020-06-01"}, {"<合同起始>", "2023-01-01"},
                  {"<合同截止>", "2025-12-31"}, {"<最新交费>", "2024-03-05"}, {"<押金余额>", "100"}});
    const struct {
        int kind;
        qint64 key;
        QHash<QString, QString> values;
    } cases[] = {{5, item, charge}, {6, house, contract}, {7, house, birthday}, {8, house, owner}};
    for (const auto &c : cases) {
        const FilledSms filled = FillSmsTemplate(c.kind, c.key, AllPlaceholders());
        EXPECT_EQ(filled.text, Expected(c.values)) << c.kind;
        EXPECT_EQ(filled.origin.rowCount(), 1) << c.kind;
    }
}

// Reals print in the shortest form (0.1 + 0.2 gives "0.3", -0.0 gives "0"); a DateTime at midnight
// drops the time, a Date always does; a null value is empty for every kind; Text prints the value
// as it is.
TEST_F(Templates, ValuesAsText)
{
    const struct {
        QVariant value;
        FieldKind kind;
        const char *text;
    } cases[] = {
        {100.0, FieldKind::Real, "100"},
        {12.50, FieldKind::Real, "12.5"},
        {0.1 + 0.2, FieldKind::Real, "0.3"},
        {-3.25, FieldKind::Real, "-3.25"},
        {1234567.89, FieldKind::Real, "1234567.89"},
        {-0.0, FieldKind::Real, "0"},
        {qlonglong(42), FieldKind::Integer, "42"},
        {QStringLiteral("2024-03-05 00:00:00"), FieldKind::DateTime, "2024-03-05"},
        {QStringLiteral("2024-03-05 08:30:00"), FieldKind::DateTime, "2024-03-05 08:30:00"},
        {QStringLiteral("2024-03-05 00:00:00"), FieldKind::Date, "2024-03-05"},
        {QStringLiteral("2024-03-05"), FieldKind::Date, "2024-03-05"},
        {QVariant(), FieldKind::Text, ""},
        {QVariant(), FieldKind::Real, ""},
        {QStringLiteral("<门牌号>"), FieldKind::Text, "<门牌号>"},
        {12.5, FieldKind::Text, "12.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SmsValueText(c.value, c.kind), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(Templates, AValueThatLooksLikeAPlaceholderStaysAsItIs)
{
    // The values are put in once and are not scanned again, so a name reading "<门牌号><业主姓名>"
    // appears literally while the template's own <门牌号> is filled.
    Exec(QStringLiteral("update aa_house set name='<门牌号><业主姓名>',remark='<收费明细>' where houseid=?"), {house});
    EXPECT_EQ(FillSmsTemplate(8, house, QStringLiteral("<业主姓名>/<门牌号>/<备注>")).text,
              QStringLiteral("<门牌号><业主姓名>/1-2-301/<收费明细>"));
    // an unmatched bracket and a bracket inside a word
    EXPECT_EQ(FillSmsTemplate(8, house, QStringLiteral("<<门牌号>><门牌号")).text, QStringLiteral("<1-2-301><门牌号"));
}

TEST_F(Templates, NoRowOrNoKindGivesTheTemplateBack)
{
    const QString tmpl = QStringLiteral("<业主姓名>您好<门牌号>");
    // Key 999 has no row for kinds 1, 5, 6 and 8; kinds 4, 9, 0 and -1 fill nothing even with an
    // existing house.
    for (const auto &[kind, key] : QList<QPair<int, qint64>>{{1, 999}, {5, 999}, {6, 999}, {8, 999}, {4, house}, {9, house},
                                                            {0, house}, {-1, house}}) {
        const FilledSms filled = FillSmsTemplate(kind, key, tmpl);
        EXPECT_EQ(filled.text, tmpl) << kind;
        EXPECT_EQ(filled.origin.rowCount(), 0) << kind;
    }
    // a template without placeholders still reads the row
    const FilledSms plain = FillSmsTemplate(6, house, QStringLiteral("通知"));
    EXPECT_EQ(plain.text, QStringLiteral("通知"));
    EXPECT_EQ(plain.origin.rowCount(), 1);
}

TEST_F(Templates, TemplateByIndex)
{
    // Indices 0 to 5 return the settings' templates; any index outside that range gives an empty
    // string.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(SmsTemplateByKind(i), CurrentSettings().smsTemplets[i]) << i;
    for (int i : {-2, -1, 6, 100})
        EXPECT_EQ(SmsTemplateByKind(i), QString()) << i;
}

// On the caller's connection inside its transaction the receipt being
// saved is seen; a connection of its own does not see it yet.
TEST_F(Templates, InsideAnOpenTransactionTheUncommittedReceiptIsSeen)
{
    // A second connection with an open transaction; rows 77 and 70 are never committed.
    SqlConnection conn = fx.data();
    SqlTransaction tx(conn);
    conn.exec(QStringLiteral("insert into ss_sale(saleid,billcode,houseid,totalamt,billdate)values(77,'SK77',?,88.0,"
                             "'2024-03-05')"),
              {house});
    conn.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,chargeitemid,amt)values(70,77,?,88.0)"), {fee});
    const QString tmpl = QStringLiteral("<单据编号>:<总金额>:<收费明细>");
    // Passing &conn reads through that connection and its transaction: the bill code, the total
    // 88.0 shown as 88, and one line of 88.
    EXPECT_EQ(FillSmsTemplate(1, 77, tmpl, &conn).text, QStringLiteral("SK77:88:物业费88"));
    // On its own connection the uncommitted receipt has no row, so the template comes back
    // unchanged.
    EXPECT_EQ(FillSmsTemplate(1, 77, tmpl).text, tmpl);
}

} // namespace
