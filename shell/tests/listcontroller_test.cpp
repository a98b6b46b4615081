// The list base on a small house list: paging, search and filter, keeping
// the place, a failing load, closing during a load, delete with refusals,
// rights and the editor hooks.
#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/dialogs/waitloading.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/window/listcontroller.h"
#include "shell/window/pagerbar.h"
#include "layoutfixture.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The grid name given to the setup and used for the fixture's default layout rows. The two must
// match, or the grid would not get the three captions that the first test checks.
const QString kGrid = QStringLiteral("测试业主目录");

// A list window as a form would make it: the standard controls by name.
class HouseList : public QWidget {
public:
    // Each control gets the object name the tests later pass to findChild, such as SpBtAdd,
    // SpBtEdit and SpBtDelete. The grid and pager are also reachable through the fields below.
    HouseList()
    {
        auto *top = new QVBoxLayout(this);
        auto *bar = new QHBoxLayout;
        box = add<QComboBox>(bar, "ComboBox1");
        edit = add<QLineEdit>(bar, "Edit1");
        for (const char *name : {"SpeedButton3", "SpBtAdd", "SpBtEdit", "SpBtDelete", "SpBtClose"})
            add<QToolButton>(bar, name)->setText(QString::fromLatin1(name));
        top->addLayout(bar);
        grid = new DataGrid(this);
        grid->setObjectName(QStringLiteral("cxGrid1"));
        top->addWidget(grid);
        pager = new PagerBar(this);
        top->addWidget(pager);
        resize(900, 600);
    }
    // Cancels the list's workers and waits for them before the fields and child widgets are
    // destroyed. The closing test deletes a window while its first load is still running and
    // relies on this wait.
    ~HouseList() override { list.workers().cancelAndWait(); }

    // Builds a fresh ListSetup for each test; tests may change a part, such as the columns, before
    // handing it to open(). The lambdas capture this window, so the setup must only be used with
    // the window that made it.
    ListSetup setup()
    {
        ListSetup s;
        s.gridName = kGrid;
        // The join's alias b is what both the filter's b.levelcode and the by_housetype column
        // refer to. The sort on tablecode is what makes page 1 start at H001.
        s.select = {QStringLiteral("aa_house a"),
                    QStringLiteral("a.houseid"),
                    {{QStringLiteral("b"), QStringLiteral("left join aa_housetype b on a.housetypeid=b.housetypeid")}},
                    QStringLiteral("a.*,b.levelcode,b.name as by_housetype"),
                    QStringLiteral("a.tablecode asc")};
        // The order of the modes matters. Index 1 searches tablecode only, and index 2 (flagged
        // true, with no columns) shows every row; the search test selects the modes by these
        // indices.
        s.searchModes = {{QStringLiteral("模糊查询"), {"a.tablecode", "a.name", "a.namecode"}},
                         {QStringLiteral("按门牌号查询"), {"a.tablecode"}},
                         {QStringLiteral("显示全部"), {}, true}};
        // Read at each load, so changing category before a search takes effect. An empty category
        // adds no condition. For example, "01" becomes the one parameter "01%", matching type
        // levels 01 and 0101, which covers houses 1 to 40.
        s.filter = [this] {
            return category.isEmpty() ? SqlCondition()
                                      : SqlCondition(QStringLiteral("b.levelcode like ?"), {category + u'%'});
        };
        s.rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->业主目录"), QStringLiteral("01008"));
        s.deleteTable = QStringLiteral("aa_house");
        // Records the flag of each editor call: false for edit or double click, true for add. This
        // lets the rights test see which commands got through.
        s.openEditor = [this](bool adding) { editors << adding; };
        return s;
    }

    // Parents each new widget to the window so it is freed with it, names it for findChild, and
    // places it in the given row.
    template <class W>
    W *add(QHBoxLayout *row, const char *name)
    {
        auto *w = new W(this);
        w->setObjectName(QString::fromLatin1(name));
        row->addWidget(w);
        return w;
    }

    // Declared before list on purpose: members are built in declaration order, and list takes a
    // reference to this table in its constructor.
    MemTable FDM_Master1;
    ListController list{this, FDM_Master1};
    QComboBox *box = nullptr;
    QLineEdit *edit = nullptr;
    DataGrid *grid = nullptr;
    PagerBar *pager = nullptr;
    // The prefix of the house-type level code used by the filter; empty means no filter.
    QString category;
    QList<bool> editors;
};

class ListControllerTest : public ::testing::Test {
protected:
    // Three house types: level codes 01, 0101 (under 01) and 02. House 7's name contains a quote
    // for the search test. A page size of 30 splits the 75 houses into pages of 30, 30 and 15.
    // Each test starts logged in as an administrator, so no command is refused.
    void SetUp() override
    {
        SqlConnection db = fx.data();
        SqlTransaction tx(db);
        db.exec("insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values"
                "(1,'一期',-1,'01','01'),(2,'一期一栋',1,'0101','0101'),(3,'二期',-1,'02','02')");
        // 75 houses: 2.5 pages of 30; H001-H040 in 一期一栋, the rest in 二期
        for (int i = 1; i <= 75; ++i)
            db.exec("insert into aa_house(houseid,tablecode,name,namecode,housetypeid,useflag) values(?,?,?,?,?,0)",
                    {i, QStringLiteral("H%1").arg(i, 3, 10, QChar(u'0')),
                     i == 7 ? QStringLiteral("O'Brien") : QStringLiteral("业主%1").arg(i), QStringLiteral("YZ"),
                     i <= 40 ? 2 : 3});
        tx.commit();
        // Three visible default columns, in this order, give the grid the captions the first test
        // compares against.
        AddDefaultLayoutRow(kGrid, {1, true, QStringLiteral("门牌号"), 90, QStringLiteral("门牌号"), "tablecode"});
        AddDefaultLayoutRow(kGrid, {2, true, QStringLiteral("业主名称"), 90, QStringLiteral("业主名称"), "name"});
        AddDefaultLayoutRow(kGrid, {3, true, QStringLiteral("类别"), 90, QStringLiteral("类别"), "by_housetype"});
        // The settings are kept so that TearDown can put back the page size replaced here.
        previous_ = CurrentSettings();
        SystemSettings s = previous_;
        s.pageSize = 30;
        ReplaceSettings(s);
        logIn(true, {});
    }
    // The operator and logged-in flag are globals. They are cleared so that the next test starts
    // logged out, with the old settings back.
    void TearDown() override
    {
        ReplaceSettings(previous_);
        PublishOperator({});
        gLoggedIn = false;
    }
    static void logIn(bool admin, const QString &rights) { PublishTestOperator(1, QStringLiteral("张三"), admin, rights); }

    // Shows the window (its first page loads) and waits.
    void open(HouseList &w, ListSetup setup)
    {
        // setUp must come before show, because showing the window starts the first load. The spy
        // is created before show so the signal cannot be missed.
        w.list.setUp(std::move(setup));
        QSignalSpy loaded(&w.list, &ListController::loadFinished);
        w.show();
        ASSERT_TRUE(loaded.wait(10000));
        // Waits for the signal and then for isBusy to clear, so the checks that follow see an idle
        // controller.
        ASSERT_TRUE(WaitFor([&] { return !w.list.isBusy(); }));
    }
    // Runs a step that loads and waits for the load.
    static void load(HouseList &w, const std::function<void()> &step)
    {
        QSignalSpy loaded(&w.list, &ListController::loadFinished);
        step();
        ASSERT_TRUE(loaded.wait(10000));
        ASSERT_TRUE(WaitFor([&] { return !w.list.isBusy(); }));
    }
    // Walks the grid's arrangement, so the result is in display order after any sort. Each source
    // row is mapped back to its table code.
    static QStringList codes(const HouseList &w)
    {
        QStringList out;
        for (int r : w.grid->gridModel()->arrangement().rows)
            out << w.FDM_Master1.value(r, u"tablecode").toString();
        return out;
    }
    // Joins the pager's three panels (total, pages, current) with single spaces, as the expected
    // strings are written.
    static QString panels(const HouseList &w)
    {
        return w.pager->panelText(0) + u' ' + w.pager->panelText(1) + u' ' + w.pager->panelText(2);
    }
    // One character per button in the order first, prior, next, last, all; '1' means enabled. For
    // example, page 1 of 3 gives "00111".
    static std::string buttons(const HouseList &w)
    {
        const PagerButtons b = w.pager->buttons();
        std::string s;
        for (bool on : {b.first, b.prior, b.next, b.last, b.all})
            s += on ? '1' : '0';
        return s;
    }
    static void click(HouseList &w, PageAction a) { QTest::mouseClick(w.pager->button(a), Qt::LeftButton); }

    FixtureDb fx;
    MessageBoxAnswerer boxes;
    SystemSettings previous_;
};

// Starts on page 1 of 3 (75 houses at 30 per page), with focus and the current row on the first
// grid row.
TEST_F(ListControllerTest, PagesWithTheFiveButtonsAndTheCounts)
{
    HouseList w;
    open(w, w.setup());
    QStringList captions;
    for (const GridColumn &c : w.grid->columns())
        captions << c.caption;
    EXPECT_EQ(captions, QStringList({"门牌号", "业主名称", "类别"}));
    EXPECT_EQ(panels(w), QStringLiteral("总记录：75 总页数：3 当前页：1"));
    EXPECT_EQ(buttons(w), "00111");
    ASSERT_EQ(codes(w).size(), 30);
    EXPECT_EQ(codes(w).first(), QStringLiteral("H001"));
    EXPECT_EQ(w.FDM_Master1.value(0, u"by_housetype").toString(), QStringLiteral("一期一栋")); // the join came along
    EXPECT_TRUE(w.grid->hasFocus());
    EXPECT_EQ(w.grid->currentSourceRow(), 0);
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/listcontroller_page1.png"));

    // Page 2 holds rows 31 to 60, so it starts at H031, and every button is enabled.
    load(w, [&] { click(w, PageAction::Next); });
    EXPECT_EQ(codes(w).first(), QStringLiteral("H031"));
    EXPECT_EQ(panels(w), QStringLiteral("总记录：75 总页数：3 当前页：2"));
    EXPECT_EQ(buttons(w), "11111");

    // The last page holds 75 − 60 = 15 rows, H061 to H075. Next and last are disabled; all stays
    // enabled.
    load(w, [&] { click(w, PageAction::Last); });
    EXPECT_EQ(codes(w), QStringList({"H061", "H062", "H063", "H064", "H065", "H066", "H067", "H068", "H069", "H070",
                                     "H071", "H072", "H073", "H074", "H075"}));
    EXPECT_EQ(buttons(w), "11001");

    load(w, [&] { click(w, PageAction::Prior); });
    EXPECT_EQ(codes(w).first(), QStringLiteral("H031"));

    // All loads the 75 rows as a single page. The pager then reports one page and disables all
    // five buttons.
    load(w, [&] { click(w, PageAction::All); });
    EXPECT_EQ(codes(w).size(), 75);
    EXPECT_EQ(panels(w), QStringLiteral("总记录：75 总页数：1 当前页：1"));
    EXPECT_EQ(buttons(w), "00000");
    load(w, [&] { QTest::keyClick(w.grid, Qt::Key_F5); }); // 刷新 repeats 全部
    EXPECT_EQ(codes(w).size(), 75);
    EXPECT_EQ(buttons(w), "00000");

    // A new search leaves all-rows mode and returns to paged loading from page 1.
    load(w, [&] { w.list.search(); }); // a new search: page 1 again
    EXPECT_EQ(panels(w), QStringLiteral("总记录：75 总页数：3 当前页：1"));
    EXPECT_EQ(buttons(w), "00111");
}

TEST_F(ListControllerTest, SearchAndFilterStartAgainOnPageOne)
{
    HouseList w;
    open(w, w.setup());
    load(w, [&] { click(w, PageAction::Next); });

    // The lower-case text still matches H070 to H075: six rows on a single page.
    w.edit->setText(QStringLiteral("h07"));
    load(w, [&] { QTest::keyClick(w.edit, Qt::Key_Return); });
    EXPECT_EQ(codes(w), QStringList({"H070", "H071", "H072", "H073", "H074", "H075"})); // any case
    EXPECT_EQ(panels(w), QStringLiteral("总记录：6 总页数：1 当前页：1"));
    EXPECT_EQ(buttons(w), "00000");

    // Only house 7 matches, so the quote reaches the query as part of the value.
    w.edit->setText(QStringLiteral("O'Brien")); // a quote is searched for as it is
    load(w, [&] { w.list.search(); });
    EXPECT_EQ(codes(w), QStringList{"H007"});

    // Mode 1 searches tablecode only, within the category 01 houses (H001 to H040). "H03" then
    // matches H030 to H039, ten rows. The filter and the search each add one parameter.
    w.category = QStringLiteral("01"); // 一期 with its sub-categories, and the search
    w.box->setCurrentIndex(1);
    w.edit->setText(QStringLiteral("H03"));
    load(w, [&] { w.list.search(); });
    EXPECT_EQ(codes(w).size(), 10);
    EXPECT_EQ(w.list.loadCondition().params.size(), 2);

    // 显示全部 in the box drops the search; 查询 with it and a text does nothing
    load(w, [&] {
        w.box->setCurrentIndex(2);
        emit w.box->activated(2);
    });
    EXPECT_EQ(panels(w), QStringLiteral("总记录：40 总页数：2 当前页：1"));
    // In show-all mode, search() with text in the box starts no load and emits nothing.
    QSignalSpy loads(&w.list, &ListController::loadFinished);
    w.list.search();
    EXPECT_FALSE(w.list.isBusy());
    EXPECT_EQ(loads.count(), 0);

    // choosing another mode only moves to the search box
    w.box->setFocus();
    emit w.box->activated(0);
    EXPECT_TRUE(w.edit->hasFocus());
    EXPECT_FALSE(w.list.isBusy());
}

TEST_F(ListControllerTest, RefreshKeepsThePageAndAReloadKeepsSortAndRow)
{
    HouseList w;
    open(w, w.setup());
    load(w, [&] { click(w, PageAction::Next); });
    // Sorts by the second column (the name), descending, so the test can check that the next
    // reload keeps the sort.
    w.grid->sortByColumn(1, Qt::DescendingOrder);
    // House 40 lies on page 2 (rows 31 to 60). Its name is then changed behind the grid's back.
    const int row = w.FDM_Master1.findRow({QStringLiteral("houseid")}, {40});
    w.grid->setCurrentSourceRow(row);
    fx.data().exec("update aa_house set name='改过的名字' where houseid=40");

    // Keeps the page, the sort and the current row's key. The row shows the new name, so it was
    // read again.
    load(w, [&] { w.list.reloadKeepingPlace(); });
    EXPECT_EQ(panels(w), QStringLiteral("总记录：75 总页数：3 当前页：2"));
    EXPECT_EQ(w.grid->gridModel()->sortColumn(), 1);
    EXPECT_EQ(w.grid->gridModel()->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(w.list.currentKey().toInt(), 40);
    EXPECT_EQ(w.FDM_Master1.value(w.grid->currentSourceRow(), u"name").toString(), QStringLiteral("改过的名字"));

    // Refresh keeps page 2 but drops the grid sort (column −1) and moves the current row back to
    // the top, H031.
    load(w, [&] { w.list.refresh(); }); // 刷新: the page stays; the order is the statement's again
    EXPECT_EQ(panels(w), QStringLiteral("总记录：75 总页数：3 当前页：2"));
    EXPECT_EQ(w.grid->gridModel()->sortColumn(), -1);
    EXPECT_EQ(w.grid->currentSourceRow(), 0);
    EXPECT_EQ(codes(w).first(), QStringLiteral("H031"));

    // 刷新 after 下一页 on a page whose rows went elsewhere: the page number
    // comes down to the page count
    load(w, [&] { click(w, PageAction::Next); });
    // Page 3 was shown; deleting houses 61 to 75 leaves 60, which is two pages. The refresh finds
    // no rows at the old offset, the current page becomes 2, and the grid stays empty.
    fx.data().exec("delete from aa_house where houseid>60");
    load(w, [&] { w.list.refresh(); });
    EXPECT_TRUE(codes(w).isEmpty());
    EXPECT_EQ(panels(w), QStringLiteral("总记录：60 总页数：2 当前页：2"));
    EXPECT_EQ(buttons(w), "11001");
}

TEST_F(ListControllerTest, AFailingLoadIsShownAndLoggedAndTheWindowStaysUsable)
{
    HouseList w;
    ListSetup s = w.setup();
    // A column that does not exist makes the row query fail. The panels show the count query had
    // already succeeded.
    s.select.columns = QStringLiteral("a.*,b.nosuchcolumn");
    open(w, s);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("加载数据失败！\r\n"))) << boxes.texts()[0].toStdString();
    EXPECT_TRUE(boxes.texts()[0].contains(QStringLiteral("nosuchcolumn")));
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[A_10000]")));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 0);
    EXPECT_EQ(panels(w), QStringLiteral("总记录：75 总页数：3 当前页：1")); // counted before the rows failed
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(SharedWaitWindow().isVisible());
}

// While the next page loads, the window is disabled. Closing it re-enables the window, hides the
// shared wait window, and drops the load: loadFinished never comes and page 1 stays.
TEST_F(ListControllerTest, ClosingDuringALoadDropsItAndFreesTheWindow)
{
    HouseList w;
    open(w, w.setup());
    QSignalSpy loads(&w.list, &ListController::loadFinished);
    click(w, PageAction::Next); // the load starts; the window closes before it is back
    EXPECT_FALSE(w.isEnabled());
    w.close();
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    ASSERT_TRUE(WaitFor([&] { return !w.list.isBusy(); }));
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(codes(w).first(), QStringLiteral("H001")); // page 2 never came
    EXPECT_TRUE(boxes.texts().isEmpty());

    // Deleting the window while its first load runs goes through the destructor's wait on the
    // workers.
    auto *gone = new HouseList;
    gone->list.setUp(gone->setup());
    gone->show(); // layout load running
    delete gone;  // waits for its worker; nothing reaches the deleted window
    SUCCEED();
}

TEST_F(ListControllerTest, DeleteAsksAndListsTheRowsItCouldNotDelete)
{
    // A sale row referring to house 2 makes its delete refused. Rows 0 to 2 (houses 1 to 3) are
    // then ticked.
    fx.data().exec("insert into ss_sale(saleid,houseid,billcode) values(1,2,'SK001')");
    HouseList w;
    open(w, w.setup());
    for (int row : {0, 1, 2})
        w.grid->setTicked(row, true);

    // Answering no to the question deletes nothing, and all 30 rows stay.
    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    w.list.deleteSelected();
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
    EXPECT_EQ(w.FDM_Master1.rowCount(), 30);

    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    QString listed;
    // Captures the refusal dialog's text and closes it, so the modal loop returns and the wait
    // below can finish.
    auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
        listed = d->text();
        d->close();
    });
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtDelete")), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w.list.isBusy() && !listed.isEmpty(); }));
    // Houses 1 and 3 are gone and house 2 stays, so the grid now starts H002, H004. The total
    // drops from 75 to 73 without a reload.
    EXPECT_EQ(codes(w).mid(0, 2), QStringList({"H002", "H004"}));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 28);
    EXPECT_TRUE(listed.startsWith(QStringLiteral("序号2："))) << listed.toStdString();
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_house where houseid in (1,2,3)").toInt(), 1);
    // not reloaded; the two deleted are counted no longer
    EXPECT_EQ(panels(w), QStringLiteral("总记录：73 总页数：3 当前页：1"));
}

TEST_F(ListControllerTest, RightsGuardTheCommandsAndTheEditorHooksRun)
{
    // A non-administrator with two rights of the module. Add, delete and export are each refused
    // with the message naming the module path and the right.
    logIn(false, QStringLiteral("0100802-0100804"));
    HouseList w;
    open(w, w.setup());
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->业主目录中添加【%1】权限！");
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
    w.list.deleteSelected();
    w.list.exportGrid();
    EXPECT_EQ(boxes.texts(), QStringList({refusal.arg(QStringLiteral("新增")), refusal.arg(QStringLiteral("删除")),
                                          refusal.arg(QStringLiteral("导出"))}));
    const QPoint cell = w.grid->visualRect(w.grid->gridModel()->indexOfSourceRow(3, 1)).center();
    // A real double click is preceded by a click, which makes row 3 current. Both the double click
    // and SpBtEdit reach the editor hook with false.
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, cell); // a double click follows a click
    QTest::mouseDClick(w.grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtEdit")), Qt::LeftButton);
    EXPECT_EQ(w.editors, QList<bool>({false, false}));

    // After logging in as administrator, the same add button reaches the editor with true.
    logIn(true, {});
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
    EXPECT_EQ(w.editors, QList<bool>({false, false, true}));

    // Separators are skipped; each item is written as text|shortcut, with an empty shortcut where
    // there is none.
    QStringList items;
    for (QAction *a : w.list.gridMenu()->actions())
        if (!a->isSeparator())
            items << a->text() + u'|' + a->shortcut().toString();
    EXPECT_EQ(items, QStringList({"刷新|F5", "导出数据|", "表格列配置|"}));
}

// A clicked row is a selected row: with no row ticked the current row is
// what the list's actions on "the selected rows" take; ticks win; with no
// current row, nothing.
TEST_F(ListControllerTest, AClickedRowIsTheSelectionWhenNoneIsTicked)
{
    // For each case, the ticks are reset, the given rows are ticked, and then a row is clicked or
    // the current index is cleared. Both batchTargets and selectedSourceRows are compared.
    HouseList w;
    open(w, w.setup());
    const struct {
        const char *name;
        std::vector<int> ticked;
        int current; // -1: none
        QStringList targets; // the last selected first
    } cases[] = {
        {"clicked, none ticked", {}, 2, {"H003"}},
        {"ticked rows win over the clicked one", {0, 4}, 2, {"H005", "H001"}},
        {"no current row, none ticked", {}, -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w.grid->setAllTicked(false);
        for (int row : c.ticked)
            w.grid->setTicked(row, true);
        if (c.current >= 0)
            QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                              w.grid->visualRect(w.grid->gridModel()->indexOfSourceRow(c.current, 1)).center());
        else
            w.grid->setCurrentIndex({});
        QStringList targets;
        for (const ListController::RowTarget &t : w.list.batchTargets())
            targets << w.FDM_Master1.value(w.FDM_Master1.findRow({"houseid"}, {t.key}), u"tablecode").toString();
        EXPECT_EQ(targets, c.targets);
        QStringList selected;
        for (int row : w.grid->selectedSourceRows())
            selected.prepend(w.FDM_Master1.value(row, u"tablecode").toString());
        EXPECT_EQ(selected, c.targets);
    }

    // 删除 of the clicked row deletes it; no current row: the question, nothing deleted
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    w.grid->setAllTicked(false);
    // With no ticks, the clicked row 3 (H004) is deleted: 29 rows remain. With the current index
    // cleared, delete asks but removes nothing, and the database keeps 74 rows.
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                      w.grid->visualRect(w.grid->gridModel()->indexOfSourceRow(3, 1)).center());
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtDelete")), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w.list.isBusy(); }));
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_house where tablecode='H004'").toInt(), 0);
    EXPECT_EQ(w.FDM_Master1.rowCount(), 29);
    w.grid->setCurrentIndex({});
    w.list.deleteSelected();
    ASSERT_TRUE(WaitFor([&] { return !w.list.isBusy(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 29);
    EXPECT_EQ(fx.data().scalar("select count(*) from aa_house").toInt(), 74);
}

// 总记录 follows the rows the list shows after its 新增 (the editor copies
// the saved rows in without a reload); 总页数 is at least the page shown.
TEST_F(ListControllerTest, TheRecordCountFollowsTheRowsTheEditorAdds)
{
    // Category "99" matches no type, so the list starts empty, and one save gives 1/1/1. A full
    // list plus two is 77 rows, still three pages. Category 02 is houses 41 to 75, 35 rows; 36 is
    // still two pages.
    const struct {
        const char *name;
        QString category; // the tree's filter
        int added;
        QString counts;
    } cases[] = {
        {"an empty list, one saved", QStringLiteral("99"), 1, QStringLiteral("总记录：1 总页数：1 当前页：1")},
        {"a full list, two saved (保存新增)", QString(), 2, QStringLiteral("总记录：77 总页数：3 当前页：1")},
        {"35 houses on two pages, one saved", QStringLiteral("02"), 1, QStringLiteral("总记录：36 总页数：2 当前页：1")},
        {"the editor cancelled", QString(), 0, QStringLiteral("总记录：75 总页数：3 当前页：1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HouseList w;
        w.category = c.category;
        ListSetup s = w.setup();
        // The editor hook appends rows straight into the table, with keys from 1000, and triggers
        // no load. The counts must follow the table alone.
        s.openEditor = [&w, added = c.added](bool) {
            for (int i = 0; i < added; ++i) {
                w.FDM_Master1.append();
                w.FDM_Master1.setFieldValue(u"houseid", 1000 + i);
                w.FDM_Master1.post();
            }
        };
        open(w, std::move(s));
        QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
        EXPECT_EQ(panels(w), c.counts);
    }
}

// Work other than a load behind the list's busy window (re-reading one row,
// a batch change) leaves the current row where it was.
TEST_F(ListControllerTest, WorkBehindTheBusyWindowKeepsTheCurrentRow)
{
    // A trivial job run through the list's workers with the loading text must leave the current
    // row on 5. Only a load moves it to the top.
    HouseList w;
    open(w, w.setup());
    EXPECT_EQ(w.grid->currentSourceRow(), 0); // a load puts it on the first row
    w.grid->setCurrentSourceRow(5);
    bool done = false;
    w.list.workers().run<int>(gWaitTextLoading, [] { return 1; }, [&done](const int &) { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done && !w.list.isBusy(); }));
    EXPECT_EQ(w.grid->currentSourceRow(), 5);
}

} // namespace
