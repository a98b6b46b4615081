#include "core/globals.h"
#include "core/db/accessfunctions.h"
#include "core/db/databasefiles.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/db/sqltranslate.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

// A scratch database with one table of dates and texts.
class SqlLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        conn_ = std::make_unique<SqlConnection>(SqlConnection::openFile(dir_.filePath("t.db"), true));
        conn_->execScript("create table t(id integer primary key, d date, s text collate nocase)");
    }
    SqlConnection &db() { return *conn_; }
    QVariant eval(const QString &expr, const QList<QVariant> &params = {})
    {
        return db().scalar("select " + expr, params);
    }

    QTemporaryDir dir_;
    std::unique_ptr<SqlConnection> conn_;
};

} // namespace

TEST(SqlTranslate, RewritesTopDateLiteralsAndRightLeft)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {"select top 1 * from sm_sms where 1=1 order by smsid asc",
         "select * from sm_sms where 1=1 order by smsid asc LIMIT 1"},
        {"select distinct top 5 name from t", "select distinct name from t LIMIT 5"},
        {"select x from (select top 2 x from t order by x desc) a", "select x from (select x from t order by x desc LIMIT 2) a"},
        {"select max(Right(billcode,4)) from ss_sale", "select max(acc_right(billcode,4)) from ss_sale"},
        {"select LEFT (name,1) from t", "select acc_left (name,1) from t"},
        {"select * from a left join b on a.id=b.id", "select * from a left join b on a.id=b.id"},
        {"select 'Right(x) top 3 #a#' from t", "select 'Right(x) top 3 #a#' from t"},
        {"select * from t where d between #2024-01-01# and #2024-01-31#",
         "select * from t where d between ? and ?"},
        {"select topic from t", "select topic from t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslateSql(c.in).sql, c.out) << c.in.toStdString();
}

TEST(SqlTranslate, TopGoesBeforeAClosingSemicolon)
{
    EXPECT_EQ(TranslateSql("select top 5 name from t order by name;").sql, "select name from t order by name LIMIT 5;");
    EXPECT_EQ(SplitSqlStatements("select 1; -- one\n select ';'; /* two */ ;\n"),
              QStringList({"select 1", "-- one\n select ';'"}));
}

TEST(SqlTranslate, DateLiteralsBecomeValuesInPlaceAmongTheCallersValues)
{
    const TranslatedSql t = TranslateSql("select * from t where id=? and d>=#2024-3-5# and s=?", {7, "x"});
    ASSERT_EQ(t.params.size(), 3);
    EXPECT_EQ(t.params[0].toInt(), 7);
    EXPECT_EQ(t.params[1].toString(), "2024-03-05");
    EXPECT_EQ(t.params[2].toString(), "x");
}

TEST(SqlTranslate, MismatchedValuesAndBadDatesAreRefused)
{
    EXPECT_THROW(TranslateSql("select ?", {}), SqlError);
    EXPECT_THROW(TranslateSql("select 1", {1}), SqlError);
    EXPECT_THROW(TranslateSql("select #2024-13-01#"), SqlError);
}

TEST_F(SqlLayer, DateDiffCountsCalendarBoundaries)
{
    struct Case {
        const char *unit, *a, *b;
        qint64 expected;
    } cases[] = {
        {"d", "2024-03-01", "2024-03-02", 1},
        {"d", "2024-03-01 23:59:59", "2024-03-02 00:00:01", 1},
        {"d", "2024-03-02", "2024-03-01", -1},
        {"d", "2024-02-28", "2024-03-01", 2},
        {"ww", "2024-03-09", "2024-03-10", 1}, // Saturday → Sunday starts a week
        {"ww", "2024-03-10", "2024-03-16", 0}, // Sunday … Saturday is one week
        {"ww", "2024-03-04", "2024-03-09", 0},
        {"ww", "2024-03-16", "2024-03-03", -1},
        {"m", "2024-01-31", "2024-02-01", 1},
        {"m", "2024-01-01", "2024-01-31", 0},
        {"m", "2023-12-15", "2024-02-01", 2},
        {"q", "2024-03-31", "2024-04-01", 1},
        {"q", "2024-01-01", "2024-03-31", 0},
        {"q", "2023-12-31", "2024-01-01", 1},
        {"yyyy", "2023-12-31", "2024-01-01", 1},
        {"yyyy", "2024-01-01", "2024-12-31", 0},
        {"yyyy", "2024-06-01", "2023-06-01", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval("datediff(?,?,?)", {c.unit, c.a, c.b}).toLongLong(), c.expected)
            << c.unit << " " << c.a << " " << c.b;
    EXPECT_FALSE(eval("datediff('d',null,date())").isValid());
    EXPECT_FALSE(eval("datediff('d','not a date',date())").isValid());
}

TEST_F(SqlLayer, DateIsLocalAndPeriodWordsWorkOnTodayBoundaries)
{
    const QDate today = QDate::currentDate();
    EXPECT_EQ(eval("date()").toString(), today.toString("yyyy-MM-dd"));
    EXPECT_TRUE(eval("now()").toString().startsWith(today.toString("yyyy-MM-dd") + " "));
    EXPECT_EQ(eval("datediff('d',?,date())", {today.addDays(-1).toString("yyyy-MM-dd")}).toInt(), 1);
    const QDate firstOfMonth(today.year(), today.month(), 1);
    EXPECT_EQ(eval("datediff('m',?,date())", {firstOfMonth.toString("yyyy-MM-dd")}).toInt(), 0);
    EXPECT_EQ(eval("datediff('m',?,date())", {firstOfMonth.addDays(-1).toString("yyyy-MM-dd")}).toInt(), 1);
}

TEST_F(SqlLayer, DateAddClampsTheTwentyNinthOfFebruary)
{
    struct Case {
        const char *unit;
        int n;
        const char *d, *expected;
    } cases[] = {
        {"yyyy", 1, "2024-02-29", "2025-02-28"},
        {"yyyy", 4, "2024-02-29", "2028-02-29"},
        {"m", 1, "2024-01-31", "2024-02-29"},
        {"q", 1, "2023-11-30", "2024-02-29"},
        {"d", -1, "2024-03-01", "2024-02-29"},
        {"ww", 1, "2024-12-28", "2025-01-04"},
        {"d", 1, "2024-03-01 10:20:30", "2024-03-02 10:20:30"},
        {"h", 15, "2024-03-01 10:00:00", "2024-03-02 01:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval("dateadd(?,?,?)", {c.unit, c.n, c.d}).toString(), c.expected) << c.unit << " " << c.d;
    EXPECT_FALSE(eval("dateadd('d',1,null)").isValid());
}

// Arguments far outside the calendar give null, never an overflow (the
// sanitizer build aborts on one) nor a wrong date; an unknown interval is
// still an error.
TEST_F(SqlLayer, DateAddOutOfRangeIsNull)
{
    struct Case {
        const char *unit;
        QVariant n;
        const char *d;
    } cases[] = {
        {"ww", 9e18, "2024-01-01"},
        {"d", 1e300, "2024-01-01"},
        {"d", -1e300, "2024-01-01"},
        {"m", 9e18, "2024-01-01"},
        {"q", qlonglong(4611686018427387904), "2024-01-01"},
        {"yyyy", qlonglong(4294967297), "2024-01-01"}, // would wrap to one year in an int
        {"m", qlonglong(4294967308), "2024-01-01"},
        {"h", qlonglong(std::numeric_limits<qint64>::max()), "2024-01-01 10:00:00"},
        {"s", qlonglong(std::numeric_limits<qint64>::min()), "2024-01-01 10:00:00"},
        {"n", -9.3e18, "2024-01-01"},
        {"d", qlonglong(3000000), "2024-01-01"}, // beyond the year 9999
        {"yyyy", -2024, "2024-01-01"},           // before the year 1
        {"d", std::numeric_limits<double>::infinity(), "2024-01-01"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(eval("dateadd(?,?,?)", {c.unit, c.n, c.d}).isValid()) << c.unit << " " << c.n.toString().toStdString();
    // the edges of the range still count
    EXPECT_EQ(eval("dateadd('d',?,'2024-01-01')", {qlonglong(2913173)}).toString(), "9999-12-31");
    EXPECT_FALSE(eval("dateadd('d',?,'2024-01-01')", {qlonglong(2913174)}).isValid());
    EXPECT_EQ(eval("dateadd('yyyy',-2023,'2024-02-29')").toString(), "0001-02-28");
    EXPECT_EQ(eval("dateadd('m',1.4,'2024-01-31')").toString(), "2024-02-29");
    EXPECT_THROW(eval("dateadd('x',1,'2024-01-01')"), SqlError);
}

// code_serial(code, width, prefix) with widths far outside any numbering
// scheme: no overflow, null below 1, the whole code above its length.
TEST_F(SqlLayer, CodeSerialRangeChecksItsWidth)
{
    struct Case {
        const char *code;
        QVariant width;
        const char *prefix;
        QVariant expected;
    } cases[] = {
        {"SK-0012", qlonglong(std::numeric_limits<qint64>::max()), "X", 12},
        {"SK-0012", qlonglong(std::numeric_limits<qint64>::min()), "X", QVariant()},
        {"SK-0012", 0, "X", QVariant()},
        {"SK-0012", -1, "", QVariant()},
        {"SK-0012", 9e300, "X", 12},
        {"SK-0012", 2, "X", 12},
        {"SK-0012", 1, "X", 2},
        {"SK-0012", 4, "SK-", 12},
        {"SK-0012345678901234567", 4, "SK-", QVariant()}, // more digits than a number holds
        {"SK-00AB", 4, "SK-", QVariant()},
    };
    for (const auto &c : cases) {
        const QVariant v = eval("code_serial(?,?,?)", {c.code, c.width, c.prefix});
        EXPECT_EQ(v.isValid(), c.expected.isValid()) << c.code << " " << c.width.toString().toStdString();
        if (c.expected.isValid()) {
            EXPECT_EQ(v.toLongLong(), c.expected.toLongLong()) << c.code << " " << c.width.toString().toStdString();
        }
    }
}

TEST_F(SqlLayer, FormatWritesTheDatePatternsOfTheViews)
{
    struct Case {
        const char *value, *pattern, *expected;
    } cases[] = {
        {"2024-03-05", "mm-dd", "03-05"},     {"2024-03-05", "yyyy-mm", "2024-03"},
        {"2024-03-05", "yyyy", "2024"},       {"2024-03-05", "mm", "03"},
        {"2024-03-05", "dd", "05"},           {"2024-12-31 23:59:58", "yyyy-mm-dd hh:mm:ss", "2024-12-31 23:59:58"},
        {"2024-3-5", "mm-dd", "03-05"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval("format(?,?)", {c.value, c.pattern}).toString(), c.expected) << c.value << " " << c.pattern;
    EXPECT_FALSE(eval("format(null,'mm-dd')").isValid());
}

TEST_F(SqlLayer, IifLenRightAndLeftBehaveAsTheOldEngine)
{
    EXPECT_EQ(eval("iif(1=1,'a')").toString(), "a");
    EXPECT_FALSE(eval("iif(1=0,'a')").isValid());
    EXPECT_EQ(eval("IIF(null is null,0,5)").toInt(), 0);
    EXPECT_EQ(eval("iif(2>1,'yes','no')").toString(), "yes");
    EXPECT_EQ(eval("len('物业收费')").toInt(), 4);
    EXPECT_FALSE(eval("len(null)").isValid());
    EXPECT_EQ(eval("Right('SK-20240305-0012',4)").toString(), "0012");
    EXPECT_EQ(eval("Right('物业收费',2)").toString(), "收费");
    EXPECT_EQ(eval("Left('物业收费',2)").toString(), "物业");
    EXPECT_EQ(eval("Right('ab',5)").toString(), "ab");
    EXPECT_EQ(eval("Right(?,Len(?)-3)", {"SK-0007", "SK-0007"}).toString(), "0007");
}

TEST_F(SqlLayer, QuotesAndLikeWildcardsInUserTextStayText)
{
    db().exec("insert into t(id,s) values(?,?)", {1, "O'Neil 50%"});
    db().exec("insert into t(id,s) values(?,?)", {2, "O'Neil 500"});
    EXPECT_EQ(db().scalar("select id from t where s=?", {"o'neil 50%"}).toInt(), 1); // NOCASE
    EXPECT_EQ(db().scalar("select count(*) from t where s like ? escape '\\'", {LikeContains("50%")}).toInt(), 1);
    EXPECT_EQ(db().scalar("select count(*) from t where s like ? escape '\\'", {LikeContains("'neil")}).toInt(), 2);
    EXPECT_EQ(db().scalar("select count(*) from t where s like ? escape '\\'", {LikeContains("_")}).toInt(), 0);
    EXPECT_EQ(db().scalar("select count(*) from t").toInt(), 2);
}

TEST_F(SqlLayer, TopAndDateLiteralsRunOnSqlite)
{
    for (int i = 1; i <= 5; ++i)
        db().exec("insert into t(id,d) values(?,?)", {i, QDate(2024, 1, i * 5)});
    EXPECT_EQ(db().scalar("select count(*) from (select top 2 id from t order by id desc)").toInt(), 2);
    EXPECT_EQ(db().scalar("select top 1 id from t order by id desc").toInt(), 5);
    EXPECT_EQ(db().scalar("select count(*) from t where d between #2024-01-05# and #2024-01-15#").toInt(), 3);
}

TEST_F(SqlLayer, TransactionsRollBackUnlessCommittedAndSavepointsUndoTheirPart)
{
    {
        SqlTransaction tx(db());
        EXPECT_TRUE(db().inTransaction());
        db().exec("insert into t(id) values(1)");
    }
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(db().scalar("select count(*) from t").toInt(), 0);
    {
        SqlTransaction tx(db());
        db().exec("insert into t(id) values(1)");
        {
            SqlSavepoint sp(db(), "inner");
            db().exec("insert into t(id) values(2)");
            sp.rollback();
        }
        db().exec("insert into t(id) values(3)");
        tx.commit();
    }
    EXPECT_EQ(db().scalar("select group_concat(id) from (select id from t order by id)").toString(), "1,3");
}

// One call runs one statement: text after it is refused, unless it is only
// blanks, semicolons and comments, so that nothing is silently dropped.
TEST_F(SqlLayer, TextAfterTheFirstStatementIsRefused)
{
    struct Case {
        const char *sql;
        bool runs;
    } cases[] = {
        {"update t set s='a'; drop table t", false},
        {"update t set s='a';drop table t;", false},
        {"update t set s='a'; -- a comment\ndrop table t", false},
        {"update t set s='a' /* a comment */ ; update t set s='b'", false},
        {"update t set s='a'", true},
        {"update t set s='a';", true},
        {"update t set s='a';;  \n", true},
        {"update t set s='a' -- a comment", true},
        {"update t set s='a'; -- a comment\n  /* and another */ ", true},
        {"update t set s='a;drop table t'", true},
    };
    for (const auto &c : cases) {
        if (c.runs)
            EXPECT_NO_THROW(db().exec(c.sql)) << c.sql;
        else
            EXPECT_THROW(db().exec(c.sql), SqlError) << c.sql;
        EXPECT_TRUE(db().hasTable("t")) << c.sql;
    }
    EXPECT_THROW(db().scalar("select 1; select 2"), SqlError);
}

TEST_F(SqlLayer, FailuresCarryTheStatementWithItsPlaceholdersOnly)
{
    try {
        db().exec("insert into nosuch(a) values(?)", {"secret"});
        FAIL() << "no error";
    } catch (const SqlError &e) {
        EXPECT_TRUE(e.message().contains("nosuch"));
        EXPECT_TRUE(e.sql().contains("values(?)"));
        EXPECT_FALSE(e.sql().contains("secret"));
    }
}

TEST_F(SqlLayer, ConnectionsAreWalWithForeignKeysAndKnowTheSchema)
{
    EXPECT_EQ(db().scalar("pragma journal_mode").toString(), "wal");
    EXPECT_EQ(db().scalar("pragma foreign_keys").toInt(), 1);
    EXPECT_TRUE(db().hasColumn("T", "S"));
    EXPECT_FALSE(db().hasColumn("t", "nosuch"));
    EXPECT_FALSE(db().hasTable("nosuch"));
}

// A text's statement waits for the text's next query, found by the text
// (another string of the same words finds it); one still being stepped is
// never handed out again. Texts with date literals are translated on every
// query, and texts beyond those a connection keeps still run.
TEST_F(SqlLayer, StatementsAreKeptPerTextAndNeverSharedWhileInUse)
{
    for (int i = 1; i <= 3; ++i)
        db().exec("insert into t(id,d,s) values(?,?,?)", {i, QDate(2024, 1, i), QString::number(i)});
    const QString text = "select id from t where id>=? order by id";
    sqlite3_stmt *outer = nullptr, *inner = nullptr;
    {
        SqlQuery q = db().query(text, {1});
        outer = q.handle();
        ASSERT_TRUE(q.next());
        SqlQuery nested = db().query(QString("select id from t ") + "where id>=? order by id", {2});
        inner = nested.handle();
        EXPECT_NE(inner, outer);
        ASSERT_TRUE(nested.next());
        EXPECT_EQ(nested.intValue(0), 2);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.intValue(0), 2); // the outer one goes on where it was
    }
    {
        SqlQuery again = db().query(QString(text), {3});
        EXPECT_TRUE(again.handle() == outer || again.handle() == inner);
        ASSERT_TRUE(again.next());
        EXPECT_EQ(again.intValue(0), 3);
        EXPECT_FALSE(again.next());
    }
    const QString dated = "select count(*) from t where d>=#2024-01-02# and id>=?";
    EXPECT_EQ(db().scalar(dated, {1}).toInt(), 2);
    EXPECT_EQ(db().scalar(dated, {3}).toInt(), 1);
    EXPECT_EQ(db().scalar("select count(*) from t where d>=#2024-01-03#").toInt(), 1);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(db().scalar(QString("select %1+?").arg(i), {round}).toInt(), i + round) << i;
}

// A text is found again by what it says, wherever its characters lie: a
// text changed in place after it ran, characters the text does not own
// written over, and texts made and freed one after another at one address
// each run what they say now.
TEST_F(SqlLayer, ATextRunsWhatItSaysWhereverItsCharactersLie)
{
    EXPECT_EQ(db().scalar(QString("select 1+?"), {10}).toInt(), 11);
    QString owned = QString("select 1+?"); // the same text in characters of its own
    EXPECT_EQ(db().scalar(owned, {10}).toInt(), 11);
    owned[7] = u'3'; // in place, where nothing else shares the characters
    EXPECT_EQ(db().scalar(owned, {10}).toInt(), 13);

    char16_t chars[] = u"select 4+?";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar *>(chars), 10);
    EXPECT_EQ(db().scalar(raw, {10}).toInt(), 14);
    chars[7] = u'5';
    EXPECT_EQ(db().scalar(raw, {10}).toInt(), 15);

    for (int i = 0; i < 300; ++i) {
        const QString made = QString("select %1+?").arg(i % 10);
        ASSERT_EQ(db().scalar(made, {10}).toInt(), 10 + i % 10) << i;
    }
}

// A statement run row after row stays prepared when statements each run
// once (an upgrade's scripts) have taken every place a connection keeps
// statements in: the one taken least recently makes room, so the loop's
// statement is the one it ran before (run once already, not prepared anew).
TEST_F(SqlLayer, ALoopsStatementStaysPreparedPastStatementsRunOnce)
{
    for (int i = 0; i < 200; ++i)
        db().exec(QString("update t set s=s where id=%1").arg(i));
    const QString loop = "insert into t(id,s) values(?,?)";
    for (int i = 1; i <= 3; ++i) {
        SqlQuery q = db().query(loop, {i, QString::number(i)});
        EXPECT_EQ(sqlite3_stmt_status(q.handle(), SQLITE_STMTSTATUS_RUN, 0), i - 1) << i;
        EXPECT_FALSE(q.next());
    }
    EXPECT_EQ(db().scalar("select count(*) from t").toInt(), 3);
    // the statements run once were let go: each is prepared anew
    SqlQuery first = db().query("update t set s=s where id=0");
    EXPECT_EQ(sqlite3_stmt_status(first.handle(), SQLITE_STMTSTATUS_RUN, 0), 0);
}

// A list of columns is complete when the table has every one of them,
// whatever the case; the answer is remembered per table and list and
// forgotten when the schema changes.
TEST_F(SqlLayer, ColumnListsAreCheckedPerTableAndForgottenWithTheSchema)
{
    EXPECT_TRUE(db().hasColumns("t", {"id", "s"}));
    EXPECT_TRUE(db().hasColumns("t", {"id", "s"}));
    EXPECT_TRUE(db().hasColumns("T", {"D", "ID"}));
    EXPECT_TRUE(db().hasColumns("t", {}));
    EXPECT_FALSE(db().hasColumns("t", {"id", "extra"}));
    EXPECT_FALSE(db().hasColumns("t", {"id", "s", "extra"}));
    EXPECT_FALSE(db().hasColumns("nosuch", {"id"}));
    EXPECT_FALSE(db().hasColumns("nosuch", {}));
    db().execScript("alter table t add column extra text");
    EXPECT_TRUE(db().hasColumns("t", {"id", "extra"}));
    EXPECT_TRUE(db().hasColumns("t", {"id", "s", "extra"}));
}

TEST(ConnectionDefinitions, OpenByNameNeverCreatesAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.db");
    RegisterConnectionDefinition("test_def", path);
    EXPECT_THROW(SqlConnection("test_def"), SqlError);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(SqlConnection("undefined_def"), SqlError);

    // An empty file stays empty: it is no database, and opening it must not
    // make it one.
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_THROW(SqlConnection("test_def"), SqlError);
    EXPECT_THROW(SqlConnection::openFile(path), SqlError);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(SqlConnection::openFile(path, true).scalar("pragma journal_mode").toString(), "wal");
}

TEST(Schema, FixtureDatabasesHoldTheFactoryRows)
{
    FixtureDb fx;
    for (DatabaseKind k : kAllDatabaseKinds)
        EXPECT_TRUE(QFileInfo::exists(DatabaseFilePath(k, fx.path()))) << DatabaseFileName(k).toStdString();
    EXPECT_EQ(DatabaseFileName(DatabaseKind::Data), "TP_datacfg22.1.db");
    SqlConnection db = fx.data();
    EXPECT_EQ(db.scalar("select group_concat(billconfigid) from (select billconfigid from xt_billconfig order by 1)")
                  .toString(),
              "1,3,4,5");
    EXPECT_EQ(db.scalar("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'").toString(),
              QString::number(gDbSchemaVersion));
    EXPECT_TRUE(db.scalar("select username from xt_userinfo order by userinfoid").toString().contains("朔禾"));
    EXPECT_EQ(db.scalar("select count(*) from aa_staff where gly_flag=1 and loginflag=1 and useflag=0 and "
                        "(loginpwd is null or loginpwd='')")
                  .toInt(),
              1);
    // every table of the main database keys on <name without prefix>id, and
    // that key column comes first
    SqlQuery q = db.query("select name from sqlite_master where type='table' and name like '%\\_%' escape '\\'");
    while (q.next()) {
        const QString table = q.textValue(0);
        if (table == "xt_tablekey" || table.startsWith("aa_house_fts") || table == "aa_house_count" ||
            table == "aa_house_typecount" || table == "aa_housechargeitem_base" || table == "aa_housechargeitem_set" ||
            table == "aa_housechargeitem_listed" || table == "aa_house_listed")
            continue; // (the house search index and its own tables, the kept house counts, the
                      // house charge-item rows' bases, hand set-up marks and upgrade marks keyed by their rows)
        const QStringList cols = db.columns(table);
        EXPECT_EQ(cols.value(0), table.mid(3) + "id") << table.toStdString();
    }
}

TEST(Schema, ANewProgramFolderOffersStarterPaymentMethodsHouseStatesAndFormulas)
{
    QTemporaryDir dir;
    ASSERT_EQ(CreateMissingDatabases(dir.path()).size(), 3);
    SqlConnection db = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, dir.path()));
    const auto names = [&db](const char *table, const char *key) {
        return db.scalar(QStringLiteral("select group_concat(name,',') from (select name from %1 order by %2)")
                             .arg(QString::fromLatin1(table), QString::fromLatin1(key)))
            .toString();
    };
    EXPECT_EQ(names("aa_chargetype", "chargetypeid"), QStringLiteral("现金,微信,支付宝,银行转账"));
    EXPECT_EQ(names("aa_housestatus", "housestatusid"), QStringLiteral("已入住,空置"));
    EXPECT_EQ(names("aa_calcformula", "calcformulaid"), QStringLiteral("面积*单价*数量,数量*单价,阶梯金额"));
    EXPECT_EQ(db.scalar("select count(*) from aa_calcformula where useflag=0 and defaultflag=0").toInt(), 3);
    {
        SqlQuery q = db.query("select name,namecode from aa_calcformula");
        while (q.next())
            EXPECT_EQ(q.textValue(1), MakeNameCode(q.textValue(0)));
    }
    EXPECT_EQ(db.scalar("select name from aa_chargetype where defaultflag=1 and useflag=0").toString(), QStringLiteral("现金"));
    // the next keys follow them
    EXPECT_EQ(db.scalar("select maxkey from xt_tablekey where tablename='aa_chargetype'").toInt(), 4);
    EXPECT_EQ(db.scalar("select maxkey from xt_tablekey where tablename='aa_housestatus'").toInt(), 2);
    EXPECT_EQ(db.scalar("select maxkey from xt_tablekey where tablename='aa_calcformula'").toInt(), 3);
    // fixtures start with empty lists
    FixtureDb fx;
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_chargetype").toInt(), 0);
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_housestatus").toInt(), 0);
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_calcformula").toInt(), 0);
}

TEST(Schema, SetupToolCreatesMissingFilesAndLeavesExistingOnes)
{
    const QString tool = QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "propfee-setup not built";
    QTemporaryDir dir;
    QProcess p;
    p.start(tool, {dir.path()});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString data = DatabaseFilePath(DatabaseKind::Data, dir.path());
    {
        SqlConnection db = SqlConnection::openFile(data);
        db.exec("update xt_userinfo set username='本地物业'");
    }
    QFile::remove(DatabaseFilePath(DatabaseKind::GridCfg, dir.path()));
    p.start(tool, {dir.path()});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(DatabaseFilePath(DatabaseKind::GridCfg, dir.path())));
    SqlConnection db = SqlConnection::openFile(data);
    EXPECT_EQ(db.scalar("select username from xt_userinfo").toString(), "本地物业");
}

// The tool's arguments: --help answers with its usage and creates nothing;
// no folder, two folders, an empty one or an option it does not know are
// refused with the usage (exit 2), also creating nothing; "--" lets a folder
// begin with "-".
TEST(Schema, SetupToolAnswersHelpAndRefusesUnknownOptions)
{
    const QString tool = QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "propfee-setup not built";
    struct Case {
        QStringList args;
        int exitCode;
        const char *stdoutHas;
        const char *stderrHas;
        const char *created; // the one entry the working folder then holds, "" none
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: propfee-setup", "", ""},
        {{"-h"}, 0, "usage: propfee-setup", "", ""},
        {{"folder", "--help"}, 0, "usage: propfee-setup", "", ""},
        {{}, 2, "", "usage: propfee-setup", ""},
        {{"--force"}, 2, "", "unknown option --force", ""},
        {{"-x", "folder"}, 2, "", "unknown option -x", ""},
        {{"one", "two"}, 2, "", "usage: propfee-setup", ""},
        {{""}, 2, "", "usage: propfee-setup", ""},
        {{"--", "-odd"}, 0, "created", "", "-odd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QTemporaryDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(tool, c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.stdoutHas))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrHas))) << err.toStdString();
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(entries, *c.created ? QStringList{QString::fromUtf8(c.created)} : QStringList());
    }
}

// A connection opened elsewhere on the definition's file (the start-up check
// reads the file through its own) becomes the next user's, with the settings
// and functions of every connection; an unknown definition refuses it.
TEST(ConnectionPool, AnAdoptedConnectionIsTheNextUsersAndSetUpAsEveryOne)
{
    FixtureDb fx;
    RegisterConnectionDefinition("adopt_test", fx.dataPath());
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(fx.dataPath()).constData(), &raw,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
              SQLITE_OK);
    SqlConnection::AdoptIdle("adopt_test", raw);
    {
        SqlConnection c("adopt_test");
        EXPECT_EQ(c.handle(), raw);
        EXPECT_EQ(c.scalar("PRAGMA foreign_keys").toInt(), 1);
        EXPECT_EQ(c.scalar("PRAGMA synchronous").toInt(), 2); // FULL
        EXPECT_EQ(c.scalar("PRAGMA journal_mode").toString(), "wal");
        EXPECT_EQ(c.scalar("select code_serial('SJ0001',4,'SJ')").toInt(), 1); // the program's functions
    }
    SqlConnection again("adopt_test"); // given back to the pool like any other
    EXPECT_EQ(again.handle(), raw);

    sqlite3 *stray = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(fx.dataPath()).constData(), &stray, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_THROW(SqlConnection::AdoptIdle("no_such_definition", stray), SqlError);
}

TEST(ConnectionPool, ClosedConnectionsWaitForTheNextUserWithoutTheirTransaction)
{
    FixtureDb fx;
    RegisterConnectionDefinition("pool_test", fx.dataPath());
    sqlite3 *first = nullptr;
    {
        SqlConnection c("pool_test");
        first = c.handle();
        c.exec("BEGIN IMMEDIATE");
        c.exec("insert into aa_phrase(phraseid,name) values(1,'x')");
    } // not committed
    {
        SqlConnection again("pool_test");
        EXPECT_EQ(again.handle(), first);
        EXPECT_FALSE(again.inTransaction());
        EXPECT_EQ(again.scalar("select count(*) from aa_phrase").toInt(), 0);
        SqlConnection second("pool_test"); // the pool is empty now: a new one
        EXPECT_NE(second.handle(), first);
        EXPECT_FALSE(again.hasColumn("aa_phrase", "extra")); // both remember the columns
        EXPECT_FALSE(second.hasColumn("aa_phrase", "extra"));
    }
    // a schema change made elsewhere is seen by a pooled connection
    {
        SqlConnection other = SqlConnection::openFile(fx.dataPath());
        other.execScript("alter table aa_phrase add column extra text");
    }
    SqlConnection c("pool_test");
    EXPECT_TRUE(c.hasColumn("aa_phrase", "extra"));
    RegisterConnectionDefinition("pool_test", fx.dataPath()); // drops the idle ones
    SqlConnection fresh("pool_test");
    EXPECT_NE(fresh.handle(), first);
}
