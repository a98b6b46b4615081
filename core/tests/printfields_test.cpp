/*
 * Checks the select lists used to print bills. Items splits each list on commas outside
 * parentheses, and the tests compare the items' count, order and aliases with what the report
 * templates address.
 */
#include "core/printfields.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Items of a select list: commas inside parentheses belong to the item.
QStringList Items(const QString &list)
{
    QStringList out;
    QString cur;
    // depth counts open parentheses, so the comma in "format(billdate,'yyyy') as 年" stays inside
    // that single item.
    int depth = 0;
    for (QChar c : list) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last item has no comma after it, so it is appended after the loop. An empty list gives
    // one empty item.
    out << cur;
    return out;
}

// The report templates address the columns by these names, in this order.
TEST(PrintFields, MasterListNamesEveryColumnInTemplateOrder)
{
    const QStringList items = Items(gPrintMasterFields);
    // 43 items: 29 named fields, then 14 digit-place columns ending in 元, 角 and 分.
    ASSERT_EQ(items.size(), 43);
    const QStringList aliases = {
        "收款日期", "单据编号", "开单人", "门牌号", "业主姓名", "联系人", "联系电话", "面积", "单元",
        "楼层", "合同起始", "合同截止", "物业状态", "主管", "会计", "收款人", "业务员", "业务部门",
        "收款方式", "收费区间", "备注", "总金额", "大写人民币", "作废人", "作废时间", "年", "月", "日",
        "打印次数", "千亿", "百亿", "十亿", "亿", "千万", "百万", "十万", "万", "千", "百", "十", "元",
        "角", "分"};
    for (int i = 0; i < items.size(); ++i)
        EXPECT_TRUE(items[i].endsWith(QStringLiteral(" as ") + aliases[i])) << items[i].toStdString();
    EXPECT_TRUE(gPrintMasterFields.startsWith(QStringLiteral("billdate as 收款日期,billcode as 单据编号,")));
    EXPECT_TRUE(gPrintMasterFields.endsWith(QStringLiteral("j1 as 角,f1 as 分")));
    EXPECT_EQ(items[25], QStringLiteral("format(billdate,'yyyy') as 年"));
    EXPECT_EQ(items[26], QStringLiteral("format(billdate,'mm') as 月"));
    EXPECT_FALSE(gPrintMasterFields.contains(QStringLiteral(" ,")));
    EXPECT_FALSE(gPrintMasterFields.contains(QStringLiteral(", ")));
}

TEST(PrintFields, DetailListKeepsTheTwoBareColumns)
{
    const QStringList items = Items(gPrintDetailFields);
    // 27 items: 13 detail columns, then the same 14 digit columns that occupy the master list from
    // index 29 on.
    ASSERT_EQ(items.size(), 27);
    // These two items carry no alias and are matched as bare column names.
    EXPECT_EQ(items[2], QStringLiteral("b.chargeflag"));
    EXPECT_EQ(items[3], QStringLiteral("b.cycleflag"));
    EXPECT_EQ(items[0], QStringLiteral("b.tablecode as 编号"));
    EXPECT_EQ(items[12], QStringLiteral("endqty as 止码"));
    // The digit columns end both lists alike.
    EXPECT_EQ(items.mid(13), Items(gPrintMasterFields).mid(29));
}

} // namespace
