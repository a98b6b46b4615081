// Step-price plans: the number reader of the tier editor, the tier editor and
// the plans window, driven through their widgets on a fresh database, and the
// main window's command.
#include "charging/ui/chargingwindows.h"
#include "charging/ui/frm_clt_stepitemedit1.h"
#include "charging/ui/frm_clt_stepitemlist.h"
#include "chargingwindowtest.h"
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/settings/systemsettings.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/window/listcontroller.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/qtprinters.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Every rights code these tests grant, joined by '-' and passed whole to logIn; later tests log in
// with single codes to see what each one enables or refuses.
const QString kAllRights = QStringLiteral("0100202-0100203-0100204-0100205-0100206");

// NormaliseNumber keeps the typed text unchanged only when it is a plain, non-negative decimal.
// Everything else becomes "0", including exponents, hex, inf, nan, a leading space, a second dot,
// an empty box and a 400-digit number.
TEST(StepTierNumbers, OnlyPlainDecimalsThatAreNotNegativeStay)
{
    // Each pair is the text typed into a number box and the text the editor saves for it.
    const struct {
        QString typed, saved;
    } cases[] = {
        {"12.5", "12.5"}, {"0", "0"},     {"100", "100"}, {"-5", "0"},  {"abc", "0"},  {"", "0"},
        {"inf", "0"},     {"nan", "0"},   {"1e3", "0"},   {"1e999", "0"}, {"0x10", "0"}, {" 5", "0"},
        {"1.2.3", "0"},   {QString(400, u'9'), "0"},
    };
    // The typed text is streamed into each failure, so a failing case names itself.
    for (const auto &c : cases)
        EXPECT_EQ(TFrm_Clt_StepItemEdit1::NormaliseNumber(c.typed), c.saved) << c.typed.toStdString();
}

// Fixture with three plans and five tiers on a fresh database. useflag 0 marks a row in use and 1
// a stopped one, as the window's filters below show.
class StepPlansTest : public ChargingWindowTest {
protected:
    void SetUp() override
    {
        logIn(kAllRights);
        // Records which of these columns each update of aa_stepitem changes, so audit() can show
        // that an untouched save writes nothing.
        auditUpdates(QStringLiteral("aa_stepitem"), {"stepid", "startqty", "endqty", "price", "remark", "useflag"});
        SqlConnection c = db.data();
        // Plans 1 and 2 are in use and plan 3 is stopped, so the tree should list only the first
        // two.
        c.exec("insert into aa_step(stepid,name,useflag) values(1,'阶梯水价',0),(2,'阶梯电价',0),(3,'旧方案',1)");
        // Plan 1's tiers are inserted out of start order (tier 1 is 50-200, tier 2 is 0-50) to
        // test the window's sort. Its 200-999 tier is stopped to test the filters.
        c.exec("insert into aa_stepitem(stepitemid,stepid,startqty,endqty,price,remark,useflag) values"
               "(1,1,50,200,3.5,'第二档',0),(2,1,0,50,2.8,'第一档',0),(3,1,200,999,5,'第三档',1),"
               "(4,2,0,180,0.56,null,0),(5,3,0,10,1,null,0)");
        // The key counter is set to the highest seeded key, so the first tier the editor adds gets
        // stepitemid 6.
        c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_stepitem',5)");
    }
    QString tiers(int stepId)
    {
        return db.data()
            .scalar("select group_concat(t,';') from (select startqty||'-'||endqty||'@'||price as t from aa_stepitem "
                    "where stepid=? order by startqty, endqty)",
                    {stepId})
            .toString();
    }

};

// The plans window, shown and loaded.
class PlansWindow {
public:
    // Shows the window, makes it active and waits until its first load is finished, so each test
    // starts on loaded data.
    PlansWindow()
    {
        w.show();
        QApplication::setActiveWindow(&w);
        wait();
    }
    // Polls until the window's workers are idle; every step that loads or deletes is followed by
    // this.
    void wait() { WaitFor([this] { return !w.isBusy(); }); }
    DataGrid *grid() { return w.findChild<DataGrid *>(QStringLiteral("cxGrid1")); }
    QTreeWidget *tree() { return w.findChild<QTreeWidget *>(QStringLiteral("TreeView1")); }
    QToolButton *button(const char *name) { return w.findChild<QToolButton *>(QString::fromLatin1(name)); }
    void radio(const char *name)
    {
        QTest::mouseClick(w.findChild<QRadioButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        wait();
    }
    // Returns the remarks of the rows the grid currently displays, in display order, so filters
    // and sorting show up here.
    QStringList shown()
    {
        QStringList out;
        // arrangement().rows are rows of FDM_Master1 in the order the grid displays them.
        for (int r : grid()->gridModel()->arrangement().rows)
            out << w.FDM_Master1.value(r, u"remark").toString();
        return out;
    }
    // Unlike shown(), this searches every loaded row, whatever the grid displays. It returns the
    // first match, or -1.
    int rowOf(const QString &remark)
    {
        for (int r = 0; r < w.FDM_Master1.rowCount(); ++r)
            if (w.FDM_Master1.value(r, u"remark").toString() == remark)
                return r;
        return -1;
    }
    TFrm_Clt_StepItemList w;
};

// The tier editor as the plans window opens it.
class TierEditor {
public:
    // Opens the editor the way the plans window does. It optionally moves the grid's current row,
    // then copies the selected plan's id and name and hands over the grid that saved rows go into.
    // Mode 0 opens a new tier and mode 1 the current row's tier, as the tests below show; a plan
    // must be selected.
    TierEditor(PlansWindow &p, int mode, int row = -1)
    {
        if (row >= 0)
            p.grid()->setCurrentSourceRow(row);
        const MyRec plan = *p.w.selectedPlan();
        w.EditMode = mode;
        w.StepId = plan.id;
        w.StepName = plan.name;
        w.ListView = p.grid();
        w.show();
        QApplication::setActiveWindow(&w);
        WaitFor([this] { return !w.isBusy(); });
    }
    QLineEdit *edit(const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return w.findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Edit5 is the start, Edit2 the end, Edit4 the price and Edit3 the remark; leaving out the
    // remark clears the box.
    void fill(const QString &start, const QString &end, const QString &price, const QString &remark = {})
    {
        edit("Edit5")->setText(start);
        edit("Edit2")->setText(end);
        edit("Edit4")->setText(price);
        edit("Edit3")->setText(remark);
    }
    void click(const char *name)
    {
        QTest::mouseClick(button(name), Qt::LeftButton);
        // Saves run on workers, so each click waits for the editor to be idle before the test
        // checks results.
        WaitFor([this] { return !w.isBusy(); });
    }
    TFrm_Clt_StepItemEdit1 w;
};

// The tree lists in-use plans by name and selects the first. The grid starts on in-use tiers
// sorted by start; RadioButton1 shows all tiers and RadioButton3 only stopped ones.
TEST_F(StepPlansTest, TheWindowListsThePlansInUseAndTheTiersOfTheFirst)
{
    PlansWindow p;
    QStringList plans;
    for (int i = 0; i < p.tree()->topLevelItemCount(); ++i)
        plans << p.tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(plans, (QStringList{QStringLiteral("阶梯水价"), QStringLiteral("阶梯电价")})); // by name; 旧方案 is stopped
    EXPECT_EQ(p.w.selectedPlan()->id, 1);
    EXPECT_EQ(p.w.selectedPlan()->name, QStringLiteral("阶梯水价"));
    EXPECT_EQ(p.shown(), (QStringList{QStringLiteral("第一档"), QStringLiteral("第二档")}));
    p.radio("RadioButton1");
    EXPECT_EQ(p.shown(), (QStringList{QStringLiteral("第一档"), QStringLiteral("第二档"), QStringLiteral("第三档")}));
    p.radio("RadioButton3");
    EXPECT_EQ(p.shown(), QStringList{QStringLiteral("第三档")});
    p.radio("RadioButton2");
    QTreeWidgetItem *power = p.tree()->topLevelItem(1);
    // Clicks the centre of the second plan's row in the viewport, as a user would, so the window's
    // own click handling loads plan 2.
    QTest::mouseClick(p.tree()->viewport(), Qt::LeftButton, {}, p.tree()->visualItemRect(power).center());
    p.wait();
    EXPECT_EQ(p.w.selectedPlan()->id, 2);
    EXPECT_EQ(p.w.FDM_Master1.rowCount(), 1);
    EXPECT_DOUBLE_EQ(p.w.FDM_Master1.value(0, u"price").toDouble(), 0.56);
    // The whole run must raise no message box.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    // The smallest size the window may open at.
    EXPECT_GE(p.w.width(), 835);
    EXPECT_GE(p.w.height(), 500);
}

// With every plan stopped, the tree and grid are empty, and both 新增 and 修改 answer with the same
// message.
TEST_F(StepPlansTest, WithoutPlansTheWindowIsEmptyAndAsksForAPlanName)
{
    db.data().exec("update aa_step set useflag=1");
    PlansWindow p;
    EXPECT_EQ(p.tree()->topLevelItemCount(), 0);
    EXPECT_EQ(p.w.FDM_Master1.rowCount(), 0);
    QTest::mouseClick(p.button("SpBtAdd"), Qt::LeftButton);
    QTest::mouseClick(p.button("SpBtEdit"), Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("请先在阶梯方案中新增方案名称！"),
                                          QStringLiteral("请先在阶梯方案中新增方案名称！")}));
}

// A new tier opens on the selected plan's name, read-only, with zeros in the number boxes and
// focus on the start.
TEST_F(StepPlansTest, ANewTierOpensWithZerosAndTheStartMustNotExceedTheEnd)
{
    PlansWindow p;
    TierEditor e(p, 0);
    EXPECT_EQ(e.w.windowTitle(), QStringLiteral("阶梯方案资料"));
    EXPECT_EQ(e.edit("Edit1")->text(), QStringLiteral("阶梯水价"));
    EXPECT_TRUE(e.edit("Edit1")->isReadOnly());
    EXPECT_EQ(e.edit("Edit5")->text(), QStringLiteral("0"));
    EXPECT_EQ(e.edit("Edit2")->text(), QStringLiteral("0"));
    EXPECT_EQ(e.edit("Edit4")->text(), QStringLiteral("0"));
    EXPECT_TRUE(e.edit("Edit3")->text().isEmpty());
    EXPECT_FALSE(e.w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());
    EXPECT_TRUE(e.edit("Edit5")->hasFocus());

    // Start 100 is above end 50, so BitBtn2 refuses, puts focus back on the start and keeps the
    // editor open.
    e.fill("100", "50", "3");
    e.click("BitBtn2");
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("起始值不能大于结束值！")});
    EXPECT_TRUE(e.edit("Edit5")->hasFocus());
    EXPECT_TRUE(e.w.isVisible());

    // a negative or unreadable number is saved as 0, without a message
    boxes.clear();
    // -5, abc and 1e3 each become 0 as in the NormaliseNumber cases, so this saves a 0-0@0 tier.
    // The quote in the remark checks that the text reaches the database intact.
    e.fill("-5", "abc", "1e3", QStringLiteral("O'Neil 的档"));
    // BitBtn1 saves and keeps the editor open for the next tier.
    e.click("BitBtn1");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    // A start equal to the end is accepted; only a start above the end is refused.
    e.fill("50", "50", "4.2");
    e.click("BitBtn1");
    // 0-100 beside the existing 50-200: tiers are not compared
    e.fill("0", "100", "3");
    // BitBtn2 saves and closes the editor.
    e.click("BitBtn2");
    EXPECT_FALSE(e.w.isVisible());
    // The three new tiers (0-0, 50-50 and 0-100) sort among plan 1's three seeded ones by start,
    // then end.
    EXPECT_EQ(tiers(1), QStringLiteral("0.0-0.0@0.0;0.0-50.0@2.8;0.0-100.0@3.0;50.0-50.0@4.2;50.0-200.0@3.5;"
                                       "200.0-999.0@5.0"));
    // The first new tier got key 6 from the counter set in SetUp.
    EXPECT_EQ(db.data().scalar("select remark from aa_stepitem where stepitemid=6").toString(), QStringLiteral("O'Neil 的档"));
    EXPECT_EQ(db.data().scalar("select count(*) from aa_stepitem where stepid=1 and stepitemid>5").toInt(), 3);
    // the window shows the three without a reload
    EXPECT_EQ(p.w.FDM_Master1.rowCount(), 5);
}

// In edit mode the editor updates only the columns that changed. An untouched save writes nothing,
// a new price writes just price, and the window's row follows without a reload.
TEST_F(StepPlansTest, ChangingATierWritesOnlyWhatChanged)
{
    PlansWindow p;
    {
        // Tier 1 is 第二档 (50-200 at 3.5), so StepItemId and the boxes show that row.
        TierEditor e(p, 1, p.rowOf(QStringLiteral("第二档")));
        EXPECT_EQ(e.w.StepItemId, 1);
        EXPECT_EQ(e.edit("Edit5")->text(), QStringLiteral("50"));
        EXPECT_EQ(e.edit("Edit4")->text(), QStringLiteral("3.5"));
        e.click("BitBtn2"); // nothing changed
        EXPECT_FALSE(e.w.isVisible());
    }
    // Empty because the untouched save changed no audited column.
    EXPECT_TRUE(audit().isEmpty());
    {
        TierEditor e(p, 1, p.rowOf(QStringLiteral("第二档")));
        e.edit("Edit4")->setText(QStringLiteral("3.8"));
        e.click("BitBtn2");
        EXPECT_FALSE(e.w.isVisible());
    }
    // Only price shows in the audit; start, end, remark and useflag are left alone.
    EXPECT_EQ(audit(), QStringList{QStringLiteral("price")});
    EXPECT_DOUBLE_EQ(db.data().scalar("select price from aa_stepitem where stepitemid=1").toDouble(), 3.8);
    EXPECT_DOUBLE_EQ(p.w.FDM_Master1.value(p.rowOf(QStringLiteral("第二档")), u"price").toDouble(), 3.8);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

// BitBtn1 on an opened tier inserts the typed values as a new tier. It then switches the editor to
// new mode with StepItemId 0 and zeroed boxes, and never writes the tier it opened.
TEST_F(StepPlansTest, SaveNewOnAnOpenedTierAddsTwoAndLeavesItUnchanged)
{
    PlansWindow p;
    {
        TierEditor e(p, 1, p.rowOf(QStringLiteral("第一档")));
        e.fill("300", "400", "6", QStringLiteral("第四档"));
        e.click("BitBtn1");
        // After 保存新增 the editor is in mode 0, so the BitBtn2 that follows inserts 第五档 instead of
        // updating 第一档.
        EXPECT_EQ(e.w.EditMode, 0);
        EXPECT_EQ(e.w.StepItemId, 0);
        EXPECT_EQ(e.edit("Edit5")->text(), QStringLiteral("0"));
        e.fill("400", "500", "7", QStringLiteral("第五档"));
        e.click("BitBtn2");
        EXPECT_FALSE(e.w.isVisible());
    }
    // Tier 2, the opened 第一档, keeps its seeded values.
    EXPECT_EQ(db.data().scalar("select startqty||'-'||endqty||'@'||price||remark from aa_stepitem where stepitemid=2")
                  .toString(),
              QStringLiteral("0.0-50.0@2.8第一档"));
    // Plan 1 now has its three seeded tiers plus the two added.
    EXPECT_EQ(db.data().scalar("select count(*) from aa_stepitem where stepid=1").toInt(), 5);
    // 第三档 is stopped and stays hidden; the new tiers follow the others by start.
    EXPECT_EQ(p.shown(), (QStringList{QStringLiteral("第一档"), QStringLiteral("第二档"), QStringLiteral("第四档"),
                                      QStringLiteral("第五档")}));
}

// With one right at a time, the editor enables only the matching save button: 0100203 enables
// BitBtn1, 0100204 enables BitBtn2, and no rights enable neither. The tier still loads in every
// case.
TEST_F(StepPlansTest, TheRightsEnableTheTwoSaveButtons)
{
    PlansWindow p;
    for (const auto &[rights, add, edit] : {std::tuple{QStringLiteral("0100203"), true, false},
                                            std::tuple{QStringLiteral("0100204"), false, true},
                                            std::tuple{QString(), false, false}}) {
        // Rights change while the plans window stays open, and each new editor applies them as it
        // opens.
        logIn(rights);
        TierEditor e(p, 1, 0);
        EXPECT_EQ(e.button("BitBtn1")->isEnabled(), add) << rights.toStdString();
        EXPECT_EQ(e.button("BitBtn2")->isEnabled(), edit) << rights.toStdString();
        // Row 0's remark must appear, so loading the tier does not depend on the rights.
        EXPECT_EQ(e.edit("Edit3")->text(), p.w.FDM_Master1.value(0, u"remark").toString()); // the tier shows
    }
}

// A trigger makes deleting 第二档 fail. Deleting the ticked tiers removes the rest and lists the
// failure in a result dialog.
TEST_F(StepPlansTest, DeletingTickedTiersListsTheOneThatFailed)
{
    db.data().exec("insert into aa_stepitem(stepitemid,stepid,startqty,endqty,price,remark,useflag) values"
                   "(6,1,999,2000,8,'第四档',0)");
    db.data().exec("create trigger keep_second before delete on aa_stepitem when old.remark='第二档' "
                   "begin select raise(abort,'in use'); end");
    PlansWindow p; // 第一档 第二档 第四档
    // Every confirmation is answered Yes.
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    // Clears the current row, so the first delete has neither ticks nor a current row.
    p.grid()->setCurrentIndex({});
    QTest::mouseClick(p.button("SpBtDelete"), Qt::LeftButton); // none ticked, no current row: asks, deletes nothing
    p.wait();
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
    EXPECT_EQ(p.w.FDM_Master1.rowCount(), 3);
    EXPECT_EQ(db.data().scalar("select count(*) from aa_stepitem").toInt(), 6);

    // Ticks all three shown tiers; 第三档 is stopped, so it is not shown and not ticked.
    for (const char *remark : {"第一档", "第二档", "第四档"})
        p.grid()->setTicked(p.rowOf(QString::fromUtf8(remark)), true);
    QString listed;
    // The result dialog is modal, so the handler copies its text and closes it to let the delete
    // finish.
    auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *w) {
        listed = w->text();
        w->close();
    });
    QTest::mouseClick(p.button("SpBtDelete"), Qt::LeftButton);
    // Waits for both the dialog's text and the end of the delete.
    ASSERT_TRUE(WaitFor([&] { return !listed.isEmpty() && !p.w.isBusy(); }));
    // 第二档, the second of the ticked rows, is reported as number 2.
    EXPECT_EQ(listed, QStringLiteral("序号2：删除失败！"));
    EXPECT_EQ(p.shown(), QStringList{QStringLiteral("第二档")});
    // Plan 1 keeps the undeletable 第二档 and the unticked, stopped 第三档.
    EXPECT_EQ(tiers(1), QStringLiteral("50.0-200.0@3.5;200.0-999.0@5.0"));
}

// With only 0100202 the window opens, but 新增, 修改, 删除 and 导出 each refuse with a message naming that
// right, and no confirmation is asked. With all rights, the export writes a file.
TEST_F(StepPlansTest, TheFourRefusalsAndTheExport)
{
    // %1 is filled with the caption of the refused right.
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->阶梯方案中添加【%1】权限！");
    logIn(QStringLiteral("0100202"));
    {
        PlansWindow p;
        QTest::mouseClick(p.button("SpBtAdd"), Qt::LeftButton);
        QTest::mouseClick(p.button("SpBtEdit"), Qt::LeftButton);
        QTest::mouseClick(p.button("SpBtDelete"), Qt::LeftButton);
        p.w.list().exportGrid();
        EXPECT_EQ(boxes.texts(), (QStringList{refusal.arg(QStringLiteral("新增")), refusal.arg(QStringLiteral("修改")),
                                              refusal.arg(QStringLiteral("删除")), refusal.arg(QStringLiteral("导出"))}));
        EXPECT_TRUE(boxes.questions().isEmpty());
    }
    logIn(kAllRights);
    PlansWindow p;
    QTemporaryDir dir;
    // The file dialog handler picks the third export filter, the temporary folder and the name 阶梯,
    // then accepts.
    auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *f) {
        f->selectNameFilter(ExportNameFilters().at(2));
        f->setDirectory(dir.path());
        SelectInFileDialog(f, QStringLiteral("阶梯"));
        static_cast<QDialog *>(f)->accept();
    });
    p.w.list().exportGrid();
    ASSERT_TRUE(WaitFor([&] { return !p.w.list().isBusy(); })); // written on a worker
    // Expects exactly one file, whatever extension the filter gave it.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(QDir(dir.path()).filePath(files.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("第二档")));
}

// Runs the menu command through a freshly filled window registry, so it tests
// RegisterChargingWindows the way the main window uses it.
TEST_F(StepPlansTest, TheMainWindowCommandOpensThePlans)
{
    logIn(QStringLiteral("0100202"));
    ReplaceSettings(SystemSettings{});
    // Clears registrations left by other tests before registering again.
    ResetWindowRegistry();
    RegisterChargingWindows();
    TFrm_Main main;
    // The system-settings load is replaced with one that just succeeds, and the receipt-defaults
    // service is emptied.
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    QStringList plans;
    int tierRows = 0;
    // The command opens the plans window modally, so the handler reads its contents, saves a
    // screenshot and closes it.
    auto window = WhenModalOpens<TFrm_Clt_StepItemList>([&](TFrm_Clt_StepItemList *w) {
        WaitFor([w] { return !w->isBusy(); });
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            plans << tree->topLevelItem(i)->text(0);
        tierRows = w->FDM_Master1.rowCount();
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/charging-step-plans.png"));
        w->close();
    });
    main.RunCommand(QStringLiteral("B_B_StepItemList"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(plans, (QStringList{QStringLiteral("阶梯水价"), QStringLiteral("阶梯电价")}));
    // The two in-use tiers of plan 1.
    EXPECT_EQ(tierRows, 2);
    // Leaves the registry empty for later tests.
    ResetWindowRegistry();
}

} // namespace
