// The charge-item list driven through its widgets on a fixture database,
// and the ways the program opens it and its editor.
#include "charging/ui/chargingwindows.h"
#include "charging/ui/frm_clt_chargeitemedit1.h"
#include "charging/ui/frm_clt_chargeitemlist.h"
#include "chargeitemfixture.h"
#include "shell/dialogs/gridcfgdialog.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/tree/categorytree.h"
#include "shell/window/pagerbar.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The list, shown and loaded.
class ItemList {
public:
    // Sizes, shows and activates the window so that key and mouse events reach it. It then waits
    // for the first load of the list and for the category tree to hold at least one top-level
    // node, and every test starts from that state.
    ItemList()
    {
        w.resize(1100, 620);
        w.show();
        QApplication::setActiveWindow(&w);
        idle();
        WaitFor([this] { return tree()->topLevelItemCount() > 0; });
    }
    // Waits until the window is no longer busy and its master table is open. The helpers and tests
    // here ignore the result of WaitFor, so a timeout shows up only as a later failed expectation.
    bool idle() { return WaitFor([this] { return !w.isBusy() && w.FDM_Master1.isActive(); }); }
    // Finds a child of the window by object name and type, with QToolButton as the default because
    // the command buttons are tool buttons; a wrong name or type gives null.
    template <class T = QToolButton> T *get(const char *name) { return w.findChild<T *>(QString::fromLatin1(name)); }
    QTreeWidget *tree() { return get<QTreeWidget>("TreeView1"); }
    DataGrid *grid() { return get<DataGrid>("cxGrid1"); }
    // The pager is found by type alone, taking the first PagerBar child.
    PagerBar *pager() { return w.findChild<PagerBar *>(); }
    // Clicks a named tool button and waits for any load it starts, so the table is settled before
    // the next check.
    void click(const char *name)
    {
        QTest::mouseClick(get(name), Qt::LeftButton);
        idle();
    }
    // Presses one pager button and waits for the page it loads.
    void page(PageAction a)
    {
        QTest::mouseClick(pager()->button(a), Qt::LeftButton);
        idle();
    }
    // Joins the first three panel texts with spaces, for example "总记录：61 总页数：3 当前页：1", so one
    // comparison covers the total, the page count and the current page.
    QString panels() { return pager()->panelText(0) + u' ' + pager()->panelText(1) + u' ' + pager()->panelText(2); }
    // 首页 上一页 下一页 尾页 全部 as "1" enabled / "0" disabled
    QString buttons()
    {
        QString s;
        // On the first of three pages this gives "00111": 首页 and 上一页 are off and the rest are on.
        for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
            s += pager()->button(a)->isEnabled() ? u'1' : u'0';
        return s;
    }
    // Expands the whole tree so that nested categories get a visible rectangle, takes the first
    // exact match at any depth and clicks its centre so the tree's own click handling runs. The
    // ASSERT returns only from this helper, not from the test.
    void clickNode(const QString &name)
    {
        tree()->expandAll();
        QTreeWidgetItem *node = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(node, nullptr) << name.toStdString();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(node).center());
        idle();
    }
    void radio(const char *name)
    {
        QTest::mouseClick(get<QRadioButton>(name), Qt::LeftButton);
        idle();
    }
    // Chooses the search mode by its index in ComboBox1, types the text afresh and presses Return
    // to start the search; mode 0 is 模糊查询 and mode 4 is 显示全部.
    void search(int mode, const QString &text)
    {
        get<QComboBox>("ComboBox1")->setCurrentIndex(mode);
        auto *edit = get<QLineEdit>("Edit1");
        edit->clear();
        TypeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        idle();
    }
    // Names of the rows loaded in the master table, in table order; while the list is paged this
    // is only the current page.
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < w.FDM_Master1.rowCount(); ++r)
            out << w.FDM_Master1.value(r, QStringLiteral("name")).toString();
        return out;
    }
    int rows() { return w.FDM_Master1.rowCount(); }

    // The window under test, held by value and destroyed with the helper.
    TFrm_Clt_ChargeitemList w;
};

using ChargeItemListTest = ChargeItemFixture;

// 61 items are in use and a page holds 30, so there are ceil(61/30) = 3 pages of 30, 30 and 1
// rows. Page 3 holds only 物业费61, and page 2 starts at 物业费31.
TEST_F(ChargeItemListTest, PagesFollowThePagerTable)
{
    ItemList l;
    EXPECT_EQ(l.get<QComboBox>("ComboBox1")->currentText(), QStringLiteral("模糊查询"));
    EXPECT_EQ(l.get<QComboBox>("ComboBox1")->count(), 5);
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：61 总页数：3 当前页：1"));
    EXPECT_EQ(l.buttons(), QStringLiteral("00111"));
    EXPECT_EQ(l.rows(), 30);
    l.page(PageAction::Next);
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：61 总页数：3 当前页：2"));
    EXPECT_EQ(l.buttons(), QStringLiteral("11111"));
    l.page(PageAction::Last);
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：61 总页数：3 当前页：3"));
    // On the last page 下一页 and 尾页 go off while 全部 stays on.
    EXPECT_EQ(l.buttons(), QStringLiteral("11001"));
    EXPECT_EQ(l.names(), QStringList{QStringLiteral("物业费61")});
    l.page(PageAction::Prior);
    EXPECT_EQ(l.buttons(), QStringLiteral("11111"));
    EXPECT_EQ(l.names().value(0), QStringLiteral("物业费31"));
    l.page(PageAction::First);
    EXPECT_EQ(l.buttons(), QStringLiteral("00111"));
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：61 总页数：3 当前页：1"));

    // 全部 loads all 61 rows at once and then disables every pager button, 全部 itself included.
    l.page(PageAction::All);
    EXPECT_EQ(l.rows(), 61);
    EXPECT_EQ(l.buttons(), QStringLiteral("00000"));
    // 刷新 (F5) loads every row again
    db.data().exec(QStringLiteral("update aa_chargeitem set useflag=0 where chargeitemid=62"));
    QTest::keyClick(l.grid(), Qt::Key_F5);
    l.idle();
    EXPECT_EQ(l.rows(), 62);
    EXPECT_EQ(l.buttons(), QStringLiteral("00000"));
    // a filter change goes back to pages
    l.radio("RadioButton2");
    EXPECT_EQ(l.rows(), 30);
    EXPECT_EQ(l.buttons(), QStringLiteral("00111"));
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：62 总页数：3 当前页：1"));
}

// A search that matches nothing reports 0 pages yet current page 1, and a category of 10 items
// fits on one page. In both cases all five pager buttons are off, 全部 as well.
TEST_F(ChargeItemListTest, NoRowsAndASinglePageDisableEveryPageButton)
{
    ItemList l;
    l.search(0, QStringLiteral("没有这一项"));
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：0 总页数：0 当前页：1"));
    EXPECT_EQ(l.buttons(), QStringLiteral("00000"));
    l.clickNode(QStringLiteral("水电能耗"));
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：10 总页数：1 当前页：1"));
    EXPECT_EQ(l.buttons(), QStringLiteral("00000"));
}

// Each case runs one search mode over items whose code, name or remark holds a single quote, so
// the quote must match as a character. Mode 1 finds "Q'0" in the code Q'01 but finds no "O'Brien",
// and mode 3 finds texts only in the remark.
TEST_F(ChargeItemListTest, EachSearchModeFindsQuotedTextsLiterally)
{
    item(QStringLiteral("Q'01"), QStringLiteral("O'Brien管理费"), 0, 0, QStringLiteral("按'月'收"));
    item(QStringLiteral("Q02"), QStringLiteral("停车费"), 0, 0, QStringLiteral("含O'Brien车位"));
    ItemList l;
    struct Case {
        int mode;
        const char16_t *text;
        QStringList names;
    };
    const Case cases[] = {
        {0, u"O'Brien", {QStringLiteral("O'Brien管理费"), QStringLiteral("停车费")}},
        {1, u"Q'0", {QStringLiteral("O'Brien管理费")}},
        {1, u"O'Brien", {}},
        {2, u"'Brien管", {QStringLiteral("O'Brien管理费")}},
        {3, u"'月'", {QStringLiteral("O'Brien管理费")}},
        {3, u"O'Brien", {QStringLiteral("停车费")}},
        {0, u"SF06", {QStringLiteral("物业费60"), QStringLiteral("物业费61")}},
    };
    // "SF06" under mode 0 lists only 物业费60 and 物业费61, because 62 and 63 are stopped and the
    // default filter leaves them out.
    for (const Case &c : cases) {
        l.search(c.mode, QString::fromUtf16(c.text));
        EXPECT_EQ(l.names(), c.names) << c.mode << " " << QString::fromUtf16(c.text).toStdString();
    }
    // 显示全部 with a text: 查询 loads nothing; choosing it reloads without a search
    l.search(4, QStringLiteral("停车"));
    EXPECT_EQ(l.names(), (QStringList{QStringLiteral("物业费60"), QStringLiteral("物业费61")}));
    auto *combo = l.get<QComboBox>("ComboBox1");
    combo->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it itself. The reload ignores the text and shows the 61 items in use plus the two
    // added here: 63 rows in 3 pages.
    emit combo->activated(4); // chosen by the operator
    l.idle();
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：63 总页数：3 当前页：1"));
}

// "物业费0" matches 物业费01 to 物业费09, which gives 9 rows. After that, 住宅 with its sub-category gives
// 30, 高层住宅 alone gives 20, 停用 gives the stopped 62 and 63, and 全部 gives 20 + 2 = 22.
TEST_F(ChargeItemListTest, CategoriesAndUseFlagsFilterTheList)
{
    ItemList l;
    l.search(0, QStringLiteral("物业费0"));
    EXPECT_EQ(l.rows(), 9);
    // a category drops the search and takes its sub-categories along
    l.clickNode(QStringLiteral("住宅"));
    EXPECT_EQ(l.get<QLineEdit>("Edit1")->text(), QStringLiteral("物业费0")); // the text stays, unused
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：30 总页数：1 当前页：1"));
    l.clickNode(QStringLiteral("高层住宅"));
    EXPECT_EQ(l.rows(), 20);
    l.radio("RadioButton3"); // 停用
    EXPECT_EQ(l.names(), (QStringList{QStringLiteral("物业费62"), QStringLiteral("物业费63")}));
    l.radio("RadioButton1"); // 全部
    EXPECT_EQ(l.rows(), 22);
    // The 全部 node with the 全部 radio lists all 63 items; back on 正常 the two stopped ones drop out,
    // leaving 61.
    l.clickNode(QStringLiteral("全部"));
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：63 总页数：3 当前页：1"));
    l.radio("RadioButton2"); // 正常
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：61 总页数：3 当前页：1"));
    // the tree's menu reads the categories again
    category(QStringLiteral("车位"), QStringLiteral("03"), -1);
    l.w.treeMenu()->findChild<QAction *>(QStringLiteral("MenuItem13"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return l.tree()->topLevelItem(0)->childCount() == 3; }));
}

// A house-charge row points at item 2, so of the ticked rows 0 to 2 (物业费01 to 物业费03) only 01 and
// 03 are deleted. 02 is reported by its place, 序号2.
TEST_F(ChargeItemListTest, DeletingKeepsTheItemsInUse)
{
    db.data().exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid) values(1,1,2)"));
    ItemList l;
    for (int row : {0, 1, 2})
        l.grid()->setTicked(row, true);
    QString listed;
    auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
        listed = d->text();
        d->close();
    });
    // boxes.run returns the texts of the message boxes shown while it runs, and the first is the
    // delete question. The wait ends only once the window is idle and the report dialog has been
    // read.
    EXPECT_EQ(boxes.run([&] {
        QTest::mouseClick(l.get("SpBtDelete"), Qt::LeftButton);
        WaitFor([&] { return !l.w.isBusy() && !listed.isEmpty(); });
    }).value(0),
              QStringLiteral("是否确定删除？"));
    EXPECT_EQ(listed.trimmed(), QStringLiteral("序号2：该收费项目已被业主固定收费项目引用，不能删除！"));
    // The deleted rows leave the grid, so 物业费02 and 物业费04 now head page 1.
    EXPECT_EQ(l.names().mid(0, 2), (QStringList{QStringLiteral("物业费02"), QStringLiteral("物业费04")}));
    // 63 - 2 = 61 items remain in the database, and the list's 59 rows make ceil(59/30) = 2 pages.
    EXPECT_EQ(items(), 61);
    // not reloaded; the two items deleted are counted no longer
    EXPECT_EQ(l.panels(), QStringLiteral("总记录：59 总页数：2 当前页：1"));
}

TEST_F(ChargeItemListTest, EachCommandNeedsItsRight)
{
    // With only 0100602, each of 新增, 修改, 删除 and 导出 shows a refusal that names its right and does
    // nothing else, so all 63 items stay.
    logIn(QStringLiteral("0100602"));
    ItemList l;
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->收费项目中添加【%1】权限！");
    const QStringList shown = boxes.run([&] {
        l.click("SpBtAdd");
        l.click("SpBtEdit");
        l.click("SpBtDelete");
        l.w.list().exportAction()->trigger();
    });
    EXPECT_EQ(shown, (QStringList{refusal.arg(QStringLiteral("新增")), refusal.arg(QStringLiteral("修改")),
                                  refusal.arg(QStringLiteral("删除")), refusal.arg(QStringLiteral("导出"))}));
    EXPECT_EQ(items(), 63);
    // The grid menu still lists its commands under these rights; the refusal comes only when a
    // command runs.
    QStringList menu;
    for (QAction *a : l.w.list().gridMenu()->actions())
        if (!a->isSeparator())
            menu << a->text();
    EXPECT_EQ(menu, (QStringList{QStringLiteral("刷新"), QStringLiteral("批量更新"), QStringLiteral("导出数据"),
                                 QStringLiteral("表格列配置")}));
}

// Export writes only the loaded page: 物业费30 ends page 1 and 物业费31 is on page 2.
TEST_F(ChargeItemListTest, ExportWritesTheShownRows)
{
    ItemList l;
    QTemporaryDir dir;
    // The watcher chooses the third name filter, the temporary directory and the name 收费项目, then
    // accepts the dialog.
    auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
        d->selectNameFilter(ExportNameFilters().at(2)); // text
        d->setDirectory(dir.path());
        SelectInFileDialog(d, QStringLiteral("收费项目"));
        static_cast<QDialog *>(d)->accept();
    });
    boxes.run([&] { l.w.list().exportAction()->trigger(); });
    // a worker writes the file and puts it in place whole
    EXPECT_TRUE(boxes.waitUntil([&] { return QFile::exists(dir.filePath(QStringLiteral("收费项目.txt"))); }));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(dir.filePath(files.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("物业费30"))) << text.left(200).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("物业费31")));
}

// In the layout editor the price row is found by s_truecolname, m_showflag is cleared and posted,
// and BitBtn1 saves the change; afterwards the grid has no price column.
TEST_F(ChargeItemListTest, TheLayoutEditorRebuildsTheColumnsAndReloads)
{
    ItemList l;
    EXPECT_GE(l.grid()->columnOfField(QStringLiteral("price")), 0);
    auto dialog = WhenModalOpens<TFrm_Clt_GridCfg>([&](TFrm_Clt_GridCfg *d) {
        WaitFor([d] { return !d->isBusy() && d->FDM_Master1.isActive(); });
        MemTable &rows = d->FDM_Master1;
        rows.setRecNo(rows.findRow({QStringLiteral("s_truecolname")}, {QStringLiteral("price")}));
        rows.edit();
        rows.setFieldValue(QStringLiteral("m_showflag"), false);
        rows.post();
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        WaitFor([d] { return !d->isBusy(); });
        d->close();
    });
    // This rename is made before the layout is edited and reaches the list only through a reload,
    // so the new name in row 0 shows that the list was reloaded.
    db.data().exec(QStringLiteral("update aa_chargeitem set name='改过的名称' where chargeitemid=1"));
    boxes.run([&] { l.w.list().layoutAction()->trigger(); });
    l.idle();
    EXPECT_LT(l.grid()->columnOfField(QStringLiteral("price")), 0);
    EXPECT_EQ(l.names().value(0), QStringLiteral("改过的名称"));
}

// watch builds a modal watcher that records the editor's default type, edit flag and name. With
// save set it renames the item and saves and closes; otherwise it just closes. Each watcher lives
// only in its own block.
TEST_F(ChargeItemListTest, AddAndEditOpenTheEditorOnTheList)
{
    ItemList l;
    int typeId = -1, flag = -1;
    QString typeName, name;
    const auto watch = [&](bool save) {
        return WhenModalOpens<TFrm_Clt_ChargeitemEdit1>([&, save](TFrm_Clt_ChargeitemEdit1 *e) {
            WaitFor([e] { return !e->isBusy(); });
            typeId = e->DefaultTypeId;
            typeName = e->DefaultTypeName;
            flag = e->EditFlag;
            auto *edit1 = e->findChild<QLineEdit *>(QStringLiteral("Edit1"));
            name = edit1->text();
            if (save) {
                edit1->setText(QStringLiteral("物业费(改)"));
                e->SaveCloseClick();
            } else {
                e->close();
            }
        });
    };
    // 新增 under 住宅 opens the editor in add mode (flag 0) with 住宅 as the default type; under 全部 the
    // default type id is 0.
    l.clickNode(QStringLiteral("住宅"));
    {
        auto w = watch(false);
        l.click("SpBtAdd");
    }
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(typeId, zz);
    EXPECT_EQ(typeName, QStringLiteral("住宅"));
    l.clickNode(QStringLiteral("全部"));
    {
        auto w = watch(false);
        l.click("SpBtAdd");
    }
    EXPECT_EQ(typeId, 0);
    // a double click edits the row; the saved row replaces it without a reload
    const QPoint cell = l.grid()->visualRect(l.grid()->gridModel()->indexOfSourceRow(2, 1)).center();
    {
        auto w = watch(true);
        QTest::mouseClick(l.grid()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(l.grid()->viewport(), Qt::LeftButton, {}, cell);
        l.idle();
    }
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(name, QStringLiteral("物业费03"));
    // The saved row replaces row 2 in the list without a reload, and the database row of item 3
    // holds the new name.
    EXPECT_EQ(l.names().value(2), QStringLiteral("物业费(改)"));
    EXPECT_EQ(value(QStringLiteral("name"), 3).toString(), QStringLiteral("物业费(改)"));
}

// The two-column lookup's 新增 opens the editor with the search text as
// the name; the new item is listed at the next search.
TEST_F(ChargeItemListTest, TheLookupAddsAnItemThroughTheEditor)
{
    // The charging windows are registered as the program registers them before the lookup is used,
    // and the registry is reset again at the end.
    ResetWindowRegistry();
    RegisterChargingWindows();
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *frame = new TFrm_AA_TwoQuery;
    layout->addWidget(frame);
    PopupEditBox box(&host);
    layout->addWidget(&box);
    host.show();
    // The lookup is set over aa_chargeitem keyed by chargeitemid, with the box as its edit and
    // most other arguments null or empty.
    frame->InitLookup(0, nullptr, nullptr, {}, nullptr, &box, nullptr, nullptr, nullptr, nullptr,
                      QStringLiteral("aa_chargeitem"), QStringLiteral("chargeitemid"), QStringLiteral("*"),
                      QStringLiteral("chargeitemid"), {});
    auto *search = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    // The typed text matches no item, so the lookup shows no rows.
    TypeText(search, QStringLiteral("垃圾清运"));
    ASSERT_TRUE(WaitFor([&] { return !frame->isLoading(); }));
    EXPECT_EQ(frame->FDM_Pop.rowCount(), 0);
    QString shownName;
    int typeTag = -1;
    {
        auto editor = WhenModalOpens<TFrm_Clt_ChargeitemEdit1>([&](TFrm_Clt_ChargeitemEdit1 *e) {
            WaitFor([e] { return !e->isBusy(); });
            shownName = e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text();
            // The new item gets no category from the lookup (tag 0), and it is given the fixture's
            // first formula before it is saved.
            typeTag = e->findChild<PopupEditBox *>(QStringLiteral("Box_Goodstype"))->tag();
            auto *formula = e->findChild<PopupEditBox *>(QStringLiteral("Box_Formula"));
            formula->setTag(formulas.at(0));
            formula->setText(QStringLiteral("数量*单价"));
            e->SaveCloseClick();
        });
        frame->SpBtAddClick();
    }
    EXPECT_EQ(shownName, QStringLiteral("垃圾清运"));
    EXPECT_EQ(typeTag, 0);
    // The item is stored under the name typed in the lookup, with the code SF064.
    EXPECT_EQ(valueByName(QStringLiteral("tablecode"), QStringLiteral("垃圾清运")).toString(), QStringLiteral("SF064"));
    // A fresh search lists the new item; the wait is for exactly one row.
    frame->SpBtSearchClick();
    ASSERT_TRUE(WaitFor([&] { return !frame->isLoading() && frame->FDM_Pop.rowCount() == 1; }));
    ResetWindowRegistry();
}

// 收费项目 of the main window, registered as the program does.
TEST_F(ChargeItemListTest, TheMainWindowCommandOpensTheListWithItsTab)
{
    // The list opens under 0100602 even though that right refuses 新增, 修改, 删除 and 导出 in the list
    // itself.
    logIn(QStringLiteral("0100602"));
    ResetWindowRegistry();
    RegisterChargingWindows();
    TFrm_Main main;
    // Settings loading reports success and the receipt defaults loader is left empty.
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    main.resize(1280, 760);
    bool startedUp = false;
    // startedUp is set by startupLoadFinished, and the test waits for it before running any
    // command.
    QObject::connect(&main, &TFrm_Main::startupLoadFinished, [&] { startedUp = true; });
    main.show();
    ASSERT_TRUE(WaitFor([&] { return startedUp; }));
    // Start-up messages are cleared, so the check after the command sees only what the command
    // showed.
    boxes.clear();
    main.RunCommand(QStringLiteral("B_B_ChargeList"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    auto *list = main.findChild<TFrm_Clt_ChargeitemList *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("收费项目"));
    auto *tabs = main.findChild<QTabBar *>(QStringLiteral("cxPageControl1"));
    ASSERT_NE(tabs, nullptr);
    bool tabFound = false;
    for (int i = 0; i < tabs->count(); ++i)
        tabFound = tabFound || tabs->tabText(i) == QStringLiteral("收费项目");
    EXPECT_TRUE(tabFound);
    auto *tree = list->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    // loaded, and the main window's own start-up work done (it disables the window meanwhile)
    ASSERT_TRUE(WaitFor([&] {
        return !list->isBusy() && list->FDM_Master1.isActive() && tree->topLevelItemCount() > 0 && list->isEnabled();
    }));
    tree->expandAll();
    QTreeWidgetItem *node = tree->findItems(QStringLiteral("住宅"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(node, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    ASSERT_TRUE(WaitFor([&] { return !list->isBusy() && list->FDM_Master1.rowCount() == 30; }));
    EXPECT_TRUE(list->isEnabled());
    // The 住宅 click loads with a single query parameter, a pattern ending in %, and gets 30 rows.
    EXPECT_EQ(list->list().loadCondition().params, QList<QVariant>{QStringLiteral("0101%")});
    screenshot(&main, QStringLiteral("charging-item-list.png"));
    // a second command brings the open list forward
    main.RunCommand(QStringLiteral("B_B_ChargeList"));
    // The second command finds the list already open and adds no second one.
    EXPECT_EQ(main.findChildren<TFrm_Clt_ChargeitemList *>().size(), 1);
    ResetWindowRegistry();
}

} // namespace
