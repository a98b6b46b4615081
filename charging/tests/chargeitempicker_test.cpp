// The charge-item picker on a line table of the test's own.
#include "charging/ui/frm_clt_chargeitemedit1.h"
#include "charging/ui/frm_clt_goodssel1.h"
#include "chargeitemfixture.h"
#include "core/util/datetext.h"
#include "shell/grid/datagrid.h"
#include "shell/window/pagerbar.h"
#include "testsupport/lookuprows.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// Each test gets its own receipt-line table. The before-post hook counts every post, throws on the
// post numbered failOnPost, and otherwise sets amt to qty * price, for example 1 * 3.5 = 3.5.
class ChargeItemPickerTest : public ChargeItemFixture {
protected:
    void SetUp() override
    {
        ChargeItemFixture::SetUp();
        OpenReceiptLines(lines);
        lines.setBeforePost([this](MemTable &t) {
            ++posts;
            // failOnPost 0 never fails. A value of 2 makes the second post throw, and the picker
            // shows the exception text.
            if (failOnPost > 0 && posts == failOnPost)
                throw std::runtime_error("该收费项目不能开单");
            t.setFieldValue(QStringLiteral("amt"), t.fieldDouble(QStringLiteral("qty")) * t.fieldDouble(QStringLiteral("price")));
        });
    }
    // A line already in the table: the item `id`.
    void addLine(int id, const QString &name)
    {
        lines.append();
        lines.setFieldValue(QStringLiteral("chargeitemid"), id);
        lines.setFieldValue(QStringLiteral("by_chargeitemname"), name);
        lines.post();
    }

    MemTable lines;
    // Counts from SetUp on; tests set it back to 0 to count only the picker's posts.
    int posts = 0;
    int failOnPost = 0;
};

// The picker, shown (not modal) and loaded.
class Picker {
public:
    // TargetDataSet is the table the picked items are written into. The window is shown without a
    // modal loop so the test can drive it.
    explicit Picker(MemTable *lines)
    {
        w.TargetDataSet = lines;
        w.resize(1000, 600);
        w.show();
        QApplication::setActiveWindow(&w);
        idle();
        WaitFor([this] { return tree()->topLevelItemCount() > 0; });
    }
    bool idle() { return WaitFor([this] { return !w.isBusy() && w.FDM_Master1.isActive(); }); }
    QTreeWidget *tree() { return w.findChild<QTreeWidget *>(QStringLiteral("TreeView1")); }
    DataGrid *grid() { return w.findChild<DataGrid *>(QStringLiteral("cxGrid1")); }
    PagerBar *pager() { return w.findChild<PagerBar *>(); }
    void clickNode(const QString &name)
    {
        tree()->expandAll();
        QTreeWidgetItem *node = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(node).center());
        idle();
    }
    void search(const QString &text)
    {
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        edit->clear();
        TypeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        idle();
    }
    // Master-table row of the item with that name; the grid's tick calls take it as a source row.
    int rowOf(const QString &name) { return w.FDM_Master1.findRow({QStringLiteral("name")}, {name}); }
    void tick(const QStringList &names)
    {
        for (const QString &n : names)
            grid()->setTicked(rowOf(n), true);
    }
    void pick() { QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("ToolButton1")), Qt::LeftButton); }
    QString buttons()
    {
        QString s;
        for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
            s += pager()->button(a)->isEnabled() ? u'1' : u'0';
        return s;
    }
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < w.FDM_Master1.rowCount(); ++r)
            out << w.FDM_Master1.value(r, QStringLiteral("name")).toString();
        return out;
    }

    TFrm_Clt_GoodsSel1 w;
};

// Only items in use are offered: 61 in all, 30 under 住宅 with its sub-category, and 20 under 高层住宅
// without the stopped 物业费62.
TEST_F(ChargeItemPickerTest, ListsTheItemsInUseByCategory)
{
    Picker p(&lines);
    EXPECT_EQ(p.w.windowTitle(), QStringLiteral("批量选择收费项目"));
    EXPECT_EQ(p.tree()->topLevelItem(0)->text(0), QStringLiteral("全部"));
    EXPECT_EQ(p.pager()->panelText(0), QStringLiteral("总记录：61"));
    p.clickNode(QStringLiteral("住宅")); // with 高层住宅, without the two stopped ones
    EXPECT_EQ(p.pager()->panelText(0), QStringLiteral("总记录：30"));
    p.clickNode(QStringLiteral("高层住宅"));
    EXPECT_EQ(p.w.FDM_Master1.rowCount(), 20);
    EXPECT_FALSE(p.names().contains(QStringLiteral("物业费62")));
    p.clickNode(QStringLiteral("全部"));
    EXPECT_EQ(p.pager()->panelText(0), QStringLiteral("总记录：61"));
    // 全部 disables the pager until a search or a category click
    QTest::mouseClick(p.pager()->button(PageAction::All), Qt::LeftButton);
    p.idle();
    EXPECT_EQ(p.w.FDM_Master1.rowCount(), 61);
    EXPECT_EQ(p.buttons(), QStringLiteral("00000"));
    // An empty search brings paging back, giving "00111" on page 1.
    p.search(QString());
    EXPECT_EQ(p.buttons(), QStringLiteral("00111"));
    // a keyword with a quote, anywhere in code, name, mnemonic code or remark
    item(QStringLiteral("X1"), QStringLiteral("O'Neil清洁费"), 0);
    item(QStringLiteral("X2"), QStringLiteral("保洁费"), 0, 0, QStringLiteral("O'Neil楼"));
    item(QStringLiteral("X3"), QStringLiteral("O'Neil停用费"), 0, 1);
    // Of the three quoted items only the two in use are found, one by its name and one by its
    // remark.
    p.search(QStringLiteral("O'Neil"));
    EXPECT_EQ(p.names(), (QStringList{QStringLiteral("O'Neil清洁费"), QStringLiteral("保洁费")}));
    // the category still applies to a search
    p.clickNode(QStringLiteral("水电能耗"));
    p.search(QStringLiteral("物业费3"));
    EXPECT_EQ(p.w.FDM_Master1.rowCount(), 9); // 31..39
}

// Item 3 becomes metered, with price 3.5 and the first step plan. The lines are 第一行, 物业费02 (item
// 2) and 末行, with row 1 current, and posts restart at 0.
TEST_F(ChargeItemPickerTest, PickingInsertsTheNewItemsAtTheCurrentLine)
{
    db.data().exec(QStringLiteral("update aa_chargeitem set chargeflag=1,price=3.5,stepid=? where chargeitemid=3"),
                   {plans.at(0)});
    addLine(900, QStringLiteral("第一行"));
    addLine(2, QStringLiteral("物业费02"));
    addLine(901, QStringLiteral("末行"));
    lines.setRecNo(1);
    posts = 0;
    Picker p(&lines);
    // 物业费02 is already a line, so only 01 and 03 are posted, making 2 posts. They are handled from
    // the last ticked row and each is inserted at the current line, so 03 goes in first and 01
    // lands above it.
    p.tick({QStringLiteral("物业费01"), QStringLiteral("物业费02"), QStringLiteral("物业费03")});
    screenshot(&p.w, QStringLiteral("charging-item-picker.png"));
    EXPECT_EQ(boxes.run([&] { p.pick(); }), QStringList());
    EXPECT_FALSE(p.w.isVisible()); // 连续选择 not ticked
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(Column(lines, QStringLiteral("by_chargeitemname")),
              (QStringList{QStringLiteral("第一行"), QStringLiteral("物业费01"), QStringLiteral("物业费03"),
                           QStringLiteral("物业费02"), QStringLiteral("末行")}));
    EXPECT_TRUE(p.grid()->tickedSourceRows().empty());
    // the line of a periodic item and of a metered one
    const int periodic = lines.findRow({QStringLiteral("chargeitemid")}, {1});
    const int metered = lines.findRow({QStringLiteral("chargeitemid")}, {3});
    EXPECT_EQ(lines.value(periodic, QStringLiteral("startdate")).toString(), DateText(QDate::currentDate()));
    EXPECT_EQ(lines.value(metered, QStringLiteral("startdate")).toString(), QString());
    EXPECT_EQ(lines.value(metered, QStringLiteral("by_chargeitemno")).toString(), QStringLiteral("SF003"));
    EXPECT_EQ(lines.value(metered, QStringLiteral("by_chargeflag")).toInt(), 1);
    EXPECT_EQ(lines.value(metered, QStringLiteral("by_stepid")).toInt(), plans.at(0));
    EXPECT_EQ(lines.value(metered, QStringLiteral("qty")).toDouble(), 1);
    EXPECT_EQ(lines.value(metered, QStringLiteral("endqty")).toDouble(), 0);
    EXPECT_EQ(lines.value(metered, QStringLiteral("price")).toDouble(), 3.5);
    EXPECT_EQ(lines.value(metered, QStringLiteral("amt")).toDouble(), 3.5); // the table's own rule ran
    EXPECT_EQ(lines.value(metered, QStringLiteral("by_calcformula")).toString(), QStringLiteral("数量*单价"));
    EXPECT_EQ(lines.rowStatus(metered), MemTable::RowStatus::Inserted);
}

TEST_F(ChargeItemPickerTest, ContinuousPickingStaysOpenAndAddsNothingTwice)
{
    Picker p(&lines);
    // Picking with nothing ticked only warns and keeps the window open.
    EXPECT_EQ(boxes.run([&] { p.pick(); }), QStringList{QStringLiteral("请先勾选！")});
    EXPECT_TRUE(p.w.isVisible());
    // CheckBox1 is 连续选择, so the window stays open after a pick. Ticking the same two items again
    // adds nothing because both are already lines, and the ticks are cleared either way.
    p.w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    p.tick({QStringLiteral("物业费05"), QStringLiteral("物业费06")});
    p.pick();
    EXPECT_TRUE(p.w.isVisible());
    EXPECT_EQ(lines.rowCount(), 2);
    p.tick({QStringLiteral("物业费05"), QStringLiteral("物业费06")});
    p.pick();
    EXPECT_EQ(lines.rowCount(), 2);
    EXPECT_TRUE(p.grid()->tickedSourceRows().empty());
}

TEST_F(ChargeItemPickerTest, AFailingLineIsShownAndTheRestStaysTicked)
{
    // The second post throws, so the picker stops there and shows the error with 操作失败： in front.
    // The table is left with one line and back in browse state.
    failOnPost = 2;
    Picker p(&lines);
    p.tick({QStringLiteral("物业费01"), QStringLiteral("物业费02"), QStringLiteral("物业费03")});
    EXPECT_EQ(boxes.run([&] { p.pick(); }), QStringList{QStringLiteral("操作失败：该收费项目不能开单！")});
    EXPECT_TRUE(p.w.isVisible());
    EXPECT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.state(), MemTable::State::Browse);
    // handled from the last ticked row: 03 went in, 02 failed, 01 is still ticked
    EXPECT_FALSE(p.grid()->isTicked(p.rowOf(QStringLiteral("物业费03"))));
    EXPECT_TRUE(p.grid()->isTicked(p.rowOf(QStringLiteral("物业费02"))));
    EXPECT_TRUE(p.grid()->isTicked(p.rowOf(QStringLiteral("物业费01"))));
}

// The grid menu offers only 刷新, 新增, 修改 and 表格列配置, and ToolButton7 is hidden.
TEST_F(ChargeItemPickerTest, TheMenuOpensTheEditorWithItsRights)
{
    Picker p(&lines);
    QStringList menu;
    for (QAction *a : p.w.gridMenu()->actions())
        if (!a->isSeparator() && a->isVisible())
            menu << a->objectName() + u'|' + a->text();
    EXPECT_EQ(menu, (QStringList{QStringLiteral("N6|刷新"), QStringLiteral("N3|新增"), QStringLiteral("N4|修改"),
                                 QStringLiteral("N1|表格列配置")}));
    EXPECT_FALSE(p.w.findChild<QToolButton *>(QStringLiteral("ToolButton7"))->isVisible());
    QAction *add = p.w.gridMenu()->findChild<QAction *>(QStringLiteral("N3"));
    QAction *edit = p.w.gridMenu()->findChild<QAction *>(QStringLiteral("N4"));
    ASSERT_TRUE(add && edit);

    int flag = -1, typeId = -1;
    bool saveNewShown = true;
    const auto watch = [&] {
        return WhenModalOpens<TFrm_Clt_ChargeitemEdit1>([&](TFrm_Clt_ChargeitemEdit1 *e) {
            WaitFor([e] { return !e->isBusy(); });
            flag = e->EditFlag;
            typeId = e->DefaultTypeId;
            saveNewShown = e->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->isVisible();
            e->close();
        });
    };
    // 新增 under 水电能耗 opens the editor in add mode with that category as default and 保存新增 shown; 修改
    // opens edit mode with 保存新增 hidden.
    p.clickNode(QStringLiteral("水电能耗"));
    {
        auto w = watch();
        add->trigger();
    }
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(typeId, sd);
    EXPECT_TRUE(saveNewShown);
    {
        auto w = watch();
        edit->trigger();
    }
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(saveNewShown);

    // With only 0100602 both commands are refused, each naming its right.
    logIn(QStringLiteral("0100602"));
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->收费项目中添加【%1】权限！");
    EXPECT_EQ(boxes.run([&] {
        add->trigger();
        edit->trigger();
    }),
              (QStringList{refusal.arg(QStringLiteral("新增")), refusal.arg(QStringLiteral("修改"))}));
}

// RunChargeItemPicker, with no parent, shows the picker modally on the given lines. The watcher
// ticks row 0 and picks it, so the lines gain 物业费01.
TEST_F(ChargeItemPickerTest, RunChargeItemPickerFillsTheHostsLines)
{
    auto picker = WhenModalOpens<TFrm_Clt_GoodsSel1>([](TFrm_Clt_GoodsSel1 *w) {
        WaitFor([w] { return !w->isBusy() && w->FDM_Master1.isActive(); });
        w->findChild<DataGrid *>(QStringLiteral("cxGrid1"))->setTicked(0, true);
        w->onPickItems();
    });
    RunChargeItemPicker(nullptr, &lines);
    EXPECT_EQ(Column(lines, QStringLiteral("by_chargeitemname")), QStringList{QStringLiteral("物业费01")});
}

} // namespace
