#include "core/db/pagedselect.h"
#include "core/settings/systemsettings.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

namespace {

const PagedSelect kChargeLines{
    QStringLiteral("aa_housechargeitem a"),
    QStringLiteral("a.housechargeitemid"),
    {{QStringLiteral("h"), QStringLiteral("left join aa_house h on a.houseid=h.houseid")},
     {QStringLiteral("b"), QStringLiteral("left join aa_chargeitem b on a.chargeitemid=b.chargeitemid")},
     {QStringLiteral("c"), QStringLiteral("left join aa_calcformula c on b.calcformulaid=c.calcformulaid")}},
    QStringLiteral("a.*,h.tablecode as by_houseno,b.name as by_chargeitemname,c.name as by_calcformula"),
    QStringLiteral("a.housechargeitemid asc")};

TEST(PagedSelect, TheKeyStepTakesOnlyTheJoinsItNeeds)
{
    EXPECT_EQ(kChargeLines.from(), QStringLiteral(
                                       "aa_housechargeitem a left join aa_house h on a.houseid=h.houseid left join "
                                       "aa_chargeitem b on a.chargeitemid=b.chargeitemid left join aa_calcformula c on "
                                       "b.calcformulaid=c.calcformulaid"));
    const struct {
        const char *condition;
        const char *keyFrom;
    } cases[] = {
        {"", "aa_housechargeitem a"},
        {"a.houseid=?", "aa_housechargeitem a"},
        {"h.useflag=0", "aa_housechargeitem a left join aa_house h on a.houseid=h.houseid"},
        {"H.USEFLAG=0", "aa_housechargeitem a left join aa_house h on a.houseid=h.houseid"},
        {"(a.qty>0 or h.useflag=0)", "aa_housechargeitem a left join aa_house h on a.houseid=h.houseid"},
        {"a.qty>0 and\th.useflag=0", "aa_housechargeitem a left join aa_house h on a.houseid=h.houseid"},
        // c is reached through b, which comes along
        {"c.name like ?",
         "aa_housechargeitem a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid left join aa_calcformula c "
         "on b.calcformulaid=c.calcformulaid"},
        // a name that merely ends in an alias is not the alias
        {"a.sub.x=1 or tab.col=2", "aa_housechargeitem a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kChargeLines.keyFrom(QString::fromUtf8(c.condition)), QString::fromUtf8(c.keyFrom)) << c.condition;

    PagedSelect ordered = kChargeLines;
    ordered.order = QStringLiteral("b.tablecode asc");
    EXPECT_EQ(ordered.keyFrom(QString()),
              QStringLiteral("aa_housechargeitem a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid"));
    PagedSelect counting = kChargeLines;
    counting.joins[0].changesCount = true;
    EXPECT_EQ(counting.keyFrom(QString()),
              QStringLiteral("aa_housechargeitem a left join aa_house h on a.houseid=h.houseid"));
}

class PagedSelectLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqlConnection db = fx.data();
        SqlTransaction tx(db);
        db.exec("insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values(1,'一期',-1,'01','01')");
        // 25 houses; codes run backwards against the keys; every third has no category
        for (int i = 1; i <= 25; ++i)
            db.exec("insert into aa_house(houseid,tablecode,name,housetypeid,useflag) values(?,?,?,?,?)",
                    {i, QStringLiteral("C%1").arg(100 - i), QStringLiteral("业主%1").arg(i), i % 3 ? 1 : 0,
                     i % 5 ? 0 : 1});
        tx.commit();
        previous_ = CurrentSettings();
        SystemSettings s = previous_;
        s.pageSize = 10;
        ReplaceSettings(s);
    }
    void TearDown() override { ReplaceSettings(previous_); }

    static QList<int> keys(const MemTable &t)
    {
        QList<int> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, u"houseid").toInt();
        return out;
    }

    static void setPageSize(int size)
    {
        SystemSettings s = CurrentSettings();
        s.pageSize = size;
        ReplaceSettings(s);
    }
    // The keys of one page of the houses in key order, read after the page
    // `anchor` names (the anchor then names this page).
    QList<int> keyOrderedPage(const SqlCondition &condition, int page, PageAnchor *anchor) const
    {
        PagedSelect byKey = houses;
        byKey.order = QStringLiteral("a.houseid asc");
        MemTable t;
        OpenPagedQuery(t, kQueryPage, byKey, page, condition, anchor);
        return keys(t);
    }

    FixtureDb fx;
    SystemSettings previous_;
    const PagedSelect houses{
        QStringLiteral("aa_house a"),
        QStringLiteral("a.houseid"),
        {{QStringLiteral("b"), QStringLiteral("left join aa_housetype b on a.housetypeid=b.housetypeid")}},
        QStringLiteral("a.*,b.name as by_housetype"),
        QStringLiteral("a.tablecode asc")};
};

// Each page equals the same page read in one statement the plain way.
TEST_F(PagedSelectLoad, PagesMatchTheSingleStatementAndKeepItsOrder)
{
    for (const SqlCondition &condition :
         {SqlCondition(), SqlCondition(QStringLiteral("a.useflag=?"), {0}),
          SqlCondition(QStringLiteral("b.name like ?"), {QStringLiteral("%一%")})}) {
        for (int page = 1; page <= 4; ++page) {
            MemTable paged, plain;
            const QueryCounts a = OpenPagedQuery(paged, kQueryPage, houses, page, condition);
            const QueryCounts b = OpenQueryToMemTable(plain, kQueryPage, houses.from(), houses.columns, houses.order,
                                                      page, condition.sql, condition.params);
            EXPECT_EQ(a.recordCount, b.recordCount) << condition.sql.toStdString() << page;
            EXPECT_EQ(a.pageCount, b.pageCount);
            EXPECT_TRUE(a.error.isEmpty());
            EXPECT_EQ(keys(paged), keys(plain)) << condition.sql.toStdString() << " page " << page;
            EXPECT_EQ(paged.fieldNames(), plain.fieldNames());
            EXPECT_EQ(gPageCount, a.pageCount); // the thread's copies
        }
    }
    MemTable first;
    OpenPagedQuery(first, kQueryPage, houses, 1, {});
    EXPECT_EQ(keys(first), QList<int>({25, 24, 23, 22, 21, 20, 19, 18, 17, 16}));
    EXPECT_EQ(first.value(0, u"by_housetype").toString(), QStringLiteral("一期"));
    EXPECT_TRUE(first.value(1, u"by_housetype").isNull()); // house 24: no category

    MemTable beyond; // a page after the last: no rows, the columns all the same
    const QueryCounts c = OpenPagedQuery(beyond, kQueryPage, houses, 9, {});
    EXPECT_EQ(c.recordCount, 25);
    EXPECT_EQ(c.pageCount, 3);
    EXPECT_TRUE(beyond.isActive());
    EXPECT_EQ(beyond.rowCount(), 0);
    EXPECT_TRUE(beyond.hasField(u"by_housetype"));

    MemTable all;
    const QueryCounts d = OpenPagedQuery(all, kQueryAll, houses, 1, SqlCondition(QStringLiteral("a.useflag=1")));
    EXPECT_EQ(keys(all), QList<int>({25, 20, 15, 10, 5}));
    EXPECT_EQ(d.recordCount, 5);
    EXPECT_EQ(d.pageCount, 1);
}

// Rows that tie on the order come in the order the key step gave them.
TEST_F(PagedSelectLoad, TiesKeepTheOrderOfTheKeys)
{
    SqlConnection db = fx.data();
    db.exec("update aa_house set tablecode='X'");
    QList<int> expected;
    SqlQuery q = db.query("select a.houseid from aa_house a order by a.tablecode asc limit 10 offset 10");
    while (q.next())
        expected << int(q.intValue(0));
    MemTable t;
    OpenPagedQuery(t, kQueryPage, houses, 2, {});
    EXPECT_EQ(keys(t), expected);
}

// A select ordered by its key finds a page from the nearest of the first
// row, the last row and the anchor of the page before: whatever the way
// through the pages, each page equals the plain statement's.
TEST_F(PagedSelectLoad, EveryWayThroughTheKeyOrderedPagesGivesThePlainPages)
{
    for (const char *order : {"a.houseid asc", "a.houseid desc", "A.HOUSEID"}) {
        PagedSelect byKey = houses;
        byKey.order = QString::fromUtf8(order);
        for (const SqlCondition &condition :
             {SqlCondition(), SqlCondition(QStringLiteral("a.useflag=?"), {0}),
              SqlCondition(QStringLiteral("b.name like ? or a.useflag=1"), {QStringLiteral("%一%")})}) {
            const auto plainKeys = [&](int page) {
                MemTable plain;
                OpenQueryToMemTable(plain, kQueryPage, byKey.from(), byKey.columns, byKey.order, page, condition.sql,
                                    condition.params);
                return keys(plain);
            };
            MemTable probe;
            const int pages = OpenPagedQuery(probe, kQueryPage, byKey, 1, condition).pageCount;
            ASSERT_GE(pages, 2) << order << condition.sql.toStdString();
            // every page read after every page (and after none): forward,
            // backward, the same page again, jumps, the last page, one beyond
            for (int from = 0; from <= pages; ++from) {
                for (int page = 1; page <= pages + 1; ++page) {
                    PageAnchor anchor;
                    MemTable t;
                    if (from > 0)
                        OpenPagedQuery(t, kQueryPage, byKey, from, condition, &anchor);
                    const QueryCounts c = OpenPagedQuery(t, kQueryPage, byKey, page, condition, &anchor);
                    EXPECT_EQ(keys(t), plainKeys(page))
                        << order << " / " << condition.sql.toStdString() << " page " << page << " after " << from;
                    EXPECT_EQ(c.pageCount, pages);
                    EXPECT_TRUE(t.hasField(u"by_housetype"));
                    EXPECT_EQ(anchor.page, page <= pages ? page : 0); // an empty page leaves none
                }
            }
        }
    }
}

// An anchor serves only the read it came from: another condition, other
// values, another page size or another mode read by their offsets.
TEST_F(PagedSelectLoad, AnAnchorOfAnotherReadIsNotUsed)
{
    setPageSize(2);
    const SqlCondition inUse(QStringLiteral("a.useflag=?"), {0});   // 1,2,3,4,6,7,8,9,11,...
    const SqlCondition stopped(QStringLiteral("a.useflag=?"), {1}); // 5,10,15,20,25
    const SqlCondition named(QStringLiteral("a.name like ?"), {QStringLiteral("业主1%")}); // 1,10,11,...,19
    PageAnchor anchor;
    ASSERT_EQ(keyOrderedPage(inUse, 3, &anchor), QList<int>({6, 7}));
    ASSERT_EQ(anchor.page, 3);
    // each of these would come out otherwise from the anchor's keys
    PageAnchor other = anchor;
    EXPECT_EQ(keyOrderedPage(stopped, 2, &other), QList<int>({15, 20}));
    other = anchor;
    EXPECT_EQ(keyOrderedPage(named, 3, &other), QList<int>({13, 14}));
    other = anchor;
    MemTable all;
    OpenPagedQuery(all, kQueryAll, houses, 3, inUse, &other);
    EXPECT_EQ(other.page, 0);

    setPageSize(4);
    other = anchor;
    EXPECT_EQ(keyOrderedPage(inUse, 2, &other), QList<int>({6, 7, 8, 9}));
}

// After rows before the anchor came or went, 下一页 goes on after the last
// row shown, 上一页 ends before the first one and 刷新 starts at the first
// one; page 1 and the last page are the first and the last rows.
TEST_F(PagedSelectLoad, NeighbourPagesFollowTheRowsShownWhenRowsBeforeThemChanged)
{
    setPageSize(5);
    PageAnchor second, third;
    keyOrderedPage({}, 2, &second);
    ASSERT_EQ(keyOrderedPage({}, 3, &third), QList<int>({11, 12, 13, 14, 15}));
    fx.data().exec("delete from aa_house where houseid in (1,2,3)"); // 22 houses, 5 pages
    const auto after = [this](int page, PageAnchor anchor) { return keyOrderedPage({}, page, &anchor); };
    EXPECT_EQ(after(3, second), QList<int>({11, 12, 13, 14, 15}));
    EXPECT_EQ(after(2, second), QList<int>({6, 7, 8, 9, 10}));
    EXPECT_EQ(after(2, third), QList<int>({6, 7, 8, 9, 10}));
    EXPECT_EQ(after(1, second), QList<int>({4, 5, 6, 7, 8}));
    EXPECT_EQ(after(5, third), QList<int>({24, 25}));
}

TEST_F(PagedSelectLoad, AFailureIsLoggedAndCarriedInTheCounts)
{
    PagedSelect broken = houses;
    broken.columns = QStringLiteral("a.*,b.nosuchcolumn");
    MemTable t;
    t.open({MemField{QStringLiteral("x")}});
    const QueryCounts c = OpenPagedQuery(t, kQueryPage, broken, 1, {});
    EXPECT_FALSE(t.isActive());
    EXPECT_TRUE(c.error.contains(QStringLiteral("nosuchcolumn"))) << c.error.toStdString();
    EXPECT_EQ(c.recordCount, 25); // counted before the rows failed
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[A_10000]")));
    EXPECT_TRUE(log[0].contains(QStringLiteral("in (?,?,?,?,?,?,?,?,?,?)"))); // placeholders, never values

    MemTable plain;
    const QueryCounts p = OpenQueryToMemTable(plain, kQueryAll, QStringLiteral("aa_house a"),
                                              QStringLiteral("a.nosuchcolumn"), QStringLiteral("a.houseid"), 1, {});
    EXPECT_FALSE(p.error.isEmpty());
}

} // namespace

TEST(PagedSelect, AStoredCountServesOnlyTheConditionItWasKeptFor)
{
    PagedSelect s = kChargeLines;
    s.storedCounts = {{QString(), QStringLiteral("select 7")},
                      {QStringLiteral("a.houseid=1"), QStringLiteral("select 3")},
                      {QStringLiteral("a.chargeitemid=?"), QStringLiteral("select cnt from kept where chargeitemid=?")}};
    const struct {
        const char *condition;
        QList<QVariant> params;
        const char *statement;
    } cases[] = {
        {"", {}, "select 7"},
        {"1=1", {}, "select 7"},
        {"a.houseid=1", {}, "select 3"},
        {" a.houseid=1 ", {}, "select 3"},
        {"a.houseid=?", {1}, "select count(*) as iCnt from aa_housechargeitem a where a.houseid=?"},
        // a kept count with values takes the condition's values
        {"a.chargeitemid=?", {5}, "select cnt from kept where chargeitemid=?"},
        {"a.houseid=1 and h.useflag=0", {},
         "select count(*) as iCnt from aa_housechargeitem a left join aa_house h on a.houseid=h.houseid where "
         "a.houseid=1 and h.useflag=0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s.countStatement(SqlCondition(QString::fromUtf8(c.condition), c.params)), QString::fromUtf8(c.statement))
            << c.condition;
}
