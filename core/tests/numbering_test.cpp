#include "core/auth/operator.h"
#include "core/db/numbering.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <gtest/gtest.h>

namespace {

class Numbering : public ::testing::Test {
protected:
    Numbering() : db(fx.data()) {}
    void TearDown() override { PublishOperator({}); }

    // Numbering scheme 4 (receipt numbers in ss_sale) set up as asked.
    void scheme(const QString &mark, const QString &codetype, const QString &sep, const QString &startno,
                bool dateSep, bool notype, bool department = false)
    {
        db.exec("update xt_billconfig set billmark=?,codetype=?,separator=?,startno=?,dateseparator=?,notype=?,"
                "departmentlimit=? where billconfigid=4",
                {mark, codetype, sep, startno, dateSep, notype, department});
    }
    // Takes the next code and stores it, as a save would.
    QString take(const QDate &day)
    {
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
    const QDate mar5{2024, 3, 5};
    const QDate apr1{2024, 4, 1};
};

} // namespace

TEST_F(Numbering, TableKeysStartAtOneAndRollBackWithTheCaller)
{
    EXPECT_EQ(NextTableKey(db, "aa_house"), 1);
    EXPECT_EQ(NextTableKey(db, "aa_house"), 2);
    EXPECT_EQ(NextTableKey(db, "aa_staff"), 2); // the factory administrator has 1
    {
        SqlTransaction tx(db);
        EXPECT_EQ(NextTableKey(db, "ss_sale"), 1);
        EXPECT_EQ(NextTableKey(db, "aa_house"), 3);
    }
    EXPECT_EQ(db.scalar("select count(*) from xt_tablekey where tablename='ss_sale'").toInt(), 0);
    EXPECT_EQ(NextTableKey(db, "aa_house"), 3);
}

TEST_F(Numbering, TableKeyFailureRaisesInsteadOfGivingZero)
{
    db.execScript("drop table xt_tablekey");
    EXPECT_THROW(NextTableKey(db, "aa_house"), SqlError);
}

TEST_F(Numbering, TwoConnectionsNeverShareAKey)
{
    SqlConnection other = fx.data();
    QSet<qint64> keys;
    for (int i = 0; i < 20; ++i) {
        SqlConnection &c = i % 2 ? other : db;
        SqlTransaction tx(c);
        keys.insert(NextTableKey(c, "ss_sale"));
        tx.commit();
    }
    EXPECT_EQ(keys.size(), 20);
}

TEST_F(Numbering, YearMonthSerialRestartsPerMonthWithNotype)
{
    scheme("SK", "年月", "-", "0001", false, true);
    EXPECT_EQ(take(mar5), "SK-202403-0001");
    EXPECT_EQ(take(mar5), "SK-202403-0002");
    EXPECT_EQ(take(apr1), "SK-202404-0001");
}

TEST_F(Numbering, WithoutNotypeTheSerialContinuesOverTheMonthChange)
{
    scheme("SK", "年月", "-", "0001", false, false);
    take(mar5);
    take(mar5);
    EXPECT_EQ(take(apr1), "SK-202404-0003");
}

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
        EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), c.expected) << c.codetype;
    }
}

TEST_F(Numbering, EmptyPrefixContinuesTheWholeCode)
{
    scheme("", "自定义", "", "0001", false, false);
    db.exec("insert into ss_sale(saleid,billcode) values(1,'0099'),(2,'0007')");
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "0100");
}

TEST_F(Numbering, DepartmentPrefixComesFirst)
{
    db.exec("insert into aa_department(departmentid,name,billmark,useflag) values(1,?,'A',0)", {"O'Brien部"});
    operatorInDepartment("O'Brien部");
    scheme("SK", "年月", "-", "0001", false, true, true);
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "ASK-202403-0001");
    scheme("SK", "年月", "-", "0001", true, true, true);
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "A-SK-2024-03-0001");
    operatorInDepartment("没有这个部门");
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
    EXPECT_EQ(NextBillCode(db, 4, QString(), mar5), "SK-202403-0001");
    EXPECT_EQ(NextBillCode(db, 4, "一部", mar5), "ASK-202403-0001");
}

TEST_F(Numbering, ASerialThatOutgrowsItsWidthKeepsCounting)
{
    scheme("", "自定义", "", "01", false, false);
    db.exec("insert into ss_sale(saleid,billcode) values(40,'99')");
    EXPECT_EQ(take(mar5), "100");
    EXPECT_EQ(take(mar5), "101");
    scheme("NO", "自定义", "-", "01", false, true);
    db.exec("insert into ss_sale(saleid,billcode) values(50,'NO-99'),(51,'NO-100')");
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "NO-101");
}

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
    EXPECT_EQ(NextBillCode(db, 1, operatorDepartment, mar5), "00001");
    EXPECT_EQ(NextBillCode(db, 3, operatorDepartment, mar5), "YG002"); // the administrator is YG001
    EXPECT_EQ(NextBillCode(db, 4, operatorDepartment, mar5), "SK202403050001");
    EXPECT_EQ(NextBillCode(db, 5, operatorDepartment, mar5), "SF001");
    EXPECT_EQ(FetchNextBillCode(1, operatorDepartment), "00001");
}

TEST(CodeText, TrailingNumberAndPadding)
{
    EXPECT_EQ(TrailingCodeNumber("SK-0012", 4), 12);
    EXPECT_EQ(TrailingCodeNumber("12", 4), 0);
    EXPECT_EQ(TrailingCodeNumber("SK-00AB", 4), 0);
    EXPECT_EQ(TrailingCodeNumber("X1A23", 4), 23);
    EXPECT_EQ(PadNumberToPattern("0000", 12), "0012");
    EXPECT_EQ(PadNumberToPattern("00", 100), "100");
}
