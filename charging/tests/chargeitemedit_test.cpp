// The charge-item editor driven through its widgets on a fixture database.
#include "charging/ui/frm_clt_chargeitemedit1.h"
#include "chargeitemfixture.h"
#include "core/db/joinviews.h"
#include "core/db/memtable.h"
#include "core/util/datetext.h"
#include "shell/grid/gridlayout.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/tree/categorypopup.h"
#include "shell/tree/categorytree.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Adds a MemTable shaped like the list window's dataset, so an editor can be given a target whose
// rows it updates after a save.
class ChargeItemEditorTest : public ChargeItemFixture {
protected:
    // The rows of the charge-item view, as a list holds them; the current
    // row on the item `id`.
    void loadList(int id = 0)
    {
        // Loads every row of the charge-item view in id order, so row i holds item i+1 until rows
        // are appended.
        OpenQueryToMemTable(list, kQueryAll, gChargeItemViewFrom, gChargeItemViewFields, QStringLiteral("chargeitemid asc"), 1,
                            {});
        if (id > 0)
            list.setRecNo(list.findRow({QStringLiteral("chargeitemid")}, {id}));
    }
    MemTable list;
};

// The editor, shown (not modal) and loaded.
class Editor {
public:
    Editor(MemTable *target, bool adding, int typeId = 0, const QString &typeName = {})
    {
        // EditFlag 0 opens a new item and 1 opens the target's current row. Target and default
        // category are all set before show, and idle then waits for the load to end.
        w.EditFlag = adding ? 0 : 1;
        w.setTarget(target);
        w.DefaultTypeId = typeId;
        w.DefaultTypeName = typeName;
        w.show();
        // Makes the window active so keyboard focus, which many checks rely on, can land in it.
        QApplication::setActiveWindow(&w);
        idle();
    }
    // no save, no load of the record, the labels or the categories running
    bool idle()
    {
        return WaitFor([this] {
            // AID_Label and AID_Tree are visible while a load runs; the editor counts as settled
            // only once both are hidden and it is not busy.
            return !w.isBusy() && !get<QWidget>("AID_Label")->isVisible() && !get<QWidget>("AID_Tree")->isVisible();
        });
    }
    template <class T = QLineEdit> T *get(const char *name) { return w.findChild<T *>(QString::fromLatin1(name)); }
    PopupEditBox *box(const char *name) { return get<PopupEditBox>(name); }
    void type(const char *name, const QString &text)
    {
        get(name)->clear();
        // The field is cleared first so the text replaces the old value; an empty text leaves the
        // field empty.
        TypeText(get(name), text);
    }
    void pick(const char *name, int id, const QString &text)
    {
        // Sets the lookup's id and text directly, without the popup, so a case can also set id 0
        // with no text.
        box(name)->setTag(id);
        box(name)->setText(text);
    }
    void click(const char *name)
    {
        // Waits for the save or load the button starts to finish before the caller checks
        // anything.
        QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton);
        idle();
    }

    // The window is destroyed with its Editor, so each block or loop pass works on a fresh one.
    TFrm_Clt_ChargeitemEdit1 w;
};

TEST_F(ChargeItemEditorTest, ANewItemIsNumberedStampedAndAppendedToTheList)
{
    loadList();
    const int before = list.rowCount();
    Editor e(&list, true);
    // A new item starts as a 周期性收费 item with a monthly cycle.
    EXPECT_EQ(e.get<QComboBox>("Box_ChargeFlag")->currentText(), QStringLiteral("周期性收费"));
    EXPECT_EQ(e.get<QComboBox>("Box_ChargeCycle")->currentText(), QStringLiteral("月"));
    // Edit6, the 公摊比例 field, starts at 1 for a new item.
    EXPECT_EQ(e.get("Edit6")->text(), QStringLiteral("1"));
    // A new item has no update log to show.
    EXPECT_FALSE(e.get<QLabel>("LB_UpdateLog")->isVisible());
    TypeText(e.get("Edit1"), QStringLiteral(" 电梯费 "));
    QTest::keyClick(e.get("Edit1"), Qt::Key_Return); // to the mnemonic code: the initials
    EXPECT_TRUE(e.get("Edit2")->hasFocus());
    EXPECT_EQ(e.get("Edit2")->text(), QStringLiteral(" DTF ")); // MakeNameCode keeps the blanks
    e.type("Edit4", QStringLiteral("1.25"));
    // the formula through its lookup: the first formula of the list
    e.box("Box_Formula")->showPopup();
    // The lookup loads asynchronously; its three rows are the fixture's formulas, and PickRow
    // leaves the first, formulas.at(0), in the box.
    ASSERT_TRUE(WaitFor([&] { return !e.w.oneQuery()->isLoading() && e.w.oneQuery()->FDM_Pop.rowCount() == 3; }));
    e.w.oneQuery()->PickRow();
    EXPECT_EQ(e.box("Box_Formula")->text(), QStringLiteral("数量*单价"));
    EXPECT_EQ(e.box("Box_Formula")->tag(), formulas.at(0));
    // BitBtn2 saves and closes; no message box may appear.
    e.click("BitBtn2");
    EXPECT_FALSE(e.w.isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();

    const QString name = QStringLiteral(" 电梯费 "); // stored as typed
    // Items SF001 to SF063 exist, so the new item is numbered SF064.
    EXPECT_EQ(valueByName(QStringLiteral("tablecode"), name).toString(), QStringLiteral("SF064"));
    EXPECT_EQ(valueByName(QStringLiteral("price"), name).toDouble(), 1.25);
    EXPECT_EQ(valueByName(QStringLiteral("cycleflag"), name).toInt(), 1);
    // startdate is today's date, in the text form DateText gives.
    EXPECT_EQ(valueByName(QStringLiteral("startdate"), name).toString(), DateText(QDate::currentDate()));
    EXPECT_EQ(valueByName(QStringLiteral("updateop"), name).toString(), QStringLiteral("张三"));
    // A NULL remark, not an empty string.
    EXPECT_EQ(valueByName(QStringLiteral("remark"), name), QVariant()); // left out while empty
    // the saved row, as the view gives it, at the end of the list
    ASSERT_EQ(list.rowCount(), before + 1);
    EXPECT_EQ(list.value(before, QStringLiteral("name")).toString(), name);
    EXPECT_EQ(list.value(before, QStringLiteral("by_calcformula")).toString(), QStringLiteral("数量*单价"));
    EXPECT_EQ(list.recNo(), before);
}

TEST_F(ChargeItemEditorTest, RequiredFieldsAreRefusedWithTheLabelCaptions)
{
    // Item 5 is current, so the editing cases open it.
    loadList(5);
    struct Case {
        const char *what;
        bool adding;
        std::function<void(Editor &)> fill;
        const char *button;
        QString message;
        const char *focused;
    };
    // Each case gives the button to press, the single message expected and the widget that must
    // hold focus afterwards.
    const Case cases[] = {
        {"empty name", true, [](Editor &) {}, "BitBtn1", QStringLiteral("收费名称不能为空，请重新输入！"), "Edit1"},
        {"blank name", true, [](Editor &e) { e.type("Edit1", QStringLiteral("   ")); }, "BitBtn2",
         QStringLiteral("收费名称不能为空，请重新输入！"), "Edit1"},
        {"code emptied on 保存退出", false, [](Editor &e) { e.type("Edit3", QString()); }, "BitBtn2",
         QStringLiteral("收费编号不能为空，请重新输入！"), "Edit3"},
        {"no formula", true, [](Editor &e) { e.type("Edit1", QStringLiteral("垃圾费")); }, "BitBtn1",
         QStringLiteral("收费公式不能为空，请重新选择！"), "Box_Formula"},
        {"no formula on an item", false, [](Editor &e) { e.pick("Box_Formula", 0, {}); }, "BitBtn2",
         QStringLiteral("收费公式不能为空，请重新选择！"), "Box_Formula"},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh editor, destroyed at the end of its pass, so one case's state
        // never reaches the next.
        Editor e(&list, c.adding);
        c.fill(e);
        // Exactly one message is shown, and the window stays open.
        EXPECT_EQ(boxes.run([&] { e.click(c.button); }), QStringList{c.message}) << c.what;
        EXPECT_TRUE(e.w.isVisible()) << c.what;
        EXPECT_TRUE(e.get<QWidget>(c.focused)->hasFocus()) << c.what;
    }
    // Nothing was written: there are still 63 items, and item 5 keeps SF005 even though one case
    // emptied its code.
    EXPECT_EQ(items(), 63);
    EXPECT_EQ(value(QStringLiteral("tablecode"), 5).toString(), QStringLiteral("SF005"));

    // the operator's layout names the column otherwise: label and message follow
    MemTable layout;
    // Starts from the default layout 收费项目主项 and renames only the caption of the name column.
    LoadDefaultGridLayout(QStringLiteral("收费项目主项"), false, layout);
    ASSERT_GE(layout.findRow({QStringLiteral("s_truecolname")}, {QStringLiteral("name")}), 0);
    layout.setRecNo(layout.findRow({QStringLiteral("s_truecolname")}, {QStringLiteral("name")}));
    layout.edit();
    layout.setFieldValue(QStringLiteral("m_colcaption"), QStringLiteral("项目名称"));
    layout.post();
    // Saved for operator 2, the id logIn publishes, so the next editor reads it; an empty string
    // means the save succeeded.
    ASSERT_EQ(SaveOperatorGridLayout(2, QStringLiteral("收费项目主项"), layout), QString());
    Editor e(&list, true);
    // The label and the empty-name message both take the new caption, with the label adding a
    // full-width colon; the formula label keeps its default.
    EXPECT_EQ(e.get<QLabel>("Label11")->text(), QStringLiteral("项目名称："));
    EXPECT_EQ(e.get<QLabel>("Label6")->text(), QStringLiteral("收费公式："));
    EXPECT_EQ(boxes.run([&] { e.click("BitBtn1"); }), QStringList{QStringLiteral("项目名称不能为空，请重新输入！")});
}

TEST_F(ChargeItemEditorTest, ANegativePriceIsStoredAsZeroUnlessAllowed)
{
    struct Case {
        bool allowed;
        const char *typed;
        double stored;
    } const cases[] = {{false, "-5", 0}, {true, "-5", -5}, {false, "abc", 0}, {true, "12.5", 12.5}};
    int n = 0;
    for (const Case &c : cases) {
        SystemSettings s;
        s.allowNegativeAmt = c.allowed;
        // A default settings object with only allowNegativeAmt set replaces the fixture's
        // settings.
        ReplaceSettings(s);
        // Without a target the save still reaches the database, and valueByName reads it from
        // there.
        Editor e(nullptr, true);
        // Each pass gets a name of its own, 押金1 to 押金4, so valueByName finds exactly its row.
        const QString name = QStringLiteral("押金%1").arg(++n);
        e.type("Edit1", name);
        e.type("Edit4", QString::fromLatin1(c.typed));
        e.pick("Box_Formula", formulas.at(1), QStringLiteral("面积*单价"));
        EXPECT_EQ(boxes.run([&] { e.click("BitBtn2"); }), QStringList()) << c.typed;
        EXPECT_EQ(valueByName(QStringLiteral("price"), name).toDouble(), c.stored) << c.typed;
    }
}

// 公摊比例 and 电表倍率 lock once the item is saved, so a value there that
// cannot be read or is negative is refused with the field's name instead of
// being stored as 0 (or as a negative rate) for good; 单价 still becomes 0.
TEST_F(ChargeItemEditorTest, AnUnreadableOrNegativeRateIsRefusedNamingTheField)
{
    struct Case {
        const char *field, *typed;
        QString message; // empty: saved
        double stored;
    } const cases[] = {
        {"Edit10", "1e3", QStringLiteral("电表倍率不是有效的数字，请重新输入！"), 0},
        {"Edit10", "abc", QStringLiteral("电表倍率不是有效的数字，请重新输入！"), 0},
        {"Edit10", "1e400", QStringLiteral("电表倍率不是有效的数字，请重新输入！"), 0},
        {"Edit10", "-5", QStringLiteral("电表倍率不能为负数，请重新输入！"), 0},
        {"Edit10", "", QStringLiteral("电表倍率不是有效的数字，请重新输入！"), 0},
        {"Edit6", "nan", QStringLiteral("公摊比例不是有效的数字，请重新输入！"), 0},
        {"Edit6", "-0.5", QStringLiteral("公摊比例不能为负数，请重新输入！"), 0},
        {"Edit10", " 80 ", QString(), 80},
        {"Edit6", "0.35", QString(), 0.35},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Failures inside the loop are labelled with the field and the typed text.
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        Editor e(nullptr, true);
        const QString name = QStringLiteral("电费%1").arg(++n);
        e.type("Edit1", name);
        // The price is unreadable in every case, so a saved case also shows that the price still
        // becomes 0 while the rate is checked strictly.
        e.type("Edit4", QStringLiteral("abc")); // the price still becomes 0
        e.pick("Box_Formula", formulas.at(0), QStringLiteral("数量*单价"));
        e.type(c.field, QString::fromLatin1(c.typed));
        const QStringList shown = boxes.run([&] { e.click("BitBtn2"); });
        if (c.message.isEmpty()) {
            EXPECT_EQ(shown, QStringList());
            // Edit10 is stored in dfrate and Edit6 in gtrate.
            EXPECT_EQ(valueByName(QString::fromLatin1(c.field) == u"Edit10" ? QStringLiteral("dfrate")
                                                                              : QStringLiteral("gtrate"),
                                  name)
                          .toDouble(),
                      c.stored);
            EXPECT_EQ(valueByName(QStringLiteral("price"), name).toDouble(), 0.0);
            continue;
        }
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_TRUE(e.w.isVisible());
        EXPECT_TRUE(e.get(c.field)->hasFocus());
        // No row under the case's name, so the refusal came before any insert.
        EXPECT_EQ(valueByName(QStringLiteral("chargeitemid"), name), QVariant()); // nothing written
    }
}

TEST_F(ChargeItemEditorTest, ASavedItemKeepsItsKindAndRatesAndSaveNewStartsANewItem)
{
    loadList(5);
    // Makes item 5 a 计量性收费 item with rate 80 and the first plan, then reloads so the view row
    // carries these values.
    db.data().exec(QStringLiteral("update aa_chargeitem set chargeflag=1,dfrate=80,stepid=? where chargeitemid=5"), {plans.at(0)});
    loadList(5);
    Editor e(&list, false);
    EXPECT_EQ(e.get("Edit1")->text(), QStringLiteral("物业费05"));
    EXPECT_EQ(e.box("Box_Goodstype")->text(), QStringLiteral("高层住宅"));
    EXPECT_EQ(e.box("Box_Goodstype")->tag(), gc);
    EXPECT_EQ(e.box("Box_Steptype")->text(), QStringLiteral("居民阶梯水价"));
    EXPECT_EQ(e.get<QComboBox>("Box_ChargeFlag")->currentText(), QStringLiteral("计量性收费"));
    // Once an item is saved, its kind box is disabled and both rate fields are read-only.
    EXPECT_FALSE(e.get<QComboBox>("Box_ChargeFlag")->isEnabled());
    EXPECT_TRUE(e.get("Edit6")->isReadOnly());
    EXPECT_TRUE(e.get("Edit10")->isReadOnly());
    EXPECT_EQ(e.get("Edit10")->text(), QStringLiteral("80"));
    // The log joins the stored last operator's name and the update time.
    EXPECT_EQ(e.get<QLabel>("LB_UpdateLog")->text(), QStringLiteral("李四最后更新于2026-01-01 08:00:00"));
    EXPECT_EQ(e.w.ItemId(), 5);
    // an existing item: the category goes on to the cycle
    e.box("Box_Goodstype")->setFocus();
    QTest::keyClick(e.box("Box_Goodstype"), Qt::Key_Return);
    // The kind box is disabled for a saved item, so Enter on the category skips ahead to the
    // cycle; for a new item it lands on the kind box.
    EXPECT_TRUE(e.get<QComboBox>("Box_ChargeCycle")->hasFocus());
    screenshot(&e.w, QStringLiteral("charging-item-editor.png"));

    // 保存新增 inserts the form as a new item and opens the kind and rates
    e.type("Edit3", QStringLiteral("SF900"));
    e.type("Edit1", QStringLiteral("物业费副本"));
    // BitBtn1 inserts the form as a new item, keeping dfrate 80 from the loaded item. It then
    // resets the form to a new item: EditFlag 0, ItemId 0, an empty name with focus, and the kind
    // and rates open again with Edit10 at 1.
    e.click("BitBtn1");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(valueByName(QStringLiteral("tablecode"), QStringLiteral("物业费副本")).toString(), QStringLiteral("SF900"));
    EXPECT_EQ(valueByName(QStringLiteral("dfrate"), QStringLiteral("物业费副本")).toDouble(), 80);
    EXPECT_TRUE(e.w.isVisible());
    EXPECT_EQ(e.w.EditFlag, 0);
    EXPECT_EQ(e.w.ItemId(), 0);
    EXPECT_EQ(e.get("Edit1")->text(), QString());
    EXPECT_TRUE(e.get("Edit1")->hasFocus());
    EXPECT_TRUE(e.get<QComboBox>("Box_ChargeFlag")->isEnabled());
    EXPECT_FALSE(e.get("Edit6")->isReadOnly());
    EXPECT_FALSE(e.get("Edit10")->isReadOnly());
    EXPECT_EQ(e.get("Edit10")->text(), QStringLiteral("1"));

    // 保存退出 now inserts too: the item the editor was opened for stays
    e.type("Edit1", QStringLiteral("公摊电费"));
    e.pick("Box_Formula", formulas.at(2), QStringLiteral("(止数-起数)*倍率*单价"));
    e.click("BitBtn2");
    EXPECT_FALSE(e.w.isVisible());
    // 63 items plus 物业费副本 plus 公摊电费 gives 65; item 5's name, code and last operator are untouched.
    EXPECT_EQ(items(), 65);
    EXPECT_EQ(value(QStringLiteral("name"), 5).toString(), QStringLiteral("物业费05"));
    EXPECT_EQ(value(QStringLiteral("tablecode"), 5).toString(), QStringLiteral("SF005"));
    EXPECT_EQ(value(QStringLiteral("updateop"), 5).toString(), QStringLiteral("李四"));
    const int row5 = list.findRow({QStringLiteral("chargeitemid")}, {5});
    EXPECT_EQ(list.value(row5, QStringLiteral("name")).toString(), QStringLiteral("物业费05"));
    // The second insert's row is appended last to the list.
    EXPECT_EQ(list.value(list.rowCount() - 1, QStringLiteral("name")).toString(), QStringLiteral("公摊电费"));
}

TEST_F(ChargeItemEditorTest, SavingWithoutChangesWritesOnlyTheStamps)
{
    loadList(7);
    Editor e(&list, false);
    // changed elsewhere meanwhile: an unchanged form leaves it alone
    db.data().exec(QStringLiteral("update aa_chargeitem set name='别处改过',price=9 where chargeitemid=7"));
    e.click("BitBtn2");
    EXPECT_FALSE(e.w.isVisible());
    EXPECT_EQ(value(QStringLiteral("name"), 7).toString(), QStringLiteral("别处改过"));
    EXPECT_EQ(value(QStringLiteral("price"), 7).toDouble(), 9);
    // Only the stamps change: the current operator and a new time, while startdate keeps its
    // value.
    EXPECT_EQ(value(QStringLiteral("updateop"), 7).toString(), QStringLiteral("张三"));
    EXPECT_NE(value(QStringLiteral("updatetime"), 7).toString(), QStringLiteral("2026-01-01 08:00:00"));
    EXPECT_EQ(value(QStringLiteral("startdate"), 7).toString(), QStringLiteral("2026-01-01"));
    // the list's row is the row as read back
    EXPECT_EQ(list.value(list.findRow({QStringLiteral("chargeitemid")}, {7}), QStringLiteral("name")).toString(),
              QStringLiteral("别处改过"));
}

TEST_F(ChargeItemEditorTest, CodesInUseAreRefused)
{
    loadList(8);
    {
        Editor e(&list, false);
        // SF009 belongs to item 9; giving it to item 8 is refused with 已存在, and focus goes to
        // Edit1.
        e.type("Edit3", QStringLiteral("SF009"));
        EXPECT_EQ(boxes.run([&] { e.click("BitBtn2"); }), QStringList{QStringLiteral("保存失败！该资料已存在！")});
        EXPECT_TRUE(e.w.isVisible());
        EXPECT_TRUE(e.get("Edit1")->hasFocus());
    }
    {
        Editor e(&list, true);
        e.type("Edit1", QStringLiteral("新项目"));
        // Adding an item with item 10's code gives a different message, 收费编号重复.
        e.type("Edit3", QStringLiteral("SF010"));
        e.pick("Box_Formula", formulas.at(0), QStringLiteral("数量*单价"));
        EXPECT_EQ(boxes.run([&] { e.click("BitBtn1"); }), QStringList{QStringLiteral("收费编号重复！")});
        EXPECT_TRUE(e.w.isVisible());
    }
    // Neither attempt wrote anything.
    EXPECT_EQ(items(), 63);
    EXPECT_EQ(value(QStringLiteral("tablecode"), 8).toString(), QStringLiteral("SF008"));
}

TEST_F(ChargeItemEditorTest, TheCategoryPopupPicksClearsAndTakesTheOpenersCategory)
{
    // The opener's category, zz, shows in the box from the start.
    Editor e(nullptr, true, zz, QStringLiteral("住宅"));
    EXPECT_EQ(e.box("Box_Goodstype")->text(), QStringLiteral("住宅"));
    EXPECT_EQ(e.box("Box_Goodstype")->tag(), zz);
    QTreeWidget *tree = e.w.categoryPanel()->tree();
    // The tree loads asynchronously and holds a single root, 全部, above the categories.
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() == 1 && !e.w.isBusy(); }));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("全部"));

    // Opens the popup, finds the node by exact name at any depth, makes it current and presses
    // Return to pick it.
    const auto pickNode = [&](const QString &name) {
        e.box("Box_Goodstype")->showPopup();
        EXPECT_TRUE(e.w.categoryPanel()->isVisible());
        tree->expandAll();
        QTreeWidgetItem *node = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        tree->setCurrentItem(node);
        QTest::keyClick(tree, Qt::Key_Return);
    };
    pickNode(QStringLiteral("高层住宅"));
    EXPECT_EQ(e.box("Box_Goodstype")->text(), QStringLiteral("高层住宅"));
    EXPECT_EQ(e.box("Box_Goodstype")->tag(), gc);
    EXPECT_FALSE(e.w.categoryPanel()->isVisible());
    // Picking a node closes the panel and moves focus on to the kind box.
    EXPECT_TRUE(e.get<QComboBox>("Box_ChargeFlag")->hasFocus());
    pickNode(QStringLiteral("全部"));
    // The root clears both the text and the id.
    EXPECT_EQ(e.box("Box_Goodstype")->text(), QString());
    EXPECT_EQ(e.box("Box_Goodstype")->tag(), 0);
    // 清空数据
    pickNode(QStringLiteral("水电能耗"));
    e.box("Box_Goodstype")->showPopup();
    // SpBtClear also clears the id and closes the panel, but focus stays on the category box.
    QTest::mouseClick(e.w.categoryPanel()->findChild<QToolButton *>(QStringLiteral("SpBtClear")), Qt::LeftButton);
    EXPECT_EQ(e.box("Box_Goodstype")->tag(), 0);
    EXPECT_FALSE(e.w.categoryPanel()->isVisible());
    EXPECT_TRUE(e.box("Box_Goodstype")->hasFocus());

    pickNode(QStringLiteral("住宅"));
    e.type("Edit1", QStringLiteral("车位费"));
    e.pick("Box_Formula", formulas.at(0), QStringLiteral("数量*单价"));
    e.click("BitBtn1"); // 保存新增: the next item starts with the opener's category again
    EXPECT_EQ(valueByName(QStringLiteral("chargeitemtypeid"), QStringLiteral("车位费")).toInt(), zz);
    EXPECT_EQ(e.box("Box_Goodstype")->tag(), zz);
    pickNode(QStringLiteral("全部"));
    e.type("Edit1", QStringLiteral("广告位费"));
    e.pick("Box_Formula", formulas.at(0), QStringLiteral("数量*单价"));
    e.click("BitBtn2");
    // Picking the root before saving stores 0.
    EXPECT_EQ(valueByName(QStringLiteral("chargeitemtypeid"), QStringLiteral("广告位费")).toInt(), 0);
}

TEST_F(ChargeItemEditorTest, EnterWalksToTheFirstUsableButton)
{
    logIn(QStringLiteral("0100604")); // no add right: 保存新增 disabled
    Editor e(nullptr, true);
    EXPECT_FALSE(e.get<QPushButton>("BitBtn1")->isEnabled());
    const char *chain[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Box_Goodstype", "Box_ChargeFlag", "Box_ChargeCycle",
                           "Box_Formula", "Box_Steptype", "Box_Chargegt", "Edit6", "Edit10", "BitBtn2"};
    e.get("Edit1")->setFocus();
    // Presses Return on each widget in turn and checks that focus arrived there. The last step,
    // from Edit10, must pass over the disabled BitBtn1 and land on BitBtn2.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        QWidget *from = e.get<QWidget>(chain[i]);
        ASSERT_TRUE(from->hasFocus()) << chain[i];
        QTest::keyClick(from, Qt::Key_Return);
    }
    EXPECT_TRUE(e.get<QPushButton>("BitBtn2")->hasFocus());
}

} // namespace
