/*
 * Exercises the login window in its start-up, change-operator and lock modes, the password-change
 * window and the personal-settings window. Each check asserts both the published operator globals
 * and what reached the database. A fixture seeds operators with hashed passwords and rights, and
 * clears the published operator before and after each test because those values are global. Tests
 * open a window, wait until its worker is idle, act through named child widgets, and read the
 * message boxes recorded by the answerer.
 */
#include "core/auth/login.h"
#include "core/auth/passwordhash.h"
#include "core/auth/rememberedlogin.h"
#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "testsupport/guisupport.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/login/frm_clt_mycfg.h"
#include "shell/login/frm_clt_userchangepwd.h"
#include "shell/login/loginwindows.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Looks up a child by object name and records a test failure naming it when it is missing. In that
// case it still returns null to the caller.
template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// Waits until the window is active, so checks on which child has focus are meaningful.
void ShowActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
}

// Types a text; characters beyond ASCII go in as typed input of the box.
void TypeText(QLineEdit *e, const QString &text)
{
    // QTest::keyClicks is only used for ASCII text. Any other character, such as the Chinese
    // password characters, is inserted directly into the box.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(e, text);
    else
        e->insert(text);
}

// A program folder with the factory administrator, 张三 (password "abc",
// three rights) and 李四 (password "pw", no rights).
class LoginWindows : public ::testing::Test {
protected:
    // Runs once for the suite, before any fixture hashes a password, so each fixture's hashing
    // stays quick.
    static void SetUpTestSuite() { UseMinimumPasswordCostForTests(true); }
    // db is built from fx, which must be declared first; members are built in declaration order.
    LoginWindows() : db(fx.data())
    {
        // Operators 2 and 3 may log in. Operator 4 has useflag 1 and is never offered. Operator
        // 2's department and idle minutes of 15 come back after login.
        db.exec("insert into aa_staff(staffid,name,tablecode,namecode,department_name,loginflag,useflag,gly_flag,"
                "loginpwd,idlemin) values(2,'张三','YG002','ZS','收费组',1,0,0,?,15),"
                "(3,'李四','YG003','LS','',1,0,0,?,0),(4,'离职','YG004','LZ','',1,1,0,'',0)",
                {HashPassword("abc"), HashPassword("pw")});
        // Inserted out of order. After login they are published sorted and joined by '-', giving
        // "0100802-0101002-0101003".
        for (const char *code : {"0101002", "0100802", "0101003"})
            db.exec("insert into xt_authoritydetail(staffid,tablecode) values(2,?)", {QString::fromLatin1(code)});
        // The published operator and the logged-in flag are globals that other tests read. They
        // are reset here and again in the destructor.
        PublishOperator({});
        gLoggedIn = false;
    }
    ~LoginWindows() override
    {
        PublishOperator({});
        gLoggedIn = false;
    }

    // Mode must be set before showing, since the window reads the operator list on its worker when
    // shown. The wait ends once that read has come back.
    std::unique_ptr<TFrm_Clt_LoginUser> open(int mode)
    {
        auto w = std::make_unique<TFrm_Clt_LoginUser>();
        w->Mode = mode;
        ShowActive(w.get());
        EXPECT_TRUE(WaitFor([&] { return !w->isBusy(); }));
        return w;
    }
    // setCurrentIndex alone does not emit activated. Emitting it runs the window's response to a
    // user's pick, which the remembered-login tests depend on.
    static void pick(TFrm_Clt_LoginUser *w, const QString &name)
    {
        auto *box = child<QComboBox>(w, "Box_LoginUser");
        const int i = box->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // Select-all and backspace empty the box first. An empty password thus leaves the box cleared
    // rather than unchanged.
    static void type(TFrm_Clt_LoginUser *w, const QString &password)
    {
        auto *edit = child<QLineEdit>(w, "MaskEdit1");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, password);
    }
    // Presses 登陆 and waits for the login worker.
    void login(TFrm_Clt_LoginUser *w)
    {
        QTest::mouseClick(child<QPushButton>(w, "BitBtn1"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !w->isBusy(); }));
    }

    FixtureDb fx;
    SqlConnection db;
    MessageBoxAnswerer boxes;
};

} // namespace

// The refusal comes before any password check; the window stays open and nobody is logged in.
TEST_F(LoginWindows, AnEmptyOperatorIsRefusedBeforeAnyCheck)
{
    auto w = open(kLoginStartup);
    EXPECT_EQ(child<QComboBox>(w.get(), "Box_LoginUser")->placeholderText(), "请选择操作员");
    EXPECT_TRUE(child<QComboBox>(w.get(), "Box_LoginUser")->hasFocus());
    login(w.get());
    EXPECT_EQ(boxes.texts(), QStringList{"操作员不能为空，请重新选择！"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(gLoggedIn);
}

// The administrator comes first and the retired operator 4 is left out. No operator is preselected
// (index −1).
TEST_F(LoginWindows, OnlyOperatorsWhoMayLogInAreOffered)
{
    auto w = open(kLoginStartup);
    auto *box = child<QComboBox>(w.get(), "Box_LoginUser");
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    EXPECT_EQ(names, QStringList({"管理员", "张三", "李四"}));
    EXPECT_EQ(box->currentIndex(), -1);
}

// The check is case-sensitive ("ABC" fails), and an empty password fails too. Each of the three
// attempts gives the same message and leaves the globals empty.
TEST_F(LoginWindows, AWrongPasswordCanBeRetriedAndTheRightOnePublishesTheOperator)
{
    auto w = open(kLoginStartup);
    pick(w.get(), "张三");
    for (const char *wrong : {"ab", "ABC", ""}) {
        type(w.get(), QString::fromLatin1(wrong));
        login(w.get());
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(gLoggedIn);
        EXPECT_EQ(gOperatorName, "");
    }
    EXPECT_EQ(boxes.texts(), QStringList(3, "操作员或密码有误，请重新输入！"));
    EXPECT_TRUE(w->isEnabled());

    type(w.get(), "abc");
    login(w.get());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(gLoggedIn);
    EXPECT_EQ(gOperatorId, 2);
    EXPECT_EQ(gOperatorName, "张三");
    EXPECT_EQ(gOperatorRole, "其他权限");
    EXPECT_EQ(gOperatorDepartment, "收费组");
    EXPECT_EQ(gOperatorRights, "0100802-0101002-0101003");
    EXPECT_EQ(CurrentOperator().personal.idleLockMinutes, 15);
    EXPECT_TRUE(HasRight("0101002"));
    EXPECT_FALSE(HasRight("0101005"));
    EXPECT_EQ(boxes.texts().size(), 3);
}

// The administrator logs in with nothing typed. The role is the administrator one and the rights
// string is empty.
TEST_F(LoginWindows, TheFactoryAdministratorLogsInWithTheEmptyPassword)
{
    auto w = open(kLoginStartup);
    pick(w.get(), "管理员");
    login(w.get());
    EXPECT_TRUE(gLoggedIn);
    EXPECT_EQ(gOperatorRole, "管理员权限");
    EXPECT_EQ(gOperatorRights, "");
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(LoginWindows, TheStartUpWindowUpgradesTheDatabaseFirstTheOthersNever)
{
    // a database of version 10: without the table version 11 creates
    db.execScript("drop trigger aa_housechargeitem_base_delete; drop table aa_housechargeitem_base;"
                  "update xt_accountset set cfgvalues='10' where cfgkey='dbver'");
    // Reads the stored schema version. Change-operator mode leaves it at 10; start-up mode
    // upgrades to gDbSchemaVersion and re-creates the dropped table.
    const auto version = [&] { return db.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'"); };
    open(kLoginChangeOperator);
    EXPECT_EQ(version(), "10");
    open(kLoginStartup);
    EXPECT_EQ(version(), QString::number(gDbSchemaVersion));
    EXPECT_TRUE(db.hasTable("aa_housechargeitem_base"));
}

// A version between the database's and the program's without steps: the
// start-up window says so and ends the start (as 取消 does); the database
// keeps its version and its operators are never offered.
TEST_F(LoginWindows, AVersionWithoutStepsEndsTheStartWithItsMessage)
{
    db.exec("update xt_accountset set cfgvalues='5' where cfgkey='dbver'"); // nothing takes it to 6
    auto w = open(kLoginStartup);
    EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }));
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据升级失败！更新文件缺少第 6 版的升级步骤。数据仍为第 5 版，"
                                                        "未作任何修改。请重新安装本程序后再启动。")});
    EXPECT_EQ(db.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString(), "5");
    EXPECT_EQ(child<QComboBox>(w.get(), "Box_LoginUser")->count(), 0);
    EXPECT_FALSE(gLoggedIn);
}

// An upgrade that fails (its backup cannot be written) is told with its
// reason and remedy. Below the oldest version the program works on (its own:
// the pick, the save and the void read every version's columns) the start
// ends: the database keeps its version and its operators are never offered.
TEST_F(LoginWindows, AFailedUpgradeIsToldAndTheStartEndsBelowAVersionTheProgramWorksOn)
{
    // One version below the oldest workable one, with a backup writer that throws. The scope guard
    // puts the writer back even when an ASSERT returns early.
    const int stored = kOldestWorkableDbVersion - 1;
    db.exec("update xt_accountset set cfgvalues=? where cfgkey='dbver'", {QString::number(stored)});
    SetUpgradeBackupWriter([](const QString &, int) -> QString { throw std::runtime_error("磁盘空间不足"); });
    const auto noWriter = qScopeGuard([] { SetUpgradeBackupWriter({}); });
    auto w = open(kLoginStartup);
    ASSERT_TRUE(WaitFor([&] { return !w->isVisible(); }));
    EXPECT_EQ(w->result(), QDialog::Rejected);
    // The message carries the exception's text and the stored version, here
    // kOldestWorkableDbVersion − 1.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据升级失败！升级前无法备份数据：磁盘空间不足。数据仍为第 %1 版，未作任何修改。"
                                                        "请确认备份文件夹可以写入、磁盘空间足够，再启动本程序。")
                                             .arg(stored)});
    EXPECT_EQ(child<QComboBox>(w.get(), "Box_LoginUser")->count(), 0);
    EXPECT_FALSE(gLoggedIn);
    EXPECT_EQ(db.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'").toString(), QString::number(stored));
}

// An operator list that cannot be read is said and logged, at start-up and
// when changing the operator; the window stays open with an empty list.
TEST_F(LoginWindows, AnOperatorListThatCannotBeReadIsShownAndLogged)
{
    // Renaming the table makes the operator read fail in both modes. Each mode gives one message
    // naming the table, and together they leave two log entries.
    db.exec("alter table aa_staff rename to aa_staff_gone");
    for (const int mode : {kLoginStartup, kLoginChangeOperator}) {
        boxes.clear();
        auto w = open(mode);
        ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); })) << mode;
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].startsWith("操作员列表加载失败！详细信息：")) << boxes.texts()[0].toStdString();
        EXPECT_TRUE(boxes.texts()[0].contains("aa_staff")) << boxes.texts()[0].toStdString();
        EXPECT_EQ(child<QComboBox>(w.get(), "Box_LoginUser")->count(), 0);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabled());
    }
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 2);
    for (const QString &entry : log) {
        EXPECT_TRUE(entry.contains("] [A_10000] [0_-1_0] ")) << entry.toStdString();
        EXPECT_TRUE(entry.contains("aa_staff")) << entry.toStdString();
    }
}

TEST_F(LoginWindows, ARememberedLoginNeedsNoPasswordAndShowsNone)
{
    {
        auto w = open(kLoginStartup);
        pick(w.get(), "张三");
        type(w.get(), "abc");
        child<QCheckBox>(w.get(), "CheckBox1")->setChecked(true);
        login(w.get());
        ASSERT_TRUE(gLoggedIn);
    }
    // The stored value for the remembered login is not the typed password.
    EXPECT_NE(db.scalar("select pwd from xt_userloginpwd").toString(), "abc");

    // A change-operator window shows the remembered operator and tick. The password box stays
    // empty with a placeholder instead, and focus goes to the login button.
    auto w = open(kLoginChangeOperator);
    auto *password = child<QLineEdit>(w.get(), "MaskEdit1");
    EXPECT_EQ(child<QComboBox>(w.get(), "Box_LoginUser")->currentText(), "张三");
    EXPECT_TRUE(child<QCheckBox>(w.get(), "CheckBox1")->isChecked());
    EXPECT_EQ(password->text(), ""); // never the password
    EXPECT_EQ(password->placeholderText(), "已记住密码，可直接登陆");
    EXPECT_TRUE(w->usesRememberedLogin());
    EXPECT_TRUE(child<QPushButton>(w.get(), "BitBtn1")->hasFocus());
    w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/login-remembered.png"));

    // typing drops the remembered placeholder: the typed password counts
    QTest::keyClicks(password, "x");
    EXPECT_FALSE(w->usesRememberedLogin());
    EXPECT_EQ(password->placeholderText(), "请输入密码");
    login(w.get());
    EXPECT_EQ(boxes.texts(), QStringList{"操作员或密码有误，请重新输入！"});

    // A fresh window uses the remembered login again: it logs in with no new message, so the count
    // stays at one.
    auto again = open(kLoginChangeOperator);
    login(again.get());
    EXPECT_TRUE(boxes.texts().size() == 1);
    EXPECT_TRUE(gLoggedIn);
    EXPECT_EQ(gOperatorName, "张三");
}

TEST_F(LoginWindows, PickingAnotherOperatorDropsTheRememberedLogin)
{
    {
        auto w = open(kLoginStartup);
        pick(w.get(), "张三");
        type(w.get(), "abc");
        child<QCheckBox>(w.get(), "CheckBox1")->setChecked(true);
        login(w.get());
    }
    auto w = open(kLoginChangeOperator);
    // Picking operator 3 drops the remembered login. Logging in with an empty box is then refused,
    // because operator 3 has a password.
    pick(w.get(), "李四");
    EXPECT_FALSE(w->usesRememberedLogin());
    login(w.get()); // no password typed: 李四 has one
    EXPECT_EQ(boxes.texts(), QStringList{"操作员或密码有误，请重新输入！"});
    type(w.get(), "pw");
    // Logging in without the tick forgets the remembered login: the stored name comes back empty.
    child<QCheckBox>(w.get(), "CheckBox1")->setChecked(false);
    login(w.get());
    EXPECT_EQ(gOperatorName, "李四");
    EXPECT_EQ(LoadRememberedLogin(db).name, ""); // forgotten without the tick
}

TEST_F(LoginWindows, ChangingOperatorReplacesEveryValueAndCancelKeepsThePreviousOne)
{
    auto first = open(kLoginStartup);
    pick(first.get(), "张三");
    type(first.get(), "abc");
    login(first.get());

    // Every value of operator 2 is replaced, including empty rights, an empty department and zero
    // idle minutes.
    auto change = open(kLoginChangeOperator);
    pick(change.get(), "李四");
    type(change.get(), "pw");
    login(change.get());
    EXPECT_EQ(gOperatorId, 3);
    EXPECT_EQ(gOperatorName, "李四");
    EXPECT_EQ(gOperatorRights, "");
    EXPECT_EQ(gOperatorDepartment, "");
    EXPECT_EQ(CurrentOperator().personal.idleLockMinutes, 0);

    auto cancelled = open(kLoginChangeOperator);
    {
        // A No answer keeps the window open. The answerer also records the question's title.
        MessageBoxAnswerer no(MessageBoxAnswerer::Answer::No);
        QTest::mouseClick(child<QPushButton>(cancelled.get(), "BitBtn2"), Qt::LeftButton);
        EXPECT_EQ(no.texts(), QStringList{"是否确定取消更换操作员？"});
        EXPECT_EQ(no.titles(), QStringList{"询问"});
    }
    EXPECT_TRUE(cancelled->isVisible());
    {
        MessageBoxAnswerer yes(MessageBoxAnswerer::Answer::Yes);
        QTest::mouseClick(child<QPushButton>(cancelled.get(), "BitBtn2"), Qt::LeftButton);
    }
    // A Yes answer closes the window without a quit request. The logged-in flag is false, but the
    // previous operator's name is still published.
    EXPECT_FALSE(cancelled->isVisible());
    EXPECT_FALSE(gLoggedIn);
    EXPECT_FALSE(cancelled->QuitRequested());
    EXPECT_EQ(gOperatorName, "李四"); // the previous operator stays
}

TEST_F(LoginWindows, TheLockScreenOpensOnlyForTheOperatorWhoLocked)
{
    OperatorInfo zhang;
    zhang.id = 2;
    zhang.name = "张三";
    PublishOperator(zhang);

    // Lock mode titles the window with its own text, fixes the box on the published operator, and
    // disables both the box and the tick.
    auto w = open(kLoginLock);
    EXPECT_EQ(w->windowTitle(), "离开锁定");
    EXPECT_EQ(child<QLabel>(w.get(), "LB_Title")->text(), "离开锁定");
    auto *box = child<QComboBox>(w.get(), "Box_LoginUser");
    EXPECT_EQ(box->currentText(), "张三");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(w.get(), "CheckBox1")->isEnabled());
    EXPECT_FALSE(gLoggedIn);
    w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/login-lock.png"));

    // Operator 3's password and an empty one are both refused: two messages. Only operator 2's own
    // password unlocks, and it reloads the rights from the database, since the published operator
    // had none.
    for (const char *wrong : {"pw", ""}) { // 李四's password opens nothing here
        type(w.get(), QString::fromLatin1(wrong));
        login(w.get());
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(boxes.texts().size(), 2);
    type(w.get(), "abc");
    login(w.get());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(gLoggedIn);
    EXPECT_EQ(gOperatorRights, "0100802-0101002-0101003");
}

TEST_F(LoginWindows, LeavingTheLockScreenAsksAndAsksForTheShutDown)
{
    OperatorInfo zhang;
    zhang.id = 2;
    zhang.name = "张三";
    PublishOperator(zhang);
    auto w = open(kLoginLock);
    MessageBoxAnswerer yes(MessageBoxAnswerer::Answer::Yes);
    // Escape asks whether to quit. Answering Yes closes the window and sets QuitRequested, with
    // nobody logged in.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_EQ(yes.texts(), QStringList{"是否确定退出系统？"});
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->QuitRequested());
    EXPECT_FALSE(gLoggedIn);
}

TEST_F(LoginWindows, TheVersionLabelNamesBuildAndSchema)
{
    auto w = open(kLoginStartup);
    // The label ends with the schema version from gDbSchemaVersion; LB_UseDoc stays hidden.
    EXPECT_EQ(child<QLabel>(w.get(), "LB_Ver")->text(),
              QStringLiteral("V22.1(Build2023081801)[A%1-S1]").arg(gDbSchemaVersion));
    EXPECT_FALSE(child<QLabel>(w.get(), "LB_UseDoc")->isVisibleTo(w.get()));
    w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/login-window.png"));
}

TEST_F(LoginWindows, TheOperatorBoxDrawsItsArrowEnabledAndLocked)
{
    // The arrow is drawn in code: in the drop-down button at the right of the
    // box, in its grey, on an open box and on the locked (disabled) one alike.
    OperatorInfo zhang;
    zhang.id = 2;
    zhang.name = "张三";
    PublishOperator(zhang);
    for (int mode : {kLoginStartup, kLoginLock}) {
        auto w = open(mode);
        auto *box = child<QComboBox>(w.get(), "Box_LoginUser");
        const QImage shot = box->grab().toImage();
        // Scans a strip from 30 to 3 pixels from the right edge, skipping 3 rows at the top and
        // bottom. It counts pixels whose blue exceeds red by more than 20 and whose red lies
        // between 110 and 200. Between 8 and 80 hits means a small drawn arrow, neither missing
        // nor a filled area.
        int arrow = 0;
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = shot.width() - 30; x < shot.width() - 3; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // the chevron's grey #8492a6, its edges blended into the box
                // (not the blue of a focused box's border)
                if (c.blue() - c.red() > 20 && c.red() > 110 && c.red() < 200)
                    ++arrow;
            }
        EXPECT_GE(arrow, 8) << "mode " << mode;
        EXPECT_LE(arrow, 80) << "mode " << mode;
    }
}

// Every text of the window, the operator box too (a combo box takes its
// class's font, not its parent's), is set in the one Chinese face, so that
// each size needs one font and not a Latin one beside the Chinese.
TEST_F(LoginWindows, EveryTextIsSetInTheOneChineseFace)
{
    auto w = open(kLoginStartup);
    // The window's own resolved face is the reference each text widget must match.
    const QString face = QFontInfo(w->font()).family();
    EXPECT_TRUE(face == "WenQuanYi Micro Hei" || face.startsWith("Noto Sans CJK")) << face.toStdString();
    for (QWidget *text : w->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(text) || qobject_cast<QAbstractButton *>(text) || qobject_cast<QLineEdit *>(text)
            || qobject_cast<QComboBox *>(text)) {
            EXPECT_EQ(QFontInfo(text->font()).family(), face) << text->objectName().toStdString();
        }
    }
}

// --- password change -------------------------------------------------------

class PasswordWindow : public LoginWindows {
protected:
    // Publishes operator 2 before showing the window, which then fills a read-only name box from
    // it.
    PasswordWindow()
    {
        OperatorInfo zhang;
        zhang.id = 2;
        zhang.name = "张三";
        PublishOperator(zhang);
        ShowActive(&w);
    }
    // Clears and types the old password, the new one and its repeat, in that order.
    void fill(const QString &oldPw, const QString &newPw, const QString &again)
    {
        for (auto [name, text] : {std::pair{"MaskEdit1", oldPw}, {"MaskEdit2", newPw}, {"MaskEdit3", again}}) {
            auto *e = child<QLineEdit>(&w, name);
            e->clear();
            TypeText(e, text);
        }
    }
    void save()
    {
        QTest::mouseClick(child<QPushButton>(&w, "BitBtn1"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    }
    QString stored() { return db.scalar("select loginpwd from aa_staff where staffid=2").toString(); }
    TFrm_Clt_UserChangePWD w;
};

TEST_F(PasswordWindow, MismatchAndOverlongPasswordsAreRefusedInTheWindow)
{
    w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/password-dialog.png"));
    EXPECT_EQ(child<QLineEdit>(&w, "ComboBox1")->text(), "张三");
    EXPECT_TRUE(child<QLineEdit>(&w, "ComboBox1")->isReadOnly());
    const QString before = stored();
    // When the two new passwords differ, nothing is stored and focus goes back to the first
    // new-password box.
    fill("abc", "new1", "new2");
    save();
    EXPECT_EQ(boxes.texts(), QStringList{"两次新密码不一致，请重新输入！"});
    EXPECT_TRUE(child<QLineEdit>(&w, "MaskEdit2")->hasFocus());
    // the box takes 50 characters; a pasted 51st is refused as well
    const QString longPw(51, QChar(u'x'));
    // Raising the boxes' limit to 60 lets 51 characters in, so the refusal comes from the save's
    // own length check. The stored hash stays unchanged.
    child<QLineEdit>(&w, "MaskEdit2")->setMaxLength(60);
    child<QLineEdit>(&w, "MaskEdit3")->setMaxLength(60);
    fill("abc", longPw, longPw);
    save();
    EXPECT_EQ(boxes.texts().last(), "新密码内容太长，请重新输入！");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(stored(), before);
}

TEST_F(PasswordWindow, AWrongOldPasswordKeepsTheWindowOpen)
{
    // After a wrong old password the window stays open and keeps the typed new password.
    fill("nope", "n", "n");
    save();
    EXPECT_EQ(boxes.texts(), QStringList{"旧密码错误！"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(child<QLineEdit>(&w, "MaskEdit2")->text(), "n");
}

TEST_F(PasswordWindow, AChangeOfFiftyCharactersAppliesToTheNextLogin)
{
    // 49 Chinese characters plus a quote make exactly 50, the accepted limit. The quote is stored
    // as part of the password, and the stored hash verifies against the whole text.
    const QString fifty = QString(49, QChar(u'密')) + "'";
    fill("abc", fifty, fifty);
    save();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(VerifyPassword(stored(), fifty));
    EXPECT_EQ(gOperatorName, "张三"); // still logged in
}

TEST_F(PasswordWindow, ResetAsksAndStoresTheEmptyPassword)
{
    {
        MessageBoxAnswerer no(MessageBoxAnswerer::Answer::No);
        QTest::mouseClick(child<QPushButton>(&w, "SpeedButton1"), Qt::LeftButton);
        EXPECT_EQ(no.texts(), QStringList{"是否确定重置登陆密码为空？"});
    }
    // A No answer leaves the stored hash in place; its argon2id prefix shows that a hash, not
    // text, is kept.
    EXPECT_TRUE(stored().startsWith("$argon2id$"));
    {
        MessageBoxAnswerer yes(MessageBoxAnswerer::Answer::Yes);
        QTest::mouseClick(child<QPushButton>(&w, "SpeedButton1"), Qt::LeftButton);
    }
    EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    EXPECT_FALSE(w.isVisible());
    // A Yes answer stores an empty string, not NULL, and closes the window.
    EXPECT_EQ(db.scalar("select loginpwd is not null and loginpwd='' from aa_staff where staffid=2").toInt(), 1);
}

TEST_F(PasswordWindow, EnterWalksTheFieldsWithoutSaving)
{
    auto *old = child<QLineEdit>(&w, "MaskEdit1");
    EXPECT_TRUE(old->hasFocus());
    // Return moves from each box to the next and finally to the save button, without saving or
    // showing a message.
    QTest::keyClick(old, Qt::Key_Return);
    EXPECT_TRUE(child<QLineEdit>(&w, "MaskEdit2")->hasFocus());
    QTest::keyClick(child<QLineEdit>(&w, "MaskEdit2"), Qt::Key_Return);
    QTest::keyClick(child<QLineEdit>(&w, "MaskEdit3"), Qt::Key_Return);
    EXPECT_TRUE(child<QPushButton>(&w, "BitBtn1")->hasFocus());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// --- personal settings -----------------------------------------------------

TEST_F(LoginWindows, PersonalSettingsSaveTheOperatorsOwnRow)
{
    // a second operator of the same name keeps their own options
    db.exec("insert into aa_staff(staffid,name,loginflag,useflag,idlemin,printpreview,defaultprint) "
            "values(9,'张三',1,0,5,1,1)");
    // The window is filled from the published operator, not the database. Operator 9 shares the
    // name, so saving must go by id.
    OperatorInfo zhang;
    zhang.id = 2;
    zhang.name = "张三";
    zhang.idleLockMinutes = 15;
    zhang.printPreview = true;
    PublishOperator(zhang);

    TFrm_Clt_MyCfg w;
    ShowActive(&w);
    auto *minutes = child<QLineEdit>(&w, "Edit1");
    EXPECT_EQ(minutes->text(), "15");
    EXPECT_TRUE(minutes->hasFocus());
    EXPECT_EQ(minutes->cursorPosition(), 2);
    EXPECT_FALSE(minutes->hasSelectedText());
    EXPECT_TRUE(child<QCheckBox>(&w, "CheckBox1")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&w, "CheckBox2")->isChecked());
    w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/mycfg-dialog.png"));

    // Text that is not a number is saved as 0 minutes. Return in the minutes box saves and closes
    // the window, and the published values follow.
    minutes->selectAll();
    QTest::keyClicks(minutes, "abc");
    child<QCheckBox>(&w, "CheckBox1")->setChecked(false);
    child<QCheckBox>(&w, "CheckBox2")->setChecked(true);
    QTest::keyClick(minutes, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(CurrentOperator().personal.idleLockMinutes, 0);
    EXPECT_FALSE(CurrentOperator().personal.printPreview);
    EXPECT_TRUE(CurrentOperator().personal.defaultPrint);
    const auto row = [&](int id) {
        return db.scalar("select idlemin||'/'||printpreview||'/'||defaultprint from aa_staff where staffid=?", {id})
            .toString();
    };
    // Only operator 2's row changes; operator 9's 5/1/1 stays.
    EXPECT_EQ(row(2), "0/0/1");
    EXPECT_EQ(row(9), "5/1/1");
}

TEST_F(LoginWindows, LeavingTheMinutesReplacesANegativeNumberAndAFailedSaveChangesNothing)
{
    // An operator id with no row: saving fails with a message, the window stays open, and the
    // published minutes keep their old value of 3.
    OperatorInfo ghost;
    ghost.id = 77; // no such row
    ghost.idleLockMinutes = 3;
    PublishOperator(ghost);
    TFrm_Clt_MyCfg w;
    ShowActive(&w);
    auto *minutes = child<QLineEdit>(&w, "Edit1");
    minutes->selectAll();
    // Moving focus away replaces the negative entry with 0 before any save.
    QTest::keyClicks(minutes, "-5");
    child<QCheckBox>(&w, "CheckBox1")->setFocus();
    EXPECT_EQ(minutes->text(), "0");
    QTest::mouseClick(child<QPushButton>(&w, "BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    EXPECT_EQ(boxes.texts(), QStringList{"保存失败！该资料不存在！"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(CurrentOperator().personal.idleLockMinutes, 3);
}

TEST_F(LoginWindows, TheMainWindowsCommandsReachTheLoginWindows)
{
    int shutDowns = 0;
    // Registers the dialogs for the two menu commands and the runLogin hook. The callback counts
    // shut-downs.
    RegisterLoginWindows([&] { ++shutDowns; });
    EXPECT_TRUE(DialogFor("B_S_EditMyPWD"));
    EXPECT_TRUE(DialogFor("B_T_Wdsz"));
    ASSERT_TRUE(Extensions().runLogin);

    OperatorInfo zhang;
    zhang.id = 2;
    zhang.name = "张三";
    PublishOperator(zhang);
    // the operator leaves the program from the lock screen
    QTimer leave;
    leave.setInterval(10);
    // runLogin blocks in the lock window's modal loop. The timer polls until that window is active
    // and idle, then presses Escape once.
    QObject::connect(&leave, &QTimer::timeout, [&] {
        auto *w = qobject_cast<TFrm_Clt_LoginUser *>(QApplication::activeModalWidget());
        if (w && !w->isBusy()) {
            leave.stop();
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    leave.start();
    MessageBoxAnswerer yes(MessageBoxAnswerer::Answer::Yes);
    Extensions().runLogin(nullptr, kLoginLock);
    EXPECT_EQ(yes.texts(), QStringList{"是否确定退出系统？"});
    // The shut-down is not called while runLogin returns, but comes shortly after.
    EXPECT_EQ(shutDowns, 0); // once the caller is done with the lock
    EXPECT_TRUE(WaitFor([&] { return shutDowns == 1; }));
    // Clears the registry filled above so later tests start without these dialogs.
    ResetWindowRegistry();
}

// The operator list is read at every drop-down: an operator added while the
// window is open is offered, the chosen one stays chosen, and the pop-up opens
// under its box from the first time on.
TEST_F(LoginWindows, EveryDropDownReadsTheOperatorsAfreshUnderItsBox)
{
    auto w = open(kLoginStartup);
    auto *box = child<QComboBox>(w.get(), "Box_LoginUser");
    pick(w.get(), "李四");
    // An operator added after the window opened must appear in the list on the next drop-down.
    db.exec("insert into aa_staff(staffid,name,tablecode,loginflag,useflag,gly_flag) values(5,'王五','YG005',1,0,0)");
    // Round 0 opens the list with a click and round 1 with the Down key. Each round rereads the
    // list, keeps operator 3 chosen, and places the popup within 4 pixels of the box's bottom-left
    // corner.
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            QTest::mouseClick(box, Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_TRUE(WaitFor([&] { return box->view()->isVisible(); }, 5000)) << round;
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        EXPECT_EQ(names, QStringList({"管理员", "张三", "李四", "王五"})) << round;
        EXPECT_EQ(box->currentText(), "李四");
        const QRect popup = box->view()->window()->geometry();
        const QPoint under = box->mapToGlobal(QPoint(0, box->height()));
        EXPECT_LE(qAbs(popup.left() - under.x()), 4) << round << " " << popup.left() << " " << under.x();
        EXPECT_LE(qAbs(popup.top() - under.y()), 4) << round << " " << popup.top() << " " << under.y();
        box->hidePopup();
        // Waits for the popup to close and the reread to finish, so the next round starts idle.
        ASSERT_TRUE(WaitFor([&] { return !box->view()->isVisible() && !w->isBusy(); }));
    }
}

// No compositor (the offscreen desktop has none): the window is drawn opaque,
// not as a see-through window whose clear parts would show black.
TEST_F(LoginWindows, WithoutACompositorTheWindowIsOpaqueToItsCorners)
{
    for (const int mode : {kLoginStartup, kLoginLock}) {
        if (mode == kLoginLock) {
            OperatorInfo admin;
            admin.id = 1;
            admin.name = QStringLiteral("管理员");
            PublishOperator(admin);
        }
        auto w = open(mode);
        EXPECT_FALSE(w->testAttribute(Qt::WA_TranslucentBackground)) << mode;
        const QImage shot = w->grab().toImage();
        // The top edge's middle pixel must also be opaque, alongside the four corners, each
        // lighter than 100.
        const QColor edgeColour = shot.pixelColor(w->width() / 2, 0);
        for (const QPoint corner : {QPoint(0, 0), QPoint(shot.width() - 1, 0), QPoint(0, shot.height() - 1),
                                    QPoint(shot.width() - 1, shot.height() - 1)}) {
            const QColor c = shot.pixelColor(corner);
            EXPECT_EQ(c.alpha(), 255) << mode;
            EXPECT_GT(c.lightness(), 100) << mode << " corner " << corner.x() << "," << corner.y();
        }
        EXPECT_EQ(edgeColour.alpha(), 255);
    }
}

// A window destroyed while its worker waits to hand the operators over
// neither blocks nor runs the step on the dead window.
TEST_F(LoginWindows, AWindowDestroyedWhileItsWorkerWaitsIsLeftAlone)
{
    // Deleting the window right after show, while its operator read is still pending, must not
    // block. No message appears afterwards.
    for (const int mode : {kLoginStartup, kLoginChangeOperator}) {
        auto *w = new TFrm_Clt_LoginUser;
        w->Mode = mode;
        w->show(); // starts reading the operators on its worker
        EXPECT_TRUE(w->isBusy());
        delete w;  // at once: the worker's step is still to come
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
    // Lets queued events run, so any step still delivered to the deleted window would happen
    // inside this test.
    QTest::qWait(20);
}
