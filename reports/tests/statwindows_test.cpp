// The three statistics windows through the main window's commands, on a
// fixture whose receipts fall in the current month: default lists, 统计
// after a house and a staff pick, grouping, 收拢/展开, F5, export with and
// without its right, and screenshots.
#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "reports/ui/frm_ss_saledetail1.h"
#include "reports/ui/frm_ss_saledetail2.h"
#include "reports/ui/frm_ss_saletotal1.h"
#include "reports/ui/salecolumns.h"
#include "reports/ui/statconditionspanel.h"
#include "reports/ui/reportwindows.h"
#include "statfixture.h"
#include "shell/dialogs/radiogroup.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridmodel.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kAdminName = QStringLiteral("管理员");

// Each test gets a fresh fixture database filled with today's receipts, an administrator operator,
// a registry holding the report windows, and a shown main window whose start-up load has finished.
class StatWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        fill();
        PublishTestOperator(1, kAdminName, true);
        ResetWindowRegistry();
        RegisterReportWindows(); // as the start-up does
        main = std::make_unique<TFrm_Main>();
        main->services().loadSystemSettings = [] { return true; };
        // A fixed size for the main window keeps the layout, and the screenshots taken of it, the
        // same from run to run.
        main->resize(1280, 760);
        // The spy is created before show(), so a startupLoadFinished signal emitted while the
        // window is shown is still caught.
        QSignalSpy started(main.get(), &TFrm_Main::startupLoadFinished);
        main->show();
        ASSERT_TRUE(started.wait(10000));
    }
    void TearDown() override
    {
        // The main window and its subwindows are destroyed first, then the registry and operator
        // are reset for the next test.
        main.reset();
        ResetWindowRegistry();
        PublishOperator(OperatorInfo{});
    }

    void fill() { StatFixture::fillToday(fx); }

    // Runs the command and takes the MDI area's current subwindow. The result is null when there
    // is no subwindow or its widget is not a W; otherwise it waits for the first load to finish.
    template <class W> W *open(const char *command)
    {
        main->RunCommand(QString::fromLatin1(command));
        QMdiSubWindow *sub = main->mdiArea()->currentSubWindow();
        auto *w = sub ? qobject_cast<W *>(sub->widget()) : nullptr;
        if (w)
            waitLoaded(w);
        return w;
    }
    static void waitLoaded(StatListWindow *w)
    {
        // The spy is made before the idle check, so a loadFinished emitted just after the check is
        // still counted. A window that is already idle with an active dataset returns at once.
        QSignalSpy loaded(w, &StatListWindow::loadFinished);
        if (!w->isBusy() && w->FDM_Master1.isActive())
            return;
        ASSERT_TRUE(loaded.wait(10000));
        // After the signal, this also waits for the busy flag to clear before the test reads the
        // grid.
        ASSERT_TRUE(WaitFor([w] { return !w->isBusy(); }));
    }
    // Runs one step that starts a load, such as a click, F5 or a checkbox toggle. The spy is
    // attached before the step, so a load that finishes during the step itself is not missed.
    static void load(StatListWindow *w, const std::function<void()> &step)
    {
        QSignalSpy loaded(w, &StatListWindow::loadFinished);
        step();
        ASSERT_TRUE(loaded.wait(10000));
        ASSERT_TRUE(WaitFor([w] { return !w->isBusy(); }));
    }
    // The rows as shown: group rows "[key]", data rows by the field.
    static QStringList shown(StatListWindow *w, const char *field)
    {
        QStringList out;
        GridModel *m = w->grid()->gridModel();
        size_t group = 0;
        for (int g = 0; g < m->rowCount(); ++g) {
            const QModelIndex gi = m->index(g, 0);
            if (m->rowKind(gi) != GridModel::GroupRow) {
                out << value(w, m->sourceRow(gi), field);
                continue;
            }
            out << u'[' + m->arrangement().groups[group++].key.toString() + u']';
            for (int r = 0; r < m->rowCount(gi); ++r)
                if (m->rowKind(m->index(r, 0, gi)) == GridModel::DataRow)
                    out << value(w, m->sourceRow(m->index(r, 0, gi)), field);
        }
        return out;
    }
    static QString value(StatListWindow *w, int sourceRow, const char *field)
    {
        // A row with no source row prints "?", so it shows as a mismatch in the expected list
        // instead of reading outside the dataset.
        return sourceRow < 0 ? QStringLiteral("?") : w->FDM_Master1.value(sourceRow, QString::fromLatin1(field)).toString();
    }
    template <class T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    // Picks the row holding `text` in the two-column lookup of `box`.
    static void pick(PopupEditBox *box, TFrm_AA_TwoQuery *frame, const QString &text)
    {
        // Down opens the lookup popup. The search text is typed only after the first load ends and
        // Return is pressed only after the filtered load ends, so it picks from the filtered rows.
        QTest::keyClick(box, Qt::Key_Down);
        ASSERT_TRUE(box->isPopupVisible());
        ASSERT_TRUE(WaitFor([frame] { return !frame->isLoading(); }));
        auto *search = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        TypeText(search, text);
        ASSERT_TRUE(WaitFor([frame] { return !frame->isLoading(); }));
        QTest::keyClick(search, Qt::Key_Return);
    }
    static void screenshot(QWidget *w, const QString &name)
    {
        // grab() renders the widget itself, not the screen, so the picture does not depend on what
        // else is on the desktop.
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        EXPECT_TRUE(w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + name));
    }

    FixtureDb fx;
    std::unique_ptr<TFrm_Main> main;
    // Answers Yes to every message box and records its text. Tests clear it and then compare
    // texts() to check which messages appeared.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
};

} // namespace

TEST_F(StatWindows, DetailListsTheMonthGroupedAndFiltersByHouseAndStaff)
{
    auto *w = open<TFrm_SS_SaleDetail1>("B_Y_BillMxTj");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("单据明细统计"));
    EXPECT_EQ(child<QLabel>(w, "LB_Msg")->text(), QStringLiteral("收费编号统计"));
    // today's valid receipts, grouped by charge code, by receipt number within
    EXPECT_EQ(shown(w, "saledetailid"), (QStringList{"[01]", "11", "21", "[02]", "12"}));
    // m and g are reused through the whole test, because each later load refills the same grid
    // model.
    DataGrid *g = w->grid();
    GridModel *m = g->gridModel();
    EXPECT_TRUE(g->isExpanded(m->index(0, 0)));
    // The footer of the amt column holds the total over the lines shown, here 330 for the three
    // valid lines.
    EXPECT_EQ(m->footerText(m->columnOfField(QStringLiteral("amt"))), QStringLiteral("330"));
    EXPECT_EQ(m->footerText(0), QStringLiteral("合计"));
    screenshot(main.get(), QStringLiteral("stat-detail-grouped.png"));

    // 收拢 and 展开
    w->onCollapseAll();
    // After 收拢, both top-level group rows are collapsed. After 展开, row 1 is checked again, because
    // it was collapsed a moment before.
    EXPECT_FALSE(g->isExpanded(m->index(0, 0)));
    EXPECT_FALSE(g->isExpanded(m->index(1, 0)));
    w->onExpandAll();
    EXPECT_TRUE(g->isExpanded(m->index(1, 0)));

    // a house pick (ticked) and 统计: the house's lines only
    StatConditionsPanel *panel = w->panel();
    auto *house = child<PopupEditBox>(panel, "Box_House");
    // The lookup is searched by the owner's name, yet the box takes the house number, A-101, and
    // Edit_Company takes the owner.
    pick(house, panel->twoQuery(), QStringLiteral("张三"));
    EXPECT_EQ(house->text(), QStringLiteral("A-101"));
    EXPECT_EQ(child<QLineEdit>(panel, "Edit_Company")->text(), QStringLiteral("张三"));
    EXPECT_FALSE(child<QCheckBox>(panel, "CheckBox3")->isChecked()); // the owner is filled, not ticked
    // Ticking CheckBox13 is what makes the picked house a condition of the next 统计.
    child<QCheckBox>(panel, "CheckBox13")->setChecked(true);
    load(w, [&] { QTest::mouseClick(child<QPushButton>(panel, "SpeedButton3"), Qt::LeftButton); });
    EXPECT_EQ(shown(w, "saledetailid"), (QStringList{"[01]", "11", "[02]", "12"}));

    // a staff pick as well, grouped by 收款人
    child<QCheckBox>(panel, "CheckBox13")->setChecked(false);
    auto *payee = child<PopupEditBox>(panel, "Box_SKR");
    pick(payee, panel->twoQuery(), QStringLiteral("刘"));
    EXPECT_EQ(payee->text(), QStringLiteral("刘收款"));
    child<QCheckBox>(panel, "CheckBox12")->setChecked(true);
    // Item 6 groups by payee, as the 收款人统计 label checked below shows.
    child<RadioGroup>(panel, "RadioGroup1")->setItemIndex(6);
    load(w, [&] { QTest::mouseClick(child<QPushButton>(panel, "SpeedButton3"), Qt::LeftButton); });
    EXPECT_EQ(shown(w, "saledetailid"), (QStringList{"[刘收款]", "11", "12"}));
    EXPECT_EQ(child<QLabel>(w, "LB_Msg")->text(), QStringLiteral("收款人统计"));

    // another statistic and F5: the title follows, the grouping stays
    child<RadioGroup>(panel, "RadioGroup1")->setItemIndex(2);
    // F5 on the grid reloads the data. The label follows the newly selected item 2, but the groups
    // stay by payee, because the grouping comes from the last 统计.
    load(w, [&] { QTest::keyClick(g, Qt::Key_F5); });
    EXPECT_EQ(child<QLabel>(w, "LB_Msg")->text(), QStringLiteral("门牌号统计"));
    EXPECT_EQ(shown(w, "saledetailid"), (QStringList{"[刘收款]", "11", "12"}));

    // 分组小计 off: a flat list with "合计" under the first column
    load(w, [&] { child<QCheckBox>(w, "CheckBox23")->click(); });
    EXPECT_FALSE(g->isGrouped());
    EXPECT_EQ(shown(w, "saledetailid"), (QStringList{"11", "12"}));
    EXPECT_EQ(m->footerText(0), QStringLiteral("合计"));

    // 全清 and 统计: every line, valid and void
    QTest::mouseClick(child<QPushButton>(panel, "SpeedButton27"), Qt::LeftButton);
    load(w, [&] { QTest::mouseClick(child<QPushButton>(panel, "SpeedButton3"), Qt::LeftButton); });
    EXPECT_EQ(w->FDM_Master1.rowCount(), 5);
    const int voided = w->FDM_Master1.findRow({QStringLiteral("saledetailid")}, {31});
    const int state = m->columnOfField(QStringLiteral("billstate"));
    // The void line is found by its id in the dataset and mapped through indexOfSourceRow to its
    // row in the view, so grouping and sorting cannot move the check onto another line.
    EXPECT_EQ(m->index(g->gridModel()->indexOfSourceRow(voided).row(), state).data().toString(),
              QStringLiteral("已作废"));
    // No message box may have appeared anywhere in this test; on failure, the joined texts show
    // which ones did.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

TEST_F(StatWindows, DetailShowsTheReceiptStatusPictures)
{
    // the operator's layout shows the state, the print count and the charge
    // kind, all three as image combos
    fx.data().exec("insert into aa_stafflvcfg(staffid,gridname,m_colno,m_showflag,m_colcaption,m_colwidth,s_truecolname,"
                   "d_colproperties) values (1,'单据统计明细',1,1,'单据编号',90,'billcode',0),"
                   "(1,'单据统计明细',2,1,'单据状态',90,'billstate',3),(1,'单据统计明细',3,1,'打印状态',90,'printqty',3),"
                   "(1,'单据统计明细',4,1,'收费类型',100,'by_chargeflag',3),(1,'单据统计明细',5,1,'金额',80,'amt',4)");
    // The window is opened after the layout rows are inserted, so it builds its grid columns from
    // this operator's configuration.
    auto *w = open<TFrm_SS_SaleDetail1>("B_Y_BillMxTj");
    ASSERT_NE(w, nullptr);
    StatConditionsPanel *panel = w->panel();
    QTest::mouseClick(child<QPushButton>(panel, "SpeedButton27"), Qt::LeftButton); // 全清: the void receipt too
    load(w, [&] { QTest::mouseClick(child<QPushButton>(panel, "SpeedButton3"), Qt::LeftButton); });
    ASSERT_EQ(w->FDM_Master1.rowCount(), 5);

    // The reference pictures are rendered at 16 pixels, the same size the cell icons are rendered
    // at below, so their images can be compared pixel for pixel.
    const QImage voidMark = VoidMarkIcon().pixmap(16).toImage();
    const QImage printer = NotPrintedIcon().pixmap(16).toImage();
    struct Case {
        int line;
        const char *field;
        const char *text;
        const QImage *picture; // nullptr: none
    };
    const Case cases[] = {
        {31, "billstate", "已作废", &voidMark}, {11, "billstate", "", nullptr},   // valid: an empty cell
        {21, "printqty", "待打印", &printer},   {11, "printqty", "", nullptr},    // printed once
        {31, "printqty", "", nullptr},          {11, "by_chargeflag", "周期性收费", nullptr},
        {12, "by_chargeflag", "计量性收费", nullptr},                              // names of the kinds kept
    };
    GridModel *m = w->grid()->gridModel();
    for (const Case &c : cases) {
        const int source = w->FDM_Master1.findRow({QStringLiteral("saledetailid")}, {c.line});
        ASSERT_GE(source, 0) << c.line;
        const int column = m->columnOfField(QString::fromLatin1(c.field));
        ASSERT_GE(column, 0) << c.field;
        const QModelIndex cell = m->indexOfSourceRow(source, column);
        EXPECT_EQ(cell.data().toString(), QString::fromUtf8(c.text)) << c.line << ' ' << c.field;
        const QVariant picture = cell.data(Qt::DecorationRole);
        // A case with no picture expects no DecorationRole data at all, meaning an invalid
        // QVariant, not an empty icon.
        if (!c.picture) {
            EXPECT_FALSE(picture.isValid()) << c.line << ' ' << c.field;
            continue;
        }
        ASSERT_TRUE(picture.canConvert<QIcon>()) << c.line << ' ' << c.field;
        EXPECT_EQ(picture.value<QIcon>().pixmap(16).toImage(), *c.picture) << c.line << ' ' << c.field;
    }
    screenshot(main.get(), QStringLiteral("stat-detail-status-pictures.png"));
}

TEST_F(StatWindows, ExportNeedsItsRight)
{
    struct Case {
        const char *command;
        const char *right;
        const char *place;
    };
    // Each case gives a window's command, the right code that allows its export, and the place
    // name used both in the refusal message and as the export file name.
    const Case cases[] = {{"B_Y_BillMxTj", "0101306", "单据明细统计"},
                          {"B_Y_BillHzTj", "0101406", "单据汇总统计"},
                          {"B_Y_Yzqfmxtj", "0102406", "业主欠费明细统计"}};
    QTemporaryDir out;
    for (const Case &c : cases) {
        const QString place = QString::fromUtf8(c.place);
        // browsing allowed, export not
        PublishTestOperator(2, QStringLiteral("李四"), false,
                            QStringLiteral("0101302-0101402-0102402"));
        // The operator is republished at the start of each case with browse rights only, so the
        // first click on 导出 in every window is refused.
        auto *w = open<StatListWindow>(c.command);
        ASSERT_NE(w, nullptr) << c.command;
        boxes.clear();
        QTest::mouseClick(child<QToolButton>(w, "SpeedButton2"), Qt::LeftButton);
        // Exactly one message is expected, naming the window's place in the 员工资料 path.
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->") +
                                             place + QStringLiteral("中添加【导出】权限！")});
        // with the right: the list is written under the window's caption
        PublishTestOperator(2, QStringLiteral("李四"), false, QString::fromLatin1(c.right));
        boxes.clear();
        QString proposed;
        // The save dialog is answered with the temporary folder, the place name and the third
        // export filter, and the proposed name is recorded. The answerer is kept in dialog until
        // the click below has used it.
        auto dialog = AnswerFileDialog(out.path(), place, ExportNameFilters().at(2), &proposed);
        QTest::mouseClick(child<QToolButton>(w, "SpeedButton2"), Qt::LeftButton);
        EXPECT_TRUE(proposed.startsWith(place + u'_')) << proposed.toStdString();
        // a worker writes the file and puts it in place whole
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(out.filePath(place + QStringLiteral(".txt"))); }))
            << c.command;
        // Closing the window lets the next case's open() find the new window as the current
        // subwindow.
        w->close();
    }
}

TEST_F(StatWindows, TotalsByDimensionAndMonth)
{
    auto *w = open<TFrm_SS_SaleTotal1>("B_Y_BillHzTj");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(child<QLabel>(w, "LB_Msg")->text(), QStringLiteral("门牌号统计"));
    // Both lists come from the same load, so they pair up in order: A-101 with 130 and A-102 with
    // 200.
    EXPECT_EQ(shown(w, "by_name"), (QStringList{"A-101", "A-102"}));
    EXPECT_EQ(shown(w, "by_totalamt"), (QStringList{"130", "200"}));
    GridModel *m = w->grid()->gridModel();
    // columnOfField returns -1 for a field the grid has no column for.
    EXPECT_EQ(m->columnOfField(QStringLiteral("by_date")), -1); // not split: no month column
    EXPECT_EQ(m->footerText(m->columnOfField(QStringLiteral("by_name"))), QStringLiteral("合计"));

    // another dimension and F5: totals by it, with the condition of before
    StatConditionsPanel *panel = w->panel();
    child<RadioGroup>(panel, "RadioGroup1")->setItemIndex(4); // 收款人统计
    // onRefresh is the handler behind F5. It keeps the condition from the last 统计 but takes the
    // newly selected dimension.
    load(w, [&] { w->onRefresh(); });
    EXPECT_EQ(child<QLabel>(w, "LB_Msg")->text(), QStringLiteral("收款人统计"));
    EXPECT_EQ(shown(w, "by_name"), (QStringList{"刘收款", "赵收款"}));

    // 全清, split by month: newest month first, each group expanded
    child<RadioGroup>(panel, "RadioGroup1")->setItemIndex(0);
    QTest::mouseClick(child<QPushButton>(panel, "SpeedButton27"), Qt::LeftButton);
    load(w, [&] { QTest::mouseClick(child<QPushButton>(panel, "SpeedButton3"), Qt::LeftButton); });
    load(w, [&] { child<QCheckBox>(w, "CheckBox23")->click(); });
    EXPECT_EQ(child<QLabel>(w, "LB_Msg")->text(), QStringLiteral("门牌号统计【按年月分组小计】"));
    const QDate today = QDate::currentDate();
    const QString thisMonth = today.toString(QStringLiteral("yyyy-MM"));
    // Last month is the first of this month minus one day. For a day in January, that falls in
    // December of the year before, so the year is carried correctly.
    const QString lastMonth = QDate(today.year(), today.month(), 1).addDays(-1).toString(QStringLiteral("yyyy-MM"));
    EXPECT_EQ(shown(w, "by_totalamt"),
              (QStringList{u'[' + thisMonth + u']', "180", "200", u'[' + lastMonth + u']', "70"}));
    // Row 1 is under the first group; it is a data row there, so it being expanded shows the
    // groups open with their rows in view.
    EXPECT_TRUE(w->grid()->isExpanded(m->index(1, 0)));
    screenshot(main.get(), QStringLiteral("stat-totals-by-month.png"));
}

TEST_F(StatWindows, TotalsDetailButtonStaysHiddenAndDoesNothing)
{
    auto *w = open<TFrm_SS_SaleTotal1>("B_Y_BillHzTj");
    ASSERT_NE(w, nullptr);
    auto *detail = child<QToolButton>(w, "SpeedButton1");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QStringLiteral("明细"));
    EXPECT_TRUE(child<QToolButton>(w, "SpeedButton2")->isVisible());
    EXPECT_FALSE(detail->isVisible());
    // Toggling 分组小计 rebuilds the layout and reloads, which is where a hidden button could
    // reappear.
    load(w, [&] { child<QCheckBox>(w, "CheckBox23")->click(); }); // a new layout and load
    EXPECT_FALSE(detail->isVisible());

    // pressed anyway: no load, no message, the list as it was
    const QStringList before = shown(w, "by_totalamt");
    // The spy is attached and the message texts are cleared before the click, so anything the
    // button starts is counted. processEvents then lets any queued work run before the checks.
    QSignalSpy loaded(w, &StatListWindow::loadFinished);
    boxes.clear();
    detail->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isBusy());
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(shown(w, "by_totalamt"), before);
}

TEST_F(StatWindows, ArrearsByDateAndFilters)
{
    auto *w = open<TFrm_SS_SaleDetail2>("B_Y_Yzqfmxtj");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("业主欠费明细统计"));
    // paid up to yesterday (101) and eleven days ago (103); 102 is paid up to
    // today, 104's house is stopped
    EXPECT_EQ(shown(w, "housechargeitemid"), (QStringList{"101", "103"}));
    // The label stays empty until a 统计 is run, unlike the other two windows.
    EXPECT_TRUE(child<QLabel>(w, "LB_Msg")->text().isEmpty());

    // a house pick and 统计, grouped by house number
    auto *house = child<PopupEditBox>(w, "Box_House");
    // Here the conditions sit on the window itself rather than on a separate panel, so the lookup
    // frame comes from the window.
    pick(house, w->twoQuery(), QStringLiteral("张三"));
    EXPECT_EQ(house->text(), QStringLiteral("A-101"));
    child<QCheckBox>(w, "CheckBox6")->setChecked(true);
    child<RadioGroup>(w, "RadioGroup1")->setItemIndex(2);
    // setChecked does not start a load here; the grouping takes effect with the 统计 click inside
    // load().
    child<QCheckBox>(w, "CheckBox23")->setChecked(true);
    load(w, [&] { QTest::mouseClick(child<QPushButton>(w, "SpeedButton3"), Qt::LeftButton); });
    EXPECT_EQ(child<QLabel>(w, "LB_Msg")->text(), QStringLiteral("门牌号分组统计"));
    EXPECT_EQ(shown(w, "housechargeitemid"), (QStringList{"[A-101]", "101"}));

    // a later date and F5: the filter of the last 统计 stays
    child<QDateEdit>(w, "DateTimePicker1")->setDate(QDate::currentDate().addDays(1));
    load(w, [&] { w->onRefresh(); });
    EXPECT_EQ(shown(w, "housechargeitemid"), (QStringList{"[A-101]", "101", "102"}));

    // 全清 leaves the date ticked
    QTest::mouseClick(child<QPushButton>(w, "SpeedButton27"), Qt::LeftButton);
    // After 全清 only the date stays ticked, so the next 统计 covers both houses: 103 under A-102
    // appears, and the stopped house's 104 is still left out.
    EXPECT_TRUE(child<QCheckBox>(w, "CheckBox1")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "CheckBox6")->isChecked());
    load(w, [&] { QTest::mouseClick(child<QPushButton>(w, "SpeedButton3"), Qt::LeftButton); });
    EXPECT_EQ(shown(w, "housechargeitemid"), (QStringList{"[A-101]", "101", "102", "[A-102]", "103"}));
    screenshot(main.get(), QStringLiteral("stat-arrears-grouped.png"));
}

TEST(StatArrearsCells, RedHousesAndDatesGreyZeros)
{
    struct Case {
        const char *field;
        QVariant value;
        QColor color;
        bool bold;
    };
    // An invalid QColor() means no colour is set. Zeros turn grey only in startqty, endqty and
    // price, whether the value is a double or an int; zero qty and amt keep the default colour,
    // and an empty house number is neither red nor bold.
    const Case cases[] = {
        {"by_houseno", QStringLiteral("A-101"), Qt::red, true},  {"by_houseno", QString(), QColor(), false},
        {"by_newchargedate", QStringLiteral("2026-03-01"), Qt::red, true},
        {"startqty", 0.0, Qt::gray, false},  {"endqty", 0, Qt::gray, false},
        {"price", 0.0, Qt::gray, false},     {"price", 2.5, QColor(), false},
        {"qty", 0.0, QColor(), false},       {"amt", 0.0, QColor(), false},
        {"by_housename", QStringLiteral("张三"), QColor(), false},
    };
    for (const Case &c : cases) {
        const CellLook look = ArrearsCellLook(QString::fromLatin1(c.field), c.value);
        EXPECT_EQ(look.color, c.color) << c.field;
        EXPECT_EQ(look.bold, c.bold) << c.field;
    }
}
