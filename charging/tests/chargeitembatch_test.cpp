// The batch change of the charge-item list, on the list the main window's
// 收费项目 opens.
#include "charging/ui/chargingwindows.h"
#include "charging/ui/frm_aa_patchedit1.h"
#include "charging/ui/frm_clt_chargeitemlist.h"
#include "charging/ui/frm_clt_treelist.h"
#include "chargeitemfixture.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Each test starts with the main window started up and the charge-item list opened through its
// command. The tests then act on list, on its grid and on the batch menu's actions.
class ChargeItemBatchTest : public ChargeItemFixture {
protected:
    void SetUp() override
    {
        ChargeItemFixture::SetUp();
        // The registry is emptied and refilled before the main window exists, so RunCommand below
        // finds the charging windows whatever an earlier test left registered.
        ResetWindowRegistry();
        RegisterChargingWindows();
        main = std::make_unique<TFrm_Main>();
        // Two start-up steps are replaced: loading the settings reports success without doing any
        // work, and the receipt-defaults step is left empty, so start-up runs on the fixture
        // alone.
        main->services().loadSystemSettings = [] { return true; };
        main->services().loadReceiptDefaults = {};
        main->resize(1200, 700);
        bool startedUp = false;
        QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { startedUp = true; });
        main->show();
        // Start-up work keeps the window disabled, so the command only runs once
        // startupLoadFinished has set the flag; WaitFor pumps events until then, and the assertion
        // aborts SetUp if the signal never comes.
        ASSERT_TRUE(WaitFor([&] { return startedUp; }));
        main->RunCommand(QStringLiteral("B_B_ChargeList"));
        // The list is a child of the main window, so list and grid only point at live objects
        // while main exists.
        list = main->findChild<TFrm_Clt_ChargeitemList *>();
        ASSERT_NE(list, nullptr);
        idle();
        grid = list->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    }
    void TearDown() override
    {
        // The main window and its children go first, before the registry and the fixture's
        // operator and settings are reset.
        main.reset();
        ResetWindowRegistry();
        ChargeItemFixture::TearDown();
    }
    bool idle()
    {
        // the main window's own start-up work disables it meanwhile
        return WaitFor([this] { return !list->isBusy() && list->FDM_Master1.isActive() && list->isEnabled(); });
    }
    // The action is looked up by object name in the batch menu on every call; an unknown name
    // gives null.
    QAction *command(const char *name) { return list->batchMenu()->findChild<QAction *>(QString::fromLatin1(name)); }
    void tick(std::initializer_list<int> rows)
    {
        // Rows are grid rows counted from 0; in these tests row r holds item r+1, so ticking rows
        // 0 to 9 selects items 1 to 10.
        for (int r : rows)
            grid->setTicked(r, true);
    }
    // Runs the command, answering the chooser with the item `index` (-1:
    // cancel it); returns the messages shown.
    QStringList runWithChoice(const char *name, int index)
    {
        // The handler is armed before the command fires and stays armed while chooser lives, that
        // is until this method returns. It waits for the dialog to finish loading, then either
        // cancels or sets BoxGoodsFlag and accepts.
        auto chooser = WhenModalOpens<TFrm_AA_PatchEdit1>([index](TFrm_AA_PatchEdit1 *d) {
            WaitFor([d] { return !d->isBusy(); });
            if (index < 0) {
                d->onCancel();
                return;
            }
            d->findChild<QComboBox *>(QStringLiteral("BoxGoodsFlag"))->setCurrentIndex(index);
            d->onAccept();
        });
        // Every message box shown while the command runs and the list settles is answered with Yes
        // and collected, so an empty list means nothing was reported.
        QStringList shown = boxes.run([&] {
            command(name)->trigger();
            idle();
        });
        return shown;
    }
    // Reads the list's dataset, not the grid's display text, so a coded column such as cycleflag
    // comes back as its number.
    QString cell(int row, const char *column) { return list->FDM_Master1.value(row, QString::fromLatin1(column)).toString(); }

    std::unique_ptr<TFrm_Main> main;
    TFrm_Clt_ChargeitemList *list = nullptr;
    DataGrid *grid = nullptr;
};

TEST_F(ChargeItemBatchTest, AFormulaForTenRowsShowsAtOnce)
{
    // Gives every row the same stamp, so the rows the command wrote can be told apart by a changed
    // updatetime.
    db.data().exec(QStringLiteral("update aa_chargeitem set updatetime='2026-01-01 08:00:00'"));
    tick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // the formulas by name: "", (止数-起数)*倍率*单价, 数量*单价, 面积*单价
    EXPECT_EQ(runWithChoice("N4", 3), QStringList());
    // Index 3 is 面积*单价, which the fixture created second, so the ten rows must now hold
    // formulas.at(1) along with the logged-in operator's name and a new time.
    const qlonglong changed = db.data()
                                  .scalar(QStringLiteral("select count(*) from aa_chargeitem where calcformulaid=? and "
                                                         "updateop='张三' and updatetime<>'2026-01-01 08:00:00'"),
                                          {formulas.at(1)})
                                  .toLongLong();
    EXPECT_EQ(changed, 10);
    // Item 11 sits on row 10, was not ticked, and keeps the fixture's first formula.
    EXPECT_EQ(value(QStringLiteral("calcformulaid"), 11).toInt(), formulas.at(0));
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(cell(r, "by_calcformula"), QStringLiteral("面积*单价")) << r;
    EXPECT_EQ(cell(10, "by_calcformula"), QStringLiteral("数量*单价"));
    // The joined formula names changed while the row count stayed at 30, which shows the list
    // updated its rows in place.
    EXPECT_EQ(list->FDM_Master1.rowCount(), 30); // not reloaded
}

TEST_F(ChargeItemBatchTest, TheRootOfTheCategoryPickerClearsTheCategory)
{
    tick({0, 1});
    auto picker = WhenModalOpens<TFrm_Clt_TreeList>([](TFrm_Clt_TreeList *w) {
        WaitFor([w] { return !w->isBusy(); });
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        // Choosing the root and picking it must store 0 rather than some id of the root.
        tree->setCurrentItem(tree->topLevelItem(0)); // 全部
        w->onPickSelected();
    });
    boxes.run([&] {
        command("N20")->trigger();
        idle();
    });
    // Items 1 and 2 (rows 0 and 1) lose their category, while item 3 was not ticked and keeps gc.
    EXPECT_EQ(value(QStringLiteral("chargeitemtypeid"), 1).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("chargeitemtypeid"), 2).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("chargeitemtypeid"), 3).toInt(), gc);
    EXPECT_EQ(cell(0, "by_chargeitemtype"), QString());
    EXPECT_EQ(cell(0, "chargeitemtypeid"), QStringLiteral("0"));
    EXPECT_EQ(cell(2, "by_chargeitemtype"), QStringLiteral("高层住宅"));

    // a category node sets it
    grid->setAllTicked(false);
    // Rows 0 and 1 are unticked first so they are not sent through the command again; row 5 is
    // item 6.
    tick({5});
    auto picker2 = WhenModalOpens<TFrm_Clt_TreeList>([](TFrm_Clt_TreeList *w) {
        WaitFor([w] { return !w->isBusy(); });
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        // The node is found by exact name at any depth; value(0) is null if no node matches.
        tree->setCurrentItem(tree->findItems(QStringLiteral("水电能耗"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
        w->onPickSelected();
    });
    boxes.run([&] {
        command("N20")->trigger();
        idle();
    });
    EXPECT_EQ(value(QStringLiteral("chargeitemtypeid"), 6).toInt(), sd);
    EXPECT_EQ(cell(5, "by_chargeitemtype"), QStringLiteral("水电能耗"));
}

TEST_F(ChargeItemBatchTest, StoppedRowsStayUntilTheListReloads)
{
    tick({0, 1, 2});
    // Items 1 to 3 get useflag 1, but the list is not reloaded, so it keeps all 30 rows and shows
    // the new flag.
    EXPECT_EQ(runWithChoice("N21", 1), QStringList()); // 停用
    EXPECT_EQ(value(QStringLiteral("useflag"), 2).toInt(), 1);
    EXPECT_EQ(list->FDM_Master1.rowCount(), 30);
    EXPECT_EQ(cell(1, "useflag"), QStringLiteral("1"));
    // F5 reloads the list; the first row is then item 4, so the reload leaves the stopped items
    // out.
    QTest::keyClick(grid, Qt::Key_F5);
    idle();
    EXPECT_EQ(cell(0, "name"), QStringLiteral("物业费04"));
}

TEST_F(ChargeItemBatchTest, ACycleChangeShowsThroughTheNameTable)
{
    tick({3});
    EXPECT_EQ(runWithChoice("N9", 3), QStringList()); // 年
    EXPECT_EQ(value(QStringLiteral("cycleflag"), 4).toInt(), 3);
    // A negative result means the grid shows no such column, and the assertion stops the test
    // there.
    const int column = grid->columnOfField(QStringLiteral("cycleflag"));
    ASSERT_GE(column, 0);
    // indexOfSourceRow maps a dataset row to the view's index, so the check holds even if the view
    // is sorted. The stored 3 shows as 年, and row 2's fixture value 1 shows as 月.
    EXPECT_EQ(grid->gridModel()->indexOfSourceRow(3, column).data().toString(), QStringLiteral("年"));
    EXPECT_EQ(grid->gridModel()->indexOfSourceRow(2, column).data().toString(), QStringLiteral("月"));
}

TEST_F(ChargeItemBatchTest, AnItemDeletedMeanwhileIsListedByItsRow)
{
    tick({0, 1, 2});
    // The item is deleted behind the list's back after the rows are ticked, so the batch still
    // includes it.
    db.data().exec(QStringLiteral("delete from aa_chargeitem where chargeitemid=2"));
    QString listed;
    // The handler copies the failure dialog's text and closes it; listed stays empty until then,
    // and the wait below relies on that.
    auto failures = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
        listed = d->text();
        d->close();
    });
    runWithChoice("N3", 1); // 商业阶梯电价
    WaitFor([&] { return !listed.isEmpty(); });
    // The failure names 序号 2, which is row 1 counted from 1 and is also item 2's id here.
    EXPECT_EQ(listed.trimmed(), QStringLiteral("序号：2：保存失败！该资料不存在！"));
    // Items 1 and 3 still get plans.at(1), so one failed row does not stop the rest of the batch.
    EXPECT_EQ(value(QStringLiteral("stepid"), 1).toInt(), plans.at(1));
    EXPECT_EQ(value(QStringLiteral("stepid"), 3).toInt(), plans.at(1));
    EXPECT_EQ(cell(0, "by_step"), QStringLiteral("商业阶梯电价"));
    EXPECT_EQ(cell(1, "by_step"), QString());
}

TEST_F(ChargeItemBatchTest, WithoutTheEditRightOrRowsOrAChoiceNothingChanges)
{
    // Joining every updatetime gives a fingerprint of the table: any write by a command changes
    // some stamp.
    const QString before = db.data().scalar(QStringLiteral("select group_concat(updatetime) from aa_chargeitem")).toString();
    // With only this right, each of the five commands must answer with the same refusal and
    // nothing else.
    logIn(QStringLiteral("0100602"));
    tick({0});
    const QString refusal = QStringLiteral(
        "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->收费项目中添加【修改】权限！");
    for (const char *name : {"N20", "N9", "N4", "N3", "N21"})
        EXPECT_EQ(boxes.run([&] { command(name)->trigger(); }), QStringList{refusal}) << name;
    logIn(kChargeItemRights);
    // Cancelling the chooser shows no message.
    EXPECT_EQ(runWithChoice("N9", -1), QStringList()); // cancelled
    // an empty list: no chooser at all
    list->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(0);
    auto *edit = list->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    TypeText(edit, QStringLiteral("没有这一项"));
    QTest::keyClick(edit, Qt::Key_Return);
    idle();
    ASSERT_EQ(list->FDM_Master1.rowCount(), 0);
    bool opened = false;
    auto chooser = WhenModalOpens<TFrm_AA_PatchEdit1>([&](TFrm_AA_PatchEdit1 *d) {
        opened = true;
        d->onCancel();
    });
    command("N4")->trigger(); // a chooser would have been answered before this returns
    EXPECT_FALSE(opened);
    // The fingerprint is unchanged, so neither the refusals, the cancel nor the empty list wrote
    // anything.
    EXPECT_EQ(db.data().scalar(QStringLiteral("select group_concat(updatetime) from aa_chargeitem")).toString(), before);
}

} // namespace
