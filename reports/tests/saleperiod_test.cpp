#include "core/db/dataaccess.h"
#include "core/db/sqlconnection.h"
#include "reports/salequery.h"
#include "salefixture.h"
#include "shell/tree/periodtree.h"

namespace {

// Receipts on every day from late 2022 into 2025 (a time of day on some),
// void every seventh one.
class SalePeriod : public SaleTest {
protected:
    SalePeriod()
    {
        const qint64 house = AddHouse(QStringLiteral("1-1-101"), QStringLiteral("王建国"));
        SqlTransaction t(db);
        int n = 0;
        for (QDate d(2022, 11, 25); d <= QDate(2025, 1, 8); d = d.addDays(1), ++n) {
            const QString day = d.toString(QStringLiteral("yyyy-MM-dd"));
            db.exec(QStringLiteral("insert into ss_sale(billcode,billdate,houseid,billstate) values(?,?,?,?)"),
                    {QStringLiteral("SK%1").arg(n), n % 3 == 1 ? day + QStringLiteral(" 23:59:59") : day, house,
                     n % 7 == 0 ? 2 : 0});
        }
        t.commit();
    }
};

// For each today, every node of the tree selects with its bound range what
// the datediff form of the same word selects with that today in place of
// the database's date(): Sunday week starts, month and year ends, 29
// February.
TEST_F(SalePeriod, EachNodeSelectsWhatItsDatediffFormSelects)
{
    const QDate todays[] = {QDate(2024, 2, 29), QDate(2024, 3, 3),  QDate(2024, 3, 2),  QDate(2024, 3, 31),
                            QDate(2024, 12, 31), QDate(2025, 1, 1), QDate(2023, 1, 1),  QDate(2024, 1, 7),
                            QDate(2024, 6, 30)};
    for (const QDate &today : todays) {
        for (const QString &word : kPeriodWords) {
            QString datediff = QuickFilterCondition(word, QStringLiteral("a.billdate"));
            ASSERT_TRUE(datediff.contains(QStringLiteral("date()"))) << word.toStdString();
            datediff.replace(QStringLiteral("date()"), QStringLiteral("?"));
            const QList<qint64> expected =
                Found(SqlCondition(datediff, {today.toString(QStringLiteral("yyyy-MM-dd"))}));
            const SqlCondition range = SalePeriodCondition(word, today);
            EXPECT_FALSE(range.sql.contains(QStringLiteral("datediff"))) << range.sql.toStdString();
            const QList<qint64> found = Found(range);
            EXPECT_FALSE(expected.isEmpty()) << word.toStdString();
            EXPECT_EQ(found, expected) << word.toStdString() << " on " << today.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST_F(SalePeriod, RootSelectsEverythingAndVoidNodeTheVoidOnes)
{
    const int all = db.scalar(QStringLiteral("select count(*) from ss_sale")).toInt();
    const int voided = db.scalar(QStringLiteral("select count(*) from ss_sale where billstate=2")).toInt();
    EXPECT_TRUE(SalePeriodCondition({}, QDate(2024, 5, 1)).isEmpty());
    EXPECT_EQ(Found(SalePeriodCondition({}, QDate(2024, 5, 1))).size(), all);
    EXPECT_EQ(Found(SalePeriodCondition(QStringLiteral("已作废"), QDate(2024, 5, 1))).size(), voided);
    // a search within a period keeps both
    const SqlCondition both = AndConditions(*SaleSearchCondition(1, QStringLiteral("SK1")),
                                            SalePeriodCondition(QStringLiteral("今日"), QDate(2022, 12, 5)));
    EXPECT_EQ(Found(both).size(), 1); // SK10 is the 5th of December 2022
}

} // namespace
