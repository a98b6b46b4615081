// The staff list opened by the main window's command as the program does:
// the employment filter, the department tree, the search modes, paging,
// delete with the rights rows, the password reset, the layout's columns and
// 新增 with a department.
#include "core/auth/login.h"
#include "core/auth/operator.h"
#include "core/auth/passwordhash.h"
#include "core/settings/systemsettings.h"
#include "registry/ui/frm_aa_staffedit1.h"
#include "registry/ui/frm_clt_stafflist.h"
#include "registry/ui/registrywindows.h"
#include "shell/grid/datagrid.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/tests/layoutfixture.h"
#include "shell/window/pagerbar.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets its own fixture database with three departments, the 31 engineering staff, three
// more employees and three rights rows. The counts the tests expect (33 in service, 35 in all) are
// one above what these inserts give, so they take in one more in-service employee from the fixture
// database.
class StaffList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings in force are kept so TearDown can put them back; a page size changed here
        // would otherwise leak into later tests.
        saved = CurrentSettings();
        SystemSettings s = saved;
        // With 30 rows a page, the 33 in-service employees give 2 pages, and the 31 in 工程'部 give a
        // second page holding only G031.
        s.pageSize = 30;
        ReplaceSettings(s);
        SqlConnection c = fx.data();
        // The doubled quote stores the name as 工程'部, so the tree, the filter and the add dialog
        // all meet a department with a quote. 撤销部 has useflag 1 and must not show in the tree.
        c.exec("insert into aa_department(departmentid,name,useflag) values(1,'财务部',0),(2,'工程''部',0),(3,'撤销部',1)");
        // 31 in service in 工程'部, one in 财务部, two who left
        for (int i = 1; i <= 31; ++i)
            c.exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,namecode,phone,adr,remark,"
                                  "department_name,useflag,loginflag) values(?,?,?,?,?,?,?,'工程''部',0,1)"),
                   {100 + i, QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("工程员%1").arg(i),
                    QStringLiteral("GCY%1").arg(i), QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')),
                    i == 5 ? QStringLiteral("幸福路5号") : QString(), i == 6 ? QStringLiteral("夜班") : QString()});
        // 202 has left but still belongs to 财务部, and 203 has left with no department. The remark
        // with a quote feeds the quoted search case.
        c.exec("insert into aa_staff(staffid,tablecode,name,namecode,phone,adr,remark,department_name,useflag,loginflag)"
               " values(201,'C001','钱会计','QKJ','13511112222','解放路','O''Neil 推荐','财务部',0,1),"
               "(202,'C002','孙出纳','SCN','','','','财务部',1,1),(203,'X001','李离职','LLZ','','','','',1,0)");
        // Two rights rows belong to 201 and one to 102, so deleting 201 must leave exactly one
        // row.
        c.exec("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(1,201,'0100402'),"
               "(2,201,'0100403'),(3,102,'0101002')");
        // Both counters are set above every id inserted here; insert or replace sets them whatever
        // the fixture database already held.
        c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_staff',300),('xt_authoritydetail',10)");
        // A known password for 201 lets the reset test prove that the old password stops working
        // and the empty one starts to.
        c.exec("update aa_staff set loginpwd=? where staffid=201", {HashPassword(QStringLiteral("secret"))});
        // Tests start as an administrator; the rights tests publish a limited operator before or
        // after opening.
        PublishTestOperator(1, QStringLiteral("管理员"), true);
        ResetWindowRegistry();
        // The registry is cleared and then refilled, so the command B_B_StaffList run by open()
        // finds the list window.
        RegisterRegistryWindows();
    }
    void TearDown() override
    {
        // The main window and its list go first, while the settings and operator they may still
        // read are unchanged.
        main.reset();
        ReplaceSettings(saved);
        PublishOperator({});
        gLoggedIn = false;
        ResetWindowRegistry();
    }
    // Opens the list through the main window's command.
    TFrm_Clt_StaffList *open()
    {
        main = std::make_unique<TFrm_Main>();
        // Stubs keep the main window's start-up from loading settings or receipt defaults from
        // elsewhere.
        main->services().loadSystemSettings = [] { return true; };
        main->services().loadReceiptDefaults = {};
        main->resize(1200, 800);
        main->show();
        main->RunCommand(QStringLiteral("B_B_StaffList"));
        auto *w = main->findChild<TFrm_Clt_StaffList *>();
        // The caller asserts on null, so a missing window fails the test instead of hanging here.
        if (w)
            // (the main window's own start-up work disables it for a moment)
            WaitFor([w] {
                // The list counts as loaded once it is idle and enabled, its dataset is open and
                // the tree holds its single root 全部.
                return !w->isBusy() && w->isEnabled() && w->FDM_Master1.isActive()
                       && w->tree()->topLevelItemCount() == 1;
            });
        return w;
    }
    // ASSERT_TRUE in a void helper only leaves the helper, so a timeout shows as a failure and the
    // test goes on.
    static void wait(TFrm_Clt_StaffList *w) { ASSERT_TRUE(WaitFor([w] { return !w->isBusy() && w->isEnabled(); })); }
    static QString panels(TFrm_Clt_StaffList *w)
    {
        const PagerBar *p = w->findChild<PagerBar *>();
        // The three pager panels joined by spaces, e.g. "总记录：33 总页数：2 当前页：1" for 33 rows at 30 a
        // page.
        return p->panelText(0) + u' ' + p->panelText(1) + u' ' + p->panelText(2);
    }
    static QStringList codes(TFrm_Clt_StaffList *w)
    {
        QStringList out;
        // Only the rows loaded now are read, so after paging this gives the current page alone.
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            out << w->FDM_Master1.value(r, u"tablecode").toString();
        return out;
    }
    static void click(QWidget *w, const char *name)
    {
        // Buttons are found by object name and clicked with the mouse, which runs the same slot a
        // user would.
        QTest::mouseClick(w->findChild<QAbstractButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    static void pickNode(TFrm_Clt_StaffList *w, const QString &text)
    {
        QTreeWidget *t = w->tree();
        // An exact, recursive match finds departments under 全部; value(0) gives nullptr when
        // nothing matches, which the next line catches.
        QTreeWidgetItem *node = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(node, nullptr);
        const QRect r = t->visualItemRect(node);
        // Clicking the item's centre in the viewport selects it as a user would, rather than
        // setting the current item in code.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
        wait(w);
    }
    static void search(TFrm_Clt_StaffList *w, int mode, const QString &text)
    {
        // The mode index comes first, then the text, then the search button; the cases in
        // EverySearchMode use indices 0 to 6.
        w->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(mode);
        w->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(text);
        click(w, "SpeedButton3");
        wait(w);
    }
    QAction *resetAction(TFrm_Clt_StaffList *w)
    {
        // The password reset is the grid's context-menu action named N3; triggering it skips the
        // menu.
        return w->list().gridMenu()->findChild<QAction *>(QStringLiteral("N3"));
    }

    FixtureDb fx;
    SystemSettings saved;
    // Every message box is answered Yes and its text is recorded, so tests can compare the exact
    // prompts in order.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    std::unique_ptr<TFrm_Main> main;
};

TEST_F(StaffList, FiltersByEmploymentAndDepartmentAndPages)
{
    TFrm_Clt_StaffList *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("员工目录"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    // RadioButton2 is the starting employment filter, and the 33 rows show it keeps only those in
    // service.
    EXPECT_TRUE(w->findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->isChecked());
    EXPECT_EQ(panels(w), QStringLiteral("总记录：33 总页数：2 当前页：1"));
    // the tree: the departments in use under 全部
    QTreeWidgetItem *root = w->tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("全部"));
    // Only 财务部 and 工程'部 appear under 全部, because 撤销部 is marked 1 in useflag.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("工程'部"));

    // RadioButton3 shows those who left: 202 and 203, including 203 with no department.
    click(w, "RadioButton3");
    wait(w);
    EXPECT_EQ(codes(w), (QStringList{"C002", "X001"}));
    click(w, "RadioButton1");
    wait(w);
    // RadioButton1 drops the employment filter and counts all 35 rows.
    EXPECT_EQ(panels(w), QStringLiteral("总记录：35 总页数：2 当前页：1"));
    click(w, "RadioButton2");
    wait(w);

    // With in-service restored, the department gives 31 rows, so page 1 holds 30 and page 2 holds
    // G031.
    pickNode(w, QStringLiteral("工程'部"));
    EXPECT_EQ(panels(w), QStringLiteral("总记录：31 总页数：2 当前页：1"));
    const PagerBar *pager = w->findChild<PagerBar *>();
    EXPECT_FALSE(pager->button(PageAction::First)->isEnabled());
    EXPECT_FALSE(pager->button(PageAction::Prior)->isEnabled());
    QTest::mouseClick(pager->button(PageAction::Next), Qt::LeftButton);
    wait(w);
    EXPECT_EQ(codes(w), QStringList{"G031"});
    EXPECT_FALSE(pager->button(PageAction::Next)->isEnabled());
    EXPECT_FALSE(pager->button(PageAction::Last)->isEnabled());
    // All loads the 31 rows at once, after which every paging button, All included, is disabled.
    QTest::mouseClick(pager->button(PageAction::All), Qt::LeftButton);
    wait(w);
    EXPECT_EQ(w->FDM_Master1.rowCount(), 31);
    for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
        EXPECT_FALSE(pager->button(a)->isEnabled());

    // 财务部 also holds 202, but only C001 is in service.
    pickNode(w, QStringLiteral("财务部"));
    EXPECT_EQ(codes(w), QStringList{"C001"});
    pickNode(w, QStringLiteral("全部"));
    EXPECT_EQ(panels(w), QStringLiteral("总记录：33 总页数：2 当前页：1"));

    // nothing found
    search(w, 0, QStringLiteral("没有这个人"));
    // An empty result reports 0 pages while the current page stays 1, and no forward paging is
    // offered.
    EXPECT_EQ(panels(w), QStringLiteral("总记录：0 总页数：0 当前页：1"));
    for (PageAction a : {PageAction::Next, PageAction::Last, PageAction::All})
        EXPECT_FALSE(pager->button(a)->isEnabled());

    // the screenshot: Chinese names and departments
    search(w, 0, QString());
    // The grab is saved under the build directory; the message check after it still runs.
    main->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/registry-staff-list.png"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

TEST_F(StaffList, EverySearchMode)
{
    TFrm_Clt_StaffList *w = open();
    ASSERT_NE(w, nullptr);
    // Each case sets the mode and text and lists the expected codes in list order. Only in-service
    // employees can match, and G03 misses G003 because the match is on the text as a whole.
    struct Case {
        int mode;
        const char16_t *text;
        QStringList found;
    } cases[] = {
        {0, u"QKJ", {"C001"}},          // mnemonic code
        {0, u"解放", {"C001"}},          // address
        {0, u"O'Neil", {"C001"}},       // remark, with a quote
        {0, u"G03", {"G030", "G031"}},  // number
        {1, u"C00", {"C001"}},
        {2, u"工程员3", {"G003", "G030", "G031"}},
        {2, u"GCY12", {"G012"}},
        {3, u"13511", {"C001"}},
        {4, u"幸福", {"G005"}},
        {5, u"夜班", {"G006"}},
        {5, u"解放", {}},
    };
    // Cases run on one open list, so each search must replace the one before it and not narrow it.
    for (const Case &c : cases) {
        search(w, c.mode, QString::fromUtf16(c.text));
        EXPECT_EQ(codes(w), c.found) << c.mode << " " << QString::fromUtf16(c.text).toStdString();
    }
    // 显示全部 with a text does nothing; choosing it reloads without the search
    search(w, 6, QStringLiteral("C00"));
    EXPECT_EQ(codes(w), QStringList{});
    auto *combo = w->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    combo->setCurrentIndex(0);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 6));
    wait(w);
    EXPECT_EQ(panels(w), QStringLiteral("总记录：33 总页数：2 当前页：1"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

TEST_F(StaffList, DeleteTakesTheRightsAndResetEmptiesThePassword)
{
    TFrm_Clt_StaffList *w = open();
    ASSERT_NE(w, nullptr);
    search(w, 1, QStringLiteral("C001"));
    ASSERT_EQ(codes(w), QStringList{"C001"});
    DataGrid *grid = w->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    // The reset and the delete act on the grid's current row, here C001, which is staff 201.
    grid->setCurrentSourceRow(0);

    // reset: administrators only
    PublishTestOperator(5, QStringLiteral("张三"), false, QStringLiteral("0100402-0100403-0100404-0100405-0100406-0102603"));
    resetAction(w)->trigger();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！")});
    boxes.clear();
    PublishTestOperator(1, QStringLiteral("管理员"), true);
    resetAction(w)->trigger();
    wait(w);
    // The Yes answer to the confirmation lets the reset run, and success is reported after it.
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("是否确定重置登陆密码为空？"), QStringLiteral("重置密码成功！")}));
    {
        SqlConnection c = fx.data();
        OperatorInfo matched;
        // The empty password now matches staff 201, and the old password no longer does.
        EXPECT_EQ(CheckCredentials(c, QStringLiteral("钱会计"), QString(), &matched), QString());
        EXPECT_EQ(matched.id, 201);
        EXPECT_NE(CheckCredentials(c, QStringLiteral("钱会计"), QStringLiteral("secret"), &matched), QString());
    }

    // delete: the employee with his rights
    boxes.clear();
    // Delete asks once, and on Yes removes the row from the list and the database together with
    // 201's two rights rows.
    click(w, "SpBtDelete");
    wait(w);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("是否确定删除？")});
    EXPECT_TRUE(codes(w).isEmpty());
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_staff where staffid=201").toInt(), 0);
    EXPECT_EQ(fx.data().scalar("select count(*) from xt_authoritydetail where staffid=201").toInt(), 0);
    EXPECT_EQ(fx.data().scalar("select count(*) from xt_authoritydetail").toInt(), 1);

    // reset of a row deleted meanwhile
    search(w, 3, QStringLiteral("13900000001"));
    grid->setCurrentSourceRow(0);
    ASSERT_EQ(codes(w), QStringList{"G001"});
    ASSERT_EQ(w->list().currentKey().toInt(), 101);
    // The row is deleted behind the list's back, so the reset must find the operator gone and say
    // so instead of reporting success.
    fx.data().exec("delete from aa_staff where staffid=101");
    boxes.clear();
    resetAction(w)->trigger();
    wait(w);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("是否确定重置登陆密码为空？"), QStringLiteral("操作员不存在！")}));
}

TEST_F(StaffList, LayoutRowsNamingNoStaffColumnAreLeftOut)
{
    // Layout rows for operator 1 are added before the list opens. Row 2 holds a piece of SQL and
    // row 3 an unknown column; both must be left out without any message.
    AddOperatorLayoutRow(1, QStringLiteral("员工目录主项"), {1, true, QStringLiteral("员工编号"), 80, QStringLiteral("员工编号"), "tablecode"});
    AddOperatorLayoutRow(1, QStringLiteral("员工目录主项"), {2, true, QStringLiteral("坏列"), 80, QStringLiteral("坏列"), "name from aa_staff;--"});
    AddOperatorLayoutRow(1, QStringLiteral("员工目录主项"), {3, true, QStringLiteral("无此列"), 80, QStringLiteral("无此列"), "nosuchcolumn"});
    AddOperatorLayoutRow(1, QStringLiteral("员工目录主项"), {4, true, QStringLiteral("员工姓名"), 80, QStringLiteral("员工姓名"), "name"});
    TFrm_Clt_StaffList *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(panels(w), QStringLiteral("总记录：33 总页数：2 当前页：1"));
    // staffid is loaded although no layout row names it; the grid columns below show only the two
    // valid fields.
    EXPECT_EQ(w->FDM_Master1.fieldNames(), (QStringList{"staffid", "tablecode", "name"}));
    DataGrid *grid = w->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    QStringList fields;
    for (const GridColumn &c : grid->columns())
        fields << c.field;
    EXPECT_EQ(fields, (QStringList{"tablecode", "name"}));
}

TEST_F(StaffList, AddPresetsTheDepartmentOfTheNodeAndEditHidesSaveNew)
{
    TFrm_Clt_StaffList *w = open();
    ASSERT_NE(w, nullptr);
    // Adding from a department node must preset that department in the dialog by name and by id (1
    // for 财务部).
    pickNode(w, QStringLiteral("财务部"));
    QStringList seen;
    auto adding = WhenModalOpens<TFrm_AA_StaffEdit1>([&](TFrm_AA_StaffEdit1 *e) {
        WaitFor([e] { return !e->isBusy() && e->rightsLoaded(); });
        seen << e->findChild<QLineEdit *>(QStringLiteral("Box_Department"))->text() << QString::number(e->PresetDepartmentId);
        e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("周新人"));
        // After the name is filled in, BitBtn2 saves and closes the dialog; the wait keeps the
        // modal open until it is hidden.
        QTest::mouseClick(e->findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        WaitFor([e] { return !e->isVisible(); });
    });
    click(w, "SpBtAdd");
    EXPECT_EQ(seen, (QStringList{QStringLiteral("财务部"), QStringLiteral("1")}));
    // The new employee is appended to the two-row list of 财务部 after C001, and its department is
    // stored by name.
    EXPECT_EQ(codes(w).size(), 2); // appended to the list
    EXPECT_EQ(fx.data().scalar("select department_name from aa_staff where name='周新人'").toString(), QStringLiteral("财务部"));

    seen.clear();
    DataGrid *grid = w->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    grid->setCurrentSourceRow(0);
    auto editing = WhenModalOpens<TFrm_AA_StaffEdit1>([&](TFrm_AA_StaffEdit1 *e) {
        WaitFor([e] { return !e->isBusy() && e->rightsLoaded(); });
        seen << e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text();
        // When an existing employee is edited, BitBtn1 is hidden.
        seen << (e->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->isVisible() ? "shown" : "hidden");
        e->close();
    });
    click(w, "SpBtEdit");
    EXPECT_EQ(seen, (QStringList{QStringLiteral("钱会计"), QStringLiteral("hidden")}));

    pickNode(w, QStringLiteral("全部"));
    seen.clear();
    // With 全部 selected no department is preset, so the box stays empty.
    auto root = WhenModalOpens<TFrm_AA_StaffEdit1>([&](TFrm_AA_StaffEdit1 *e) {
        WaitFor([e] { return !e->isBusy(); });
        seen << e->findChild<QLineEdit *>(QStringLiteral("Box_Department"))->text();
        e->close();
    });
    click(w, "SpBtAdd");
    EXPECT_EQ(seen, QStringList{QString()});
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

} // namespace

namespace {

// Opening the list itself is allowed, but the one right given covers none of the four commands,
// and each is refused with its own right named.
TEST_F(StaffList, RightsGuardTheCommands)
{
    PublishTestOperator(5, QStringLiteral("张三"), false, QStringLiteral("0100402"));
    TFrm_Clt_StaffList *w = open();
    ASSERT_NE(w, nullptr);
    click(w, "SpBtAdd");
    click(w, "SpBtEdit");
    click(w, "SpBtDelete");
    w->list().exportGrid();
    const QString refusal = QStringLiteral(
        "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->员工目录中添加【%1】权限！");
    EXPECT_EQ(boxes.texts(), (QStringList{refusal.arg(QStringLiteral("新增")), refusal.arg(QStringLiteral("修改")),
                                          refusal.arg(QStringLiteral("删除")), refusal.arg(QStringLiteral("导出"))}));
    // The row count shows none of the refused commands changed the staff table.
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_staff").toInt(), 35);
}

} // namespace
