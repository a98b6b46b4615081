/*
 * Tests OpenQueryToMemTable and the quick-filter helpers against a fixture database. The Select
 * fixture sets the page size to 30 before each test, and addHouses fills aa_house with numbered
 * rows in one transaction. The tests cover page and record counts, modes that skip counting, and
 * column kinds taken from the schema and from view expressions. They also check that field layouts
 * are remembered across loads, that a failing statement closes the target and logs its text
 * without parameter values, and that quotes and wildcards in user text match literally. Finally,
 * they check that the global counts are kept per thread and that period words map to SQL
 * conditions and date ranges.
 */
#include "core/db/dataaccess.h"
#include "core/db/periodrange.h"
#include "core/db/joinviews.h"
#include "core/db/sqltranslate.h"
#include "core/settings/systemsettings.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class Select : public ::testing::Test {
protected:
    // A page size of 30 makes 61 rows fill two pages, with a third page holding one row.
    void SetUp() override
    {
        SystemSettings s = CurrentSettings();
        s.pageSize = 30;
        ReplaceSettings(s);
    }
    // Ids run from 1 to n, and each tablecode is the id padded to four digits (7 gives H0007), so
    // ordering by code matches ordering by id. All rows are committed together.
    void addHouses(int n)
    {
        SqlConnection db = fx.data();
        SqlTransaction tx(db);
        for (int i = 1; i <= n; ++i)
            db.exec("insert into aa_house(houseid,tablecode,name,birthday,marea,useflag) values(?,?,?,?,?,0)",
                    {i, QString("H%1").arg(i, 4, 10, QChar('0')), QString("业主%1").arg(i), "1980-03-05", 88.5});
        tx.commit();
    }
    FixtureDb fx;
};

} // namespace

TEST_F(Select, PagingCountsRowsAndPages)
{
    // 61 rows at 30 per page give 3 pages. Page 4 lies past the end: it loads no rows but still
    // reports the same counts and leaves the table active.
    addHouses(61);
    MemTable t;
    struct Case {
        int page, rows;
        QString firstCode;
    } cases[] = {{1, 30, "H0001"}, {2, 30, "H0031"}, {3, 1, "H0061"}, {4, 0, ""}};
    for (const auto &c : cases) {
        // Besides returning the counts, each call also sets gRecordCount and gPageCount, which are
        // checked after it.
        const QueryCounts n = OpenQueryToMemTable(t, kQueryPage, gHouseViewFrom, gHouseViewFields,
                                                  "a.tablecode asc", c.page, "");
        EXPECT_EQ(n.recordCount, 61);
        EXPECT_EQ(n.pageCount, 3);
        EXPECT_EQ(gRecordCount, 61);
        EXPECT_EQ(gPageCount, 3);
        ASSERT_TRUE(t.isActive());
        EXPECT_EQ(t.rowCount(), c.rows) << c.page;
        if (c.rows) {
            EXPECT_EQ(t.cell(0, t.fieldIndex(u"tablecode")).toString(), c.firstCode);
        }
    }
}

TEST_F(Select, ModesSetTheCountsAsTold)
{
    addHouses(3);
    MemTable t;
    EXPECT_EQ(OpenQueryToMemTable(t, kQueryAll, "aa_house", "*", "houseid", 1, "").pageCount, 1);
    EXPECT_EQ(gRecordCount, 3);
    // In both modes counting is skipped, so the counts stay zero, yet all three rows are still
    // loaded.
    for (int mode : {int(kQueryNoCount), int(kQueryNoOrder)}) {
        const QueryCounts n = OpenQueryToMemTable(t, mode, "aa_house", "*", "houseid", 1, "");
        EXPECT_EQ(n.recordCount, 0);
        EXPECT_EQ(gPageCount, 0);
        EXPECT_EQ(t.rowCount(), 3);
    }
    // A filter that matches nothing gives zero pages, but the table stays open and keeps its
    // columns.
    const QueryCounts none = OpenQueryToMemTable(t, kQueryPage, "aa_house", "*", "houseid", 1, "houseid<0");
    EXPECT_EQ(none.pageCount, 0);
    EXPECT_TRUE(t.isActive());
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_TRUE(t.hasField(u"tablecode"));
    // "top 1" columns read one row, also in paged mode
    OpenQueryToMemTable(t, kQueryNoCount, "aa_house", "top 1 *", "houseid desc", 1, "");
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.cell(0, 0).toInt(), 3);
    // A "top 2" column list limits the load to two rows even though a page holds 30.
    OpenQueryToMemTable(t, kQueryPage, "aa_house", "top 2 *", "houseid desc", 1, "");
    EXPECT_EQ(t.rowCount(), 2);
}

TEST_F(Select, ColumnsTakeTheirKindsFromTheSchemaAndTheViewExpressions)
{
    addHouses(1);
    MemTable t;
    OpenQueryToMemTable(t, kQueryAll, gHouseViewFrom, gHouseViewFields, "a.houseid", 1, "a.houseid=?", {1});
    ASSERT_EQ(t.rowCount(), 1);
    // Kinds come from the schema or view: birthday is Date, marea is Real, useflag is Boolean and
    // updatetime is DateTime. The view expression by_birthday gives the month and day, "03-05".
    EXPECT_EQ(t.field(t.fieldIndex(u"birthday")).kind, FieldKind::Date);
    EXPECT_EQ(t.field(t.fieldIndex(u"marea")).kind, FieldKind::Real);
    EXPECT_EQ(t.field(t.fieldIndex(u"useflag")).kind, FieldKind::Boolean);
    EXPECT_EQ(t.field(t.fieldIndex(u"updatetime")).kind, FieldKind::DateTime);
    EXPECT_EQ(t.cell(0, t.fieldIndex(u"by_birthday")).toString(), "03-05");
    EXPECT_EQ(t.cell(0, t.fieldIndex(u"birthday")).toString(), "1980-03-05");
    EXPECT_FALSE(t.cell(0, t.fieldIndex(u"by_housetype")).isValid());
    // A freshly loaded table has no pending changes.
    EXPECT_FALSE(t.hasChanges());
}

// The fields of a load are remembered between loads: a column of the same
// name with another declared type, or a table altered between two loads of
// one statement, still gets its own name and kind.
TEST_F(Select, RepeatedLoadsFollowTheColumnsTheyRead)
{
    SqlConnection db = fx.data();
    // v is INTEGER in t_a and DATE in t_b. Alternating loads check that one table's remembered
    // kind never leaks into the other.
    db.execScript("create table t_a(k integer primary key, v INTEGER); create table t_b(k integer primary key, v DATE);"
                  "insert into t_a values(1, 7); insert into t_b values(1, '2024-02-29')");
    struct Case {
        const char *from;
        FieldKind kind;
    } cases[] = {{"t_a", FieldKind::Integer}, {"t_b", FieldKind::Date}, {"t_a", FieldKind::Integer}, {"t_b", FieldKind::Date}};
    for (const Case &c : cases) {
        MemTable t;
        OpenQueryToMemTable(t, kQueryAll, c.from, "*", "k", 1, "");
        ASSERT_EQ(t.fieldCount(), 2) << c.from;
        EXPECT_EQ(t.field(1).name, "v") << c.from;
        EXPECT_EQ(t.field(1).kind, c.kind) << c.from;
    }
    MemTable before;
    OpenQueryToMemTable(before, kQueryAll, "t_a", "*", "k", 1, "");
    // Renaming v and adding x between two loads of the same statement must show up as the columns
    // w and x, with the stored 7 intact.
    db.execScript("alter table t_a rename column v to w; alter table t_a add column x TEXT");
    MemTable after;
    OpenQueryToMemTable(after, kQueryAll, "t_a", "*", "k", 1, "");
    ASSERT_EQ(after.fieldCount(), 3);
    EXPECT_EQ(after.field(1).name, "w");
    EXPECT_EQ(after.field(1).kind, FieldKind::Integer);
    EXPECT_EQ(after.field(2).name, "x");
    EXPECT_EQ(after.field(2).kind, FieldKind::Text);
    EXPECT_EQ(after.cell(0, 1).toLongLong(), 7);
}

TEST_F(Select, AFailingStatementClosesTheTargetAndLogsItsText)
{
    addHouses(2);
    MemTable t;
    OpenQueryToMemTable(t, kQueryAll, "aa_house", "*", "houseid", 1, "");
    ASSERT_TRUE(t.isActive());
    // The failing statement's parameter holds a quote. The log must show the statement with its ?
    // placeholder, never the value.
    OpenQueryToMemTable(t, kQueryAll, "aa_house", "nosuchcolumn", "houseid", 1, "name=?", {"x'y"});
    EXPECT_FALSE(t.isActive());
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[A_10000]"));
    EXPECT_TRUE(log[0].contains("(select nosuchcolumn from aa_house where name=? order by houseid)"));
    EXPECT_FALSE(log[0].contains("x'y"));
}

TEST_F(Select, UserTextWithQuotesAndWildcardsIsMatchedLiterally)
{
    SqlConnection db = fx.data();
    db.exec("insert into aa_house(houseid,tablecode,name) values(1,'A1','O''Neil 50%')");
    db.exec("insert into aa_house(houseid,tablecode,name) values(2,'A2','O''Neil 500')");
    MemTable t;
    // LikeContains makes the % literal, so the pattern matches "50%" but not "500", ignoring case
    // as "'neil" against "O'Neil" shows.
    OpenQueryToMemTable(t, kQueryAll, "aa_house", "*", "houseid", 1, "name like ? escape '\\'",
                        {LikeContains("'neil 50%")});
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.cell(0, 0).toInt(), 1);
    OpenQueryToMemTable(t, kQueryAll, "aa_house", "*", "houseid", 1, "name=?", {"o'neil 500"});
    EXPECT_EQ(t.rowCount(), 1);
}

TEST_F(Select, CountsOfAnotherThreadStayThere)
{
    addHouses(5);
    MemTable t;
    OpenQueryToMemTable(t, kQueryAll, "aa_house", "*", "houseid", 1, "");
    // The worker thread's load sets its own gRecordCount to 2, while the main thread's stays 5, so
    // the counts are kept per thread.
    std::thread worker([] {
        MemTable w;
        OpenQueryToMemTable(w, kQueryAll, "aa_house", "*", "houseid", 1, "houseid<3");
        EXPECT_EQ(gRecordCount, 2);
    });
    worker.join();
    EXPECT_EQ(gRecordCount, 5);
}

TEST_F(Select, PeriodWordsSelectTheirCalendarPeriod)
{
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from Monday as 1 to Sunday as 7, so % 7 turns Sunday into 0 and weeks start
    // on Sunday; a Wednesday (3) goes back three days.
    const QDate weekStart = today.addDays(-(today.dayOfWeek() % 7));
    const QDate monthStart(today.year(), today.month(), 1);
    // The first month of the quarter: for month 5, (4 / 3) * 3 + 1 gives 4.
    const QDate quarterStart(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
    const QDate yearStart(today.year(), 1, 1);
    struct Case {
        const char *word;
        QDate inside, outside;
    } cases[] = {
        {"今日", today, today.addDays(-1)},
        {"昨日", today.addDays(-1), today},
        {"本周", weekStart, weekStart.addDays(-1)},
        {"上周", weekStart.addDays(-7), weekStart.addDays(-8)},
        {"上周", weekStart.addDays(-1), weekStart},
        {"本月", monthStart, monthStart.addDays(-1)},
        {"上月", monthStart.addDays(-1), monthStart},
        {"本季", quarterStart, quarterStart.addDays(-1)},
        {"上季", quarterStart.addDays(-1), quarterStart},
        {"今年", yearStart, yearStart.addDays(-1)},
        {"去年", yearStart.addDays(-1), yearStart},
    };
    SqlConnection db = fx.data();
    for (const auto &c : cases) {
        const QString word = QString::fromUtf8(c.word);
        const QString cond = QuickFilterCondition(word, "billdate");
        const SqlCondition range = QuickFilterRange(word, "billdate", today);
        for (const QDate &d : {c.inside, c.outside}) {
            // A one-row subselect binds the date as billdate, so each condition is tested without
            // a table.
            const int n = db.scalar("select count(*) from (select ? as billdate) where " + cond, {d}).toInt();
            EXPECT_EQ(n, d == c.inside ? 1 : 0) << c.word << " " << d.toString(Qt::ISODate).toStdString();
            // the range finds the same days, also with a time of day
            for (const char *time : {"", " 00:00:00", " 23:59:59"}) {
                const QString text = d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(time);
                const int inRange = db.scalar("select count(*) from (select ? as billdate) where " + range.sql,
                                              QList<QVariant>{text} + range.params)
                                        .toInt();
                EXPECT_EQ(inRange, n) << c.word << " " << text.toStdString();
            }
        }
    }
    EXPECT_EQ(QuickFilterRange("今日", "a.opdate", QDate(2024, 5, 10)).sql, "(a.opdate>=? and a.opdate<?)");
    // 2024-05-10 is a Friday, so that week starts on Sunday 05-05, and the week before spans the
    // half-open range from 04-28 to 05-05.
    EXPECT_EQ(QuickFilterRange("上周", "opdate", QDate(2024, 5, 10)).params,
              (QList<QVariant>{"2024-04-28", "2024-05-05"})); // Sunday to Sunday
    // Status words ignore the column and test billstate, and "全部" gives the always-true 1=1.
    EXPECT_EQ(QuickFilterRange("已作废", "billdate").sql, "billstate=2");
    EXPECT_EQ(QuickFilterCondition("本季", "billdate"), "datediff('q',billdate,date())=0");
    EXPECT_EQ(QuickFilterCondition("已作废", "billdate"), "billstate=2");
    EXPECT_EQ(QuickFilterCondition("待审核", "x"), "billstate=0");
    EXPECT_EQ(QuickFilterCondition("全部", "billdate"), "1=1");
}
