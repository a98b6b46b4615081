// The house list's pages read the fast way (kept counts, the category as a
// list of its keys, keys first, each page from the nearest of the first row,
// the last row and the page shown before) equal the pages of the plain
// statement: the house view with its category joined, filtered on the
// joined level code, one page by its offset.
#include "core/db/dataaccess.h"
#include "core/db/housesearch.h"
#include "core/db/joinviews.h"
#include "core/settings/systemsettings.h"
#include "registry/houselist.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

namespace {

constexpr int kPageSize = 4;

class HousePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqlConnection db = fx.data();
        SqlTransaction tx(db);
        // 一期 (01) with 一栋 (0101) and its 一单元 (010101), 二期 (02) with 二栋 (0201)
        db.exec(QStringLiteral(
            "insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values"
            "(1,'一期',-1,'01','01'),(2,'一栋',1,'0101','0101'),(3,'一单元',2,'010101','010101'),"
            "(4,'二期',-1,'02','02'),(5,'二栋',4,'0201','0201')"));
        // 40 houses over the categories, without category (0, NULL) and in one
        // that is gone (99); keys with gaps; every fourth stopped, one without flag
        const QList<QVariant> categories = {1, 2, 3, 3, 4, 5, 5, 0, QVariant(), 99, 2};
        for (int i = 1; i <= 40; ++i) {
            const int key = i * 3 + (i % 2);
            db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,housetypeid,useflag,remark) "
                                   "values(?,?,?,?,?,?)"),
                    {key, QStringLiteral("A%1").arg(key), QStringLiteral("业主%1").arg(i),
                     categories[i % categories.size()], i == 7 ? QVariant() : QVariant(i % 4 == 0 ? 1 : 0),
                     i % 3 ? QStringLiteral("朝南") : QStringLiteral("朝北")});
        }
        tx.commit();
        previous_ = CurrentSettings();
        SystemSettings s = previous_;
        s.pageSize = kPageSize;
        ReplaceSettings(s);
    }
    void TearDown() override { ReplaceSettings(previous_); }

    // Every value of every row, in order.
    static QList<QList<QVariant>> Rows(const MemTable &t)
    {
        QList<QList<QVariant>> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.rowValues(r);
        return out;
    }

    // The page as the plain statement gives it.
    QList<QList<QVariant>> PlainPage(HouseUseFilter use, const QString &level, const SqlCondition &search, int page)
    {
        QStringList parts;
        QList<QVariant> values = search.params;
        if (!search.isEmpty())
            parts << search.sql;
        if (use != HouseUseFilter::All)
            parts << QStringLiteral("a.useflag=%1").arg(use == HouseUseFilter::Stopped ? 1 : 0);
        if (!level.isEmpty()) {
            parts << QStringLiteral("b.levelcode like ?");
            values << level + u'%';
        }
        MemTable t;
        OpenQueryToMemTable(t, kQueryPage, QStringLiteral("aa_house a left join aa_housetype b on a.housetypeid=b.housetypeid"),
                            gHouseViewFields, QStringLiteral("a.houseid asc"), page, parts.join(QStringLiteral(" and ")),
                            values);
        return Rows(t);
    }

    FixtureDb fx;
    SystemSettings previous_;
};

} // namespace

// Through the pages forward (下一页), back (上一页), straight to the last
// (尾页), the same page again (刷新) and straight to each page: every page
// equals the plain statement's, with its count.
TEST_F(HousePages, EveryWayThroughThePagesGivesThePlainStatementsPages)
{
    const QStringList fuzzy = {QStringLiteral("a.tablecode"), QStringLiteral("a.name"), QStringLiteral("a.remark")};
    for (const char *level : {"", "01", "0101", "010101", "02", "03"}) {
        for (HouseUseFilter use : {HouseUseFilter::All, HouseUseFilter::InUse, HouseUseFilter::Stopped}) {
            for (const SqlCondition &search : {SqlCondition(), HouseSearchCondition(fuzzy, QStringLiteral("朝南")),
                                               HouseSearchCondition(fuzzy, QStringLiteral("业主1"))}) {
                const QString lv = QString::fromUtf8(level);
                const SqlCondition condition = AndConditions(search, HouseListFilter(use, lv));
                const std::string what = "level '" + std::string(level) + "' use " + std::to_string(int(use)) +
                                         " search '" + search.sql.toStdString() + "'";
                MemTable t;
                const QueryCounts first = OpenPagedQuery(t, kQueryPage, HouseListSelect(), 1, condition);
                MemTable plainAll;
                const int expectedRows =
                    OpenQueryToMemTable(plainAll, kQueryAll, HouseListSelect().from(), QStringLiteral("a.houseid"),
                                        QStringLiteral("a.houseid"), 1, condition.sql, condition.params)
                        .recordCount;
                ASSERT_TRUE(first.error.isEmpty()) << what;
                EXPECT_EQ(first.recordCount, expectedRows) << what;
                const int pages = first.pageCount;
                const auto check = [&](int page, PageAnchor &anchor, const char *how) {
                    MemTable rows;
                    const QueryCounts c = OpenPagedQuery(rows, kQueryPage, HouseListSelect(), page, condition, &anchor);
                    EXPECT_EQ(Rows(rows), PlainPage(use, lv, search, page)) << what << " page " << page << " " << how;
                    EXPECT_EQ(c.recordCount, expectedRows) << what;
                };
                PageAnchor forward, back, cold;
                for (int page = 1; page <= pages + 1; ++page)
                    check(page, forward, "forward");
                for (int page = pages; page >= 1; --page) {
                    check(page, back, "back");
                    check(page, back, "again");
                }
                for (int page = pages; page >= 1; --page) {
                    cold = PageAnchor();
                    check(page, cold, "straight");
                }
            }
        }
    }
}
