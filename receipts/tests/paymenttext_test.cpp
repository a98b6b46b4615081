// The payment notice of the receipt entry, against the notice's line table.
#include "core/db/memtable.h"
#include "receipts/paymenttext.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One detail line of the notice; the fields are QVariant so a case can leave cycle and amount
// null, as the "a line without cycle and amount" case does.
struct NoticeLine {
    QString name;
    QVariant qty;
    QVariant cycle;
    QVariant amt;
};

// Builds a table with the four fields the cases fill, appending, setting and posting one row per
// line in list order; an empty list gives an open table with no rows, which the "no lines" case
// and the literal check use.
MemTable NoticeLines(const QList<NoticeLine> &rows)
{
    MemTable t;
    t.open({{QStringLiteral("by_chargeitemname"), FieldKind::Text},
            {QStringLiteral("qty"), FieldKind::Real},
            {QStringLiteral("by_cycleflag"), FieldKind::Integer},
            {QStringLiteral("amt"), FieldKind::Real}});
    for (const NoticeLine &l : rows) {
        t.append();
        t.setFieldValue(u"by_chargeitemname", l.name);
        t.setFieldValue(u"qty", l.qty);
        t.setFieldValue(u"by_cycleflag", l.cycle);
        t.setFieldValue(u"amt", l.amt);
        t.post();
    }
    return t;
}

// 50-character rules that frame the notice and its sections; the literal check compares the first
// and last lines against the same widths.
const QString kDashes(50, u'-');
const QString kStars(50, u'*');

// The notice with `items` as its detail lines and `amount` as its sum.
QString Expected(const PaymentNoticeValues &v, const QStringList &items, const QString &amount)
{
    // The company block uses a half-width colon after each label and the house block a full-width
    // one, so the expected text keeps each exactly as written.
    QStringList out{kDashes,
                    kStars,
                    "【收款单位】:" + v.companyName,
                    "【收款人姓名】:" + v.cashier,
                    "【收款人电话】:" + v.companyPhone,
                    "【收款人地址】:" + v.companyAddress,
                    kStars,
                    "【门牌号】：" + v.houseNo,
                    "【业主姓名】：" + v.owner,
                    "【联系人】：" + v.linkman,
                    "【电话】：" + v.phone,
                    kStars,
                    "【收款明细】：",
                    "{"};
    // Each empty string becomes a blank line between sections; joining with "\r\n" puts separators
    // only between lines, so the notice never ends in a line break.
    out << items << "}" << kStars << "" << "【收款金额】：￥" + amount << "" << kStars << ""
        << "【收款方式】：" + v.payKind << "" << kStars << "" << "【收费区间】：" + v.section << "" << kStars << ""
        << "【备注】：" + v.remark << "" << kStars << kDashes;
    return out.join("\r\n");
}

} // namespace

TEST(PaymentText, TheNoticeFollowsTheLineTable)
{
    const PaymentNoticeValues full{"幸福物业", "张会计", "0571-8888", "西湖路1号", "3-0502", "王小明", "王太太",
                                   "13800000000", "现金", "2024年上半年", "补开"};
    const PaymentNoticeValues noCompany{{}, "张会计", {}, {}, "3-0502", "王小明", {}, {}, "现金", {}, {}};
    struct Case {
        const char *name;
        PaymentNoticeValues values;
        QList<NoticeLine> lines;
        QStringList items;
        QString amount;
        double total;
    };
    // Totals are summed from amt: 300 + 8.25 - 50 = 258.25. The unit follows by_cycleflag (1 月, 6
    // 立方, 0 天, 9 次, null none), 3.0 shows as 3 while 2.5 stays 2.5, and a null amt shows and
    // counts as 0.00.
    const Case cases[] = {
        {"items of several kinds",
         full,
         {{"物业费", 3.0, 1, 300.0}, {"水费", 2.5, 6, 8.25}, {"押金", 1.0, 0, -50.0}},
         {"      #1、物业费 X 3月 ￥300.00;", "      #2、水费 X 2.5立方 ￥8.25;", "      #3、押金 X 1天 ￥-50.00;"},
         "258.25",
         258.25},
        {"no lines", full, {}, {}, "0.00", 0},
        {"no company information", noCompany, {{"垃圾清运费", 1.0, 9, 20.0}},
         {"      #1、垃圾清运费 X 1次 ￥20.00;"}, "20.00", 20},
        {"a line without cycle and amount", full, {{"其它", 2.0, {}, {}}}, {"      #1、其它 X 2 ￥0.00;"}, "0.00", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PaymentNotice notice = BuildPaymentText(c.values, NoticeLines(c.lines));
        EXPECT_EQ(notice.text, Expected(c.values, c.items, c.amount)) << notice.text.toStdString();
        EXPECT_DOUBLE_EQ(notice.total, c.total);
        EXPECT_FALSE(notice.text.endsWith("\n"));
    }
    // The same, read literally: labels standing alone, the empty braces.
    const QStringList lines = BuildPaymentText(noCompany, NoticeLines({})).text.split("\r\n");
    // With no items the notice has 33 lines: 14 before the braces (indices 0 to 13), then "}" at
    // 14, the amount at 17 and the closing dashes at 32.
    ASSERT_EQ(lines.size(), 33);
    EXPECT_EQ(lines[0], QString(50, u'-'));
    EXPECT_EQ(lines[2], "【收款单位】:");
    EXPECT_EQ(lines[3], "【收款人姓名】:张会计");
    EXPECT_EQ(lines[4], "【收款人电话】:");
    EXPECT_EQ(lines[5], "【收款人地址】:");
    EXPECT_EQ(lines.mid(12, 5), (QStringList{"【收款明细】：", "{", "}", QString(50, u'*'), ""}));
    EXPECT_EQ(lines[17], "【收款金额】：￥0.00");
    EXPECT_EQ(lines[32], QString(50, u'-'));
}
