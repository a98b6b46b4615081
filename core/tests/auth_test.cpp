#include "core/auth/operator.h"

#include <gtest/gtest.h>

namespace {

class HasRightTest : public ::testing::Test {
protected:
    void TearDown() override { PublishOperator({}); gLoggedIn = false; }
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
