/*
 * Drives the reminder list window for each kind (5 收费提醒, 6 合同提醒, 7 生日提醒, 8 业主提醒, 9 押金余额) on the
 * fixture data. It checks visible controls, row order and grouping, footer totals, querying and
 * refreshing, receipt prefill, the SMS hook and its right, the grid menu, layout restore, export
 * and closing. Each test opens a list through open(), which waits for the first load. Reloading
 * steps run inside reload(), which waits for loadFinished. Message boxes are answered and recorded
 * by recorder, whose texts the tests compare.
 */
#include "core/util/infobox.h"
#include "receipts/receiptprefill.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/welcome/frm_xt_warnlist.h"
#include "shell/dialogs/gridcfgdialog.h"
#include "shell/dialogs/waitloading.h"
#include "shell/grid/gridexport.h"
#include "layoutfixture.h"
#include "testsupport/guisupport.h"
#include "reminder_fixture.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ReminderList : public ReminderWindowTest {
protected:
    void SetUp() override
    {
        ReminderWindowTest::SetUp();
        // Prefill writes the chosen row's keys into these globals. Zeroing them lets a test see
        // whether anything was stored; the empty-list test expects 0.
        gChargeRemindHouseId = gChargeRemindHouseChargeItemId = 0;
        gContractRemindHouseIdMaster = gContractRemindHouseIdDetail = 0;
        gOwnerRemindHouseIdMaster = gOwnerRemindHouseIdDetail = 0;
    }
    void TearDown() override
    {
        // Registered hooks capture test locals by reference, so each is dropped before those
        // locals go away.
        RegisterReminderSmsWindow({});
        ReminderWindowTest::TearDown();
    }

    // Opens the list of a kind (not modal: the test drives it) and waits for
    // its first load.
    std::unique_ptr<TFrm_XT_WarnList> open(int kind)
    {
        // The list is shown, not run modally, so the test keeps control and can click in it.
        auto list = std::make_unique<TFrm_XT_WarnList>();
        list->WarnType = kind;
        list->resize(1000, 560);
        list->show();
        waitLoaded(*list);
        return list;
    }
    static void waitLoaded(TFrm_XT_WarnList &list)
    {
        // A load counts as done once the master table is active and the list is no longer busy.
        // After that the window must be enabled again and the shared wait window hidden.
        QTRY_VERIFY_WITH_TIMEOUT(list.FDM_Master1.isActive() && !list.isBusy(), 10000);
        EXPECT_TRUE(list.isEnabled());
        EXPECT_FALSE(SharedWaitWindow().isVisible());
    }
    static QStringList captions(const TFrm_XT_WarnList &list)
    {
        QStringList out;
        for (const GridColumn &c : list.grid()->columns())
            out << c.caption;
        return out;
    }
    // Runs a step that reloads the list and waits for the load.
    static void reload(TFrm_XT_WarnList &list, const std::function<void()> &step)
    {
        bool done = false;
        // Connecting before the step runs also catches a load that finishes inside the step.
        // Disconnecting afterwards stops later loads from writing to the finished local.
        QMetaObject::Connection c = QObject::connect(&list, &TFrm_XT_WarnList::loadFinished, [&] { done = true; });
        step();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QObject::disconnect(c);
    }
    // The keys of the rows in the grid's order.
    static QList<int> keys(const TFrm_XT_WarnList &list, const char *keyField)
    {
        QList<int> out;
        // Reads source rows in the grid's display order, after grouping and sorting, so keys
        // reflect what the clerk sees rather than the table's order.
        for (int r : list.grid()->gridModel()->arrangement().rows)
            out << list.FDM_Master1.value(r, QString::fromLatin1(keyField)).toInt();
        return out;
    }
    template <class W>
    static W *child(const TFrm_XT_WarnList &list, const char *name)
    {
        return list.findChild<W *>(QString::fromLatin1(name));
    }
    // Makes the data row showing this key current, as a click would.
    static void clickRow(TFrm_XT_WarnList &list, const char *keyField, int key)
    {
        // findRow gives a negative row when no row has this key, which fails the test here.
        const int row = list.FDM_Master1.findRow({QString::fromLatin1(keyField)}, {key});
        ASSERT_GE(row, 0);
        DataGrid *g = list.grid();
        const QModelIndex at = g->gridModel()->indexOfSourceRow(row, 1);
        // Clicking the viewport at the cell's centre goes through the grid's own mouse handling.
        // The assert confirms the click made that source row current.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(at).center());
        ASSERT_EQ(g->currentSourceRow(), row);
    }

    MessageBoxAnswerer recorder;
    // A reference into the recorder's list, so tests can compare it and clear it between steps.
    QStringList &boxes = recorder.texts();
};

} // namespace

TEST_F(ReminderList, EachKindShowsItsCaptionControlsAndRows)
{
    struct Case {
        int kind;
        const char *caption, *key;
        bool prefill, sidePanel, statusBox, footer;
        QList<int> rows;
    };
    // Rows are keyed by housechargeitemid for kind 5 and by houseid otherwise, each list in
    // display order.
    const Case cases[] = {
        {5, "收费提醒", "housechargeitemid", true, true, false, false, {11, 13, 14, 18}},
        {6, "合同提醒", "houseid", true, false, false, false, {4, 7, 1, 2}},
        {7, "生日提醒", "houseid", false, false, false, false, {2, 7, 1}},
        {8, "业主提醒", "houseid", true, true, true, true, {3, 1, 4}},
        {9, "押金余额", "houseid", false, false, false, true, {1, 2, 4, 7}},
    };
    for (const Case &c : cases) {
        auto list = open(c.kind);
        EXPECT_EQ(list->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(child<QToolButton>(*list, "SpeedButton3")->isVisible(), c.prefill) << c.kind;
        EXPECT_EQ(child<QFrame>(*list, "Panel18")->isVisible(), c.sidePanel) << c.kind;
        EXPECT_EQ(child<QComboBox>(*list, "Box_Chargestatus")->isVisible(), c.statusBox) << c.kind;
        EXPECT_EQ(list->grid()->isFooterVisible(), c.footer) << c.kind;
        EXPECT_EQ(keys(*list, c.key), c.rows) << c.kind; // charge items grouped by house: 11 | 13 14 | 18
        // Only lists with the side panel are checked for the date picker's starting value.
        if (c.sidePanel) {
            EXPECT_EQ(child<QDateEdit>(*list, "DateTimePicker1")->date(), QDate(2024, 12, 1));
        }
    }
}

TEST_F(ReminderList, ChargeItemsAreGroupedByHouseNumber)
{
    auto list = open(5);
    GridModel *m = list->grid()->gridModel();
    ASSERT_TRUE(m->isGrouped());
    // Charge items are grouped on by_houseno.
    EXPECT_EQ(m->groupColumn(), m->columnOfField(QStringLiteral("by_houseno")));
    QStringList groups;
    for (const GridGroup &g : m->arrangement().groups)
        groups << QStringLiteral("%1:%2").arg(g.key.toString()).arg(g.count);
    // Each group reads key:count, so A-102 holds the two charge items 13 and 14 seen in the first
    // test.
    EXPECT_EQ(groups, QStringList({"A-101:1", "A-102:2", "A-104:1"}));
    EXPECT_FALSE(m->hasGroupFooters());
}

TEST_F(ReminderList, DepositAndOwnerFootersTotalTheRows)
{
    auto deposits = open(9);
    GridModel *m = deposits->grid()->gridModel();
    // The footer of yjamt totals the rows; the total is a double, so it is compared within a
    // tolerance.
    EXPECT_NEAR(m->footerValue(m->columnOfField(QStringLiteral("yjamt"))).toDouble(), 1614.01, 1e-9);
    // Column 0's footer labels the row of totals.
    EXPECT_EQ(m->footerText(0), QStringLiteral("合计"));

    auto owners = open(8);
    m = owners->grid()->gridModel();
    EXPECT_NEAR(m->footerValue(m->columnOfField(QStringLiteral("yjamt"))).toDouble(), 500 + 1234.5, 1e-9);
}

TEST_F(ReminderList, ChargeQueryTakesThePickersDateAndRefreshKeepsIt)
{
    auto list = open(5);
    child<QDateEdit>(*list, "DateTimePicker1")->setDate(QDate(2024, 12, 1));
    // With the picker at 2024-12-01, 查询 (SpeedButton28) leaves only charge item 14.
    reload(*list, [&] { QTest::mouseClick(child<QPushButton>(*list, "SpeedButton28"), Qt::LeftButton); });
    EXPECT_EQ(keys(*list, "housechargeitemid"), QList<int>({14}));

    // a later date in the picker does nothing until 查询 …
    child<QDateEdit>(*list, "DateTimePicker1")->setDate(QDate(2025, 1, 7));
    // F5 reloads with the date the last query took, so the picker's later date does not apply yet.
    reload(*list, [&] { QTest::keyClick(list.get(), Qt::Key_F5); });
    EXPECT_EQ(keys(*list, "housechargeitemid"), QList<int>({14}));
    // … which takes it
    reload(*list, [&] { QTest::mouseClick(child<QPushButton>(*list, "SpeedButton28"), Qt::LeftButton); });
    QList<int> shown = keys(*list, "housechargeitemid");
    // Sorted because only the set of items matters here, not their grouped order.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, QList<int>({11, 13, 14, 18}));
}

TEST_F(ReminderList, OwnerQueryByPaymentStateAndDate)
{
    auto list = open(8);
    auto *status = child<QComboBox>(*list, "Box_Chargestatus");
    EXPECT_EQ(status->count(), 2);
    EXPECT_EQ(status->itemText(0), QStringLiteral("未收费"));
    EXPECT_EQ(status->itemText(1), QStringLiteral("已收费"));
    // Index 1 (已收费) shows houses 6, 2 and 7.
    status->setCurrentIndex(1);
    reload(*list, [&] { QTest::mouseClick(child<QPushButton>(*list, "SpeedButton28"), Qt::LeftButton); });
    EXPECT_EQ(keys(*list, "houseid"), QList<int>({6, 2, 7}));

    status->setCurrentIndex(0);
    child<QDateEdit>(*list, "DateTimePicker1")->setDate(QDate(2024, 11, 30));
    reload(*list, [&] { QTest::mouseClick(child<QPushButton>(*list, "SpeedButton28"), Qt::LeftButton); });
    EXPECT_EQ(keys(*list, "houseid"), QList<int>({3, 1})); // never paid, paid on 15 November
}

TEST_F(ReminderList, PrefillStoresTheCurrentRowAndOpensTheReceipt)
{
    struct Case {
        int kind;
        const char *key;
        int row;
        int *master;
        int *detail;
        int expectMaster, expectDetail;
    };
    const Case cases[] = {
        {5, "housechargeitemid", 14, &gChargeRemindHouseId, &gChargeRemindHouseChargeItemId, 2, 14},
        {6, "houseid", 7, &gContractRemindHouseIdMaster, &gContractRemindHouseIdDetail, 7, 7},
        {8, "houseid", 4, &gOwnerRemindHouseIdMaster, &gOwnerRemindHouseIdDetail, 4, 4},
    };
    for (const Case &c : cases) {
        auto list = open(c.kind);
        int opened = 0;
        // Replaced by a counter that also checks the master key was stored before the receipt
        // opens.
        list->OpenPrefilledReceipt = [&] {
            ++opened;
            EXPECT_EQ(*c.master, c.expectMaster) << "stored before the receipt opens";
        };
        clickRow(*list, c.key, c.row);
        QTest::mouseClick(child<QToolButton>(*list, "SpeedButton3"), Qt::LeftButton);
        EXPECT_EQ(opened, 1) << c.kind;
        EXPECT_EQ(*c.master, c.expectMaster) << c.kind;
        EXPECT_EQ(*c.detail, c.expectDetail) << c.kind;
        EXPECT_FALSE(list->isVisible()) << "the list closes";
        *c.master = *c.detail = 0;
    }
}

TEST_F(ReminderList, PrefillWithAnEmptyListDoesNothing)
{
    // Deleting every house leaves the contract list empty.
    fx.data().exec("delete from aa_house");
    auto list = open(6);
    ASSERT_EQ(list->FDM_Master1.rowCount(), 0);
    int opened = 0;
    list->OpenPrefilledReceipt = [&] { ++opened; };
    QTest::mouseClick(child<QToolButton>(*list, "SpeedButton3"), Qt::LeftButton);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(gContractRemindHouseIdMaster, 0);
    // With no row there is nothing to store, so the list stays open.
    EXPECT_TRUE(list->isVisible());
}

TEST_F(ReminderList, ReminderSmsNeedsItsRightAndRows)
{
    int calls = 0;
    int kindSeen = 0;
    std::vector<int> rowsSeen;
    RegisterReminderSmsWindow([&](QWidget *owner, DataGrid *grid, MemTable *table, int kind) {
        ++calls;
        kindSeen = kind;
        rowsSeen = grid->selectedSourceRows();
        EXPECT_NE(owner, nullptr);
        EXPECT_GT(table->rowCount(), 0);
    });
    auto list = open(7);
    auto *send = child<QToolButton>(*list, "SpeedButton1");

    OperatorInfo clerk;
    clerk.id = 2;
    clerk.name = QStringLiteral("收费员");
    // A clerk with this rights string is refused: one box with the reason, and the hook is never
    // called.
    clerk.rights = QStringLiteral("0101002-0101602");
    PublishOperator(clerk);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                                       "发送短信中添加【新增】权限！"));
    EXPECT_EQ(calls, 0);

    // With 0101603 the hook runs once, with kind 7 and the ticked rows 0 and 2, and no new box
    // appears.
    clerk.rights = QStringLiteral("0101603");
    PublishOperator(clerk);
    list->grid()->setTicked(0, true);
    list->grid()->setTicked(2, true);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(kindSeen, 7);
    EXPECT_EQ(rowsSeen, std::vector<int>({0, 2}));
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(ReminderList, ReminderSmsOnAnEmptyListOrWithoutTheWindow)
{
    auto list = open(7);
    QTest::mouseClick(child<QToolButton>(*list, "SpeedButton1"), Qt::LeftButton);
    // With no hook registered, the button only tells the clerk the feature is not installed.
    EXPECT_EQ(boxes, QStringList({QStringLiteral("该功能尚未安装！")}));

    boxes.clear();
    int calls = 0;
    RegisterReminderSmsWindow([&](QWidget *, DataGrid *, MemTable *, int) { ++calls; });
    // Clearing every birthday empties the birthday list, so the button then neither calls the hook
    // nor shows a box.
    fx.data().exec("update aa_house set birthday=null");
    reload(*list, [&] { list->onRefresh(); });
    ASSERT_EQ(list->FDM_Master1.rowCount(), 0);
    QTest::mouseClick(child<QToolButton>(*list, "SpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ReminderList, GridMenuOffersRefreshAndLayout)
{
    auto list = open(6);
    QStringList items;
    for (QAction *a : list->gridMenu()->actions())
        items << a->text() + u'|' + a->shortcut().toString();
    EXPECT_EQ(items, QStringList({QStringLiteral("刷新|F5"), QStringLiteral("表格列配置|")}));
    fx.data().exec("update aa_house set useflag=1 where houseid=4");
    // After house 4's useflag is set to 1, the 刷新 item's reload leaves house 4 out.
    reload(*list, [&] { list->gridMenu()->actions()[0]->trigger(); });
    EXPECT_EQ(keys(*list, "houseid"), QList<int>({7, 1, 2}));
}

TEST_F(ReminderList, TheOperatorsOwnLayoutAndItsRestoreThroughTheLayoutEditor)
{
    const QString grid = QStringLiteral("押金余额提醒明细");
    // Stores operator 1's own two-column layout for this grid, which the deposit list takes on
    // opening.
    AddOperatorLayoutRow(1, grid, {1, true, QStringLiteral("房号"), 80, QStringLiteral("门牌号"), "tablecode"});
    AddOperatorLayoutRow(1, grid, {2, true, QStringLiteral("押金"), 90, QStringLiteral("押金余额"), "yjamt", 4,
                                   "#.####", true, 5});
    auto list = open(9);
    EXPECT_EQ(captions(*list), QStringList({"房号", "押金"}));

    // 表格列配置 → 恢复默认列配置: the list takes the default layout again
    bool restored = false;
    // The editor is modal, so this handler drives it once it opens. It waits for the editor's
    // load, answers Yes to the coming question, presses SpeedButton7 and waits for the editor to
    // reload.
    auto editor = WhenModalOpens<TFrm_Clt_GridCfg>([&](TFrm_Clt_GridCfg *dialog) {
        QTRY_VERIFY_WITH_TIMEOUT(dialog->FDM_Master1.isActive() && !dialog->isBusy(), 10000);
        recorder.setAnswer(MessageBoxAnswerer::Answer::Yes);
        QSignalSpy reloaded(dialog, &TFrm_Clt_GridCfg::loadFinished);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("SpeedButton7")), Qt::LeftButton);
        restored = reloaded.wait(10000);
        dialog->close();
    });
    reload(*list, [&] { list->gridMenu()->actions()[1]->trigger(); });
    EXPECT_TRUE(restored);
    // After the editor closes, the list reloads with the default eight columns, starting with 门牌号.
    EXPECT_EQ(captions(*list).size(), 8);
    EXPECT_EQ(captions(*list).value(0), QStringLiteral("门牌号"));
    EXPECT_EQ(keys(*list, "houseid"), QList<int>({1, 2, 4, 7}));
}

TEST_F(ReminderList, ExportWritesTheListUnderItsCaption)
{
    auto list = open(6);
    QTemporaryDir out;
    QString suggested;
    // Records the suggested name, picks the third export filter, points the dialog at the
    // temporary folder and accepts under the caption's name.
    auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
        suggested = QFileInfo(d->selectedFiles().value(0)).fileName();
        d->selectNameFilter(ExportNameFilters().at(2)); // comma-separated text
        d->setDirectory(out.path());
        SelectInFileDialog(d, QStringLiteral("合同提醒"));
        static_cast<QDialog *>(d)->accept();
    });
    QTest::mouseClick(child<QToolButton>(*list, "SpeedButton2"), Qt::LeftButton);
    // a worker writes the file and puts it in place whole
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(out.filePath(QStringLiteral("合同提醒.txt"))); }));
    // The suggested name is the caption followed by an underscore and more text.
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("合同提醒_"))) << suggested.toStdString();
    QFile f(out.filePath(QStringLiteral("合同提醒.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("合同到期日期")));
    for (const char *house : {"A-104", "A-106", "A-101", "A-102"})
        EXPECT_TRUE(text.contains(QLatin1String(house))) << house;
    // A-103 is the one house missing from the contract list, so the file must not contain it.
    EXPECT_FALSE(text.contains(QStringLiteral("A-103")));
}

TEST_F(ReminderList, EscapeClosesTheList)
{
    auto list = open(9);
    // Escape closes the list and hides it.
    QTest::keyClick(list.get(), Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
}

// Pictures of the grouped charge list and the owner list with its footer:
// build/screenshots/reminderlist_5.png and _8.png.
TEST_F(ReminderList, Screenshots)
{
    // PROPFEE_BINARY_DIR comes from the build, and the folder is created if it is missing.
    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    for (int kind : {5, 8}) {
        auto list = open(kind);
        // Lets pending events run before the window is grabbed.
        QTest::qWait(30);
        ASSERT_TRUE(list->grab().toImage().save(out + QStringLiteral("/reminderlist_%1.png").arg(kind)));
    }
}
