/*
 * Tests the two numbering functions. NextTableKey hands out per-table integer keys kept in
 * xt_tablekey. NextBillCode builds a bill code from a scheme row in xt_billconfig (mark, date
 * pattern, separator, start number, department limit) and the codes already stored in that
 * scheme's table. The fixture rewrites scheme 4, and take stores each code in ss_sale so that
 * later calls count it as an existing serial. The department always comes in as an argument, and
 * TearDown clears any operator a test published.
 */
#include "core/auth/operator.h"
#include "core/db/numbering.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QMutex>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Numbering : public ::testing::Test {
protected:
    // fx is declared before db, and members are built in declaration order, so the fixture
    // database exists when fx.data() opens this connection.
    Numbering() : db(fx.data()) {}
    // Clears the operator published by TheDepartmentIsTheOneHandedIn so it cannot reach later
    // tests.
    void TearDown() override { PublishOperator({}); }

    // Numbering scheme 4 (receipt numbers in ss_sale) set up as asked.
    void scheme(const QString &mark, const QString &codetype, const QString &sep, const QString &startno,
                bool dateSep, bool notype, bool department = false)
    {
        // The values bind in column order. startno gives both the serial's width and its first
        // value: "0001" yields four digits starting at 1.
        db.exec("update xt_billconfig set billmark=?,codetype=?,separator=?,startno=?,dateseparator=?,notype=?,"
                "departmentlimit=? where billconfigid=4",
                {mark, codetype, sep, startno, dateSep, notype, department});
    }
    // Takes the next code and stores it, as a save would.
    QString take(const QDate &day)
    {
        // The code must be stored before the next call, because NextBillCode derives the next
        // serial from the codes already in ss_sale.
        const QString code = NextBillCode(db, 4, operatorDepartment, day);
        db.exec("insert into ss_sale(saleid,billcode) values(?,?)", {++saleId, code});
        return code;
    }
    // The operator's department as the caller hands it in.
    void operatorInDepartment(const QString &name) { operatorDepartment = name; }

    FixtureDb fx;
    SqlConnection db;
    int saleId = 0;
    QString operatorDepartment;
    // The two days fall in different months, so year-month patterns differ between them.
    const QDate mar5{2024, 3, 5};
    const QDate apr1{2024, 4, 1};
};

} // namespace

// Each table has its own counter starting at 1. aa_staff starts at 2 because the fixture already
// holds staff row 1.
TEST_F(Numbering, TableKeysStartAtOneAndRollBackWithTheCaller)
{
    EXPECT_EQ(NextTableKey(db, "aa_house"), 1);
    EXPECT_EQ(NextTableKey(db, "aa_house"), 2);
    EXPECT_EQ(NextTableKey(db, "aa_staff"), 2); // the factory administrator has 1
    {
        // The transaction is never committed, so its destructor rolls back both the new ss_sale
        // counter and aa_house's step from 3.
        SqlTransaction tx(db);
        EXPECT_EQ(NextTableKey(db, "ss_sale"), 1);
        EXPECT_EQ(NextTableKey(db, "aa_house"), 3);
    }
    // No counter row for ss_sale survives the rollback, and aa_house hands out 3 again.
    EXPECT_EQ(db.scalar("select count(*) from xt_tablekey where tablename='ss_sale'").toInt(), 0);
    EXPECT_EQ(NextTableKey(db, "aa_house"), 3);
}

TEST_F(Numbering, TableKeyFailureRaisesInsteadOfGivingZero)
{
    // Without the counter table the call must throw, so a caller never receives 0 as a key.
    db.execScript("drop table xt_tablekey");
    EXPECT_THROW(NextTableKey(db, "aa_house"), SqlError);
}

// Connections taking keys at the same time, on threads, in transactions and
// without: a counter read in one statement and advanced in the next would
// hand out a key twice.
TEST_F(Numbering, TwoConnectionsNeverShareAKey)
{
    // Four threads take 50 keys each, and all 200 must differ.
    constexpr int kThreads = 4, kEach = 50;
    QMutex mutex;
    QList<qint64> keys;
    std::atomic<int> ready{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                // Each thread uses its own connection, so the counter is contended across
                // connections.
                SqlConnection c = fx.data();
                // A start barrier: no thread draws keys until all four are connected, so their
                // draws overlap.
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                for (int i = 0; i < kEach; ++i) {
                    qint64 key = 0;
                    // (i + t) % 2 alternates transaction and plain calls per iteration.
                    // Neighbouring threads are out of phase, so both kinds run at the same time.
                    if ((i + t) % 2) {
                        SqlTransaction tx(c);
                        key = NextTableKey(c, "ss_sale");
                        tx.commit();
                    } else {
                        key = NextTableKey(c, "ss_sale");
                    }
                    // QList is not safe for concurrent appends, so the mutex serialises them.
                    QMutexLocker lock(&mutex);
                    keys << key;
                }
            } catch (const std::exception &) {
                // An exception escaping a std::thread would terminate the process, so failures are
                // counted and checked after the join.
                ++failures;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(QSet<qint64>(keys.begin(), keys.end()).size(), kThreads * kEach);
}

TEST_F(Numbering, YearMonthSerialRestartsPerMonthWithNotype)
{
    // With notype set, the serial restarts with each month: April goes back to 0001.
    scheme("SK", "年月", "-", "0001", false, true);
    EXPECT_EQ(take(mar5), "SK-202403-0001");
    EXPECT_EQ(take(mar5), "SK-202403-0002");
    EXPECT_EQ(take(apr1), "SK-202404-0001");
}

TEST_F(Numbering, WithoutNotypeTheSerialContinuesOverTheMonthChange)
{
    // Without notype the serial runs across months: after two March codes, April's first is 0003.
    scheme("SK", "年月", "-", "0001", false, false);
    take(mar5);
    take(mar5);
    EXPECT_EQ(take(apr1), "SK-202404-0003");
}

// dateSep puts the separator between date parts. The custom pattern emits no date at all, leaving
// mark, separator and serial.
TEST_F(Numbering, DateSeparatorAndDatePatterns)
{
    struct Case {
        const char *codetype;
        bool dateSep;
        const char *expected;
    } cases[] = {
        {"年月日", true, "SK-2024-03-05-0001"}, {"年月日", false, "SK-20240305-0001"},
        {"月日年", true, "SK-03-05-2024-0001"}, {"月年", false, "SK-032024-0001"},
        {"年", false, "SK-2024-0001"},          {"自定义", true, "SK-0001"},
    };
    for (const auto &c : cases) {
        scheme("SK", c.codetype, "-", "0001", c.dateSep, true);
        // Nothing is stored, so every case gets the first serial, 0001.
        EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), c.expected) << c.codetype;
    }
}

TEST_F(Numbering, EmptyPrefixContinuesTheWholeCode)
{
    // With no mark and no separator, the whole stored code is the serial. The larger of 0099 and
    // 0007 is 99, so the next is 100, padded to four digits as "0100".
    scheme("", "自定义", "", "0001", false, false);
    db.exec("insert into ss_sale(saleid,billcode) values(1,'0099'),(2,'0007')");
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "0100");
}

TEST_F(Numbering, DepartmentPrefixComesFirst)
{
    // The department name contains an apostrophe and non-ASCII text; its mark is A.
    db.exec("insert into aa_department(departmentid,name,billmark,useflag) values(1,?,'A',0)", {"O'Brien部"});
    operatorInDepartment("O'Brien部");
    scheme("SK", "年月", "-", "0001", false, true, true);
    // The department mark comes before the bill mark. Without dateSep no separator follows it;
    // with dateSep one does.
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "ASK-202403-0001");
    scheme("SK", "年月", "-", "0001", true, true, true);
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "A-SK-2024-03-0001");
    operatorInDepartment("没有这个部门");
    // An unknown department gives an empty mark, but the separator after it stays.
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "-SK-2024-03-0001");
}

// Numbering runs on workers: it reads the department it is handed, never the
// logged-in operator's.
TEST_F(Numbering, TheDepartmentIsTheOneHandedIn)
{
    db.exec("insert into aa_department(departmentid,name,billmark,useflag) values(1,'一部','A',0)");
    OperatorInfo loggedIn;
    loggedIn.department = "一部";
    PublishOperator(loggedIn);
    scheme("SK", "年月", "-", "0001", false, true, true);
    // An empty department gives no prefix, even though the published operator belongs to a
    // department with mark A.
    EXPECT_EQ(NextBillCode(db, 4, QString(), mar5), "SK-202403-0001");
    EXPECT_EQ(NextBillCode(db, 4, "一部", mar5), "ASK-202403-0001");
}

TEST_F(Numbering, ASerialThatOutgrowsItsWidthKeepsCounting)
{
    // Start number "01" has width 2. The stored 99 gives 100, which is not cut back to two digits,
    // and the next take continues from the stored 100.
    scheme("", "自定义", "", "01", false, false);
    db.exec("insert into ss_sale(saleid,billcode) values(40,'99')");
    EXPECT_EQ(take(mar5), "100");
    EXPECT_EQ(take(mar5), "101");
    scheme("NO", "自定义", "-", "01", false, true);
    db.exec("insert into ss_sale(saleid,billcode) values(50,'NO-99'),(51,'NO-100')");
    // Both stored codes begin with today's prefix "NO-", so everything after it counts: 100 beats
    // 99, giving NO-101.
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "NO-101");
}

// The serial of the stored codes: a code that begins with today's prefix
// gives everything after it (a serial past its width keeps counting); any
// other code gives its last W characters, never the date digits before them.
// The prefix is compared as text, so a bill mark outside the BMP counts the
// same on both sides.
TEST_F(Numbering, SerialOfTheStoredCodes)
{
    struct Case {
        const char *what;
        const char *mark, *codetype, *sep;
        bool notype, department;
        std::vector<const char *> stored;
        QDate day;
        const char *expected;
    } cases[] = {
        {"a longer prefix stored", "SK", "年月日", "", false, true, {"ASK202403050007"}, {2024, 3, 5}, "SK202403050008"},
        {"年月日 switched to 年月", "SK", "年月", "", false, false, {"SK202403050001"}, {2024, 4, 1}, "SK2024040002"},
        {"a mark outside the BMP past the width", "𠀀", "自定义", "", false, false, {"𠀀9999", "𠀀10000"}, {2024, 3, 5},
         "𠀀10001"},
        {"the same with notype", "𠀀", "自定义", "", true, false, {"𠀀9999", "𠀀10000"}, {2024, 3, 5}, "𠀀10001"},
        {"past the width without notype", "SK", "年月", "-", false, false, {"SK-202403-9999", "SK-202403-10000"},
         {2024, 3, 5}, "SK-202403-10001"},
        {"past the width with notype", "SK", "年月", "-", true, false, {"SK-202403-10000", "SK-202403-9999"},
         {2024, 3, 5}, "SK-202403-10001"},
        {"another prefix gives its last W", "SK", "年月", "-", false, false, {"XX-202403-0042"}, {2024, 4, 1},
         "SK-202404-0043"},
        {"codes ending in no digit are skipped", "SK", "年月", "-", false, false, {"SK-202403-0005", "SK-202403-00AB"},
         {2024, 3, 5}, "SK-202403-0006"},
        {"the prefix compares without case", "SK", "年月", "-", true, false, {"sk-202403-0007"}, {2024, 3, 5},
         "SK-202403-0008"},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty ss_sale so earlier cases' codes are not counted.
        db.exec("delete from ss_sale");
        scheme(QString::fromUtf8(c.mark), QString::fromUtf8(c.codetype), QString::fromUtf8(c.sep), "0001", false,
               c.notype, c.department);
        for (const char *code : c.stored)
            db.exec("insert into ss_sale(saleid,billcode) values(?,?)", {++saleId, QString::fromUtf8(code)});
        // The empty department matters for the first case. Today's prefix is SK20240305, and
        // "ASK202403050007" does not begin with it, so its last four characters, 0007, give 0008.
        EXPECT_EQ(NextBillCode(db, 4, QString(), c.day), QString::fromUtf8(c.expected)) << c.what;
    }
}

// An unknown scheme id, an empty start number and a scheme naming a missing table each give an
// empty code.
TEST_F(Numbering, MissingSchemeOrStartNumberGivesNoCode)
{
    EXPECT_EQ(NextBillCode(db, 99, operatorDepartment, mar5), "");
    scheme("SK", "年月", "-", "", false, true);
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "");
    db.exec("update xt_billconfig set startno='0001',tablename='no_such_table' where billconfigid=4");
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "");
}

TEST_F(Numbering, FactorySchemesNumberTheirTables)
{
    // The fixture's own schemes. Scheme 4 by default is SK, the full date with no separator, and a
    // four-digit serial.
    EXPECT_EQ(NextBillCode(db, 1, operatorDepartment, mar5), "00001");
    EXPECT_EQ(NextBillCode(db, 3, operatorDepartment, mar5), "YG002"); // the administrator is YG001
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "SK202403050001");
    EXPECT_EQ(NextBillCode(db, 5, operatorDepartment, mar5), "SF001");
    // Takes no connection or date, yet gives scheme 1 the same code as the call above.
    EXPECT_EQ(FetchNextBillCode(1, operatorDepartment), "00001");
}

TEST(CodeText, TrailingNumberAndPadding)
{
    // "12" is shorter than the width 4 and gives 0, as does "SK-00AB", which ends in letters. In
    // "X1A23" only the digits after the last letter count: 23.
    EXPECT_EQ(TrailingCodeNumber("SK-0012", 4), 12);
    EXPECT_EQ(TrailingCodeNumber("12", 4), 0);
    EXPECT_EQ(TrailingCodeNumber("SK-00AB", 4), 0);
    EXPECT_EQ(TrailingCodeNumber("X1A23", 4), 23);
    // The number is left-padded with zeros to the pattern's length. A number wider than the
    // pattern keeps all its digits, so 100 stays "100".
    EXPECT_EQ(PadNumberToPattern("0000", 12), "0012");
    EXPECT_EQ(PadNumberToPattern("00", 100), "100");
}
