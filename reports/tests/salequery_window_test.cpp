// The receipt query through its real widgets, opened by the main window's
// command as the program registers it: today's receipts, the tree, the
// search, paging, the lines of the focused receipt, the state walk and the
// single-receipt actions.
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "receipts/receiptprefill.h"
#include "reports/ui/frm_ss_salequery1.h"
#include "reports/ui/salelines.h"
#include "salequerywindow.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/main/windowregistry.h"
#include "shell/welcome/frm_xt_warnlist.h"
#include "shell/window/pagerbar.h"

#include "ui_TFrm_SS_SaleQuery1.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

namespace {

using Answer = MessageBoxAnswerer::Answer;

TEST_F(SaleQueryWindow, OpensOnTodayNewestFirstWithTheFirstReceiptsLines)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("单据查询"));
    EXPECT_EQ(w->form()->ComboBox1->currentText(), QStringLiteral("模糊查询"));
    EXPECT_EQ(w->form()->ComboBox1->count(), 19);
    EXPECT_EQ(w->form()->TreeView1->currentItem()->text(0), QStringLiteral("今日"));
    EXPECT_EQ(SaleIds(w->FDM_Master1), Newest(today));
    PagerBar *bar = w->form()->StatusBar1;
    EXPECT_EQ(Panels(bar), QStringList({"总记录：5", "总页数：1", "当前页：1"}));
    EXPECT_EQ(Buttons(bar), "00000");
    // the newest receipt is focused and its three lines are shown
    ASSERT_TRUE(boxes.waitUntil([&] { return !w->lines().isLoading(); }));
    EXPECT_EQ(w->CurrentSaleId(), today.last());
    EXPECT_EQ(LineSaleIds(w), QList<qint64>(3, today.last()));
    // status texts of the image-combo columns: void, never printed, printed
    DataGrid *g = w->form()->cxGrid1;
    EXPECT_EQ(Shown(g, 2, "billstate"), "已作废");
    EXPECT_EQ(Shown(g, 0, "billstate"), "");
    EXPECT_EQ(Shown(g, 0, "printqty"), "待打印");
    EXPECT_EQ(Shown(g, 3, "printqty"), "");
    EXPECT_FALSE(Role(g, 0, "printqty", Qt::DecorationRole).isNull());
    EXPECT_FALSE(Role(g, 2, "billstate", Qt::DecorationRole).isNull());
    // a void row is grey with its total in red; a valid total is white on orange
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(Role(g, 2, "billcode", Qt::BackgroundRole).value<QBrush>().color(), face);
    EXPECT_EQ(Role(g, 2, "totalamt", Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(Role(g, 0, "totalamt", Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    EXPECT_TRUE(Role(g, 0, "billcode", Qt::BackgroundRole).isNull());
    SaveScreenshot(&main, QStringLiteral("reports-sale-query.png"));

    // the list's menu, and the name 导出数据 proposes
    QStringList menu;
    for (QAction *a : w->list().gridMenu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(menu, QStringList({"刷新", "-", "作废", "反作废", "-", "发送短信", "-", "复制单据", "修改单据", "操作日志",
                                 "-", "导出数据", "导出打印图片", "-", "表格列配置"}));
    const QDateTime now(QDate(2024, 5, 10), QTime(9, 8, 7));
    EXPECT_EQ(SuggestedExportName(w->windowTitle(), ExportTabCaption(w->form()->cxGrid1), now),
              "单据查询_20240510090807");
}

TEST_F(SaleQueryWindow, TreeSearchAndPaging)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    PagerBar *bar = w->form()->StatusBar1;
    ClickNode(w, QStringLiteral("全部"));
    EXPECT_EQ(Panels(bar), QStringList({"总记录：40", "总页数：2", "当前页：1"}));
    EXPECT_EQ(Buttons(bar), "00111");
    EXPECT_EQ(SaleIds(w->FDM_Master1).mid(0, 5), Newest(today));
    QTest::mouseClick(bar->button(PageAction::Next), Qt::LeftButton);
    ASSERT_TRUE(Settle(w));
    EXPECT_EQ(Panels(bar), QStringList({"总记录：40", "总页数：2", "当前页：2"}));
    EXPECT_EQ(Buttons(bar), "11001");
    EXPECT_EQ(SaleIds(w->FDM_Master1), Newest(history).mid(25));
    QTest::mouseClick(bar->button(PageAction::All), Qt::LeftButton);
    ASSERT_TRUE(Settle(w));
    EXPECT_EQ(w->FDM_Master1.rowCount(), 40);
    EXPECT_EQ(Buttons(bar), "00000");

    // 按业主查询 within 全部: the owner's name, the contact or the phone
    Search(w, QStringLiteral("按业主查询"), QStringLiteral("张伟"));
    EXPECT_EQ(Panels(bar), QStringList({"总记录：35", "总页数：2", "当前页：1"}));
    Search(w, QStringLiteral("按业主查询"), QStringLiteral("李秀英"));
    EXPECT_EQ(SaleIds(w->FDM_Master1), QList<qint64>({today[3], today[1]}));
    // a tree click drops the search; the box keeps its text
    ClickNode(w, QStringLiteral("已作废"));
    EXPECT_EQ(w->form()->Edit1->text(), QStringLiteral("李秀英"));
    EXPECT_EQ(w->FDM_Master1.rowCount(), 8); // seven of 张伟, one of today
    // 显示全部 with a text does nothing; choosing it reloads without a search
    Search(w, QStringLiteral("按收费名称查询"), QStringLiteral("水费"));
    EXPECT_EQ(w->FDM_Master1.rowCount(), 1);
    w->form()->ComboBox1->setCurrentText(QStringLiteral("显示全部"));
    QTest::keyClick(w->form()->Edit1, Qt::Key_Return);
    ASSERT_TRUE(Settle(w));
    EXPECT_EQ(w->FDM_Master1.rowCount(), 1);
    emit w->form()->ComboBox1->activated(18);
    ASSERT_TRUE(Settle(w));
    EXPECT_EQ(w->FDM_Master1.rowCount(), 8);
    // nothing found: no lines, page 1 of 0
    ClickNode(w, QStringLiteral("昨日"));
    EXPECT_EQ(Panels(bar), QStringList({"总记录：0", "总页数：0", "当前页：1"}));
    EXPECT_FALSE(w->FDM_Detail1.isActive());
}

TEST_F(SaleQueryWindow, QuickFocusChangesEndOnTheLastRowsLines)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    for (int round = 0; round < 3; ++round)
        for (int r = 0; r < 5; ++r)
            w->form()->cxGrid1->setCurrentSourceRow(r);
    ASSERT_TRUE(boxes.waitUntil([&] { return !w->lines().isLoading(); }));
    EXPECT_EQ(w->CurrentSaleId(), today.first());
    EXPECT_EQ(LineSaleIds(w), QList<qint64>(2, today.first()));
    EXPECT_FALSE(w->form()->AID_Detail1->isVisible());
}

TEST_F(SaleQueryWindow, VoidUnvoidAndDeleteWalkTheTickedRows)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    // rows: 0 today[4], 1 today[3], 2 today[2] (void), 3 today[1], 4 today[0]
    Tick(w, {0, 2, 3});
    boxes.setAnswer(Answer::No);
    EXPECT_EQ(Failures(w, [&] { w->action("N1")->trigger(); }), "");
    EXPECT_EQ(State(today[4]), 0);
    boxes.setAnswer(Answer::Yes);
    boxes.clear();
    EXPECT_EQ(Failures(w, [&] { w->action("N1")->trigger(); }), "序号3：单据状态已改变或已删除！");
    EXPECT_EQ(boxes.questions(), QStringList{"是否确定作废单据？"});
    EXPECT_EQ(State(today[4]), 2);
    EXPECT_EQ(State(today[1]), 2);
    DataGrid *g = w->form()->cxGrid1;
    // the rows show their new state in place; the list is not reloaded
    EXPECT_EQ(SaleIds(w->FDM_Master1), Newest(today));
    EXPECT_EQ(Shown(g, 0, "billstate"), "已作废");
    EXPECT_EQ(w->FDM_Master1.value(0, u"zf_name").toString(), "王会计");
    EXPECT_EQ(Role(g, 0, "totalamt", Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(Panels(w->form()->StatusBar1).first(), "总记录：5");
    // the lines shown are the current row's
    ASSERT_TRUE(boxes.waitUntil([&] { return !w->lines().isLoading(); }));
    EXPECT_EQ(LineSaleIds(w).value(0), w->list().currentKey().toLongLong());

    // 反作废 of rows 1 (valid) and 4 (void): the valid one is refused
    Tick(w, {1, 3});
    EXPECT_EQ(Failures(w, [&] { w->action("N2")->trigger(); }), "序号2：单据状态已改变或已删除！");
    EXPECT_EQ(State(today[1]), 0);
    EXPECT_EQ(Shown(g, 3, "billstate"), "");

    // 删除 of rows 2, 3 and 4 of 5 (3 is void): 2 and 4 go with their lines,
    // 3 stays listed and ticked
    Tick(w, {1, 2, 3});
    EXPECT_EQ(Failures(w, [&] { QTest::mouseClick(w->form()->SpBtDelete, Qt::LeftButton); }),
              "序号3：单据已作废或已删除！");
    EXPECT_EQ(SaleIds(w->FDM_Master1), QList<qint64>({today[4], today[2], today[0]}));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ss_sale where saleid in (?,?)"), {today[3], today[1]}).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ss_saledetail where saleid in (?,?)"), {today[3], today[1]})
                  .toInt(),
              0);
    EXPECT_EQ(g->tickedSourceRows(), std::vector<int>{1});
    EXPECT_EQ(Panels(w->form()->StatusBar1).first(), "总记录：3"); // the two deleted are counted no longer
    ASSERT_TRUE(boxes.waitUntil([&] { return !w->lines().isLoading(); }));
    EXPECT_EQ(LineSaleIds(w).value(0), w->list().currentKey().toLongLong());
    // with no row ticked and no current row: the question, then nothing
    Tick(w, {});
    g->setCurrentIndex({});
    boxes.clear();
    EXPECT_EQ(Failures(w, [&] { QTest::mouseClick(w->form()->SpBtDelete, Qt::LeftButton); }), "");
    EXPECT_EQ(boxes.questions(), QStringList{"是否确定删除？"});
    EXPECT_EQ(w->FDM_Master1.rowCount(), 3);
}

// A clicked row is a selected row: 作废, 反作废, 删除 and 打印 of a row that is
// only clicked really change it; after a walk over ticked rows the last
// receipt changed is the current row, with its lines.
TEST_F(SaleQueryWindow, ActionsTakeTheClickedRowAndEndOnTheLastChangedReceipt)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    DataGrid *g = w->form()->cxGrid1;
    // rows: 0 today[4], 1 today[3], 2 today[2] (void), 3 today[1], 4 today[0]
    const auto click = [&](int row) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->gridModel()->indexOfSourceRow(row, 1)).center());
        ASSERT_TRUE(boxes.waitUntil([&] { return !w->lines().isLoading(); }));
    };
    const auto linesOfCurrent = [&] {
        EXPECT_TRUE(boxes.waitUntil([&] { return !w->isBusy(); }));
        return LineSaleIds(w).value(0) == w->list().currentKey().toLongLong();
    };
    boxes.setAnswer(Answer::Yes);
    Tick(w, {});
    click(1);
    EXPECT_EQ(Failures(w, [&] { w->action("N1")->trigger(); }), "");
    EXPECT_EQ(State(today[3]), 2);
    EXPECT_EQ(Shown(g, 1, "billstate"), "已作废");
    EXPECT_EQ(Failures(w, [&] { w->action("N2")->trigger(); }), "");
    EXPECT_EQ(State(today[3]), 0);
    EXPECT_EQ(Shown(g, 1, "billstate"), "");

    // ticked rows 0 and 3 with row 4 current: walked from 3 to 0, row 0 ends current
    Tick(w, {0, 3});
    g->setCurrentSourceRow(4);
    EXPECT_EQ(Failures(w, [&] { w->action("N1")->trigger(); }), "");
    EXPECT_EQ(State(today[4]), 2);
    EXPECT_EQ(State(today[1]), 2);
    EXPECT_EQ(State(today[0]), 0);
    EXPECT_EQ(w->list().currentKey().toLongLong(), today[4]);
    EXPECT_TRUE(linesOfCurrent());

    // 删除 of the clicked row 4 (valid): gone with its lines; the row that
    // took its place is current, with its lines
    Tick(w, {});
    click(4);
    EXPECT_EQ(Failures(w, [&] { QTest::mouseClick(w->form()->SpBtDelete, Qt::LeftButton); }), "");
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ss_sale where saleid=?"), {today[0]}).toInt(), 0);
    EXPECT_EQ(SaleIds(w->FDM_Master1), QList<qint64>({today[4], today[3], today[2], today[1]}));
    EXPECT_EQ(w->list().currentKey().toLongLong(), today[1]);
    EXPECT_TRUE(linesOfCurrent());
}

TEST_F(SaleQueryWindow, EachRightRefusal)
{
    PublishTestOperator(2, QStringLiteral("收款员"), false, QStringLiteral("0101202"));
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    Tick(w, {0});
    const QString prefix = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在");
    const struct {
        const char *what;
        std::function<void()> command;
        const char *place;
    } cases[] = {
        {"作废", [&] { w->action("N1")->trigger(); }, "员工目录->员工资料->单据查询中添加【作废】权限！"},
        {"反作废", [&] { w->action("N2")->trigger(); }, "员工目录->员工资料->单据查询中添加【反作废】权限！"},
        {"删除", [&] { QTest::mouseClick(w->form()->SpBtDelete, Qt::LeftButton); },
         "员工目录->员工资料->单据查询中添加【删除】权限！"},
        {"打印", [&] { QTest::mouseClick(w->form()->SpeedButton19, Qt::LeftButton); },
         "员工目录->员工资料->单据查询中添加【打印】权限！"},
        {"导出数据", [&] { w->action("N13")->trigger(); }, "员工目录->员工资料->单据查询中添加【导出】权限！"},
        {"导出打印图片", [&] { w->action("N12")->trigger(); }, "员工目录->员工资料->单据查询中添加【打印】权限！"},
        {"发送短信", [&] { w->action("N7")->trigger(); }, "员工目录->员工资料->发送短信中添加【新增】权限！"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boxes.run(c.command), QStringList{prefix + QString::fromUtf8(c.place)}) << c.what;
    EXPECT_EQ(State(today[4]), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ss_sale")).toInt(), 40);
}

TEST_F(SaleQueryWindow, ModifyAsksOnlyForPrintedReceiptsAndRereadsItsRow)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    QList<int> opened;
    w->OpenEditor = [&](QWidget *, int saleId, int) {
        opened << saleId;
        db.exec(QStringLiteral("update ss_sale set linkman='王小二' where saleid=?"), {saleId});
        db.exec(QStringLiteral("delete from ss_saledetail where saleid=? and chargeitemid=?"), {saleId, water});
        return 1;
    };
    // another receipt changed elsewhere meanwhile: not re-read
    db.exec(QStringLiteral("update ss_sale set linkman='别人' where saleid=?"), {today[0]});
    // row 0 never printed: no question
    boxes.clear();
    w->action("N8")->trigger();
    ASSERT_TRUE(Settle(w));
    ASSERT_TRUE(boxes.waitUntil([&] { return !w->lines().isLoading(); }));
    EXPECT_TRUE(boxes.questions().isEmpty());
    EXPECT_EQ(opened, QList<int>{int(today[4])});
    EXPECT_EQ(w->FDM_Master1.value(0, u"linkman").toString(), "王小二");
    EXPECT_EQ(w->FDM_Master1.value(4, u"linkman").toString(), "王建国");
    EXPECT_EQ(LineSaleIds(w), QList<qint64>{today[4]});
    // row 3 printed once: asked; No opens nothing
    w->form()->cxGrid1->setCurrentSourceRow(3);
    boxes.setAnswer(Answer::No);
    EXPECT_EQ(boxes.run([&] {
                  w->action("N8")->trigger(); // the receipt is read on a worker, then asked about
                  EXPECT_TRUE(Settle(w));
              }),
              QStringList{"单据已被打印，是否确定再次修改？"});
    EXPECT_EQ(opened.size(), 1);
    // a double click modifies too
    boxes.setAnswer(Answer::Yes);
    emit w->form()->cxGrid1->rowDoubleClicked(3);
    ASSERT_TRUE(Settle(w));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(w->FDM_Master1.value(3, u"linkman").toString(), "王小二");
    // the modified row stays the current one, its lines shown
    ASSERT_TRUE(boxes.waitUntil([&] { return !w->lines().isLoading(); }));
    EXPECT_EQ(w->form()->cxGrid1->currentSourceRow(), 3);
    EXPECT_EQ(w->CurrentSaleId(), today[1]);
    const QList<qint64> lines = LineSaleIds(w);
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines, QList<qint64>(lines.size(), today[1]));
}

TEST_F(SaleQueryWindow, CopyLogAndSmsReachTheirHooks)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    w->form()->cxGrid1->setCurrentSourceRow(1);
    // 复制单据 opens 收据开单, which takes the pending copy up
    w->action("N11")->trigger();
    ASSERT_TRUE(boxes.waitUntil([&] { return main.mdiArea()->subWindowList().size() == 2; }));
    EXPECT_EQ(main.mdiArea()->currentSubWindow()->widget()->windowTitle(), QStringLiteral("收据开单"));
    gCopySaleIdMaster = gCopySaleIdDetail = 0;
    int copied = 0;
    w->OpenPrefilledReceipt = [&] { copied = gCopySaleIdMaster == int(today[3]) && gCopySaleIdDetail == int(today[3]); };
    w->action("N11")->trigger();
    EXPECT_EQ(copied, 1);

    // 操作日志: not installed until a log window is registered, then (saleid, 0)
    EXPECT_EQ(boxes.run([&] { w->action("N9")->trigger(); }), QStringList{"该功能尚未安装！"});
    QList<QPair<int, int>> logged;
    Extensions().showBillOpLog = [&](int id, int flag) { logged << qMakePair(id, flag); };
    w->action("N9")->trigger();
    EXPECT_EQ(logged, (QList<QPair<int, int>>{{int(today[3]), 0}}));

    // 发送短信: the batch window of the reminder lists with kind 3
    EXPECT_EQ(boxes.run([&] { w->action("N7")->trigger(); }), QStringList{"该功能尚未安装！"});
    int kind = -1;
    RegisterReminderSmsWindow([&](QWidget *, DataGrid *grid, MemTable *table, int k) {
        kind = grid == w->form()->cxGrid1 && table == &w->FDM_Master1 ? k : -2;
    });
    w->action("N7")->trigger();
    EXPECT_EQ(kind, 3);
}

TEST_F(SaleQueryWindow, ThePrintMenuOffersEveryStyleDefaultFirst)
{
    db.exec(QStringLiteral("delete from pr_printcfg"));
    db.exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,flag,curno,defaultstyle) values"
                           "(1,'收据A',0,1,0),(2,'收据B',0,2,1),(3,'押金条',1,1,0)"));
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->form()->SpeedButton19, Qt::LeftButton);
    ASSERT_TRUE(Settle(w)); // the styles are read on a worker
    ASSERT_NE(w->printMenu(), nullptr);
    QStringList items;
    for (QAction *a : w->printMenu()->actions())
        items << a->objectName() + u'=' + a->text();
    EXPECT_EQ(items, QStringList({"DefaultName_2=收据B", "DefaultName_1=收据A", "DefaultName_3=押金条"}));
    w->printMenu()->close();
}

} // namespace
