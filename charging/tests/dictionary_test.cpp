// The system dictionary: the formula editor, the entry editor over the eight
// kinds, the dictionary window, the lookups' 新增 and the main window's
// command, driven through their widgets on a fresh database.
#include "charging/dictionarykinds.h"
#include "charging/ui/chargingwindows.h"
#include "charging/ui/frm_aa_baseedit1.h"
#include "charging/ui/frm_aa_baselist.h"
#include "charging/ui/frm_clt_calcformulaedit1.h"
#include "chargingwindowtest.h"
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/settings/systemsettings.h"
#include "core/util/textutil.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridcolumn.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridmodel.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/window/listcontroller.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/qtprinters.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The rights the tests log in with so that every dictionary command is allowed.
const QString kAllRights = QStringLiteral("0100102-0100103-0100104-0100105-0100106");

class DictionaryTest : public ChargingWindowTest {
protected:
    // Audit triggers go on name, namecode, defaultflag and useflag of each table. The kinds kept
    // in aa_remark share one table, so that table gets its triggers once.
    void SetUp() override
    {
        logIn(kAllRights);
        for (const DictionaryKind &k : DictionaryKinds())
            if (k.typeFlag <= 0) // aa_remark once
                auditUpdates(k.table, {"name", "namecode", "defaultflag", "useflag"});
    }
    // Kinds with typeFlag >= 0 are kept in aa_remark under their typeflag, and the others in their
    // own table and key field; namecode is left empty. The key table then records 100 for the
    // table, above every id the tests insert by hand.
    void put(const DictionaryKind &k, int id, const QString &name, int defaultFlag = 0, int useFlag = 0)
    {
        SqlConnection c = db.data();
        if (k.typeFlag >= 0)
            c.exec("insert into aa_remark(remarkid,name,namecode,typeflag,defaultflag,useflag) values(?,?,'',?,?,?)",
                   {id, name, k.typeFlag, defaultFlag, useFlag});
        else
            c.exec(QStringLiteral("insert into %1(%2,name,namecode,defaultflag,useflag) values(?,?,'',?,?)")
                       .arg(k.table, k.keyField),
                   {id, name, defaultFlag, useFlag});
        c.exec("insert or replace into xt_tablekey(tablename,maxkey) values(?,?)", {k.table, 100});
    }
    // Names stored for the kind under its own condition, sorted by name; for aa_remark kinds this
    // is only that kind's rows.
    QStringList names(const DictionaryKind &k)
    {
        MemTable t;
        OpenQueryToMemTable(t, kQueryAll, k.table, "name", "name asc", 1, k.condition().sql, k.condition().params);
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, u"name").toString();
        return out;
    }

};

// --- the formula editor ------------------------------------------------------------

struct FormulaEditor {
    // The formula is set before the window is shown, and the window is then made active so focus
    // and keys land in it.
    explicit FormulaEditor(const QString &text)
    {
        w.setFormula(text);
        w.show();
        QApplication::setActiveWindow(&w);
    }
    QTextEdit *box() { return w.findChild<QTextEdit *>(QStringLiteral("RichEdit1")); }
    // First push button whose caption matches exactly, & marker included, or null if none does.
    QPushButton *button(const QString &caption)
    {
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text() == caption)
                return b;
        return nullptr;
    }
    void ok() { QTest::mouseClick(button(QStringLiteral("确定(&O)")), Qt::LeftButton); }
    TFrm_Clt_CalcformulaEdit1 w;
};

// Each case gives the shown formula, the typed text and the expected message. An empty message
// means the text is accepted: Confirmed is 1, the window hides, and the formula is the trimmed
// text. A refusal keeps the window open with the text as typed.
TEST_F(DictionaryTest, FormulaEditorChecksTheCharactersOfAChangedText)
{
    const QString illegal = QStringLiteral("您输入的收费公式含有非法运算符【%1】，请重新输入！");
    const struct {
        QString shown, typed, message; // message "": confirmed
    } cases[] = {
        {QString(), QStringLiteral("面积*单价+100"), QString()},
        {QString(), QStringLiteral("面积×单价"), illegal.arg(QStringLiteral("×"))},
        {QString(), QStringLiteral("面积 * 单价"), illegal.arg(QStringLiteral(" "))},
        {QString(), QStringLiteral("(面积*单价"), QString()},
        {QString(), QStringLiteral("  \t "), QStringLiteral("收费公式不能为空！")},
        {QStringLiteral("面积 x 2"), QStringLiteral("面积 x 2"), QString()}, // unchanged: not checked
        {QString(), QStringLiteral("面积*𠀀"),
         QStringLiteral("您输入的收费公式含有非法字符【") + QChar(0xD840) + QStringLiteral("】，请重新输入！")},
        {QString(), QStringLiteral("\r\n单价*2 "), QString()},
    };
    // The characters are checked one UTF-16 unit at a time: 𠀀 takes two units and the message
    // names only the first. Unbalanced brackets pass, and a text left unchanged is not checked at
    // all.
    for (const auto &c : cases) {
        boxes.clear();
        FormulaEditor f(c.shown);
        f.box()->setPlainText(c.typed);
        f.ok();
        EXPECT_EQ(boxes.texts().value(0), c.message) << c.typed.toStdString();
        EXPECT_EQ(f.w.Confirmed, c.message.isEmpty() ? 1 : 0);
        EXPECT_EQ(f.w.isVisible(), !c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_EQ(f.w.formula(), TrimBlanks(c.typed));
        } else {
            EXPECT_EQ(f.box()->toPlainText(), c.typed); // left as typed
        }
    }
}

// The caret starts after the 4 characters of 面积单价, so * goes in at position 2. Selecting positions
// 3 to 5 (单价) lets 阶梯金额 replace it, and the later buttons go in where the caret was left, at the
// end.
TEST_F(DictionaryTest, FormulaButtonsInsertAtTheCaretAndReplaceASelection)
{
    FormulaEditor f(QStringLiteral("面积单价"));
    EXPECT_TRUE(f.box()->hasFocus());
    EXPECT_EQ(f.box()->textCursor().position(), 4); // the caret after the text
    QTextCursor at = f.box()->textCursor();
    at.setPosition(2);
    f.box()->setTextCursor(at);
    QTest::mouseClick(f.button(QStringLiteral("*")), Qt::LeftButton);
    EXPECT_EQ(f.box()->toPlainText(), QStringLiteral("面积*单价"));
    at = f.box()->textCursor();
    at.setPosition(3);
    at.setPosition(5, QTextCursor::KeepAnchor); // 单价
    f.box()->setTextCursor(at);
    QTest::mouseClick(f.button(QStringLiteral("阶梯金额")), Qt::LeftButton);
    EXPECT_EQ(f.box()->toPlainText(), QStringLiteral("面积*阶梯金额"));
    EXPECT_EQ(f.w.LastInserted, QStringLiteral("阶梯金额"));
    for (const char *b : {"(", ")", "[", "]", "{", "}", "+", "-", "/"})
        QTest::mouseClick(f.button(QString::fromLatin1(b)), Qt::LeftButton);
    EXPECT_EQ(f.box()->toPlainText(), QStringLiteral("面积*阶梯金额()[]{}+-/"));
    QTest::keyClick(&f.w, Qt::Key_Escape);
    EXPECT_FALSE(f.w.isVisible());
    EXPECT_EQ(f.w.Confirmed, 0);
}

// --- the entry editor -------------------------------------------------------------

// The editor as the dictionary window opens it, over the kind's list.
class EntryEditor {
public:
    // The grid's current row is set first so that in edit mode the editor shows that row. The test
    // then waits for the editor to finish loading.
    EntryEditor(const DictionaryKind &kind, DataGrid &grid, int editFlag, int row = -1)
    {
        if (row >= 0)
            grid.setCurrentSourceRow(row);
        w.setKind(kind);
        w.EditFlag = editFlag;
        w.TargetView = &grid;
        w.show();
        QApplication::setActiveWindow(&w);
        WaitFor([this] { return !w.isBusy(); });
    }
    QLineEdit *edit(const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QCheckBox *check(const char *name) { return w.findChild<QCheckBox *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return w.findChild<QPushButton *>(QString::fromLatin1(name)); }
    // The name as an operator enters it: typed, or for a formula through
    // the formula editor.
    void setName(const QString &name)
    {
        // Other kinds take the typed name. A formula's name comes only through the formula editor,
        // opened with BitBtn4, whose watcher sets the text and accepts.
        if (w.TableName != kFormulaTable) {
            edit("Edit1")->setText(name);
            return;
        }
        auto formula = WhenModalOpens<TFrm_Clt_CalcformulaEdit1>([name](TFrm_Clt_CalcformulaEdit1 *f) {
            f->findChild<QTextEdit *>(QStringLiteral("RichEdit1"))->setPlainText(name);
            f->onAccept();
        });
        QTest::mouseClick(button("BitBtn4"), Qt::LeftButton);
    }
    void click(const char *name)
    {
        QTest::mouseClick(button(name), Qt::LeftButton);
        WaitFor([this] { return !w.isBusy(); });
    }
    TFrm_AA_BaseEdit1 w;
};

// A grid over the kind's rows, ordered by defaultflag and then name, which serves as the editor's
// target. It is loaded once and never reloaded by the tests.
class KindList {
public:
    explicit KindList(const DictionaryKind &kind)
    {
        OpenQueryToMemTable(rows, kQueryAll, kind.table, "*", "defaultflag asc,name asc", 1, kind.condition().sql,
                            kind.condition().params);
        grid.setMemTable(&rows);
        grid.setColumns({MakeGridColumn("name", "名称", 120)});
        grid.show();
    }
    // Detaches the table from the grid before either member is destroyed.
    ~KindList() { grid.setMemTable(nullptr); }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, u"name").toString();
        return out;
    }
    MemTable rows;
    DataGrid grid;
};

// For each kind: an empty name is refused, and 保存新增 (BitBtn1) saves and clears the editor for the
// next entry. A repeated name is refused, and BitBtn2 saves and closes. The list gains each row
// without a reload.
TEST_F(DictionaryTest, EveryKindAddsRenamesAndStopsItsEntries)
{
    for (const DictionaryKind &k : DictionaryKinds()) {
        SCOPED_TRACE(k.listName.toStdString());
        const bool formula = k.table == kFormulaTable;
        // The first name holds a quote and a space, and both must reach the database as typed.
        const QString first = formula ? QStringLiteral("面积*单价") : QStringLiteral("O'Neil 的") + k.itemLabel;
        const QString second = formula ? QStringLiteral("(数量+1)*单价") : QStringLiteral("第二") + k.itemLabel;
        KindList list(k);
        {
            boxes.clear();
            EntryEditor e(k, list.grid, 0);
            EXPECT_EQ(e.w.windowTitle(), k.itemLabel);
            EXPECT_EQ(e.w.findChild<QLabel *>(QStringLiteral("Label1"))->text(), k.itemLabel + QStringLiteral("："));
            EXPECT_EQ(e.button("BitBtn4")->isVisible(), formula);
            EXPECT_EQ(e.edit("Edit1")->isReadOnly(), formula);
            EXPECT_EQ(e.edit("Edit1")->maxLength(), k.textLength());
            EXPECT_TRUE(e.edit("Edit1")->hasFocus());
            if (formula) { // typing does not reach a formula's name
                QTest::keyClicks(e.edit("Edit1"), QStringLiteral("abc"));
                EXPECT_TRUE(e.edit("Edit1")->text().isEmpty());
            }
            e.click("BitBtn2");
            EXPECT_EQ(boxes.texts(), QStringList{k.itemLabel + QStringLiteral("不能为空，请重新输入！")});

            // 保存新增: saved, the list gains the row, the editor stays for the next one
            e.setName(first);
            e.check("CheckBox1")->setChecked(true);
            e.click("BitBtn1");
            EXPECT_TRUE(e.w.isVisible());
            EXPECT_EQ(e.w.EditFlag, 0);
            EXPECT_EQ(e.w.RecordId, 0);
            EXPECT_TRUE(e.edit("Edit1")->text().isEmpty());
            EXPECT_FALSE(e.check("CheckBox1")->isChecked());
            EXPECT_EQ(list.names(), QStringList{first});
            // a second of the same name
            boxes.clear();
            e.setName(first);
            e.click("BitBtn2");
            EXPECT_EQ(boxes.texts(), QStringList{k.itemLabel + QStringLiteral("重复！")});
            EXPECT_TRUE(e.w.isVisible());
            e.setName(second);
            e.click("BitBtn2");
            EXPECT_FALSE(e.w.isVisible());
        }
        QStringList stored = names(k), expected{first, second};
        stored.sort();
        expected.sort();
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(list.names(), (QStringList{first, second}));
        // The code is filled from the name, so it is stored non-empty.
        EXPECT_EQ(db.data().scalar(QStringLiteral("select namecode from %1 where name=?").arg(k.table), {first})
                      .toString()
                      .isEmpty(),
                  false);
        if (k.typeFlag >= 0) {
            EXPECT_EQ(db.data()
                          .scalar("select count(*) from aa_remark where name=? and typeflag=?", {first, k.typeFlag})
                          .toInt(),
                      1);
        }
        // Clears the audit rows written so far, so the next check sees only the edit below.
        audit();
        {
            // rename to the other entry's name: refused; then only the stop flag
            boxes.clear();
            // The list is not reloaded, so row 0 is still the first entry saved, with CheckBox1
            // set as it was saved.
            EntryEditor e(k, list.grid, 1, 0);
            EXPECT_EQ(e.edit("Edit1")->text(), first);
            EXPECT_TRUE(e.check("CheckBox1")->isChecked());
            EXPECT_GT(e.w.RecordId, 0);
            e.setName(second);
            e.click("BitBtn2");
            // Renaming to the other entry's name is refused. Setting only CheckBox2 then writes
            // useflag alone, as the audit shows, so unchanged columns stay out of the update.
            EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存失败！该资料已存在！")});
            e.setName(first);
            e.check("CheckBox2")->setChecked(true);
            e.click("BitBtn2");
            EXPECT_FALSE(e.w.isVisible());
        }
        EXPECT_EQ(audit(), QStringList{QStringLiteral("useflag")});
        EXPECT_EQ(list.rows.value(0, u"useflag").toInt(), 1);
        {
            // nothing changed: nothing written
            EntryEditor e(k, list.grid, 1, 1);
            e.click("BitBtn2");
            EXPECT_FALSE(e.w.isVisible());
        }
        EXPECT_TRUE(audit().isEmpty());
    }
    // 收据备注 and 收据说明 each hold their own entries of the same names
    EXPECT_EQ(db.data().scalar("select count(*) from aa_remark where name=?", {QStringLiteral("第二备注")}).toInt(), 1);
    EXPECT_EQ(names(*DictionaryKindNamed(QStringLiteral("收据说明"))),
              (QStringList{QStringLiteral("O'Neil 的说明"), QStringLiteral("第二说明")}));
}

// The list orders by defaultflag first, so row 1 is 现金 (default 1), after 微信. 保存新增 on that open
// entry turns the editor to add mode and inserts 支付宝, while 现金 keeps its name and default flag.
TEST_F(DictionaryTest, SaveNewOnAnOpenedEntryAddsTwoAndLeavesItUnchanged)
{
    const DictionaryKind &k = *DictionaryKindNamed(QStringLiteral("收款方式"));
    put(k, 1, QStringLiteral("现金"), 1);
    put(k, 2, QStringLiteral("微信"));
    KindList list(k);
    {
        EntryEditor e(k, list.grid, 1, 1); // 现金
        EXPECT_EQ(e.edit("Edit1")->text(), QStringLiteral("现金"));
        e.setName(QStringLiteral("支付宝"));
        e.click("BitBtn1");
        EXPECT_EQ(e.w.EditFlag, 0);
        EXPECT_EQ(e.w.RecordId, 0);
        e.setName(QStringLiteral("银行转账"));
        e.click("BitBtn2");
        EXPECT_FALSE(e.w.isVisible());
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(db.data().scalar("select name from aa_chargetype where chargetypeid=1").toString(), QStringLiteral("现金"));
    EXPECT_EQ(db.data().scalar("select defaultflag from aa_chargetype where chargetypeid=1").toInt(), 1);
    EXPECT_EQ(names(k), (QStringList{QStringLiteral("微信"), QStringLiteral("支付宝"), QStringLiteral("现金"),
                                     QStringLiteral("银行转账")}));
    EXPECT_EQ(list.rows.rowCount(), 4);
    EXPECT_EQ(list.rows.value(1, u"name").toString(), QStringLiteral("现金")); // the opened row is untouched
}

// With only 0100104 the editor can save but not use 保存新增. Return moves from the name to the code,
// which is filled from the name as ZXZ, and then to the first enabled button. With no rights both
// buttons are off and Return lands on BitBtn3.
TEST_F(DictionaryTest, EnterMovesToTheCodeThenToTheFirstEnabledButtonAndTheCodeFollowsTheName)
{
    const DictionaryKind &k = *DictionaryKindNamed(QStringLiteral("物业状态"));
    logIn(QStringLiteral("0100104")); // edit only: 保存新增 is disabled
    KindList list(k);
    EntryEditor e(k, list.grid, 0);
    EXPECT_FALSE(e.button("BitBtn1")->isEnabled());
    EXPECT_TRUE(e.button("BitBtn2")->isEnabled());
    TypeText(e.edit("Edit1"), QStringLiteral("装修中"));
    QTest::keyClick(e.edit("Edit1"), Qt::Key_Return);
    EXPECT_TRUE(e.edit("Edit2")->hasFocus());
    EXPECT_EQ(e.edit("Edit2")->text(), QStringLiteral("ZXZ"));
    QTest::keyClick(e.edit("Edit2"), Qt::Key_Return);
    EXPECT_TRUE(e.button("BitBtn2")->hasFocus());
    e.w.close();

    logIn(QString()); // no right at all: both disabled, the entry still shows
    EntryEditor none(k, list.grid, 0);
    EXPECT_FALSE(none.button("BitBtn1")->isEnabled());
    EXPECT_FALSE(none.button("BitBtn2")->isEnabled());
    QTest::keyClick(none.edit("Edit1"), Qt::Key_Return);
    QTest::keyClick(none.edit("Edit2"), Qt::Key_Return);
    EXPECT_TRUE(none.button("BitBtn3")->hasFocus());
}

// --- the dictionary window -----------------------------------------------------------

class DictionaryWindow {
public:
    // Shows the window and waits for its first list load.
    DictionaryWindow()
    {
        w.show();
        QApplication::setActiveWindow(&w);
        wait();
    }
    void wait() { WaitFor([this] { return !w.list().isBusy(); }); }
    DataGrid *grid() { return w.findChild<DataGrid *>(QStringLiteral("cxGrid1")); }
    QTreeWidget *tree() { return w.findChild<QTreeWidget *>(QStringLiteral("TreeView1")); }
    QToolButton *button(const char *name) { return w.findChild<QToolButton *>(QString::fromLatin1(name)); }
    // Kinds are top-level nodes; the node is made current and then clicked so the window's own
    // handler loads that kind.
    void choose(const QString &kind)
    {
        QTreeWidgetItem *node = tree()->findItems(kind, Qt::MatchExactly).value(0);
        tree()->setCurrentItem(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(node).center());
        wait();
    }
    // Names in the grid's display order, read through the model's arrangement of source rows
    // rather than in table order.
    QStringList shown()
    {
        QStringList out;
        for (int r : grid()->gridModel()->arrangement().rows)
            out << w.FDM_Master1.value(r, u"name").toString();
        return out;
    }
    TFrm_AA_BaseList w;
};

// 物业状态 is chosen first and lists defaultflag 0 before 1, each group by name. 出租 is stopped but
// still shown, 已入住 comes before the default 空置, and the first shown row is current.
TEST_F(DictionaryTest, TheWindowListsEachKindByDefaultFlagAndName)
{
    const DictionaryKind &status = *DictionaryKindNamed(QStringLiteral("物业状态"));
    put(status, 1, QStringLiteral("空置"), 1);
    put(status, 2, QStringLiteral("已入住"));
    put(status, 3, QStringLiteral("出租"), 0, 1);
    put(*DictionaryKindNamed(QStringLiteral("收据备注")), 1, QStringLiteral("已收讫"));
    put(*DictionaryKindNamed(QStringLiteral("收据说明")), 2, QStringLiteral("请妥善保管"));
    DictionaryWindow d;
    QStringList kinds;
    for (int i = 0; i < d.tree()->topLevelItemCount(); ++i)
        kinds << d.tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(kinds, (QStringList{"物业状态", "阶梯名称", "收费公式", "收款方式", "收费区间", "收据备注", "收据说明",
                                  "常用短信"}));
    EXPECT_EQ(d.tree()->currentItem()->text(0), QStringLiteral("物业状态"));
    EXPECT_EQ(d.shown(), (QStringList{"出租", "已入住", "空置"}));
    EXPECT_EQ(d.grid()->currentSourceRow(), d.grid()->gridModel()->arrangement().rows.at(0));
    QStringList captions;
    for (const GridColumn &c : d.grid()->columns())
        captions << c.caption;
    EXPECT_EQ(captions, (QStringList{"名称", "助记码", "默认标志", "停用标志"}));

    // 收据说明 and 收据备注 share aa_remark, yet each shows only its own entry; 常用短信 has none, and no
    // message appears.
    d.choose(QStringLiteral("收据说明"));
    EXPECT_EQ(d.w.KindCaption, QStringLiteral("说明"));
    EXPECT_EQ(d.shown(), QStringList{QStringLiteral("请妥善保管")});
    d.choose(QStringLiteral("收据备注"));
    EXPECT_EQ(d.shown(), QStringList{QStringLiteral("已收讫")});
    d.choose(QStringLiteral("常用短信"));
    EXPECT_TRUE(d.shown().isEmpty());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

TEST_F(DictionaryTest, TheWindowAddsAndEditsThroughTheEditorWithoutAReload)
{
    const DictionaryKind &status = *DictionaryKindNamed(QStringLiteral("物业状态"));
    put(status, 1, QStringLiteral("空置"));
    DictionaryWindow d;
    // The watcher saves two entries with 保存新增 and closes. The window gains both in place, giving 3
    // rows with 空置, and the database holds 3.
    auto editor = WhenModalOpens<TFrm_AA_BaseEdit1>([](TFrm_AA_BaseEdit1 *e) {
        WaitFor([e] { return !e->isBusy(); });
        EXPECT_EQ(e->KindName, QStringLiteral("物业状态"));
        EXPECT_EQ(e->EditFlag, 0);
        e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("装修中"));
        e->SaveNewClick();
        WaitFor([e] { return !e->isBusy(); });
        e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("待售"));
        e->SaveNewClick();
        WaitFor([e] { return !e->isBusy(); });
        e->close();
    });
    QTest::mouseClick(d.button("SpBtAdd"), Qt::LeftButton);
    EXPECT_EQ(d.w.FDM_Master1.rowCount(), 3);
    EXPECT_TRUE(d.shown().contains(QStringLiteral("待售")));
    EXPECT_EQ(db.data().scalar("select count(*) from aa_housestatus").toInt(), 3);

    // Editing row 0 renames it both in the window's table and in the database.
    d.grid()->setCurrentSourceRow(0);
    auto edit = WhenModalOpens<TFrm_AA_BaseEdit1>([](TFrm_AA_BaseEdit1 *e) {
        WaitFor([e] { return !e->isBusy(); });
        EXPECT_EQ(e->EditFlag, 1);
        e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("空置中"));
        e->SaveCloseClick();
    });
    QTest::mouseClick(d.button("SpBtEdit"), Qt::LeftButton);
    EXPECT_EQ(d.w.FDM_Master1.value(0, u"name").toString(), QStringLiteral("空置中"));
    EXPECT_EQ(db.data().scalar("select name from aa_housestatus where housestatusid=1").toString(),
              QStringLiteral("空置中"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

TEST_F(DictionaryTest, DeletingSelectedRowsListsTheOneThatFailed)
{
    const DictionaryKind &section = *DictionaryKindNamed(QStringLiteral("收费区间"));
    put(section, 1, QStringLiteral("甲区"));
    put(section, 2, QStringLiteral("乙区"));
    put(section, 3, QStringLiteral("丙区"));
    put(section, 4, QStringLiteral("丁区"));
    // The trigger aborts the deletion of 乙区 only.
    db.data().exec("create trigger keep_b before delete on aa_section when old.name='乙区' "
                   "begin select raise(abort,'in use'); end");
    DictionaryWindow d;
    d.choose(QStringLiteral("收费区间"));
    const QStringList before = d.shown(); // by name: 丁区 丙区 乙区 甲区 (as SQLite orders them)
    for (int r = 0; r < d.w.FDM_Master1.rowCount(); ++r)
        if (d.w.FDM_Master1.value(r, u"name").toString() != QStringLiteral("丁区"))
            d.grid()->setTicked(r, true);
    // Rows are reported by their place in the displayed order, counted from 1; with the order
    // above 乙区 is third, so it is 序号3.
    const int place = int(before.indexOf(QStringLiteral("乙区"))) + 1;
    // Answers Yes to the delete question.
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    QString listed;
    auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *w) {
        listed = w->text();
        w->close();
    });
    QTest::mouseClick(d.button("SpBtDelete"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !listed.isEmpty() && !d.w.list().isBusy(); }));
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
    EXPECT_EQ(listed, QStringLiteral("序号%1：删除失败！").arg(place));
    // Only 乙区 (id 2) survives the delete, beside the unticked 丁区 (id 4).
    EXPECT_EQ(db.data().scalar("select group_concat(sectionid) from (select sectionid from aa_section order by 1)")
                  .toString(),
              QStringLiteral("2,4"));
    EXPECT_EQ(d.w.FDM_Master1.rowCount(), 2);
}

// On an empty list 修改 and 删除 do nothing, opening no editor and showing no message. With only
// 0100102 every command is refused before any question is asked, and nothing is deleted.
TEST_F(DictionaryTest, EmptyListsAndRefusals)
{
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->系统字典中添加【%1】权限！");
    {
        DictionaryWindow d; // no 物业状态 entries
        int editors = 0;
        auto editor = WhenModalOpens<TFrm_AA_BaseEdit1>([&](TFrm_AA_BaseEdit1 *e) {
            ++editors;
            e->close();
        });
        QTest::mouseClick(d.button("SpBtEdit"), Qt::LeftButton);
        QTest::mouseClick(d.button("SpBtDelete"), Qt::LeftButton);
        EXPECT_EQ(editors, 0);
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    }
    put(*DictionaryKindNamed(QStringLiteral("物业状态")), 1, QStringLiteral("空置"));
    logIn(QStringLiteral("0100102"));
    DictionaryWindow d;
    boxes.clear();
    QTest::mouseClick(d.button("SpBtAdd"), Qt::LeftButton);
    QTest::mouseClick(d.button("SpBtEdit"), Qt::LeftButton);
    QTest::mouseClick(d.button("SpBtDelete"), Qt::LeftButton);
    d.w.list().exportGrid();
    EXPECT_EQ(boxes.texts(), (QStringList{refusal.arg(QStringLiteral("新增")), refusal.arg(QStringLiteral("修改")),
                                          refusal.arg(QStringLiteral("删除")), refusal.arg(QStringLiteral("导出"))}));
    EXPECT_TRUE(boxes.questions().isEmpty());
    EXPECT_EQ(db.data().scalar("select count(*) from aa_housestatus").toInt(), 1);
}

TEST_F(DictionaryTest, ExportWritesTheListToAFile)
{
    put(*DictionaryKindNamed(QStringLiteral("物业状态")), 1, QStringLiteral("空置"));
    DictionaryWindow d;
    QTemporaryDir dir;
    // The watcher picks the third name filter, the temporary directory and the name 字典.
    auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *f) {
        f->selectNameFilter(ExportNameFilters().at(2)); // text
        f->setDirectory(dir.path());
        SelectInFileDialog(f, QStringLiteral("字典"));
        static_cast<QDialog *>(f)->accept();
    });
    d.w.list().exportGrid();
    ASSERT_TRUE(WaitFor([&] { return !d.w.list().isBusy(); })); // written on a worker
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << boxes.texts().join(u'|').toStdString();
    QFile f(QDir(dir.path()).filePath(files.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("空置")));
}

// --- the lookups' 新增 and the main window ----------------------------------------------

TEST_F(DictionaryTest, TheLookupsAddOpensTheEditorWithTheSearchText)
{
    // Registers the charging windows as the program does; the registry is reset again at the end.
    ResetWindowRegistry();
    RegisterChargingWindows();
    put(*DictionaryKindNamed(QStringLiteral("物业状态")), 1, QStringLiteral("空置"));
    // a host with a 物业状态 box and the single-list lookup under it
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new QWidget(&host);
    auto *panelLayout = new QVBoxLayout(panel);
    auto *lookup = new TFrm_AA_OneQuery(panel);
    panelLayout->addWidget(lookup);
    panel->resize(400, 300);
    panel->hide();
    auto *box = new PopupEditBox(&host);
    layout->addWidget(box);
    // The panel becomes the box's popup, and the lookup is set up whenever the box sends
    // initPopup.
    box->setPopupControl(panel);
    QObject::connect(box, &PopupEditBox::initPopup, &host, [&] {
        lookup->InitLookup(0, nullptr, nullptr, {}, panel, box, QStringLiteral("aa_housestatus"),
                           QStringLiteral("housestatusid"), QStringLiteral("*"), QStringLiteral("housestatusid"), {});
    });
    host.show();
    box->showPopup();
    ASSERT_TRUE(WaitFor([&] { return !lookup->isLoading(); }));
    TypeText(lookup->findChild<QLineEdit *>(QStringLiteral("Edit1")), QStringLiteral("装修中"));
    QString caption, label, name;
    auto editor = WhenModalOpens<TFrm_AA_BaseEdit1>([&](TFrm_AA_BaseEdit1 *e) {
        WaitFor([e] { return !e->isBusy(); });
        caption = e->windowTitle();
        label = e->findChild<QLabel *>(QStringLiteral("Label1"))->text();
        name = e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text();
        e->SaveCloseClick();
    });
    // 新增 opens the editor titled and labelled 状态, with the search text as the name. After it
    // saves, the lookup lists the new entry.
    QTest::mouseClick(lookup->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("状态"));
    EXPECT_EQ(label, QStringLiteral("状态："));
    EXPECT_EQ(name, QStringLiteral("装修中"));
    QStringList listed;
    for (int r = 0; r < lookup->FDM_Pop.rowCount(); ++r)
        listed << lookup->FDM_Pop.value(r, u"name").toString();
    EXPECT_TRUE(listed.contains(QStringLiteral("装修中"))) << listed.join(u'|').toStdString();
    EXPECT_EQ(names(*DictionaryKindNamed(QStringLiteral("物业状态"))),
              (QStringList{QStringLiteral("空置"), QStringLiteral("装修中")}));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    box->closePopup();
    ResetWindowRegistry();
}

TEST_F(DictionaryTest, TheMainWindowCommandOpensTheDictionary)
{
    logIn(QStringLiteral("0100102"));
    const DictionaryKind &pay = *DictionaryKindNamed(QStringLiteral("收款方式"));
    put(pay, 1, QStringLiteral("现金"), 1);
    put(pay, 2, QStringLiteral("微信"));
    put(pay, 3, QStringLiteral("银行转账"));
    put(*DictionaryKindNamed(QStringLiteral("物业状态")), 1, QStringLiteral("已入住"));
    // Default settings are used and the settings loader reports success. The receipt defaults
    // loader only counts its calls, and it runs once.
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    RegisterChargingWindows();
    TFrm_Main main;
    main.services().loadSystemSettings = [] { return true; };
    int defaultsLoaded = 0;
    main.services().loadReceiptDefaults = [&defaultsLoaded](const QString &) { ++defaultsLoaded; };
    QStringList first, payments;
    // The dictionary opens modally. The watcher reads the first kind's names, then switches to
    // 收款方式 and reads those, where 现金, with default flag 1, comes last.
    auto window = WhenModalOpens<TFrm_AA_BaseList>([&](TFrm_AA_BaseList *w) {
        WaitFor([w] { return !w->list().isBusy(); });
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            first << w->FDM_Master1.value(r, u"name").toString();
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        QTreeWidgetItem *node = tree->findItems(QStringLiteral("收款方式"), Qt::MatchExactly).value(0);
        tree->setCurrentItem(node);
        w->onKindChosen();
        WaitFor([w] { return !w->list().isBusy(); });
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            payments << w->FDM_Master1.value(r, u"name").toString();
        w->resize(760, 460);
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/charging-dictionary.png"));
        w->close();
    });
    // Opening the dictionary under 0100102 shows no message.
    main.RunCommand(QStringLiteral("B_B_BaseList"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(first, QStringList{QStringLiteral("已入住")});
    EXPECT_EQ(payments, (QStringList{QStringLiteral("微信"), QStringLiteral("银行转账"), QStringLiteral("现金")}));
    EXPECT_EQ(defaultsLoaded, 1);
    ResetWindowRegistry();
}

} // namespace
