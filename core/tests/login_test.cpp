/*
 * Checks the login rules against a fixture database. The fixture adds operators of every kind with
 * hashed passwords, plus a few rights rows. Each test drives the login, password and settings
 * functions and then reads rows back through the same connection. Refusals are compared with the
 * message constants and success with the empty string. Some tests drop tables to force database
 * failures and then count the error log entries.
 */
#include "core/auth/login.h"
#include "core/auth/passwordchange.h"
#include "core/auth/passwordhash.h"
#include "core/auth/personalsettings.h"
#include "core/auth/rememberedlogin.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Staff {
    int id;
    const char *name;
    QVariant password; // typed password, or null for a NULL column
    int loginflag = 1;
    int useflag = 0;
    int admin = 0;
};

// A program folder with operators of every kind.
class LoginRules : public ::testing::Test {
protected:
    // This is set once for the whole suite, before any fixture constructor hashes a password in
    // addStaff.
    static void SetUpTestSuite() { UseMinimumPasswordCostForTests(true); }
    LoginRules() : db(fx.data())
    {
        // Staff 2 and 3 share a name but not a password. 4 has a NULL password and 5 the empty
        // one. 6 has loginflag 0 and 7 has useflag 1. 10 and 11 share both name and password, and
        // 12 is the only administrator.
        const Staff staff[] = {
            {2, "张三", "abc"},       {3, "张三", "xyz"},      {4, "李四", QVariant()},
            {5, "王五", ""},          {6, "赵六", "p", 0},     {7, "钱七", "p", 1, 1},
            {8, "O'Brien", "it's"},   {10, "同名", "same"},    {11, "同名", "same"},
            {12, "主管", "boss", 1, 0, 1},
        };
        for (const Staff &s : staff)
            addStaff(s);
        // a password typed into the table by hand is not a hash: it opens nothing
        db.exec("insert into aa_staff(staffid,name,loginflag,useflag,loginpwd) values(9,'plain',1,0,'secret')");
        // Rights rows for staff 2 go in out of order, so the login test can see them come back
        // sorted.
        for (const char *code : {"0101002", "0100102", "0100803"})
            db.exec("insert into xt_authoritydetail(staffid,tablecode) values(2,?)", {QString::fromUtf8(code)});
        db.exec("insert into xt_authoritydetail(staffid,tablecode) values(3,'0100502')");
    }
    void addStaff(const Staff &s)
    {
        // Only a null password keeps the column NULL. The empty password also goes through
        // HashPassword, yet stored(5) expects empty text from it.
        const QVariant stored = s.password.isNull() ? QVariant() : QVariant(HashPassword(s.password.toString()));
        // idlemin is the id times ten, so staff 2 reads 20 minutes and staff 11 reads 110.
        // printpreview is 1 and defaultprint 0 for all.
        db.exec("insert into aa_staff(staffid,name,loginflag,useflag,gly_flag,loginpwd,department_name,idlemin,"
                "printpreview,defaultprint) values(?,?,?,?,?,?,'财务部',?,1,0)",
                {s.id, QString::fromUtf8(s.name), s.loginflag, s.useflag, s.admin, stored, s.id * 10});
    }
    LoginResult login(const QString &name, const QString &password, bool remember = false, int mode = kLoginStartup)
    {
        LoginRequest r;
        r.mode = mode;
        r.name = name;
        r.password = password;
        r.remember = remember;
        return RunLogin(r);
    }
    LoginResult loginWithToken(const QString &name)
    {
        LoginRequest r;
        r.name = name;
        r.useRememberedToken = true;
        r.remember = true;
        return RunLogin(r);
    }
    QString stored(int staffId)
    {
        // coalesce lets the tests tell a NULL column from the empty text.
        return db.scalar("select coalesce(loginpwd,'<null>') from aa_staff where staffid=?", {staffId}).toString();
    }
    // Members are built in declaration order, so fx must stay declared before db for fx.data() to
    // be ready when the constructor opens db.
    FixtureDb fx;
    SqlConnection db;
};

} // namespace

// Name matching ignores case (o'brien opens 8) but does not trim (a trailing space refuses). Among
// operators sharing a name, the first whose password verifies wins: 张三 with xyz passes over staff
// 2 to reach 3, and 同名 gives 10 rather than 11. Staff 1 is not added here, so 管理员 comes from the
// fixture database's own rows.
TEST_F(LoginRules, CredentialsMatchTheFirstOperatorWhosePasswordVerifies)
{
    const struct {
        const char *name;
        const char *password;
        int staffId; // 0: refused
    } cases[] = {
        {"张三", "abc", 2},   {"张三", "xyz", 3},    {"张三", "ABC", 0}, {"张三", "", 0},
        {"李四", "", 4},      {"李四", "x", 0},      {"王五", "", 5},    {"王五", " ", 0},
        {"赵六", "p", 0},     {"钱七", "p", 0},      {"O'Brien", "it's", 8}, {"o'brien", "it's", 8},
        {"同名", "same", 10}, {"nobody", "", 0},     {"plain", "secret", 0}, {"张三 ", "abc", 0},
        {"管理员", "", 1},
    };
    for (const auto &c : cases) {
        OperatorInfo op;
        const QString answer = CheckCredentials(db, QString::fromUtf8(c.name), QString::fromUtf8(c.password), &op);
        // A refusal of any kind, including a login-barred or stopped operator, gives the same
        // wrong-credentials message and leaves op.id at 0.
        EXPECT_EQ(answer, c.staffId ? QString() : kLoginWrongCredentials) << c.name << "/" << c.password;
        EXPECT_EQ(op.id, c.staffId) << c.name << "/" << c.password;
    }
}

TEST_F(LoginRules, PasswordsAreStoredAsArgon2idHashes)
{
    EXPECT_TRUE(stored(2).startsWith("$argon2id$"));
    EXPECT_FALSE(stored(2).contains("abc"));
    EXPECT_NE(HashPassword("abc"), HashPassword("abc")); // salted
    EXPECT_EQ(stored(4), "<null>");
    EXPECT_EQ(stored(5), "");
}

TEST_F(LoginRules, ALoginCarriesTheOperatorsRowAndSortedRights)
{
    const LoginResult r = login("张三", "abc");
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.op.id, 2);
    EXPECT_EQ(r.op.name, "张三");
    EXPECT_FALSE(r.op.administrator);
    EXPECT_EQ(r.op.department, "财务部");
    EXPECT_EQ(r.op.idleLockMinutes, 20);
    EXPECT_TRUE(r.op.printPreview);
    EXPECT_FALSE(r.op.defaultPrint);
    // The rights are sorted ascending and joined with '-', whatever order the rows went in.
    EXPECT_EQ(r.op.rights, "0100102-0100803-0101002");

    const LoginResult boss = login("主管", "boss");
    ASSERT_EQ(boss.message, "");
    EXPECT_TRUE(boss.op.administrator);
    EXPECT_EQ(boss.op.rights, "");
    EXPECT_EQ(login("李四", "").op.rights, ""); // no rights rows
}

TEST_F(LoginRules, AFailureAfterTheMatchRefusesTheWholeLogin)
{
    // With the rights table gone the credentials still match, but the step after the match fails.
    // The whole login is then refused with kLoginFailed and op is left empty. A wrong password is
    // still reported as wrong credentials, because the match fails first.
    db.exec("drop table xt_authoritydetail");
    LoginResult r = login("张三", "abc");
    EXPECT_EQ(r.message, kLoginFailed);
    EXPECT_EQ(r.op.id, 0);
    EXPECT_EQ(r.op.name, "");
    EXPECT_EQ(login("张三", "wrong").message, kLoginWrongCredentials);

    // storing the remembered login is part of the login too
    db.exec("drop table xt_userloginpwd");
    r = login("主管", "boss", true);
    EXPECT_EQ(r.message, kLoginFailed);
    EXPECT_EQ(r.op.id, 0);
    // There is one entry per failed login; the wrong-password refusal adds none.
    EXPECT_EQ(fx.errorLogEntries().size(), 2);
}

TEST_F(LoginRules, RememberedLoginKeepsATokenNeverThePassword)
{
    ASSERT_EQ(login("张三", "xyz", true).message, "");
    const RememberedLogin rl = LoadRememberedLogin(db);
    EXPECT_EQ(rl.name, "张三");
    EXPECT_EQ(rl.staffId, 3);
    EXPECT_TRUE(rl.tokenValid);
    const QString hash = db.scalar("select pwd from xt_userloginpwd").toString();
    // The stored value is 64 characters long and holds neither the password nor the token text
    // from the file.
    EXPECT_EQ(hash.size(), 64);
    QFile token(RememberTokenPath());
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    const QByteArray tokenText = token.readAll();
    EXPECT_FALSE(tokenText.contains("xyz"));
    EXPECT_FALSE(hash.contains(QString::fromLatin1(tokenText)));
    EXPECT_EQ(token.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // the token opens the remembered operator (of two sharing the name), and only for that name
    LoginResult r = loginWithToken("张三");
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.op.id, 3);
    EXPECT_EQ(loginWithToken("李四").message, kLoginWrongCredentials);

    // a token of another computer (or a copied database) opens nothing
    QFile::remove(RememberTokenPath());
    EXPECT_FALSE(LoadRememberedLogin(db).tokenValid);
    EXPECT_EQ(loginWithToken("张三").message, kLoginWrongCredentials);
}

TEST_F(LoginRules, LoggingInWithoutTheTickForgetsButTheLockScreenLeavesItAlone)
{
    ASSERT_EQ(login("张三", "abc", true).message, "");
    // A lock-mode login without lockedOperatorId is refused even with the right password.
    ASSERT_EQ(login("张三", "abc", false, kLoginLock).message, kLoginWrongCredentials); // no operator given

    LoginRequest lock;
    lock.mode = kLoginLock;
    lock.name = "张三";
    lock.password = "abc";
    lock.lockedOperatorId = 2;
    EXPECT_EQ(RunLogin(lock).message, "");
    EXPECT_TRUE(LoadRememberedLogin(db).tokenValid);

    // the lock screen opens only for the operator who locked, not for another of the same name
    lock.password = "xyz";
    EXPECT_EQ(RunLogin(lock).message, kLoginWrongCredentials);
    lock.useRememberedToken = true; // no remembered login at the lock screen
    EXPECT_EQ(RunLogin(lock).message, kLoginWrongCredentials);

    // A change-operator login without the tick clears the remembered name, the token and the token
    // file.
    ASSERT_EQ(login("张三", "abc", false, kLoginChangeOperator).message, "");
    const RememberedLogin rl = LoadRememberedLogin(db);
    EXPECT_EQ(rl.name, "");
    EXPECT_FALSE(rl.tokenValid);
    EXPECT_FALSE(QFile::exists(RememberTokenPath()));
}

TEST_F(LoginRules, AStoppedOperatorsTokenOpensNothing)
{
    ASSERT_EQ(login("张三", "abc", true).message, "");
    // Staff 2 is stopped after its token was stored, so the token then opens nothing.
    db.exec("update aa_staff set useflag=1 where staffid=2");
    EXPECT_EQ(loginWithToken("张三").message, kLoginWrongCredentials);
}

TEST_F(LoginRules, NewPasswordsAreCheckedBeforeAnyDatabaseWork)
{
    // With fifty copies of one character, 50 passes and 51 is too long. A 51-character entry
    // against a 50-character confirmation reports the mismatch, not the length.
    const QString fifty(50, QChar(u'密'));
    EXPECT_EQ(CheckNewPassword("a", "b"), kPasswordMismatch);
    EXPECT_EQ(CheckNewPassword(fifty, fifty), "");
    EXPECT_EQ(CheckNewPassword(fifty + "x", fifty + "x"), kPasswordTooLong);
    EXPECT_EQ(CheckNewPassword(fifty + "x", fifty), kPasswordMismatch);
    EXPECT_EQ(CheckNewPassword("", ""), "");
}

TEST_F(LoginRules, ChangingAPasswordNeedsTheOldOne)
{
    const struct {
        int staffId;
        const char *oldPassword;
        const char *newPassword;
        QString answer;
    } cases[] = {
        {2, "abc", "new'pw", ""},
        {3, "wrong", "n", kOldPasswordWrong},
        {4, "", "n4", ""},                 // no password: the empty one is the old one
        {5, "anything", "n5", kOldPasswordWrong},
        {99, "", "n", kOldPasswordWrong},  // the row is gone
        {8, "it's", "", ""},               // back to no password
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChangeLoginPassword(kPasswordChange, c.oldPassword, QString::fromUtf8(c.newPassword), c.staffId),
                  c.answer)
            << c.staffId;
    // ChangeLoginPassword takes no connection, yet the checks below read its writes through db.
    OperatorInfo op;
    EXPECT_EQ(CheckCredentials(db, "张三", "new'pw", &op), "");
    EXPECT_EQ(op.id, 2);
    EXPECT_EQ(CheckCredentials(db, "张三", "abc", &op), kLoginWrongCredentials);
    EXPECT_EQ(CheckCredentials(db, "李四", "n4", &op), "");
    EXPECT_EQ(CheckCredentials(db, "李四", "", &op), kLoginWrongCredentials);
    EXPECT_EQ(stored(8), "");
    EXPECT_EQ(CheckCredentials(db, "O'Brien", "", &op), "");
}

TEST_F(LoginRules, ResetStoresTheEmptyPasswordAndForgetsTheRememberedLogin)
{
    ASSERT_EQ(login("张三", "abc", true).message, "");
    // A reset ignores both passwords given, stores empty text and drops the remembered token.
    EXPECT_EQ(ChangeLoginPassword(kPasswordReset, "ignored", "ignored", 2), "");
    EXPECT_EQ(stored(2), ""); // the empty text, not NULL
    OperatorInfo op;
    EXPECT_EQ(CheckCredentials(db, "张三", "", &op), "");
    EXPECT_EQ(CheckCredentials(db, "张三", "abc", &op), kLoginWrongCredentials);
    EXPECT_EQ(loginWithToken("张三").message, kLoginWrongCredentials);
    // For a missing operator the staff reset reports kOperatorMissing, whereas the password change
    // for id 99 above reported kOldPasswordWrong.
    EXPECT_EQ(ChangeLoginPassword(kPasswordResetByStaff, "", "", 99), kOperatorMissing);
}

TEST_F(LoginRules, ADatabaseFailureIsReportedNotHidden)
{
    // Without aa_staff, each of the three calls below fails and logs one entry.
    db.exec("drop table aa_staff");
    EXPECT_EQ(ChangeLoginPassword(kPasswordReset, "", "", 2), kSaveFailed);
    EXPECT_EQ(login("张三", "abc").message, kLoginFailed);
    EXPECT_EQ(SavePersonalSettings(2, {}), "保存失败！");
    EXPECT_EQ(fx.errorLogEntries().size(), 3);
}

TEST_F(LoginRules, IdleMinutesOfTypedTexts)
{
    // Surrounding spaces are trimmed. Negative, fractional, non-numeric, empty and
    // out-of-int-range texts all give 0.
    const struct {
        const char *text;
        int minutes;
    } cases[] = {{"15", 15}, {"0", 0}, {"abc", 0}, {"-5", 0}, {"", 0}, {" 7 ", 7}, {"3.5", 0}, {"99999999999", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ParseIdleMinutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

TEST_F(LoginRules, PersonalSettingsChangeOnlyTheOperatorsOwnRow)
{
    // The settings 25/false/true become idlemin 25, printpreview 0 and defaultprint 1, and only
    // for staff 10.
    EXPECT_EQ(SavePersonalSettings(10, {25, false, true}), "");
    const auto row = [&](int id) {
        return db.scalar("select idlemin||'/'||printpreview||'/'||defaultprint from aa_staff where staffid=?", {id})
            .toString();
    };
    EXPECT_EQ(row(10), "25/0/1");
    EXPECT_EQ(row(11), "110/1/0"); // same name, untouched
    EXPECT_EQ(SavePersonalSettings(99, {}), "保存失败！该资料不存在！");
}
