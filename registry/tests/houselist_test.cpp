// The house list through its real widgets on a fixture database: houses in
// a three-level category tree, some stopped, some named by receipts; paging,
// the category and use-flag filters, the four search modes, the cell looks,
// the charge items of the current house, delete, the batch updates and the
// editor.
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "charging/ui/frm_aa_patchedit1.h"
#include "core/settings/systemsettings.h"
#include "registry/houselist.h"
#include "registry/ui/frm_aa_houseedit1.h"
#include "registry/ui/frm_aa_houselist.h"
#include "registry/ui/registrywindows.h"
#include "shell/dialogs/showbillinfo.h"
#include "core/export/exportwriters.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridfooterbar.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/drawntext.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "registrytestsupport.h"

#include "ui_TFrm_AA_HouseEdit1.h"
#include "ui_TFrm_AA_HouseList.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

using Answer = MessageBoxAnswerer::Answer;

// Each test gets a page size of 30 and 33 houses: 31 in use (1-10 in 一单元, 11-20 in 一号楼, 21-25 in
// 二期, 26-31 without a category) and 2 stopped. Houses 1-3 have charge items, and one receipt names
// house 2.
class HouseListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current settings are kept so TearDown can restore them, and the page size set here
        // does not reach later tests.
        saved = CurrentSettings();
        SystemSettings s = saved;
        // 31 houses in use at 30 a page make two pages: 30 rows, then 1.
        s.pageSize = 30;
        ReplaceSettings(s);
        SqlConnection db = fx.data();
        db.exec(QStringLiteral(
            "insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values"
            "(1,'一期',-1,'01','01'),(2,'一号楼',1,'0101','0101'),(3,'一单元',2,'010101','010101'),"
            "(4,'二期',-1,'02','02')"));
        // Item 12's chargeflag of 7 is outside the kinds the charge-item tab names, so its kind
        // cell shows nothing.
        db.exec(QStringLiteral(
            "insert into aa_chargeitem(chargeitemid,tablecode,name,price,chargeflag,cycleflag) values"
            "(10,'S01','物业费',2.5,0,1),(11,'S02','水费',3.2,1,4),(12,'S03','怪项',1,7,1)"));
        // houses 1-31 in use: 1-10 in 一单元, 11-20 in 一号楼, 21-25 in 二期, the rest without category
        db.exec(QStringLiteral("begin"));
        // Wrapped in begin/commit so the 31 inserts commit together.
        for (int i = 1; i <= 31; ++i) {
            // The category by id: 1-10 go to 3 (一单元), 11-20 to 2 (一号楼), 21-25 to 4 (二期), and the
            // rest to 0, no category. For example, i = 15 gives 2.
            const int type = i <= 10 ? 3 : i <= 20 ? 2 : i <= 25 ? 4 : 0;
            // Codes are zero-padded to three digits (i = 7 gives A-007), so code order matches id
            // order. House 1 has marea 0 and the others 80 + i; only house 2 has yjamt, 100.
            db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode,housetypeid,useflag,marea,"
                                   "units,floors,yjamt,remark) values(?,?,?,?,?,0,?,1,1,?,?)"),
                    {i, QStringLiteral("A-%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("业主%1").arg(i),
                     QStringLiteral("YZ%1").arg(i), type, i == 1 ? 0.0 : 80.0 + i, i == 2 ? 100.0 : 0.0,
                     QStringLiteral("备注%1").arg(i)});
        }
        // useflag 1 marks these two houses as stopped, so they fall outside the default in-use
        // view.
        db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,useflag,remark) values"
                               "(32,'B-001','停用户一',1,''),(33,'B-002','停用户二',1,'')"));
        db.exec(QStringLiteral("commit"));
        // House 1 gets three items, including item 12 with the unknown kind; houses 2 and 3 get
        // one each.
        db.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,qty,price) values"
                               "(1,1,10,1,2.5),(2,1,11,1,3.2),(3,1,12,1,1),(4,2,10,1,2.5),(5,3,10,1,2.5)"));
        // This receipt is what later stops house 2 from being deleted.
        db.exec(QStringLiteral("insert into ss_sale(saleid,billcode,houseid,billstate) values(1,'SK1',2,1)"));
        db.exec(QStringLiteral("insert or replace into xt_tablekey(tablename,maxkey) values('aa_house',33),"
                               "('aa_housechargeitem',5)"));
        PublishTestOperator(1, QStringLiteral("王会计"), true);
    }
    void TearDown() override
    {
        // The window is destroyed before the operator, settings and window registry are reset,
        // since it may still use them while closing.
        w.reset();
        PublishOperator({});
        gLoggedIn = false;
        ReplaceSettings(saved);
        ResetWindowRegistry();
    }
    void open()
    {
        w = std::make_unique<TFrm_AA_HouseList>();
        w->resize(1100, 700);
        w->show();
        ASSERT_TRUE(settle());
    }
    bool settle()
    {
        // Idle means both the window and its list have finished loading, since a click can start
        // either one.
        return WaitFor([this] { return !w->isBusy() && !w->list().isLoading(); });
    }
    Ui::TFrm_AA_HouseList *f() const { return w->form(); }
    QString panel(int i) const { return f()->PagerBar1->panelText(i); }
    QStringList codes() const
    {
        QStringList out;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            out << w->FDM_Master1.value(r, u"tablecode").toString();
        return out;
    }
    bool enabled(PageAction a) const { return f()->PagerBar1->button(a)->isEnabled(); }
    // A topChild of -1 means the root itself; otherwise `path` descends by child index. For
    // example, (0, {0, 0}) is root → 一期 → 一号楼 → 一单元.
    void clickNode(int topChild, const QList<int> &path = {})
    {
        ASSERT_TRUE(WaitFor([this] { return f()->TreeView1->topLevelItemCount() == 1; }));
        QTreeWidgetItem *item = f()->TreeView1->topLevelItem(0);
        if (topChild >= 0)
            item = item->child(topChild);
        for (int i : path)
            item = item->child(i);
        f()->TreeView1->setCurrentItem(item);
        // setCurrentItem does not emit itemClicked, so the click signal the list reacts to is
        // emitted by hand.
        emit f()->TreeView1->itemClicked(item, 0);
        ASSERT_TRUE(settle());
    }
    void search(int mode, const QString &text)
    {
        // The mode is the combo index, and SpeedButton3 runs the search with the box's text.
        f()->ComboBox1->setCurrentIndex(mode);
        f()->Edit1->setText(text);
        QTest::mouseClick(f()->SpeedButton3, Qt::LeftButton);
        ASSERT_TRUE(settle());
    }
    void tick(const QList<int> &rows)
    {
        // All ticks are cleared first, so only the listed source rows are ticked.
        f()->cxGrid1->setAllTicked(false);
        for (int r : rows)
            f()->cxGrid1->setTicked(r, true);
    }
    QVariant scalar(const QString &sql) { return fx.data().scalar(sql); }

    FixtureDb fx;
    SystemSettings saved;
    MessageBoxAnswerer boxes;
    std::unique_ptr<TFrm_AA_HouseList> w;
};

} // namespace

TEST_F(HouseListTest, OpensOnTheHousesInUseAndPages)
{
    open();
    EXPECT_TRUE(f()->RadioButton2->isChecked());
    EXPECT_EQ(f()->ComboBox1->currentText(), QStringLiteral("模糊查询"));
    // The first page holds houses 1-30 in id order; with 31 in use, the page count is ceil(31 /
    // 30) = 2.
    ASSERT_EQ(w->FDM_Master1.rowCount(), 30);
    EXPECT_EQ(codes().first(), QStringLiteral("A-001"));
    EXPECT_EQ(codes().last(), QStringLiteral("A-030"));
    EXPECT_EQ(panel(0), QStringLiteral("总记录：31"));
    EXPECT_EQ(panel(1), QStringLiteral("总页数：2"));
    EXPECT_EQ(panel(2), QStringLiteral("当前页：1"));
    EXPECT_FALSE(enabled(PageAction::First));
    EXPECT_FALSE(enabled(PageAction::Prior));
    EXPECT_TRUE(enabled(PageAction::Next));
    EXPECT_TRUE(enabled(PageAction::Last));
    EXPECT_TRUE(enabled(PageAction::All));
    // the first house's charge items, by charge-item code
    ASSERT_TRUE(WaitFor([this] { return w->FDM_Detail1.isActive() && w->FDM_Detail1.rowCount() == 3; }));
    EXPECT_EQ(w->CurHouseId, 1);

    QTest::mouseClick(f()->PagerBar1->button(PageAction::Next), Qt::LeftButton);
    ASSERT_TRUE(settle());
    // Page 2 holds only house 31, which becomes current and has no charge items.
    EXPECT_EQ(codes(), QStringList{QStringLiteral("A-031")});
    EXPECT_EQ(panel(2), QStringLiteral("当前页：2"));
    EXPECT_TRUE(enabled(PageAction::First));
    EXPECT_TRUE(enabled(PageAction::Prior));
    EXPECT_FALSE(enabled(PageAction::Next));
    EXPECT_FALSE(enabled(PageAction::Last));
    ASSERT_TRUE(WaitFor([this] { return w->CurHouseId == 31 && w->FDM_Detail1.rowCount() == 0; }));

    QTest::mouseClick(f()->PagerBar1->button(PageAction::All), Qt::LeftButton);
    // All loads every row as one page, which leaves no pager button to enable.
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->FDM_Master1.rowCount(), 31);
    EXPECT_EQ(panel(1), QStringLiteral("总页数：1"));
    for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
        EXPECT_FALSE(enabled(a));

    f()->RadioButton3->click();
    // RadioButton3 lists only stopped houses; RadioButton1 lists both kinds, 31 + 2 = 33.
    ASSERT_TRUE(settle());
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("B-001"), QStringLiteral("B-002")}));
    EXPECT_EQ(panel(1), QStringLiteral("总页数：1"));
    f()->RadioButton1->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel(0), QStringLiteral("总记录：33"));
}

TEST_F(HouseListTest, ACategoryListsItselfAndItsSubcategories)
{
    open();
    // A category counts its descendants too: 10 houses in 一单元 plus 10 filed directly in 一号楼 give
    // 20.
    clickNode(0); // 一期: 一号楼 and 一单元 below it
    EXPECT_EQ(panel(0), QStringLiteral("总记录：20"));
    clickNode(0, {0, 0}); // 一单元
    EXPECT_EQ(panel(0), QStringLiteral("总记录：10"));
    clickNode(1); // 二期
    EXPECT_EQ(codes().first(), QStringLiteral("A-021"));
    // 二期 holds houses 21-25: five rows, starting at A-021.
    EXPECT_EQ(panel(0), QStringLiteral("总记录：5"));
    clickNode(-1); // the root
    // The root drops the category filter, so houses without a category count too; only the in-use
    // filter remains.
    EXPECT_EQ(panel(0), QStringLiteral("总记录：31"));
}

TEST_F(HouseListTest, SearchModesBindTheTextAndTheFiltersForgetTheSearch)
{
    SqlConnection db = fx.data();
    // The text a'b, with a quote, goes into the code of house 5, the name of 6, the remark of 7
    // and the idcard of 8, so each search mode can be told apart by which houses it finds.
    db.exec(QStringLiteral("update aa_house set tablecode='Xa''b1' where houseid=5"));
    db.exec(QStringLiteral("update aa_house set name='王a''b' where houseid=6"));
    db.exec(QStringLiteral("update aa_house set remark='朝a''b' where houseid=7"));
    db.exec(QStringLiteral("update aa_house set idcard='a''b  c' where houseid=8"));
    open();
    struct Case {
        int mode;
        QStringList found;
    };
    const Case cases[] = {
        {0, {"Xa'b1", "A-006", "A-007", "A-008"}},
        {1, {"Xa'b1"}},
        {2, {"A-006", "A-008"}},
        {3, {"A-007"}}, // 显示全部 with a text: the remarks
    };
    for (const Case &c : cases) {
        search(c.mode, QStringLiteral("a'b"));
        EXPECT_EQ(codes(), c.found) << c.mode;
    }
    search(0, QStringLiteral("  ")); // spaces are searched as they are
    // Two spaces are not trimmed away, so they match only house 8's idcard, which holds two
    // spaces.
    EXPECT_EQ(codes(), QStringList{QStringLiteral("A-008")});
    // 刷新 and paging keep the search
    w->list().refresh();
    // A refresh reruns the current search rather than the plain list.
    ASSERT_TRUE(settle());
    EXPECT_EQ(codes(), QStringList{QStringLiteral("A-008")});
    // a use-flag click forgets it; the text stays in the box
    f()->RadioButton2->click();
    ASSERT_TRUE(settle());
    // Clicking the in-use filter reloads all 31 houses, though the search text is still in the
    // box.
    EXPECT_EQ(panel(0), QStringLiteral("总记录：31"));
    EXPECT_EQ(f()->Edit1->text(), QStringLiteral("  "));
    // choosing 显示全部 reloads without a search
    search(1, QStringLiteral("Xa"));
    EXPECT_EQ(codes().size(), 1);
    f()->ComboBox1->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, so the user's choice is mimicked by emitting it.
    emit f()->ComboBox1->activated(3); // chosen in the list
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel(0), QStringLiteral("总记录：31"));
    // a category click forgets it too
    search(1, QStringLiteral("Xa"));
    clickNode(0);
    // A category click after a search lists all of 一期 (20), not the single search hit.
    EXPECT_EQ(panel(0), QStringLiteral("总记录：20"));
}

TEST_F(HouseListTest, CellLooksAndTheChargeItemTab)
{
    struct Case {
        const char *field, *text;
        HouseCellStyle style;
    };
    const Case cases[] = {
        {"tablecode", "A-1", HouseCellStyle::RedBold}, {"tablecode", "", HouseCellStyle::Plain},
        {"newchargedate", "2024-01-01", HouseCellStyle::RedBold}, {"htenddate", "", HouseCellStyle::Plain},
        {"yjamt", "0", HouseCellStyle::Grey},       {"yjamt", "12.5", HouseCellStyle::RedBold},
        {"marea", "0", HouseCellStyle::Grey},       {"marea", "80", HouseCellStyle::Plain},
        {"units", "0", HouseCellStyle::Grey},       {"floors", "0", HouseCellStyle::Grey},
        {"sr_smsqty", "0", HouseCellStyle::Grey},   {"ht_smsqty", "0", HouseCellStyle::Grey},
        {"yz_smsqty", "0", HouseCellStyle::Grey},   {"name", "0", HouseCellStyle::Plain},
    };
    // The cell style is a pure function of field and text. A non-empty code is red and bold, an
    // empty one plain. A zero in amount, area, count or sms fields is grey, while "0" in name
    // stays plain.
    for (const Case &c : cases)
        EXPECT_EQ(HouseCellStyleFor(QString::fromLatin1(c.field), QString::fromLatin1(c.text)), c.style) << c.field;

    open();
    DataGrid *g = f()->cxGrid1;
    const auto color = [g](int row, const char *field) {
        const QModelIndex at = g->gridModel()->indexOfSourceRow(row, g->columnOfField(QString::fromLatin1(field)));
        return g->gridModel()->data(at, Qt::ForegroundRole).value<QBrush>().color();
    };
    // Row 0 is house 1 (code red, marea 0 grey), row 1 is house 2 (yjamt 100 red), and row 2 is
    // house 3 (yjamt 0 grey).
    EXPECT_EQ(color(0, "tablecode"), QColor(Qt::red));
    EXPECT_EQ(color(0, "marea"), QColor(0x80, 0x80, 0x80)); // house 1 has no area
    EXPECT_EQ(color(1, "yjamt"), QColor(Qt::red));
    EXPECT_EQ(color(2, "yjamt"), QColor(0x80, 0x80, 0x80));
    // the charge-item tab names kinds and cycles; a kind outside 0-4 shows nothing
    ASSERT_TRUE(WaitFor([this] { return w->FDM_Detail1.rowCount() == 3 && !f()->cxGrid2->columns().isEmpty(); }));
    // Cells are read only after the detail rows and cxGrid2's columns exist, since the tab builds
    // its columns as it loads.
    DataGrid *d = f()->cxGrid2;
    const auto text = [d](int row, const char *field) {
        return d->gridModel()
            ->data(d->gridModel()->indexOfSourceRow(row, d->columnOfField(QString::fromLatin1(field))), Qt::DisplayRole)
            .toString();
    };
    // Item 10 (flags 0 and 1) reads 周期性收费 and 月; item 11 (flags 1 and 4) reads 计量性收费 and 吨; item
    // 12 (kind 7) reads empty.
    EXPECT_EQ(text(0, "by_chargeflag"), QStringLiteral("周期性收费"));
    EXPECT_EQ(text(0, "by_cycleflag"), QStringLiteral("月"));
    EXPECT_EQ(text(1, "by_chargeflag"), QStringLiteral("计量性收费"));
    EXPECT_EQ(text(1, "by_cycleflag"), QStringLiteral("吨"));
    EXPECT_EQ(text(2, "by_chargeflag"), QString());
    clickNode(0, {0});
    SaveScreenshot(*w, "houselist.png");
}

namespace {

// The texts drawn inside `area` of a widget, and whether each shows whole.
QList<DrawnText> DrawnIn(QWidget &widget, const QRect &area)
{
    // Keeps the texts that overlap the area and are not blank once trimmed, so whitespace and
    // neighbouring cells do not count.
    QList<DrawnText> out;
    for (const DrawnText &d : DrawnTexts(widget))
        if (QRectF(area).intersects(d.rect) && !d.text.trimmed().isEmpty())
            out.append(d);
    return out;
}

QString ToolTipAt(QWidget *widget, const QPoint &pos)
{
    // Any tip left over from an earlier call is hidden first, so an empty result means this event
    // showed none.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

// Large figures at the layout's own widths: the footer totals of 面积 and
// 押金余额 and the cells above them show each number whole (the grid widens
// a column to its total), and a column the clerk narrows shows "…" with the
// whole number as its tip, never its last digits.
TEST_F(HouseListTest, TotalsAndNumbersShowWholeOrMarkedNeverInPart)
{
    // All houses are zeroed, then house 1 gets large figures and house 2 a small area, so each
    // total is known.
    SqlConnection db = fx.data();
    db.exec(QStringLiteral("update aa_house set marea=0, yjamt=0"));
    db.exec(QStringLiteral("update aa_house set marea=1234567.5, yjamt=3467900.12 where houseid=1"));
    db.exec(QStringLiteral("update aa_house set marea=88.5 where houseid=2"));
    SystemSettings s = CurrentSettings(); // an office that writes separators and two decimals
    s.commaQty = s.commaAmt = 1;
    s.pointQty = s.pointAmt = 2;
    ReplaceSettings(s);
    open();
    // The window is widened until both columns are in view, so a cut at the window's edge is not
    // mistaken for a cut number.
    w->resize(1800, 700); // both columns in view: what is left of the window's edge is no cut
    ASSERT_TRUE(settle());
    DataGrid *g = f()->cxGrid1;
    auto *footer = g->findChild<GridFooterBar *>();
    ASSERT_NE(footer, nullptr);
    for (const char *field : {"marea", "yjamt"}) {
        SCOPED_TRACE(field);
        const int c = g->columnOfField(QString::fromLatin1(field));
        ASSERT_GE(c, 0);
        const QString total = g->gridModel()->footerText(c);
        // The marea footer sums every loaded row: 1,234,567.5 + 88.5 = 1,234,656, written with
        // separators and two decimals. Only house 1 has yjamt, so that total is the one value.
        EXPECT_EQ(total, field == QByteArrayView("marea") ? QStringLiteral("1,234,656.00") : QStringLiteral("3,467,900.12"));
        // the footer draws the whole total inside its column
        const QList<DrawnText> drawn = DrawnIn(*footer, footer->cellRect(c));
        // Exactly one drawn text is expected in the cell: the whole figure, with no second,
        // clipped piece.
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_EQ(drawn[0].text, total);
        EXPECT_TRUE(drawn[0].shownWhole() && drawn[0].inside(footer->cellRect(c)))
            << "drawn at " << drawn[0].rect.left() << ".." << drawn[0].rect.right() << ", column "
            << footer->cellRect(c).left() << ".." << footer->cellRect(c).right();
        // so does the first row's cell
        const QModelIndex cell = g->gridModel()->indexOfSourceRow(0, c);
        // Row 0 is house 1, which holds the large figure.
        const QString value = cell.data(Qt::DisplayRole).toString();
        const QList<DrawnText> inCell = DrawnIn(*g->viewport(), g->visualRect(cell));
        ASSERT_EQ(inCell.size(), 1);
        EXPECT_EQ(inCell[0].text, value);
        EXPECT_TRUE(inCell[0].shownWhole() && inCell[0].inside(g->visualRect(cell)));

        // narrowed by the clerk: the mark alone, the whole figure as the tip
        g->header()->resizeSection(c, 40);
        // At 40 px neither the total nor the cell fits, so each draws "…" alone and the tip
        // carries the whole text.
        const QList<DrawnText> marked = DrawnIn(*footer, footer->cellRect(c));
        ASSERT_EQ(marked.size(), 1);
        EXPECT_EQ(marked[0].text, QStringLiteral("…"));
        EXPECT_EQ(ToolTipAt(footer, footer->cellRect(c).center()), total);
        const QList<DrawnText> markedCell = DrawnIn(*g->viewport(), g->visualRect(cell));
        ASSERT_EQ(markedCell.size(), 1);
        EXPECT_EQ(markedCell[0].text, QStringLiteral("…"));
        EXPECT_EQ(ToolTipAt(g->viewport(), g->visualRect(cell).center()), value);
        // the best fit (a double click on the column's edge) makes room for the total again
        g->resizeColumnToContents(c);
        // resizeColumnToContents widens the column to fit the footer total again.
        EXPECT_EQ(DrawnIn(*footer, footer->cellRect(c)).value(0).text, total);
    }
    SaveScreenshot(*w, "houselist_totals.png");
}

TEST_F(HouseListTest, DeleteTakesTheChargeItemsAndListsTheHouseWithReceipts)
{
    open();
    // Rows 0-2 are houses 1-3; answering No first must leave all 33 houses.
    tick({0, 1, 2});
    boxes.setAnswer(Answer::No);
    QTest::mouseClick(f()->SpBtDelete, Qt::LeftButton);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_house")).toInt(), 33);
    boxes.setAnswer(Answer::Yes);
    QStringList shown;
    // The watcher records each bill-info dialog's text and rejects the dialog; it stays active
    // until the test ends.
    auto watch = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&shown](TFrm_Clt_ShowBillInfo *d) {
        shown << d->text();
        d->reject();
    });
    QTest::mouseClick(f()->SpBtDelete, Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); }));
    // House 2 is named by the receipt, so it is reported by its number and kept, while houses 1
    // and 3 are deleted with their charge items.
    EXPECT_TRUE(shown.join(QString()).contains(QStringLiteral("序号2：该业主信息已被单据引用，不能删除！"))) << shown.join(QString()).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(houseid) from aa_house where houseid<=3")).toString(),
              QStringLiteral("2"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem where houseid in (1,3)")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem where houseid=2")).toInt(), 1);
    EXPECT_EQ(codes().first(), QStringLiteral("A-002"));
    // Deleted rows are taken out of the loaded page without a reload: 30 - 2 = 28, with house 2
    // now first.
    EXPECT_EQ(w->FDM_Master1.rowCount(), 28);
}

TEST_F(HouseListTest, BatchUpdatesWriteTheValueAndKeepTheRowsInStep)
{
    open();
    // 更新业主类别 with the root picked: no category
    tick({10, 11});
    // Rows 10 and 11 are houses 11 and 12; a value of 0 with an empty name files them under no
    // category.
    w->Patch = HousePatch{-20, QStringLiteral("housetypeid"), 0, QString(), QStringLiteral("by_housetype")};
    w->StartBatchUpdate();
    ASSERT_TRUE(settle());
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(housetypeid) from aa_house where houseid in (11,12)")).toString(),
              QStringLiteral("0,0"));
    EXPECT_EQ(w->FDM_Master1.value(10, u"by_housetype").toString(), QString());
    EXPECT_EQ(w->FDM_Master1.value(11, u"housetypeid").toInt(), 0);
    // The batch update stamps updateop with the published operator's name.
    EXPECT_EQ(scalar(QStringLiteral("select updateop from aa_house where houseid=11")).toString(), QStringLiteral("王会计"));
    // The ticks survive the update, so a second command can act on the same rows.
    EXPECT_EQ(f()->cxGrid1->tickedSourceRows(), (std::vector<int>{10, 11})); // the rows stay selected
    // a state name with a quote, then the empty entry
    w->Patch = HousePatch{2, QStringLiteral("housestatusid"), 5, QStringLiteral("装修'中"), QStringLiteral("housestatus_name")};
    // The quote is stored as written, and the loaded row takes the same text without a reload.
    w->StartBatchUpdate();
    ASSERT_TRUE(settle());
    EXPECT_EQ(scalar(QStringLiteral("select housestatus_name from aa_house where houseid=12")).toString(),
              QStringLiteral("装修'中"));
    EXPECT_EQ(w->FDM_Master1.value(11, u"housestatus_name").toString(), QStringLiteral("装修'中"));
    // The empty entry, 0 with no name, clears the state name.
    w->Patch = HousePatch{2, QStringLiteral("housestatusid"), 0, QString(), QStringLiteral("housestatus_name")};
    w->StartBatchUpdate();
    ASSERT_TRUE(settle());
    EXPECT_EQ(scalar(QStringLiteral("select housestatus_name from aa_house where houseid=12")).toString(), QString());
    // 停用 keeps the rows in the 未停用 view until 刷新
    w->Patch = HousePatch{-12, QStringLiteral("useflag"), 1, QStringLiteral("停用"), QString()};
    // Stopping a house updates its loaded row but leaves it in the in-use view until a refresh;
    // after refreshing, 31 - 2 = 29 are counted.
    w->StartBatchUpdate();
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->FDM_Master1.rowCount(), 30);
    EXPECT_EQ(w->FDM_Master1.value(11, u"useflag").toInt(), 1);
    w->list().refresh();
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel(0), QStringLiteral("总记录：29"));
    // a house deleted meanwhile
    fx.data().exec(QStringLiteral("delete from aa_house where houseid=4"));
    // House 4 was deleted behind the list's back. Ticking rows 2 and 3 updates house 3 and reports
    // house 4 as missing.
    tick({2, 3});
    QStringList shown;
    auto watch = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&shown](TFrm_Clt_ShowBillInfo *d) {
        shown << d->text();
        d->reject();
    });
    w->Patch = HousePatch{-20, QStringLiteral("housetypeid"), 4, QStringLiteral("二期"), QStringLiteral("by_housetype")};
    w->StartBatchUpdate();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.join(QString()).contains(QStringLiteral("序号：4：保存失败！该资料不存在！")))
        << shown.join(QString()).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select housetypeid from aa_house where houseid=3")).toInt(), 4);
    EXPECT_EQ(w->FDM_Master1.value(2, u"by_housetype").toString(), QStringLiteral("二期"));
}

TEST_F(HouseListTest, TheStateAndFlagCommandsTakeTheirValueFromTheChooser)
{
    // State 3 is stopped (useflag 1), so the chooser does not offer it.
    fx.data().exec(QStringLiteral("insert into aa_housestatus(housestatusid,name,namecode,useflag) values"
                                  "(1,'自住','',0),(2,'出租','',0),(3,'空置','',1)"));
    open();
    tick({0, 1});
    // picks `text` in the chooser once its entries are there; "" cancels
    const auto choose = [](const QString &text) {
        // The chooser's entries load after it opens, so the watcher waits for more than one entry
        // before picking. An empty text cancels instead of picking.
        return WhenModalOpens<TFrm_AA_PatchEdit1>([text](TFrm_AA_PatchEdit1 *d) {
            auto *box = d->findChild<QComboBox *>(QStringLiteral("BoxGoodsFlag"));
            WaitFor([d, box] { return !d->isBusy() && box->count() > 1; });
            if (text.isEmpty()) {
                d->onCancel();
                return;
            }
            box->setCurrentIndex(box->findText(text));
            d->onAccept();
        });
    };
    {
        // Each watcher lives in its own block, so it is gone before the next command installs
        // another.
        auto answer = choose(QStringLiteral("出租")); // a stopped state is not offered, so 空置 is not there
        w->onChangeHouseState();
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(housestatus_name) from aa_house where houseid in (1,2)")).toString(),
              QStringLiteral("出租,出租"));
    EXPECT_EQ(w->FDM_Master1.value(1, u"housestatus_name").toString(), QStringLiteral("出租"));
    {
        auto answer = choose(QStringLiteral("停用"));
        w->onChangeUseFlag();
        ASSERT_TRUE(settle());
    }
    // Only the ticked houses 1 and 2 are stopped; house 3 keeps 0.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(useflag) from aa_house where houseid in (1,2,3)")).toString(),
              QStringLiteral("1,1,0"));
    EXPECT_EQ(w->FDM_Master1.value(0, u"useflag").toInt(), 1);
    {
        auto answer = choose(QString()); // cancelled: nothing is written
        w->onChangeUseFlag();
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(useflag) from aa_house where houseid in (1,2,3)")).toString(),
              QStringLiteral("1,1,0"));
    w->list().refresh();
    ASSERT_TRUE(settle());
    // After refreshing, 31 - 2 = 29 houses are in use.
    EXPECT_EQ(panel(0), QStringLiteral("总记录：29")); // the kept count follows the flag
}

TEST_F(HouseListTest, RefusalsAndCancelledChoices)
{
    // An operator without the rights each command checks, so every command below must be refused.
    PublishTestOperator(2, QStringLiteral("收费员"), false, QStringLiteral("0100802"));
    open();
    const QString refusal = QStringLiteral(
        "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->业主目录中添加【%1】权限！");
    QTest::mouseClick(f()->SpBtAdd, Qt::LeftButton);
    QTest::mouseClick(f()->SpBtEdit, Qt::LeftButton);
    QTest::mouseClick(f()->SpBtDelete, Qt::LeftButton);
    w->onChangeCategory();
    w->onChangeHouseState();
    w->onChangeUseFlag();
    // Add, edit and delete name 新增, 修改 and 删除; the three batch commands all ask for 修改. None of
    // them writes an updateop.
    EXPECT_EQ(boxes.infoTexts(),
              (QStringList{refusal.arg(QStringLiteral("新增")), refusal.arg(QStringLiteral("修改")),
                           refusal.arg(QStringLiteral("删除")), refusal.arg(QStringLiteral("修改")),
                           refusal.arg(QStringLiteral("修改")), refusal.arg(QStringLiteral("修改"))}));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_house where updateop is not null")).toInt(), 0);
}

TEST_F(HouseListTest, EditAndAddOpenTheEditor)
{
    open();
    f()->cxGrid1->setCurrentSourceRow(2);
    // Row 2 is house 3, which has one charge item.
    ASSERT_TRUE(WaitFor([this] { return w->CurHouseId == 3 && w->FDM_Detail1.rowCount() == 1; }));
    // Starts true so the EXPECT_FALSE below also fails if the editor never opened.
    bool saveNewShown = true;
    auto watch = WhenModalOpens<TFrm_AA_HouseEdit1>([&saveNewShown](TFrm_AA_HouseEdit1 *e) {
        ASSERT_TRUE(WaitFor([e] { return !e->isBusy(); }));
        // In edit mode the save-and-new button is expected to be hidden.
        saveNewShown = e->form()->BitBtn1->isVisible();
        e->form()->Edit1->setText(QStringLiteral("改名户"));
        e->onAddChargeItem();
        e->FDM_Detail1.edit();
        e->FDM_Detail1.setFieldValue(QStringLiteral("chargeitemid"), 11);
        e->FDM_Detail1.post();
        QTest::mouseClick(e->form()->BitBtn2, Qt::LeftButton);
    });
    QTest::mouseClick(f()->SpBtEdit, Qt::LeftButton);
    EXPECT_FALSE(saveNewShown);
    // The list's loaded row shows the new name after saving, and the detail reload shows the added
    // item.
    EXPECT_EQ(w->FDM_Master1.value(2, u"name").toString(), QStringLiteral("改名户"));
    ASSERT_TRUE(WaitFor([this] { return w->FDM_Detail1.rowCount() == 2; }));

    clickNode(1); // 二期
    QString presetType;
    auto watchAdd = WhenModalOpens<TFrm_AA_HouseEdit1>([&presetType](TFrm_AA_HouseEdit1 *e) {
        ASSERT_TRUE(WaitFor([e] { return !e->isBusy(); }));
        presetType = e->form()->Box_Goodstype->text();
        e->reject();
    });
    QTest::mouseClick(f()->SpBtAdd, Qt::LeftButton);
    // With 二期 current in the tree, a new house starts in that category.
    EXPECT_EQ(presetType, QStringLiteral("二期"));
}

TEST_F(HouseListTest, ExportDataProposesTheListsNameAndWritesTheRows)
{
    open();
    QString proposed;
    // The save dialog is answered with houses.txt in the fixture folder as text, and the proposed
    // name is captured.
    auto answer = AnswerFileDialog(fx.path(), QStringLiteral("houses.txt"),
                                   ExportNameFilters().at(int(ExportFormat::Txt)), &proposed);
    w->list().exportAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(fx.file(QStringLiteral("houses.txt"))); }));
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("业主目录_"))) << proposed.toStdString();
    QFile written(fx.file(QStringLiteral("houses.txt")));
    // The file may exist before anything is written, so the test waits for a non-zero size before
    // reading.
    ASSERT_TRUE(WaitFor([&] { return written.size() > 0; }));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("A-001"))) << text.left(200).toStdString();
}

TEST_F(HouseListTest, TheMainWindowCommandOpensTheList)
{
    ResetWindowRegistry();
    RegisterRegistryWindows();
    PublishTestOperator(2, QStringLiteral("收费员"), false, QStringLiteral("0100802"));
    TFrm_Main main;
    // The services are stubbed so showing the main window loads no settings and cannot end the
    // process.
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    main.services().terminate = [] {};
    main.resize(1200, 760);
    main.show();
    main.RunCommand(QStringLiteral("B_B_HouseList"));
    // The list opens with no refusal box for this operator.
    EXPECT_EQ(boxes.infoTexts(), QStringList());
    QMdiSubWindow *sub = main.mdiArea()->currentSubWindow();
    ASSERT_NE(sub, nullptr);
    auto *list = qobject_cast<TFrm_AA_HouseList *>(sub->widget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(main.tabStrip()->tabText(main.tabStrip()->currentIndex()), QStringLiteral("业主目录"));
    // The list opened by the command loads its first page of 30 rows.
    ASSERT_TRUE(WaitFor([list] { return !list->isBusy() && list->FDM_Master1.rowCount() == 30; }));
    // Running the command again brings the open list to the front instead of opening a second one.
    main.RunCommand(QStringLiteral("B_B_HouseList")); // the open one comes to the front
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
}
