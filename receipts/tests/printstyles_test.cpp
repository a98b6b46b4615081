// Print-style records: the running number and file of a new style of a
// kind, and the order style lists are read in.
#include "core/db/dataaccess.h"
#include "receipts/printstyles.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

namespace {

void AddStyle(SqlConnection &db, int id, const QString &name, const QString &kind, int flag, int curno, int defaultStyle)
{
    db.exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,remark,PrintFile,"
                           "curno,flag,defaultstyle) values(?,?,?,?,'',?,?,?,?)"),
            {id, name, kind, kind, PrintStyleFileName(flag, curno), curno, flag, defaultStyle});
}

QStringList Names(const MemTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, u"stylename").toString();
    return out;
}

} // namespace

TEST(PrintStyles, NextNumberAndFileFollowTheLargestOfTheKind)
{
    FixtureDb fx;
    SqlConnection db = fx.data();
    // The factory rows: one style of each kind, number 1.
    EXPECT_EQ(NextPrintStyleNumber(db, 0), 2);
    EXPECT_EQ(PrintStyleFileName(0, 2), QStringLiteral("ss_receipt2.fr3"));
    EXPECT_EQ(PrintStyleFileName(1, 2), QStringLiteral("ss_deposit_s2.fr3"));
    EXPECT_EQ(PrintStyleFileName(2, 12), QStringLiteral("ss_deposit_t12.fr3"));
    EXPECT_TRUE(PrintStyleFileName(3, 1).isEmpty());

    AddStyle(db, 10, QStringLiteral("月结收据"), QStringLiteral("收据"), 0, 2, 0);
    AddStyle(db, 11, QStringLiteral("大号收据"), QStringLiteral("收据"), 0, 3, 0);
    EXPECT_EQ(NextPrintStyleNumber(db, 0), 4);
    EXPECT_EQ(NextPrintStyleNumber(db, 1), 2); // other kinds count apart
    db.exec(QStringLiteral("delete from pr_printcfg where printcfgid=11"));
    EXPECT_EQ(NextPrintStyleNumber(0), 3); // the largest deleted: its number again
    EXPECT_EQ(PrintStyleFileName(0, NextPrintStyleNumber(0)), QStringLiteral("ss_receipt3.fr3"));

    db.exec(QStringLiteral("delete from pr_printcfg where flag=2"));
    EXPECT_EQ(NextPrintStyleNumber(db, 2), 1); // none of the kind
    EXPECT_THROW(NextPrintStyleNumber(db, 7), SqlError);
}

TEST(PrintStyles, ListsPutEveryDefaultStyleFirstLowerNumberLeading)
{
    FixtureDb fx;
    SqlConnection db = fx.data();
    db.exec(QStringLiteral("update pr_printcfg set defaultstyle=0"));
    AddStyle(db, 10, QStringLiteral("A"), QStringLiteral("收据"), 0, 5, 1);
    AddStyle(db, 11, QStringLiteral("B"), QStringLiteral("收据"), 0, 2, 0);
    AddStyle(db, 12, QStringLiteral("C"), QStringLiteral("收据"), 0, 3, 1);
    AddStyle(db, 13, QStringLiteral("D"), QStringLiteral("收押金"), 1, 2, 1);
    MemTable styles;
    OpenQueryToMemTable(styles, kQueryAll, QStringLiteral("pr_printcfg"), QStringLiteral("*"), kPrintStyleOrderOfKind,
                        1, QStringLiteral("flag=?"), {0});
    EXPECT_EQ(Names(styles), (QStringList{"C", "A", "收据", "B"}));
    OpenQueryToMemTable(styles, kQueryAll, QStringLiteral("pr_printcfg"), QStringLiteral("*"), kPrintStyleOrderAll, 1,
                        QString());
    EXPECT_EQ(Names(styles), (QStringList{"C", "A", "D", "收据", "B", "收押金", "退押金"}));
}
