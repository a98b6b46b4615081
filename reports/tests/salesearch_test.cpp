/*
 * Tests the sale search condition builder against two receipts written through the SaleTest
 * fixture. For each search mode and text, the condition must select exactly the expected receipts,
 * and the text may reach the statement only as a bound parameter. The fixture constructor stores
 * both receipts and keeps their keys. Search turns a mode and a text into a condition and runs it
 * through Found, so each case checks the built condition and the rows it selects together. An
 * empty text yields a condition matching everything, while the show-all mode with a text yields no
 * condition at all.
 */
#include "core/db/dataaccess.h"
#include "reports/salequery.h"
#include "salefixture.h"

#include <QSet>

namespace {

// Two receipts whose every searched column holds a value of its own: the
// first with "甲" in the staff names, the second with "乙", void.
class SaleSearch : public SaleTest {
protected:
    SaleSearch()
    {
        const qint64 house1 = AddHouse(QStringLiteral("1-1-101"), QStringLiteral("王建国"));
        const qint64 house2 = AddHouse(QStringLiteral("2-3-502"), QStringLiteral("李秀英"));
        const qint64 fee = AddChargeItem(QStringLiteral("WY001"), QStringLiteral("物业费"));
        const qint64 water = AddChargeItem(QStringLiteral("SF002"), QStringLiteral("水费"));
        // Each staff column gets the first two letters of its name plus the mark, e.g. zg_name
        // holds "zg甲"; skr_name and skfs_name both hold "sk" plus the mark.
        const auto staff = [](const QString &mark) {
            QList<QPair<QString, QVariant>> more;
            for (const char *column : {"zg_name", "kj_name", "skr_name", "ywy_name", "department_name",
                                       "skfs_name", "section_name"})
                more.append({QLatin1String(column), QLatin1String(column).left(2) + mark});
            return more;
        };
        // code, date, house, state, contact, phone, remark, operator, line, mark of the staff names
        const auto add = [&](const char *code, QDate date, qint64 house, int state, const char *linkman,
                             const char *phone, const char *remark, qint64 item, const QString &mark) {
            Receipt r;
            r.billCode = QString::fromUtf8(code);
            r.date = date;
            r.houseId = house;
            r.state = state;
            r.linkman = QString::fromUtf8(linkman);
            r.phone = QString::fromUtf8(phone);
            r.remark = QString::fromUtf8(remark);
            r.opName = QStringLiteral("收银") + mark;
            r.lines = {{item, 35.5}};
            r.more = staff(mark);
            // Only a void receipt (state 2) gets a voider and a void date, so searches on those
            // columns can find the second receipt alone.
            if (state == 2)
                r.more << qMakePair(QStringLiteral("zf_name"), QVariant(QStringLiteral("作废人") + mark))
                       << qMakePair(QStringLiteral("zfdate"), QVariant(QStringLiteral("2024-06-12 10:00:00")));
            return AddReceipt(r);
        };
        first = add("SK20240510001", QDate(2024, 5, 10), house1, 0, "张三", "13800138000", "A'B%C 预交", fee,
                    QStringLiteral("甲"));
        second = add("SK20240611002", QDate(2024, 6, 11), house2, 2, "李四", "13900139000", "AB普通", water,
                     QStringLiteral("乙"));
    }

    QSet<qint64> Search(int mode, const QString &text)
    {
        const std::optional<SqlCondition> c = SaleSearchCondition(mode, text);
        // No condition returns a set holding only -1, which equals none of the expected sets, so a
        // mode that builds no search fails its case instead of passing as an empty result.
        if (!c)
            return {QSet<qint64>{-1}};
        const QList<qint64> found = Found(*c);
        return QSet<qint64>(found.begin(), found.end());
    }

    qint64 first = 0, second = 0;
};

TEST_F(SaleSearch, EachModeFindsItsColumns)
{
    // The cases below use modes 0 to 18, so the list must hold all 19.
    ASSERT_EQ(SaleSearchModes().size(), 19);
    EXPECT_EQ(SaleSearchModes().first(), "模糊查询");
    EXPECT_EQ(SaleSearchModes().at(kSaleSearchShowAll), "显示全部");
    const QSet<qint64> none, one{first}, two{second}, both{first, second};
    const struct {
        int mode;
        const char *text;
        // Refers to one of the sets declared above, which outlive the loop.
        const QSet<qint64> &found;
    } cases[] = {
        {0, "A'B%", one},        {0, "王建", one},           {0, "2024-06", two},    {0, "SK2024", both},
        {0, "502", two},         {0, "13800", one},          {0, "李四", two},       {0, "甲", none},
        {1, "0611", two},        {1, "%", both},             {1, "SK_0240510", one}, {2, "05-10", one},
        {3, "甲", one},          {4, "2-3", two},            {4, "王建国", none},    {5, "王建国", one},
        {5, "李四", two},        {5, "139001", two},         {5, "1-1", none},       {6, "乙", two},
        {7, "kj", both},         {7, "甲", one},             {8, "乙", two},         {9, "甲", one},
        {10, "乙", two},         {11, "甲", one},            {12, "乙", two},        {13, "06-12", two},
        {14, "作废人", two},     {15, "A'B", one},           {15, "_'B", one},       {15, "AB", two},
        {16, "SF0", two},        {16, "水费", none},         {17, "物业", one},      {17, "WY", none},
        {0, "", both},           {18, "", both},             {16, "", both},
    };
    // The cases show that % and _ in the text keep their LIKE meaning ("%" finds both,
    // "SK_0240510" the first) and that quotes match literally. A column outside a mode's reach
    // finds nothing, as with "甲" in mode 0 or "水费" in mode 16.
    for (const auto &c : cases)
        EXPECT_EQ(Search(c.mode, QString::fromUtf8(c.text)), c.found)
            << SaleSearchModes().at(c.mode).toStdString() << " / " << c.text;
}

TEST_F(SaleSearch, ValuesAreBoundAndShowAllWithATextSearchesNothing)
{
    // the text never enters the statement
    const SqlCondition quote = *SaleSearchCondition(15, QStringLiteral("x' or 1=1 --"));
    // The remark search is a single LIKE placeholder with a leading space; the text goes only into
    // params, wrapped in % on both sides, so its quote and comment marks match as plain
    // characters.
    EXPECT_EQ(quote.sql, " a.m_remark like ?");
    EXPECT_EQ(quote.params, QList<QVariant>{QStringLiteral("%x' or 1=1 --%")});
    // Run against the data, the same text matches neither remark.
    EXPECT_TRUE(Search(15, QStringLiteral("x' or 1=1 --")).isEmpty());
    EXPECT_EQ(SaleSearchCondition(16, QStringLiteral("Q"))->params, QList<QVariant>{QStringLiteral("%Q%")});
    // an empty text: " 1=1" whatever the mode
    for (int mode = 0; mode <= kSaleSearchShowAll; ++mode)
        EXPECT_EQ(SaleSearchCondition(mode, {})->sql, " 1=1") << mode;
    // 显示全部 (or no mode) with a text: no search at all
    EXPECT_FALSE(SaleSearchCondition(kSaleSearchShowAll, QStringLiteral("王")).has_value());
    // A negative mode with a text also builds no condition.
    EXPECT_FALSE(SaleSearchCondition(-1, QStringLiteral("王")).has_value());
}

} // namespace
