// The lookup frames driven through a small host of our own, shaped like the
// receipt entry: drop-down boxes that carry the frames on shared panels,
// the owner's edits, and the line table with its before-post rule shown in
// a grid whose charge-item column drops the two-column lookup down.
#include "testsupport/lookuprows.h"

#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/infobox.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "testsupport/guisupport.h"
#include "testsupport/qtprinters.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Polls the predicate and pumps the event loop between checks, so that queued signals such as a
// finished load can arrive. It returns false once more than ms milliseconds have passed (5000 by
// default), which lets callers fail with ASSERT_TRUE instead of hanging.
bool WaitFor(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // Each pass handles pending events for at most 20 ms. Without this call nothing the
        // predicate waits on could ever change, and the loop would only spin until the timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// True once the frame reports it is no longer loading, within WaitFor's default five seconds.
// Callers use it after any step that starts a reload: opening, typing, or setText on the search
// box.
bool Loaded(const LookupFrameBase *frame)
{
    return WaitFor([frame] { return !frame->isLoading(); });
}

// Reads one field from every row, in row order, as text. An empty table gives an empty list, so
// comparing whole lists checks the order and the row count at once.
QStringList ListColumn(const MemTable &t, const char *field)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, QString::fromLatin1(field)).toString();
    return out;
}

// Reparents the frame into a zero-margin layout on a hidden 400×300 panel. That panel is what a
// box or grid drops down. It starts hidden so that only a popup shows it, and its 400 width is the
// baseline the staff list keeps while the house list widens it.
QWidget *Panel(QWidget *parent, QWidget *frame)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    frame->setParent(panel);
    layout->addWidget(frame);
    panel->resize(400, 300);
    panel->hide();
    return panel;
}

// The test's host: the receipt entry's boxes, edits and lines in miniature.
class Host : public QWidget {
public:
    // Builds the two frames and their panels first, then the boxes and edits, and only then binds
    // the boxes to panels and wires each box's initPopup. The handlers use every one of these
    // pointers, so they must all exist before any popup can open.
    Host()
    {
        auto *layout = new QVBoxLayout(this);
        two = new TFrm_AA_TwoQuery;
        one = new TFrm_AA_OneQuery;
        PL_TwoQuery = Panel(this, two);
        PL_OneQuery = Panel(this, one);
        // The loop runs over the addresses of the member pointers, so each assignment fills the
        // member itself and not a copy.
        for (PopupEditBox **b : {&Box_House, &Box_ZG, &Box_Department}) {
            *b = new PopupEditBox(this);
            layout->addWidget(*b);
        }
        for (QLineEdit **e : {&Edit_Company, &Edit5, &Edit3, &Edit8, &Edit9, &Edit6, &Edit4, &Edit7}) {
            *e = new QLineEdit(this);
            layout->addWidget(*e);
        }
        // The house and staff boxes share one panel and one frame. Each box's initPopup handler
        // therefore calls InitLookup again, retargeting the shared frame to its own table, filter
        // and destination before the list shows.
        Box_House->setPopupControl(PL_TwoQuery);
        Box_ZG->setPopupControl(PL_TwoQuery);
        Box_Department->setPopupControl(PL_OneQuery);

        // The test-support helper lays out the receipt-line table. It must run before the
        // before-post rule is installed and before the grid is bound to the table.
        OpenReceiptLines(FDM_Detail1);
        // The host's own rule: every post prices the line.
        FDM_Detail1.setBeforePost([this](MemTable &t) {
            // The counter lets a test check how many posts passed through the rule. Tests zero it
            // after their own set-up posts so that only the lookup's posts are counted.
            ++posts;
            // Every post recomputes amt as qty × price. For example, the 水费 line at 4 × 7 holds
            // 28, which is what the kept line text in the filled-target test expects.
            t.setFieldValue(QStringLiteral("amt"),
                            t.fieldDouble(QStringLiteral("qty")) * t.fieldDouble(QStringLiteral("price")));
        });
        cxGrid2 = new DataGrid(this);
        cxGrid2->setMemTable(&FDM_Detail1);
        // Only the charge-number column gets the Popup editor kind. The name column is left with
        // the helper's defaults.
        const GridColumn code = MakeGridColumn(QStringLiteral("by_chargeitemno"), QStringLiteral("收费编号"), 90,
                                               EditorKind::Popup, {}, false);
        const GridColumn name = MakeGridColumn(QStringLiteral("by_chargeitemname"), QStringLiteral("收费名称"), 120);
        const GridColumn qty = MakeGridColumn(QStringLiteral("qty"), QStringLiteral("数量"), 60, EditorKind::Currency,
                                              {}, false);
        cxGrid2->setColumns({code, name, qty});
        cxGrid2->setEditable(true);
        layout->addWidget(cxGrid2);

        // For the house box, the frame also receives the six house-detail edits, with nullptr in
        // one slot, and the receipt's line table. A house pick therefore writes those edits and
        // appends the house's charge-item lines, as the house-pick test shows.
        QObject::connect(Box_House, &PopupEditBox::initPopup, this, [this] {
            two->SetHouseInfoControls(Edit8, Edit9, nullptr, Edit6, Edit4, Edit7);
            two->InitLookup(0, &FDM_Detail1, nullptr, {}, PL_TwoQuery, Box_House, Edit5, Edit3, Edit_Company,
                            Box_Department, QStringLiteral("aa_house"), QStringLiteral("houseid"),
                            QStringLiteral("*"), QStringLiteral("houseid"), {});
        });
        // The staff box passes no line table and an explicit column list, and lists only rows with
        // zg_flag=1. With the staff added in the double-click test, that leaves 张主管 and 王主管.
        QObject::connect(Box_ZG, &PopupEditBox::initPopup, this, [this] {
            two->InitLookup(0, nullptr, nullptr, {}, PL_TwoQuery, Box_ZG, Edit5, Edit3, Edit_Company, Box_Department,
                            QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                            QStringLiteral("staffid,tablecode,name,namecode,department_name"),
                            QStringLiteral("staffid"), QStringLiteral("zg_flag=1"));
        });
        // The department box drives the one-column frame on its own panel, so it never competes
        // with the house and staff boxes for the shared frame.
        QObject::connect(Box_Department, &PopupEditBox::initPopup, this, [this] {
            one->InitLookup(0, nullptr, nullptr, {}, PL_OneQuery, Box_Department, QStringLiteral("aa_department"),
                            QStringLiteral("departmentid"), QStringLiteral("*"), QStringLiteral("departmentid"), {});
        });
        // Mode 1 ties the frame to the grid and its by_chargeitemno field, with no box or edits.
        // The handler then opens the panel under the requested cell, using that cell's visual
        // rectangle inside the viewport.
        QObject::connect(cxGrid2, &DataGrid::popupRequested, this, [this](int column, int row) {
            two->InitLookup(1, &FDM_Detail1, cxGrid2, QStringLiteral("by_chargeitemno"), PL_TwoQuery, nullptr,
                            nullptr, nullptr, nullptr, nullptr, QStringLiteral("aa_chargeitem"),
                            QStringLiteral("chargeitemid"), QStringLiteral("*"), QStringLiteral("chargeitemid"), {});
            const QModelIndex at = cxGrid2->gridModel()->indexOfSourceRow(row, column);
            LookupPopup::open(PL_TwoQuery, cxGrid2->viewport(), cxGrid2->visualRect(at));
        });
        resize(700, 600);
    }

    // Helpers that reach the frame's inner widgets by object name. Each returns nullptr if no
    // child of that name and type exists.
    QLineEdit *searchOf(LookupFrameBase *f) { return f->findChild<QLineEdit *>(QStringLiteral("Edit1")); }
    DataGrid *listOf(LookupFrameBase *f) { return f->findChild<DataGrid *>(QStringLiteral("cxGrid1")); }
    QToolButton *button(LookupFrameBase *f, const char *name)
    {
        return f->findChild<QToolButton *>(QString::fromLatin1(name));
    }

    TFrm_AA_TwoQuery *two = nullptr;
    TFrm_AA_OneQuery *one = nullptr;
    QWidget *PL_TwoQuery = nullptr, *PL_OneQuery = nullptr;
    PopupEditBox *Box_House = nullptr, *Box_ZG = nullptr, *Box_Department = nullptr;
    QLineEdit *Edit_Company = nullptr, *Edit5 = nullptr, *Edit3 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr,
              *Edit6 = nullptr, *Edit4 = nullptr, *Edit7 = nullptr;
    // Held by value, so the grid only points at a table owned by the host.
    MemTable FDM_Detail1;
    DataGrid *cxGrid2 = nullptr;
    // Counts posts through the before-post rule; see the rule above.
    int posts = 0;
};

class LookupFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are shared process-wide, so the fixture keeps the previous ones and TearDown
        // puts them back after each test.
        saved = CurrentSettings();
        SystemSettings s = saved;
        // A page of 30 holds all twelve houses. autoAddStartDays 1 starts a carried-forward line
        // one day after its paid-up end: 2023-01-31 becomes 2023-02-01.
        s.pageSize = 30;
        s.autoAddStartDays = 1;
        ReplaceSettings(s);
        // Houses 1 to 12 get table codes 1-101 to 1-112, owner 业主i, contact 联系人i and area 80 + i +
        // 0.5. The phone is 1390000 followed by i padded to four digits; for example, i = 7 gives
        // area 87.5 and phone 13900000007.
        for (int i = 1; i <= 12; ++i)
            fx.house(i, QStringLiteral("1-%1").arg(100 + i), QStringLiteral("业主%1").arg(i),
                     QStringLiteral("1390000%1").arg(i, 4, 10, QChar(u'0')), 0, QStringLiteral("联系人%1").arg(i),
                     80 + i + 0.5);
        // Formula 3 is the one item 10 names, so lines carried from item 10 show 面积*单价.
        fx.formula(3, QStringLiteral("面积*单价"));
        fx.item(10, QStringLiteral("S01"), QStringLiteral("物业费"), 0, 9.99, 3);
        fx.item(11, QStringLiteral("S02"), QStringLiteral("水费"), 1, 8.88);
        // House 7 gets three charge-item rows: one for 物业费 (quantity 1 at 2.5) and two for 水费
        // (start reading 1234.5, quantities 2 and 5, price 3.2). These become the three lines the
        // house-pick test expects.
        fx.houseItem(1, 7, 10, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 0, 1, 2.5);
        fx.houseItem(2, 7, 11, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 1234.5, 2, 3.2);
        fx.houseItem(3, 7, 11, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 1234.5, 5, 3.2);
        // The host must be shown, or the popup-visibility and focus checks would have nothing
        // visible to inspect.
        host.show();
    }
    void TearDown() override { ReplaceSettings(saved); }

    // Drops the house box down and waits for the first list.
    void openHouses()
    {
        // Waiting for the first load matters: assertions on FDM_Pop would otherwise race the
        // worker.
        host.Box_House->showPopup();
        ASSERT_TRUE(host.Box_House->isPopupVisible());
        ASSERT_TRUE(Loaded(host.two));
    }

    LookupTestDb fx;
    SystemSettings saved;
    Host host;
};

} // namespace

TEST_F(LookupFrames, TypingNarrowsTheListOnEveryKeystroke)
{
    openHouses();
    EXPECT_EQ(host.two->FDM_Pop.rowCount(), 12);
    EXPECT_EQ(host.listOf(host.two)->dataRowCount(), 12);
    // The house list widens its panel to 600 from the 400 the panel was built with; the staff list
    // in a later test stays at 400.
    EXPECT_EQ(host.PL_TwoQuery->width(), 600);

    QLineEdit *search = host.searchOf(host.two);
    int loads = 0;
    QObject::connect(host.two, &LookupFrameBase::loadFinished, [&loads] { ++loads; });
    // TypeText sends one key at a time, so loads start while later keys are still arriving. The
    // next check shows that none of those keys is dropped.
    TypeText(search, QStringLiteral("1-11"));
    EXPECT_EQ(search->text(), QStringLiteral("1-11")); // no keystroke is lost while loading
    ASSERT_TRUE(Loaded(host.two));
    EXPECT_GE(loads, 1);
    // "1-11" matches only 1-110, 1-111 and 1-112 among the codes 1-101 to 1-112.
    EXPECT_EQ(ListColumn(host.two->FDM_Pop, "tablecode"), (QStringList{"1-110", "1-111", "1-112"}));

    // Backspace leaves "1-1", and the 0 makes "1-10". That matches 1-101 to 1-109 but not 1-110,
    // whose text has 1-11 and not 1-10.
    QTest::keyClick(search, Qt::Key_Backspace);
    TypeText(search, QStringLiteral("0"));
    ASSERT_TRUE(Loaded(host.two));
    EXPECT_EQ(host.two->FDM_Pop.rowCount(), 9); // 1-101 … 1-109
    TypeText(search, QStringLiteral("5"));
    ASSERT_TRUE(Loaded(host.two));
    EXPECT_EQ(ListColumn(host.two->FDM_Pop, "tablecode"), QStringList{QStringLiteral("1-105")});

    // Search by phone and by linkman; a double click in the search box lists all again.
    search->setText(QStringLiteral("00003"));
    ASSERT_TRUE(Loaded(host.two));
    EXPECT_EQ(ListColumn(host.two->FDM_Pop, "houseid"), QStringList{QStringLiteral("3")});
    // The double click empties the search box, and the reload returns all twelve houses.
    QTest::mouseDClick(search, Qt::LeftButton);
    EXPECT_TRUE(search->text().isEmpty());
    ASSERT_TRUE(Loaded(host.two));
    EXPECT_EQ(host.two->FDM_Pop.rowCount(), 12);

    // PROPFEE_BINARY_DIR comes from the build, so the screenshot lands in the build tree. Save
    // must return true for the test to pass.
    const QString png = QDir(QStringLiteral(PROPFEE_BINARY_DIR)).filePath(QStringLiteral("lookup_house_popup.png"));
    search->setText(QStringLiteral("1-1"));
    ASSERT_TRUE(Loaded(host.two));
    ASSERT_NE(LookupPopup::holding(host.two), nullptr);
    EXPECT_TRUE(LookupPopup::holding(host.two)->grab().save(png));
}

TEST_F(LookupFrames, HousePickFillsTheHostAndCarriesItsChargeItemsForward)
{
    // A line typed before the pick goes.
    host.FDM_Detail1.append();
    host.FDM_Detail1.setFieldValue(QStringLiteral("chargeitemid"), 99);
    host.FDM_Detail1.post();
    // Reset after the set-up post, so the later count covers only the lines the pick appends.
    host.posts = 0;

    openHouses();
    QLineEdit *search = host.searchOf(host.two);
    // "业主" matches every owner, so all twelve houses stay listed.
    TypeText(search, QStringLiteral("业主"));
    ASSERT_TRUE(Loaded(host.two));
    // Down moves through the list from the search box; Enter picks.
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Up);
    // After seven Downs and one Up, the current row is source row 6, the seventh house (1-107).
    // Arrow keys sent to the search box move the list while focus stays in the search box.
    EXPECT_EQ(host.listOf(host.two)->currentSourceRow(), 6);
    EXPECT_TRUE(search->hasFocus() || !QApplication::focusWidget());
    QTest::keyClick(search, Qt::Key_Return);

    EXPECT_FALSE(host.Box_House->isPopupVisible());
    EXPECT_EQ(host.Box_House->text(), QStringLiteral("1-107"));
    EXPECT_EQ(host.Box_House->tag(), 7);
    // The cursor ends after the five characters of "1-107".
    EXPECT_EQ(host.Box_House->cursorPosition(), 5);
    EXPECT_EQ(host.Edit_Company->text(), QStringLiteral("业主7"));
    EXPECT_EQ(host.Edit5->text(), QStringLiteral("联系人7"));
    EXPECT_EQ(host.Edit3->text(), QStringLiteral("13900000007"));
    // House 7's area is 80 + 7 + 0.5 = 87.5, shown as text.
    EXPECT_EQ(host.Edit8->text(), QStringLiteral("87.5"));
    EXPECT_EQ(host.Edit9->text(), QStringLiteral("已入住"));
    EXPECT_EQ(host.Edit6->text(), QStringLiteral("3"));
    EXPECT_EQ(host.Edit4->text(), QStringLiteral("150.5"));
    EXPECT_EQ(host.Edit7->text(), QStringLiteral("2"));

    // a line per row of the house's charge items (水费 is held as two
    // meters: two lines), each naming its row
    MemTable &lines = host.FDM_Detail1;
    ASSERT_EQ(ListColumn(lines, "chargeitemid"), (QStringList{"10", "11", "11"}));
    EXPECT_EQ(ListColumn(lines, "housechargeitemid"), (QStringList{"1", "2", "3"}));
    // Each of the three appended lines posts once through the host's rule, which is why amt is
    // filled in on every line.
    EXPECT_EQ(host.posts, 3); // three appended lines, each through the host's rule
    // The first line starts one day after its paid-up end: 2023-01-31 + 1 = 2023-02-01, per
    // autoAddStartDays.
    EXPECT_EQ(lines.value(0, QStringLiteral("startdate")).toString(), QStringLiteral("2023-02-01"));
    // its quantity of months from the start (no end-day offset), never the paid-up date before it
    EXPECT_EQ(lines.value(0, QStringLiteral("enddate")).toString(), QStringLiteral("2023-03-01"));
    EXPECT_EQ(lines.value(0, QStringLiteral("by_calcformula")).toString(), QStringLiteral("面积*单价"));
    // The rule prices this line at 1 × 2.5 = 2.5.
    EXPECT_EQ(lines.value(0, QStringLiteral("amt")).toDouble(), 2.5);
    EXPECT_EQ(lines.value(1, QStringLiteral("startqty")).toDouble(), 1234.5);
    EXPECT_EQ(lines.value(1, QStringLiteral("endqty")).toDouble(), 1234.5);
    EXPECT_EQ(lines.value(1, QStringLiteral("qty")).toDouble(), 2);
    // The meter line's amount comes from the rule: 2 × 3.2 = 6.4. The DOUBLE_EQ comparison allows
    // for floating-point rounding.
    EXPECT_DOUBLE_EQ(lines.value(1, QStringLiteral("amt")).toDouble(), 2 * 3.2);
    EXPECT_EQ(lines.value(2, QStringLiteral("startqty")).toDouble(), 1234.5);
    EXPECT_EQ(lines.value(2, QStringLiteral("qty")).toDouble(), 5);
    EXPECT_DOUBLE_EQ(lines.value(2, QStringLiteral("amt")).toDouble(), 5 * 3.2);
    EXPECT_EQ(host.cxGrid2->dataRowCount(), 3);

    // 清空数据 clears the box, its tag, the owner's details and the lines.
    host.Box_House->showPopup();
    ASSERT_TRUE(Loaded(host.two));
    QTest::mouseClick(host.button(host.two, "SpBtClear"), Qt::LeftButton);
    EXPECT_FALSE(host.Box_House->isPopupVisible());
    EXPECT_TRUE(host.Box_House->text().isEmpty());
    EXPECT_EQ(host.Box_House->tag(), 0);
    EXPECT_TRUE(host.Edit_Company->text().isEmpty());
    EXPECT_EQ(ControlTag(host.Edit_Company), 0);
    EXPECT_TRUE(host.Edit3->text().isEmpty());
    EXPECT_TRUE(host.Edit9->text().isEmpty());
    // Clearing writes 0 into the numeric detail edits and 1 into the two count edits, rather than
    // leaving them empty.
    EXPECT_EQ(host.Edit8->text(), QStringLiteral("0"));
    EXPECT_EQ(host.Edit4->text(), QStringLiteral("0"));
    EXPECT_EQ(host.Edit6->text(), QStringLiteral("1"));
    EXPECT_EQ(host.Edit7->text(), QStringLiteral("1"));
    EXPECT_EQ(lines.rowCount(), 0);
}

namespace {

// A pick list shows its names from the left edge, without the numbers column.
void ExpectNoRowNumbers(DataGrid *list)
{
    // An ASSERT failure here returns only from this helper; the calling test carries on with its
    // own checks.
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isIndicatorVisible());
    EXPECT_EQ(list->indicatorWidth(), 0);
    // The viewport begins right at the frame border, so no hidden indicator strip takes up any
    // width.
    EXPECT_EQ(list->viewport()->geometry().left(), list->frameWidth());
    for (QWidget *child : list->findChildren<QWidget *>()) {
        // The bar is found by its class name among all child widgets, and it must be hidden
        // wherever it exists.
        if (QString(child->metaObject()->className()) == QStringLiteral("GridIndicatorBar")) {
            EXPECT_FALSE(child->isVisible());
        }
    }
}

} // namespace

TEST_F(LookupFrames, DoubleClickPicksAStaffMemberAndAnEmptyListClearsTheBox)
{
    // The last argument sets zg_flag. Only 101 and 103 have it set, so the staff filter lists two
    // names, in id order.
    fx.staff(101, QStringLiteral("Y01"), QStringLiteral("张主管"), 0, 1);
    fx.staff(102, QStringLiteral("Y02"), QStringLiteral("李会计"), 0, 0);
    fx.staff(103, QStringLiteral("Y03"), QStringLiteral("王主管"), 0, 1);
    host.Edit_Company->setText(QStringLiteral("业主1"));

    host.Box_ZG->showPopup();
    ASSERT_TRUE(Loaded(host.two));
    // Unlike the house list, the staff list keeps the panel at the 400 width set when the panel
    // was built.
    EXPECT_EQ(host.PL_TwoQuery->width(), 400);
    ASSERT_EQ(ListColumn(host.two->FDM_Pop, "name"), (QStringList{"张主管", "王主管"}));
    DataGrid *list = host.listOf(host.two);
    ExpectNoRowNumbers(list);
    // This is row 1, the second listed name (王主管), in column 1, taken in viewport coordinates for
    // the mouse events.
    const QRect second = list->visualRect(list->gridModel()->indexOfSourceRow(1, 1));
    // A double click is a click followed by the double-click event.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(host.Box_ZG->text(), QStringLiteral("王主管"));
    EXPECT_EQ(host.Box_ZG->tag(), 103);
    EXPECT_FALSE(host.Box_ZG->isPopupVisible());
    // Edit_Company was set before the popup opened. It still holds 业主1, so a staff pick touches
    // nothing but the box.
    EXPECT_EQ(host.Edit_Company->text(), QStringLiteral("业主1")); // a staff pick writes only the box

    // Nothing matches: Enter empties the box and its tag.
    host.Box_ZG->showPopup();
    // No staff name contains "nobody", so the reload leaves FDM_Pop empty.
    TypeText(host.searchOf(host.two), QStringLiteral("nobody"));
    ASSERT_TRUE(Loaded(host.two));
    EXPECT_EQ(host.two->FDM_Pop.rowCount(), 0);
    // Enter on an empty list empties the box and resets its tag to 0, rather than keeping 王主管 from
    // before.
    QTest::keyClick(host.listOf(host.two), Qt::Key_Return);
    EXPECT_TRUE(host.Box_ZG->text().isEmpty());
    EXPECT_EQ(host.Box_ZG->tag(), 0);
}

TEST_F(LookupFrames, ChargeItemPickedIntoAGridCellFillsTheRow)
{
    MemTable &lines = host.FDM_Detail1;
    // The start date and quantity are set beforehand to show that a fresh pick overwrites them.
    lines.append();
    lines.setFieldValue(QStringLiteral("startdate"), QStringLiteral("2020-01-01"));
    lines.setFieldValue(QStringLiteral("qty"), 4.0);
    lines.post();
    host.posts = 0;

    DataGrid *grid = host.cxGrid2;
    const QModelIndex cell = grid->gridModel()->indexOfSourceRow(0, 0);
    grid->setCurrentIndex(cell);
    // The cell editor must be open before the popup is requested, which the next check confirms.
    grid->edit(cell);
    ASSERT_NE(grid->viewport()->findChild<QLineEdit *>(), nullptr); // the cell's editor is open
    emit grid->popupRequested(0, 0);
    ASSERT_NE(LookupPopup::holding(host.two), nullptr);
    // With a grid as the target, the frame hides its clear button.
    EXPECT_FALSE(host.button(host.two, "SpBtClear")->isVisible());
    ASSERT_TRUE(Loaded(host.two));

    // Only 水费 contains 水, which gives a single row for Enter to pick.
    TypeText(host.searchOf(host.two), QStringLiteral("水"));
    ASSERT_TRUE(Loaded(host.two));
    ASSERT_EQ(host.two->FDM_Pop.rowCount(), 1);
    QTest::keyClick(host.searchOf(host.two), Qt::Key_Return);

    EXPECT_EQ(LookupPopup::holding(host.two), nullptr);
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.value(0, QStringLiteral("chargeitemid")).toInt(), 11);
    EXPECT_EQ(lines.value(0, QStringLiteral("by_chargeitemno")).toString(), QStringLiteral("S02"));
    EXPECT_EQ(lines.value(0, QStringLiteral("by_chargeitemname")).toString(), QStringLiteral("水费"));
    // metered: no start date, as a first pick gives (nothing of what the line held stays)
    EXPECT_TRUE(lines.value(0, QStringLiteral("startdate")).isNull());
    // The pick resets qty to 1, so the rule prices the line at 1 × 8.88 = 8.88.
    EXPECT_EQ(lines.value(0, QStringLiteral("qty")).toDouble(), 1);
    EXPECT_EQ(lines.value(0, QStringLiteral("price")).toDouble(), 8.88);
    EXPECT_EQ(lines.value(0, QStringLiteral("amt")).toDouble(), 8.88);
    EXPECT_GE(host.posts, 1);
    // The grid has moved on to the next column.
    EXPECT_EQ(grid->currentIndex().column(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(LookupFrames, PeriodicChargeItemIntoAnEmptyGridStartsToday)
{
    // Row -1 stands for a grid with no line yet. Picking then has to append the line rather than
    // edit one.
    emit host.cxGrid2->popupRequested(0, -1);
    ASSERT_TRUE(Loaded(host.two));
    TypeText(host.searchOf(host.two), QStringLiteral("S01"));
    ASSERT_TRUE(Loaded(host.two));
    // Key_Enter from the keypad picks just as Key_Return does in the other tests.
    QTest::keyClick(host.searchOf(host.two), Qt::Key_Enter);
    MemTable &lines = host.FDM_Detail1;
    ASSERT_EQ(lines.rowCount(), 1);
    // A periodic item picked into a fresh line starts today, as TodayText gives it.
    EXPECT_EQ(lines.value(0, QStringLiteral("startdate")).toString(), TodayText());
    EXPECT_EQ(lines.value(0, QStringLiteral("by_calcformula")).toString(), QStringLiteral("面积*单价"));
}

// A list opened on a filled cell or box starts on the value it holds, and
// Enter without a move (in the search box or the list) closes it leaving
// that value as it is: a line keeps its item, quantity and amount. A value the list does not show (past its page) leaves no row
// current and Enter keeps it too; a row the clerk moves to is picked.
TEST_F(LookupFrames, AListOpenedOnAFilledTargetStartsOnItsValueAndEnterKeepsIt)
{
    fx.staff(101, QStringLiteral("Y01"), QStringLiteral("张主管"), 0, 1);
    fx.staff(103, QStringLiteral("Y03"), QStringLiteral("王主管"), 0, 1);
    // Inserted directly with SQL, since the fixture has no helper for departments.
    fx.db().exec(QStringLiteral("insert into aa_department(departmentid,name,namecode,useflag) "
                                "values(5,'财务部','CWB',0),(6,'工程部','GCB',0)"));
    MemTable &lines = host.FDM_Detail1;
    lines.append();
    lines.post();
    // Rewritten before every case, because the "moved up" cases replace the line with 物业费. Each
    // case must start from 水费 at 4 × 7 = 28.
    const auto fillLine = [&lines] { // a 水费 line the clerk made 4 × 7
        lines.first();
        lines.edit();
        lines.setFieldValue(QStringLiteral("chargeitemid"), 11);
        lines.setFieldValue(QStringLiteral("by_chargeitemno"), QStringLiteral("S02"));
        lines.setFieldValue(QStringLiteral("by_chargeitemname"), QStringLiteral("水费"));
        lines.setFieldValue(QStringLiteral("qty"), 4.0);
        lines.setFieldValue(QStringLiteral("price"), 7.0);
        lines.post();
    };
    fillLine();
    const auto lineText = [&lines] {
        return QStringLiteral("%1 %2 %3×%4=%5")
            .arg(lines.value(0, u"chargeitemid").toString(), lines.value(0, u"by_chargeitemname").toString(),
                 lines.value(0, u"qty").toString(), lines.value(0, u"price").toString(),
                 lines.value(0, u"amt").toString());
    };
    const QString kept = QStringLiteral("11 水费 4×7=28");
    ASSERT_EQ(lineText(), kept);
    // Set directly so that each box already holds a value, with the tag as the row key, when its
    // list opens.
    host.Box_ZG->setText(QStringLiteral("王主管"));
    host.Box_ZG->setTag(103);
    host.Box_Department->setText(QStringLiteral("工程部"));
    host.Box_Department->setTag(6);

    const auto openCell = [this] {
        DataGrid *grid = host.cxGrid2;
        const QModelIndex cell = grid->gridModel()->indexOfSourceRow(0, 0);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        emit grid->popupRequested(0, 0);
    };
    // Shows a box as text/tag, so both must match, for example 王主管/103.
    const auto boxText = [](PopupEditBox *box) { return QStringLiteral("%1/%2").arg(box->text()).arg(box->tag()); };
    enum class EnterIn { Search, List };
    struct Case {
        const char *what;
        int pageSize;
        std::function<void()> open;
        LookupFrameBase *frame;
        // Every expected value comes from the list order. 水费, 王主管 and 工程部 each sit second (row 1),
        // after 物业费, 张主管 and 财务部.
        int startRow; // -1: no row current
        QList<Qt::Key> moves;
        EnterIn enterIn;
        std::function<QString()> target;
        QString after;
    };
    const Case cases[] = {
        {"line, Enter in the search box", 30, openCell, host.two, 1, {}, EnterIn::Search, lineText, kept},
        {"line, Enter in the list", 30, openCell, host.two, 1, {}, EnterIn::List, lineText, kept},
        {"line, its item past the page", 1, openCell, host.two, -1, {}, EnterIn::Search, lineText, kept},
        {"line, moved up to 物业费", 30, openCell, host.two, 1, {Qt::Key_Up}, EnterIn::Search, lineText,
         QStringLiteral("10 物业费 1×9.99=9.99")},
        {"line past the page, Down takes the first", 1, openCell, host.two, -1, {Qt::Key_Down}, EnterIn::Search,
         lineText, QStringLiteral("10 物业费 1×9.99=9.99")},
        {"staff box", 30, [this] { host.Box_ZG->showPopup(); }, host.two, 1, {}, EnterIn::Search,
         [&] { return boxText(host.Box_ZG); }, QStringLiteral("王主管/103")},
        {"staff box past the page", 1, [this] { host.Box_ZG->showPopup(); }, host.two, -1, {}, EnterIn::List,
         [&] { return boxText(host.Box_ZG); }, QStringLiteral("王主管/103")},
        {"department box", 30, [this] { host.Box_Department->showPopup(); }, host.one, 1, {}, EnterIn::Search,
         [&] { return boxText(host.Box_Department); }, QStringLiteral("工程部/6")},
    };
    // SCOPED_TRACE labels any failure with the case name. The ASSERTs inside still end the whole
    // test, not just the case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SystemSettings s = CurrentSettings();
        // A page size of 1 lists only the first row, so the held value falls off the page and no
        // row is current (-1).
        s.pageSize = c.pageSize;
        ReplaceSettings(s);
        // Every case starts from the same line, whichever box the case opens.
        fillLine();
        c.open();
        ASSERT_NE(LookupPopup::holding(c.frame), nullptr);
        ASSERT_TRUE(Loaded(c.frame));
        DataGrid *list = host.listOf(c.frame);
        EXPECT_EQ(list->currentSourceRow(), c.startRow);
        if (c.startRow >= 0) {
            // The row the grid shows as current must also be the cursor of FDM_Pop, so an Enter
            // without a move takes the same row.
            EXPECT_EQ(c.frame->FDM_Pop.recNo(), c.startRow);
        }
        for (Qt::Key k : c.moves)
            QTest::keyClick(host.searchOf(c.frame), k);
        // The cast gives the conditional a common type for its QLineEdit and DataGrid branches.
        QTest::keyClick(c.enterIn == EnterIn::Search ? static_cast<QWidget *>(host.searchOf(c.frame)) : list,
                        Qt::Key_Return);
        EXPECT_EQ(LookupPopup::holding(c.frame), nullptr); // closed as after a pick
        EXPECT_EQ(c.target(), c.after);
        // Only the grid cases end on kept. There, Enter without a pick still moves the cell on to
        // column 1, as a pick would.
        if (c.after == kept) {
            EXPECT_EQ(host.cxGrid2->currentIndex().column(), 1); // moved on as a pick does
        }
    }
}

TEST_F(LookupFrames, OneListPicksAndClearsADepartment)
{
    SqlConnection &db = fx.db();
    // Department 7 has useflag 1 and stays out of the list. The doubled quote stores the name 工程'部
    // with a literal apostrophe.
    db.exec(QStringLiteral("insert into aa_department(departmentid,name,namecode,useflag) values(5,'财务部','CWB',0),"
                           "(6,'工程''部','GCB',0),(7,'旧部门','JBM',1)"));
    host.Box_Department->showPopup();
    ASSERT_TRUE(Loaded(host.one));
    EXPECT_EQ(ListColumn(host.one->FDM_Pop, "name"), (QStringList{"财务部", "工程'部"}));
    ExpectNoRowNumbers(host.listOf(host.one));
    // A search text holding a quote must load without error. "g'" matches no name or code, so the
    // list is empty.
    TypeText(host.searchOf(host.one), QStringLiteral("g'"));
    ASSERT_TRUE(Loaded(host.one));
    EXPECT_EQ(host.one->FDM_Pop.rowCount(), 0);
    // "程'" matches only 工程'部, so the apostrophe is matched as an ordinary character.
    host.searchOf(host.one)->setText(QStringLiteral("程'"));
    ASSERT_TRUE(Loaded(host.one));
    EXPECT_EQ(ListColumn(host.one->FDM_Pop, "name"), QStringList{QStringLiteral("工程'部")});
    QTest::keyClick(host.listOf(host.one), Qt::Key_Return);
    EXPECT_EQ(host.Box_Department->text(), QStringLiteral("工程'部"));
    EXPECT_EQ(host.Box_Department->tag(), 6);

    host.Box_Department->showPopup();
    ASSERT_TRUE(Loaded(host.one));
    QTest::mouseClick(host.button(host.one, "SpBtClear"), Qt::LeftButton);
    EXPECT_TRUE(host.Box_Department->text().isEmpty());
    EXPECT_EQ(host.Box_Department->tag(), 0);
    EXPECT_FALSE(host.Box_Department->isPopupVisible());
}

TEST_F(LookupFrames, AddOpensTheRegisteredEditorWithTheSearchText)
{
    OperatorInfo clerk;
    // The rights string is published as the current operator before the Add button is pressed.
    clerk.rights = QStringLiteral("0100103");
    PublishOperator(clerk);
    LookupAddRequest seen;
    int runs = 0;
    // The registered callback records the request and how often it ran, so the test can check
    // exactly what Add passes.
    RegisterLookupEditor(LookupEditor::Dictionary, [&](QWidget *, const LookupAddRequest &r) {
        ++runs;
        seen = r;
    });
    // A box outside the host bound to the one-column panel, pointed at the house-status table by
    // its own initPopup.
    PopupEditBox status(&host);
    status.setPopupControl(host.PL_OneQuery);
    QObject::connect(&status, &PopupEditBox::initPopup, &host, [&] {
        host.one->InitLookup(0, nullptr, nullptr, {}, host.PL_OneQuery, &status, QStringLiteral("aa_housestatus"),
                             QStringLiteral("housestatusid"), QStringLiteral("*"), QStringLiteral("housestatusid"), {});
    });
    status.showPopup();
    ASSERT_TRUE(Loaded(host.one));
    TypeText(host.searchOf(host.one), QStringLiteral("空置"));
    QTest::mouseClick(host.button(host.one, "SpBtAdd"), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen.table, QStringLiteral("aa_housestatus"));
    EXPECT_EQ(seen.keyField, QStringLiteral("housestatusid"));
    EXPECT_EQ(seen.itemLabel, QStringLiteral("状态"));
    EXPECT_EQ(seen.listName, QStringLiteral("物业状态"));
    // The text typed in the search box is handed on as the preset name for the new entry.
    EXPECT_EQ(seen.presetName, QStringLiteral("空置"));
    EXPECT_EQ(seen.listTable, &host.one->FDM_Pop);

    // The two-column lookup's house editor is not registered: nothing opens,
    // and an operator without the right is told so.
    QStringList shown;
    // Info boxes are captured instead of shown. The previous handler is kept and restored, so
    // later tests see the usual behaviour.
    const InfoBoxHandler previous = SetInfoBoxHandler([&shown](const QString &t) { shown << t; });
    openHouses();
    QTest::mouseClick(host.button(host.two, "SpBtAdd"), Qt::LeftButton);
    // With no editor for the house list, Add produces exactly one message and no editor run.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("业主目录中添加【新增】权限")));
    SetInfoBoxHandler(previous);
    // The editor registration and operator are process-wide, so both are reset before the test
    // ends.
    RegisterLookupEditor(LookupEditor::Dictionary, {});
    PublishOperator(OperatorInfo{});
    // Closed here while the box still exists, since it lives on this test's stack.
    status.closePopup();
}

TEST_F(LookupFrames, LoginFilterHidesAdd)
{
    // This staff member's login flag is 0, so the loginflag=1 filter leaves them out.
    fx.staff(101, QStringLiteral("Y01"), QStringLiteral("张三"), 0, 0);
    PopupEditBox login(&host);
    login.setPopupControl(host.PL_TwoQuery);
    QObject::connect(&login, &PopupEditBox::initPopup, &host, [&] {
        host.two->InitLookup(0, nullptr, nullptr, {}, host.PL_TwoQuery, &login, nullptr, nullptr, nullptr, nullptr,
                             QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                             QStringLiteral("staffid,tablecode,name,namecode,department_name"),
                             QStringLiteral("staffid"), QStringLiteral("loginflag=1"));
    });
    login.showPopup();
    ASSERT_TRUE(Loaded(host.two));
    // With the loginflag=1 filter, the frame hides Add.
    EXPECT_FALSE(host.button(host.two, "SpBtAdd")->isVisible());
    EXPECT_EQ(ListColumn(host.two->FDM_Pop, "name"), QStringList{QStringLiteral("管理员")});
    login.closePopup();
}

TEST(LookupFrameLife, DestroyedWhileLoadsAreRunning)
{
    LookupTestDb fx;
    // Two hundred houses make each load take longer, so the frame is still busy when it is
    // deleted.
    for (int i = 1; i <= 200; ++i)
        fx.house(i, QStringLiteral("H%1").arg(i), QStringLiteral("业主%1").arg(i));
    for (int round = 0; round < 5; ++round) {
        auto *frame = new TFrm_AA_TwoQuery;
        PopupEditBox box;
        // No panel here: the frame is deleted while its loads run, before it is ever shown.
        frame->InitLookup(0, nullptr, nullptr, {}, nullptr, &box, nullptr, nullptr, nullptr, nullptr,
                          QStringLiteral("aa_house"), QStringLiteral("houseid"), QStringLiteral("*"),
                          QStringLiteral("houseid"), {});
        auto *search = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        TypeText(search, QStringLiteral("H1"));
        delete frame; // waits for its workers; their results are dropped
        QCoreApplication::processEvents();
    }
    // Reaching this line means five rounds of deleting mid-load caused neither a crash nor a hang.
    SUCCEED();
}

TEST_F(LookupFrames, StatisticsHostListsStoppedHousesAndTakesOnlyTheOwner)
{
    // House 13's fifth argument is 1, where the other houses have 0. With the AllData filter it is
    // listed along with the twelve.
    fx.house(13, QStringLiteral("9-901"), QStringLiteral("停用业主"), QStringLiteral("13700000000"), 1,
             QStringLiteral("老李"));
    host.FDM_Detail1.append();
    host.FDM_Detail1.post();
    PopupEditBox houseBox(&host);
    houseBox.setPopupControl(host.PL_TwoQuery);
    QObject::connect(&houseBox, &PopupEditBox::initPopup, &host, [&] {
        // No lines table and no house-detail edits are passed, so a pick can fill only the box and
        // the three owner edits.
        host.two->InitLookup(0, nullptr, nullptr, {}, host.PL_TwoQuery, &houseBox, host.Edit5, host.Edit3,
                             host.Edit_Company, nullptr, QStringLiteral("aa_house"), QStringLiteral("houseid"),
                             QStringLiteral("*"), QStringLiteral("houseid"), QStringLiteral("AllData"));
    });
    // A Down key in the closed box opens it without a call to showPopup.
    QTest::keyClick(&houseBox, Qt::Key_Down); // the down arrow drops the box down
    ASSERT_TRUE(houseBox.isPopupVisible());
    ASSERT_TRUE(Loaded(host.two));
    EXPECT_EQ(host.two->FDM_Pop.rowCount(), 13);
    // Only house 13 has 老李 as its contact.
    TypeText(host.searchOf(host.two), QStringLiteral("老李"));
    ASSERT_TRUE(Loaded(host.two));
    QTest::keyClick(host.searchOf(host.two), Qt::Key_Return);
    EXPECT_EQ(houseBox.text(), QStringLiteral("9-901"));
    EXPECT_EQ(houseBox.tag(), 13);
    EXPECT_EQ(host.Edit_Company->text(), QStringLiteral("停用业主"));
    EXPECT_EQ(host.Edit5->text(), QStringLiteral("老李"));
    // House details go only to edits the frame was given through SetHouseInfoControls. This host's
    // initPopup never gives them, so Edit8 stays empty.
    EXPECT_TRUE(host.Edit8->text().isEmpty()); // the house details are the receipt's only
    // Without a lines table, the pick leaves the single blank line as it was.
    EXPECT_EQ(host.FDM_Detail1.rowCount(), 1);
}
