// The department list and editor driven through their widgets on a fresh
// database, opened as the program opens them: by the main window's command
// and by the one-column lookup's 新增.
#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "registry/ui/frm_clt_departmentedit1.h"
#include "registry/ui/frm_clt_departmentlist.h"
#include "registry/ui/registrywindows.h"
#include "registrytestsupport.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Five department rights joined by "-". The rights test drops some of them: 0100302 alone lets the
// list open but refuses 新增, 修改, 删除 and 导出, and 0100303 is needed for 新增.
const QString kAllDepartmentRights = QStringLiteral("0100302-0100303-0100304-0100305-0100306");

// Builds the whole refusal text for one action. Tests compare message boxes against it exactly, so
// any change to the wording breaks them.
QString Refusal(const char16_t *action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->部门目录中添加【") +
           QString::fromUtf16(action) + QStringLiteral("】权限！");
}

class DepartmentWindows : public ::testing::Test {
protected:
    // Seeds three departments, of which 旧仓库 is stopped (useflag 1), and sets aa_department's key
    // counter in xt_tablekey. The trigger adds one row to test_updates per updated department, so
    // a test can prove a save inserted rather than updated.
    void SetUp() override
    {
        logIn(kAllDepartmentRights);
        SqlConnection c = fx.data();
        c.exec("insert into aa_department(departmentid,name,namecode,controller,billmark,remark,useflag) values"
               "(1,'财务部','CWB','王会计','CW','管钱',0),(2,'工程部','GCB','李工','GC','',0),"
               "(3,'旧仓库','JCK','','','已撤',1)");
        c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_department',10)");
        // every update of a department is counted
        c.exec("create table test_updates(n integer)");
        c.exec("create trigger test_count_updates after update on aa_department begin "
               "insert into test_updates values(1); end");
    }
    void TearDown() override
    {
        // Clears the published operator, the login flag, the window registry and the department
        // lookup editor. These are globals, and a test would otherwise see what the previous one
        // registered.
        PublishOperator({});
        gLoggedIn = false;
        ResetWindowRegistry();
        RegisterLookupEditor(LookupEditor::Department, {});
    }
    static void logIn(const QString &rights) { PublishTestOperator(2, QStringLiteral("张三"), false, rights); }

    void open(TFrm_Clt_DepartmentList &w)
    {
        w.show();
        // The list loads without blocking the event loop. Checking its rows before FDM_Master1 is
        // active would see none.
        ASSERT_TRUE(WaitFor([&] { return !w.isBusy() && w.FDM_Master1.isActive(); }));
    }
    // The editor as the list opens it: on the list's current row.
    void open(TFrm_Clt_DepartmentEdit1 &e, TFrm_Clt_DepartmentList &list, int editFlag, const QString &name = {})
    {
        DataGrid *grid = gridOf(&list);
        // With a name, the grid's current row moves to that department so the editor opens on it.
        // Without one, the current row is left where it was.
        if (!name.isEmpty())
            grid->setCurrentSourceRow(list.FDM_Master1.findRow({QStringLiteral("name")}, {name}));
        // EditFlag 0 opens the editor for a new department and 1 on the current row, as the tests
        // below use them.
        e.EditFlag = editFlag;
        e.setTarget(&list.FDM_Master1, grid);
        e.show();
        // The window must be active for hasFocus() to report the focus checks made on its boxes.
        QApplication::setActiveWindow(&e);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
    }
    static DataGrid *gridOf(QWidget *w) { return w->findChild<DataGrid *>(QStringLiteral("cxGrid1")); }
    static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    static void click(QWidget *w, const char *name)
    {
        // QAbstractButton matches both the editor's QPushButtons and the list's QToolButtons such
        // as SpBtAdd.
        auto *b = w->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void save(TFrm_Clt_DepartmentEdit1 &e, const char *button)
    {
        click(&e, button);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
    }
    void type(QWidget *w, const char *box, const QString &text)
    {
        edit(w, box)->clear();
        edit(w, box)->setText(text);
    }
    int count(const QString &where = QStringLiteral("1=1"))
    {
        // `where` is pasted into the SQL as it stands, so a quote in a name must be doubled by the
        // caller, as in '市场''部'.
        return fx.data().scalar(QStringLiteral("select count(*) from aa_department where ") + where).toInt();
    }
    int updates() { return fx.data().scalar("select count(*) from test_updates").toInt(); }
    QStringList names(const MemTable &t)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, u"name").toString();
        return out;
    }

    // Each test gets a fresh database. `boxes` answers Yes to every question and records the texts
    // and questions shown, so a test can assert exactly which messages appeared.
    FixtureDb fx;
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
};

TEST_F(DepartmentWindows, NewDepartmentsAreTestedByNameAndAppendedToTheList)
{
    TFrm_Clt_DepartmentList list;
    open(list);
    EXPECT_EQ(names(list.FDM_Master1), (QStringList{"工程部", "旧仓库", "财务部"})); // by name as SQLite orders it
    TFrm_Clt_DepartmentEdit1 e;
    open(e, list, 0);

    // empty: refused; spaces: a name
    save(e, "BitBtn1");
    // An empty name is refused before any database work, and the focus goes back to the name box.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("名称不能为空，请重新输入！")});
    EXPECT_TRUE(edit(&e, "Edit1")->hasFocus());
    boxes.clear();
    // Three spaces are not trimmed: they are saved as a name of their own.
    type(&e, "Edit1", QStringLiteral("   "));
    save(e, "BitBtn1");
    EXPECT_EQ(count(QStringLiteral("name='   '")), 1);

    // a quote is stored as typed and found by the duplicate test
    type(&e, "Edit1", QStringLiteral("市场'部"));
    QTest::keyClick(edit(&e, "Edit1"), Qt::Key_Return); // leaving the name fills the mnemonic code
    // Return leaves the name box and moves the focus to Edit5.
    EXPECT_TRUE(edit(&e, "Edit5")->hasFocus());
    EXPECT_FALSE(edit(&e, "Edit5")->text().isEmpty());
    type(&e, "Edit3", QStringLiteral("O'Neil 的部门"));
    save(e, "BitBtn1");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(fx.data().scalar("select remark from aa_department where name='市场''部'").toString(),
              QStringLiteral("O'Neil 的部门"));
    // A controller left blank is stored as an empty string, not as null; the next line checks the
    // null side.
    EXPECT_EQ(fx.data().scalar("select controller from aa_department where name='市场''部'").toString(), QString());
    EXPECT_FALSE(fx.data().scalar("select controller from aa_department where name='市场''部'").isNull());
    EXPECT_TRUE(edit(&e, "Edit1")->text().isEmpty()); // ready for the next one
    EXPECT_TRUE(edit(&e, "Edit3")->text().isEmpty());

    // The duplicate test also covers stopped departments. After a refusal, the name stays in the
    // box for correction.
    for (const char16_t *taken : {u"市场'部", u"旧仓库"}) { // a stopped department's name too
        type(&e, "Edit1", QString::fromUtf16(taken));
        save(e, "BitBtn1");
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("名称重复！")});
        EXPECT_EQ(edit(&e, "Edit1")->text(), QString::fromUtf16(taken)); // kept for correction
        boxes.clear();
    }
    // There are 5 rows: the 3 seeded ones plus "   " and 市场'部; both refused duplicates wrote
    // nothing.
    EXPECT_EQ(count(), 5);
    // 保存新增 twice: two rows appended to the list
    EXPECT_EQ(names(list.FDM_Master1), (QStringList{"工程部", "旧仓库", "财务部", "   ", "市场'部"}));
    // No update happened: 保存新增 only inserts.
    EXPECT_EQ(updates(), 0);
}

TEST_F(DepartmentWindows, EditsWriteOnlyChangesAndAreCheckedAgainstTheOthers)
{
    TFrm_Clt_DepartmentList list;
    open(list);
    {
        TFrm_Clt_DepartmentEdit1 e;
        open(e, list, 1, QStringLiteral("工程部"));
        EXPECT_EQ(edit(&e, "Edit2")->text(), QStringLiteral("李工"));
        // BitBtn2 with nothing changed closes the editor without writing, as the trigger count of
        // 0 shows.
        save(e, "BitBtn2"); // nothing changed: nothing written, closed
        EXPECT_FALSE(e.isVisible());
        EXPECT_EQ(updates(), 0);
    }
    {
        TFrm_Clt_DepartmentEdit1 e;
        open(e, list, 1, QStringLiteral("工程部"));
        // Renaming to another department's name is refused, and the editor stays open for a second
        // try.
        type(&e, "Edit1", QStringLiteral("财务部"));
        save(e, "BitBtn2");
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存失败！该资料已存在！")});
        EXPECT_TRUE(e.isVisible());
        boxes.clear();
        type(&e, "Edit1", QStringLiteral("工程维修部"));
        type(&e, "Edit4", QStringLiteral("WX"));
        save(e, "BitBtn2");
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(fx.data().scalar("select billmark from aa_department where departmentid=2").toString(),
                  QStringLiteral("WX"));
        // the list's row is the saved one, in place
        EXPECT_EQ(list.FDM_Master1.value(list.FDM_Master1.findRow({QStringLiteral("departmentid")}, {2}), u"name").toString(),
                  QStringLiteral("工程维修部"));
    }
    {
        // a remark alone tests no name (even one that another row also has)
        fx.data().exec("insert into aa_department(departmentid,name,useflag) values(9,'财务部',0)");
        TFrm_Clt_DepartmentEdit1 e;
        open(e, list, 1, QStringLiteral("财务部"));
        type(&e, "Edit3", QStringLiteral("只改备注"));
        save(e, "BitBtn2");
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(fx.data().scalar("select remark from aa_department where departmentid=1").toString(),
                  QStringLiteral("只改备注"));
    }
    {
        TFrm_Clt_DepartmentEdit1 e;
        open(e, list, 1, QStringLiteral("旧仓库"));
        EXPECT_TRUE(e.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());
        // The row is deleted underneath the open editor. The save then reports 不存在 and the editor
        // stays open.
        fx.data().exec("delete from aa_department where departmentid=3");
        type(&e, "Edit3", QStringLiteral("还在吗"));
        save(e, "BitBtn2");
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存失败！该资料不存在！")});
        EXPECT_TRUE(e.isVisible());
        boxes.clear();
    }
}

TEST_F(DepartmentWindows, SaveNewInEditModeLeavesTheOpenedDepartmentAlone)
{
    TFrm_Clt_DepartmentList list;
    open(list);
    TFrm_Clt_DepartmentEdit1 e;
    open(e, list, 1, QStringLiteral("财务部"));
    type(&e, "Edit1", QStringLiteral("审计部"));
    // BitBtn1 in edit mode saves 审计部 as a new row and switches the editor to new mode. The
    // following BitBtn2 therefore inserts 法务部 too, and the opened 财务部 is never updated.
    save(e, "BitBtn1");
    EXPECT_EQ(e.EditFlag, 0);
    type(&e, "Edit1", QStringLiteral("法务部"));
    type(&e, "Edit2", QStringLiteral("赵律师"));
    save(e, "BitBtn2");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    // There are 5 rows: the 3 seeded ones plus 审计部 and 法务部. The list shows the two new rows after
    // the three it loaded.
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(fx.data().scalar("select name from aa_department where departmentid=1").toString(), QStringLiteral("财务部"));
    EXPECT_EQ(fx.data().scalar("select controller from aa_department where name='法务部'").toString(),
              QStringLiteral("赵律师"));
    EXPECT_EQ(updates(), 0);
    EXPECT_EQ(names(list.FDM_Master1).mid(3), (QStringList{"审计部", "法务部"}));
}

TEST_F(DepartmentWindows, RightsGuardTheButtonsAndCommands)
{
    // With 0100302 and 0100303, 保存新增 is enabled and 保存退出 is not.
    logIn(QStringLiteral("0100302-0100303"));
    TFrm_Clt_DepartmentList list;
    open(list);
    {
        TFrm_Clt_DepartmentEdit1 e;
        open(e, list, 0);
        EXPECT_TRUE(e.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->isEnabled());
        EXPECT_FALSE(e.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->isEnabled());
    }
    // The rights are changed after the list has opened. The refusals below show that rights are
    // checked at each click, not when the window opens.
    logIn(QStringLiteral("0100302"));
    click(&list, "SpBtAdd");
    click(&list, "SpBtEdit");
    click(&list, "SpBtDelete");
    list.list().exportGrid();
    EXPECT_EQ(boxes.texts(), (QStringList{Refusal(u"新增"), Refusal(u"修改"), Refusal(u"删除"), Refusal(u"导出")}));
    // None of the refused actions touched the table.
    EXPECT_EQ(count(), 3);
}

TEST_F(DepartmentWindows, DeletingListsTheRowsThatFailed)
{
    fx.data().exec("insert into aa_department(departmentid,name,useflag) values(4,'保安部',0)");
    // Deleting 工程部 aborts inside SQLite; the other deletes go through.
    fx.data().exec("create trigger test_refuse before delete on aa_department when old.name='工程部' begin "
                   "select raise(abort,'kept'); end");
    TFrm_Clt_DepartmentList list;
    open(list);
    EXPECT_EQ(names(list.FDM_Master1), (QStringList{"保安部", "工程部", "旧仓库", "财务部"}));
    DataGrid *grid = gridOf(&list);
    // Ticks 工程部, 旧仓库 and 财务部 and leaves 保安部 unticked.
    for (int row : {1, 2, 3})
        grid->setTicked(row, true);
    QString listed;
    // The failure report is modal, so its handler must be set before the click. The handler reads
    // the text and closes the dialog so the click can return.
    auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
        listed = d->text();
        d->close();
    });
    click(&list, "SpBtDelete");
    ASSERT_TRUE(WaitFor([&] { return !list.isBusy() && !listed.isEmpty(); }));
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
    // 工程部 is at grid row 1 in both rounds. 序号2 is therefore its one-based row number, whether it
    // is the first ticked row here or the second ticked row below.
    EXPECT_EQ(listed.trimmed(), QStringLiteral("序号2：删除失败！"));
    // The rows deleted without error leave the list; the failed 工程部 and the unticked 保安部 stay.
    EXPECT_EQ(names(list.FDM_Master1), (QStringList{"保安部", "工程部"}));
    EXPECT_EQ(count(), 2);

    // again: the second of three ticked rows fails
    fx.data().exec("insert into aa_department(departmentid,name,useflag) values(5,'食堂',0)");
    // The list does not see rows inserted behind its back until it is refreshed.
    list.list().refresh();
    ASSERT_TRUE(WaitFor([&] { return !list.isBusy(); }));
    EXPECT_EQ(names(list.FDM_Master1), (QStringList{"保安部", "工程部", "食堂"}));
    for (int row : {0, 1, 2})
        grid->setTicked(row, true);
    listed.clear();
    auto again = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
        listed = d->text();
        d->close();
    });
    click(&list, "SpBtDelete");
    ASSERT_TRUE(WaitFor([&] { return !list.isBusy() && !listed.isEmpty(); }));
    EXPECT_EQ(listed.trimmed(), QStringLiteral("序号2：删除失败！"));
    EXPECT_EQ(names(list.FDM_Master1), QStringList{"工程部"});

    // export of an empty list
    fx.data().exec("drop trigger test_refuse");
    fx.data().exec("delete from aa_department");
    list.list().refresh();
    ASSERT_TRUE(WaitFor([&] { return !list.isBusy(); }));
    boxes.clear();
    list.list().exportGrid();
    // Exporting an empty list shows a notice instead of writing a file.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("当前无数据！")});
}

// The main window's command, registered as the program does; 新增 in the list
// opens the editor on it.
TEST_F(DepartmentWindows, TheMainWindowCommandOpensTheList)
{
    // Starts from default settings and a registry holding only the registry windows, as the
    // program registers them. The main window's settings loader is replaced by one that succeeds,
    // and its receipt-defaults loader is cleared.
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    RegisterRegistryWindows();
    TFrm_Main main;
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};

    QStringList seen;
    // The list opens modally, so everything done with it runs in this handler. A nested handler
    // drives the editor that SpBtAdd opens from it.
    auto window = WhenModalOpens<TFrm_Clt_DepartmentList>([&](TFrm_Clt_DepartmentList *w) {
        WaitFor([w] { return !w->isBusy() && w->FDM_Master1.isActive(); });
        seen = names(w->FDM_Master1);
        auto editor = WhenModalOpens<TFrm_Clt_DepartmentEdit1>([&](TFrm_Clt_DepartmentEdit1 *e) {
            WaitFor([e] { return !e->isBusy(); });
            e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("客服中心"));
            e->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("周主管"));
            e->findChild<QLineEdit *>(QStringLiteral("Edit4"))->setText(QStringLiteral("KF"));
            QTest::mouseClick(e->findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
            WaitFor([e] { return !e->isVisible(); });
        });
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
        // By the time SpBtAdd returns, the editor has saved and closed, and the new department is
        // the list's last row.
        seen << names(w->FDM_Master1).last();
        w->resize(835, 500);
        // Saves a picture of the list into the build directory's screenshots folder.
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/registry-department-list.png"));
        w->close();
    });
    main.RunCommand(QStringLiteral("B_B_DepartmentList"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(seen, (QStringList{"工程部", "旧仓库", "财务部", "客服中心"}));
    EXPECT_EQ(fx.data().scalar("select billmark from aa_department where name='客服中心'").toString(), QStringLiteral("KF"));

    // without the right the main window refuses
    logIn(QStringLiteral("0100303"));
    window.reset();
    main.RunCommand(QStringLiteral("B_B_DepartmentList"));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(QStringLiteral("部门目录"))) << boxes.texts().first().toStdString();
}

// The one-column lookup's 新增 on a department box.
TEST_F(DepartmentWindows, TheLookupsAddOpensTheEditorWithTheSearchText)
{
    ResetWindowRegistry();
    RegisterRegistryWindows();
    LookupBoxHost<TFrm_AA_OneQuery> lookup(400);
    QWidget &host = lookup.host;
    PopupEditBox *box = lookup.box;
    QWidget *panel = lookup.panel;
    TFrm_AA_OneQuery *one = lookup.frame;
    // The lookup over aa_department, keyed by departmentid, is set up each time the popup is about
    // to open.
    QObject::connect(box, &PopupEditBox::initPopup, &host, [&] {
        one->InitLookup(0, nullptr, nullptr, {}, panel, box, QStringLiteral("aa_department"),
                        QStringLiteral("departmentid"), QStringLiteral("*"), QStringLiteral("departmentid"), {});
    });
    host.resize(400, 300);
    host.show();
    box->showPopup();
    ASSERT_TRUE(WaitFor([&] { return !one->isLoading(); }));
    // The lookup reloads after the search text changes, so the row count is read only once loading
    // has finished.
    TypeText(one->findChild<QLineEdit *>(QStringLiteral("Edit1")), QStringLiteral("保洁"));
    ASSERT_TRUE(WaitFor([&] { return !one->isLoading(); }));
    const int before = one->FDM_Pop.rowCount();

    QStringList shownNames;
    // The editor opened by the lookup's 新增 shows the search text as its name. After 保存新增 the box
    // is empty, because the preset is used once.
    auto editor = WhenModalOpens<TFrm_Clt_DepartmentEdit1>([&](TFrm_Clt_DepartmentEdit1 *e) {
        WaitFor([e] { return !e->isBusy(); });
        auto *name = e->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        shownNames << name->text();
        name->setText(QStringLiteral("保洁部"));
        QTest::mouseClick(e->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton); // 保存新增
        WaitFor([e] { return !e->isBusy(); });
        shownNames << name->text(); // the preset is used once
        e->close();
    });
    QTest::mouseClick(one->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(shownNames, (QStringList{QStringLiteral("保洁"), QString()}));
    EXPECT_EQ(count(QStringLiteral("name='保洁部'")), 1);
    // The saved department is appended to the lookup's rows at index `before`; the lookup is not
    // reloaded.
    ASSERT_EQ(one->FDM_Pop.rowCount(), before + 1);
    EXPECT_EQ(one->FDM_Pop.value(before, u"name").toString(), QStringLiteral("保洁部"));

    // without 0100303: the refusal, and no editor
    logIn(QStringLiteral("0100302"));
    editor.reset();
    bool opened = false;
    auto never = WhenModalOpens<TFrm_Clt_DepartmentEdit1>([&](TFrm_Clt_DepartmentEdit1 *e) {
        opened = true;
        e->close();
    });
    QTest::mouseClick(one->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
    EXPECT_FALSE(opened);
    EXPECT_EQ(boxes.texts(), QStringList{Refusal(u"新增")});
    box->closePopup();
}

} // namespace
