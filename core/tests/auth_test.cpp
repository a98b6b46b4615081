/*
 * Tests who holds which right code, the role and administrator state that PublishOperator leaves
 * in the session globals, the check that records CurrentSession read off the UI thread, and the
 * operator snapshot read from a worker thread. HasRightTest publishes one operator per test and
 * TearDown publishes an empty one and clears gLoggedIn, so no rights or login carry into the next
 * test.
 */
#include "core/auth/operator.h"
#include "core/session.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class HasRightTest : public ::testing::Test {
protected:
    void TearDown() override { PublishOperator({}); gLoggedIn = false; }
    // Builds an operator with id 7 and the given administrator flag and rights text, then
    // publishes it; the tests read the role, rights and login state that publishing sets.
    static void LogIn(bool admin, const QString &rights)
    {
        OperatorInfo op;
        op.id = 7;
        op.name = QStringLiteral("张三");
        op.administrator = admin;
        op.rights = rights;
        PublishOperator(op);
    }
};

TEST_F(HasRightTest, OthersHoldExactlyTheirCodes)
{
    // Three codes joined by dashes; the cases show that only a whole code matches, so a prefix, a
    // suffix, two codes with their dash, a piece across a dash, the empty code, a lone dash and a
    // trailing space are all refused.
    LogIn(false, QStringLiteral("0100102-0100103-0101002"));
    struct Case {
        const char *code;
        bool granted;
    } cases[] = {
        {"0100102", true},  {"0101002", true},  {"0100103", true},
        {"0100104", false}, {"010010", false},  {"100102", false},
        {"0100102-0100103", false},             {"02-0100", false},
        {"", false},        {"-", false},       {"0101002 ", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HasRight(QString::fromUtf8(c.code)), c.granted) << c.code;
    EXPECT_EQ(gOperatorRole, QStringLiteral("其他权限"));
    EXPECT_FALSE(IsAdministrator());
}

TEST_F(HasRightTest, OperatorWithoutRightsHoldsNothing)
{
    LogIn(false, QString());
    EXPECT_FALSE(HasRight(QStringLiteral("0100802")));
    EXPECT_FALSE(HasRight(QString()));
}

TEST_F(HasRightTest, AdministratorHoldsEveryCodeButTheEmptyOne)
{
    // The rights text given here is not kept for an administrator (gOperatorRights is empty
    // below), yet every non-empty code is granted.
    LogIn(true, QStringLiteral("0100102"));
    EXPECT_TRUE(HasRight(QStringLiteral("0100802")));
    EXPECT_TRUE(HasRight(QStringLiteral("0199999"))); // not grantable in the rights grid
    EXPECT_FALSE(HasRight(QString()));
    EXPECT_EQ(gOperatorRole, QStringLiteral("管理员权限"));
    EXPECT_TRUE(gOperatorRights.isEmpty());
    EXPECT_TRUE(IsAdministrator());
    EXPECT_TRUE(gLoggedIn);
}

} // namespace

// The session's own check, on in every test program: CurrentSession() on
// another thread is recorded with its name; on the UI thread nothing is.
TEST(InterfaceThreadCheck, RecordsTheSessionReadOnAnotherThreadOnly)
{
    // Drains records left by earlier tests so that only this test's reads count.
    TakeInterfaceThreadViolations();
    CurrentSession();
    EXPECT_TRUE(TakeInterfaceThreadViolations().isEmpty());
    std::thread worker([] { CurrentSession(); });
    worker.join();
    EXPECT_EQ(TakeInterfaceThreadViolations(), QStringList{QStringLiteral("CurrentSession")});
    // off (the program), nothing is recorded
    SetInterfaceThreadCheck(false);
    // With the check off, a read on another thread leaves no record; it is turned back on before
    // the last check so later tests still run with it.
    std::thread unchecked([] { CurrentSession(); });
    unchecked.join();
    SetInterfaceThreadCheck(true);
    EXPECT_TRUE(TakeInterfaceThreadViolations().isEmpty());
}

// The operator's own options travel with the guarded snapshot: written
// whole under its lock, read as a copy on any thread.
TEST(OperatorSnapshotTest, HoldsTheOperatorsOwnOptions)
{
    OperatorInfo op;
    op.id = 4;
    op.name = QStringLiteral("李四");
    op.idleLockMinutes = 5;
    op.printPreview = true;
    PublishOperator(op);
    OperatorSnapshot read;
    std::thread worker([&read] { read = CurrentOperator(); });
    worker.join();
    EXPECT_EQ(read.personal.idleLockMinutes, 5);
    EXPECT_TRUE(read.personal.printPreview);
    EXPECT_FALSE(read.personal.defaultPrint);
    // Replaces only the personal options; the name published before stays, as the next checks
    // show.
    PublishPersonalSettings({.idleLockMinutes = 0, .printPreview = false, .defaultPrint = true});
    const OperatorSnapshot now = CurrentOperator();
    EXPECT_EQ(now.name, QStringLiteral("李四"));
    EXPECT_EQ(now.personal.idleLockMinutes, 0);
    EXPECT_FALSE(now.personal.printPreview);
    EXPECT_TRUE(now.personal.defaultPrint);
    PublishOperator({});
    gLoggedIn = false;
    // Neither the worker's CurrentOperator read nor the publishes left a record, unlike a
    // CurrentSession read off the UI thread.
    EXPECT_TRUE(TakeInterfaceThreadViolations().isEmpty());
}
