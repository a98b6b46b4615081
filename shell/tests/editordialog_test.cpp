// The editor base on a small charge-item editor: loading the opener's row,
// labels from the layout, Enter, saving through insert and update with the
// row copied back, 保存新增 in add mode, refusals, the close question with
// Yes / No / Cancel, a failing load and closing during a load.
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/globals.h"
#include "shell/dialogs/waitloading.h"
#include "shell/grid/datagrid.h"
#include "shell/window/editordialog.h"
#include "layoutfixture.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// This is the layout grid whose operator rows supply the editor's label captions. SetUp adds rows
// under it and ItemEditor passes it as labelGrid, so both sides must use the same string.
const QString kLabelGrid = QStringLiteral("测试收费项目主项");

class ItemEditor : public EditorDialog {
public:
    // viewFrom defaults to the usual charge-item view; the failing-load test passes a missing
    // table here so that the load fails.
    explicit ItemEditor(QWidget *parent = nullptr, const QString &viewFrom = gChargeItemViewFrom) : EditorDialog(parent)
    {
        auto *form = new QFormLayout(this);
        // Creates a labelled line edit and records its label, so labels[i] belongs to the i-th
        // line field, which is how the caption and refusal tests index it.
        const auto line = [&](const char *name, const QString &label) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QString::fromLatin1(name));
            auto *l = new QLabel(label, this);
            form->addRow(l, e);
            labels << l;
            return e;
        };
        name = line("Edit1", QStringLiteral("收费名称："));
        code = line("Edit3", QStringLiteral("收费编号："));
        price = line("Edit4", QStringLiteral("单价："));
        kind = new QComboBox(this);
        kind->addItems({QStringLiteral("周期性收费"), QStringLiteral("计量性收费"), QStringLiteral("一次性收费")});
        form->addRow(QStringLiteral("收费类型："), kind);
        stopped = new QCheckBox(QStringLiteral("停用标志："), this);
        form->addRow(stopped);
        remark = new QTextEdit(this);
        form->addRow(QStringLiteral("备注："), remark);
        for (const char *b : {"BitBtn1", "BitBtn2", "BitBtn3"}) {
            auto *p = new QPushButton(QString::fromLatin1(b), this);
            p->setObjectName(QString::fromLatin1(b));
            // Auto-default is turned off so that no button takes Return as a default button, and
            // Enter reaches the editor's own handling.
            p->setAutoDefault(false);
            form->addRow(p);
            buttons << p;
        }
        bindText(name, QStringLiteral("name"));
        bindText(code, QStringLiteral("tablecode"));
        // A number field: the record with price 100 shows "100", and a new record shows "0".
        bindNumber(price, QStringLiteral("price"));
        // The column holds the combo's index, so chargeflag 2 of 停车费 selects 一次性收费.
        bindIndex(kind, QStringLiteral("chargeflag"));
        // A flag field: useflag 1 checks the box and 0 leaves it clear.
        bindFlag(stopped, QStringLiteral("useflag"));
        bindText(remark, QStringLiteral("remark"), true);
        EditorSetup s;
        s.table = QStringLiteral("aa_chargeitem");
        s.key = QStringLiteral("chargeitemid");
        s.viewFrom = viewFrom;
        s.viewColumns = gChargeItemViewFields;
        s.codeColumn = QStringLiteral("tablecode");
        s.codeCaption = QStringLiteral("收费编号");
        // The scheme is used when the code field is left empty; the save-new test expects codes
        // numbered this way to start with SF.
        s.numberingScheme = 5;
        s.labelGrid = kLabelGrid;
        // RightsEnableTheSaveButtons expects 保存新增 disabled and 保存退出 enabled for its operator, so
        // these two codes decide each button separately.
        s.addRight = QStringLiteral("0100603");
        s.editRight = QStringLiteral("0100604");
        s.saveNew = buttons[0];
        s.saveClose = buttons[1];
        s.cancel = buttons[2];
        // With this set, closing with unsaved changes asks Yes / No / Cancel; closing without
        // changes asks nothing.
        s.askOnClose = true;
        setUpEditor(s);
    }

    // A name that is empty or only blanks is refused, and the message uses the label's caption
    // from the operator's layout, giving 项目名称不能为空.
    bool checkBeforeSave(SaveMode) override { return requireFilled(name, labels[0]); }
    void completeValues(EditorValues &values, SaveMode) override
    {
        // Every save stamps updateop; the save tests read it back both from the table and from the
        // list row.
        values.set(QStringLiteral("updateop"), QStringLiteral("张三"));
    }

    QLineEdit *name, *code, *price;
    QComboBox *kind;
    QCheckBox *stopped;
    QTextEdit *remark;
    QList<QLabel *> labels;
    QList<QPushButton *> buttons;
};

// The fixture seeds three charge items, points a grid at a list loaded through the same view as
// the editor, and publishes operator 1 together with that operator's layout captions.
class EditorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqlConnection db = fx.data();
        db.exec("insert into aa_chargeitem(chargeitemid,tablecode,name,price,chargeflag,useflag,remark) values"
                "(1,'01','物业费',2.5,0,0,'按面积'),(2,'02','水费',3.2,1,0,null),(3,'03','停车费',100,2,1,'月卡')");
        // The key counter is set to 10. New rows take the next key: in the note test, for example,
        // maxkey 2 leads to remarkid 3.
        db.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_chargeitem',10)");
        // Only name and tablecode get layout rows for operator 1, so the price label ends up with
        // empty text.
        AddOperatorLayoutRow(1, kLabelGrid, {1, true, QStringLiteral("项目名称"), 90, QStringLiteral("收费名称"), "name"});
        AddOperatorLayoutRow(1, kLabelGrid, {2, true, QStringLiteral("编码"), 90, QStringLiteral("收费编号"), "tablecode"});
        PublishTestOperator(1, QStringLiteral("张三"), true);
        // The list is ordered by key, so source rows 0, 1 and 2 are items 1, 2 and 3.
        OpenQueryToMemTable(list, kQueryAll, gChargeItemViewFrom, gChargeItemViewFields, "chargeitemid asc", 1, {});
        grid.setMemTable(&list);
        grid.setColumns({MakeGridColumn("tablecode", "编号", 60), MakeGridColumn("name", "名称", 90)});
        grid.resize(400, 300);
        grid.show();
    }
    void TearDown() override
    {
        // The grid is detached from the list, and the operator and login flag are cleared, so the
        // next test starts without them.
        grid.setMemTable(nullptr);
        PublishOperator({});
        gLoggedIn = false;
    }
    // Shows the editor as the list opens it and waits for its load.
    void open(ItemEditor &e, int editFlag, int currentRow = -1)
    {
        // A row of -1 leaves the grid's current row as it is; the add-mode tests use this.
        if (currentRow >= 0)
            grid.setCurrentSourceRow(currentRow);
        // EditFlag is set before setTarget and show: 1 edits the grid's current row and 0 adds a
        // new one.
        e.EditFlag = editFlag;
        e.setTarget(&list, &grid);
        e.show();
        // Showing the editor starts its load in the background; the test goes on only once isBusy
        // turns false.
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
    }
    void save(ItemEditor &e, QPushButton *button)
    {
        // A save also runs in the background, so the click is followed by the same wait.
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
    }
    // Runs a scalar query on the fixture database to check what the editor wrote.
    QVariant column(const char *sql) { return fx.data().scalar(QString::fromUtf8(sql)); }

    FixtureDb fx;
    MessageBoxAnswerer boxes;
    MemTable list;
    DataGrid grid;
};

TEST_F(EditorDialogTest, ShowsTheListsCurrentRecordWithTheLayoutsLabels)
{
    ItemEditor e;
    // Row 2 is 停车费, so its price of 100 shows as "100", chargeflag 2 selects index 2, and useflag
    // 1 checks the box.
    open(e, 1, 2);
    EXPECT_EQ(e.name->text(), QStringLiteral("停车费"));
    EXPECT_EQ(e.code->text(), QStringLiteral("03"));
    EXPECT_EQ(e.price->text(), QStringLiteral("100"));
    EXPECT_EQ(e.kind->currentIndex(), 2);
    EXPECT_TRUE(e.stopped->isChecked());
    EXPECT_EQ(e.remark->toPlainText(), QStringLiteral("月卡"));
    EXPECT_FALSE(e.hasChanges());
    // The captions arrive after the load, so the test waits for them; each one is the layout's
    // caption followed by "：".
    ASSERT_TRUE(WaitFor([&] { return e.labels[0]->text() == QStringLiteral("项目名称："); }));
    EXPECT_EQ(e.labels[1]->text(), QStringLiteral("编码："));
    EXPECT_EQ(e.labels[2]->text(), QString()); // a column the operator's layout does not show
    EXPECT_TRUE(e.name->hasFocus());

    // Enter walks the fields in the order they were bound
    for (QWidget *w : std::initializer_list<QWidget *>{e.name, e.code, e.price})
        QTest::keyClick(w, Qt::Key_Return);
    // After three Returns the focus reaches kind, the fourth field bound.
    EXPECT_TRUE(e.kind->hasFocus());

    ItemEditor fresh;
    open(fresh, 0);
    EXPECT_TRUE(fresh.name->text().isEmpty());
    EXPECT_EQ(fresh.price->text(), QStringLiteral("0"));
    EXPECT_EQ(fresh.kind->currentIndex(), 0);
    EXPECT_FALSE(fresh.stopped->isChecked());
    // Neither load showed a message box.
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(EditorDialogTest, SaveAndCloseWritesTheChangedColumnsAndUpdatesTheListRow)
{
    ItemEditor e;
    open(e, 1, 1);
    e.price->setText(QStringLiteral("3.5"));
    // The apostrophe checks that such text is written and read back unchanged.
    e.remark->setPlainText(QStringLiteral("O'Brien 的水表"));
    save(e, e.buttons[1]);
    EXPECT_FALSE(e.isVisible());
    EXPECT_TRUE(e.saved());
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_DOUBLE_EQ(column("select price from aa_chargeitem where chargeitemid=2").toDouble(), 3.5);
    EXPECT_EQ(column("select remark from aa_chargeitem where chargeitemid=2").toString(), QStringLiteral("O'Brien 的水表"));
    EXPECT_EQ(column("select updateop from aa_chargeitem where chargeitemid=2").toString(), QStringLiteral("张三"));
    // Still three rows: the save updated 水费 and added nothing.
    EXPECT_EQ(column("select count(*) from aa_chargeitem").toInt(), 3);
    // the list shows the saved row in place, without a reload
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(grid.currentSourceRow(), 1);
    EXPECT_DOUBLE_EQ(list.value(1, u"price").toDouble(), 3.5);
    EXPECT_EQ(list.value(1, u"updateop").toString(), QStringLiteral("张三"));
}

TEST_F(EditorDialogTest, SaveAndNewInsertsNumbersAndGoesOnInAddMode)
{
    ItemEditor e;
    open(e, 1, 0); // opened for 物业费
    e.name->setText(QStringLiteral("电费"));
    e.code->clear(); // numbered by scheme 5
    save(e, e.buttons[0]);
    EXPECT_TRUE(e.isVisible());
    // After 保存新增 the editor stays open in add mode, with cleared fields and the focus back on the
    // name.
    EXPECT_EQ(e.EditFlag, 0);
    EXPECT_TRUE(e.name->text().isEmpty());
    EXPECT_TRUE(e.name->hasFocus());
    const QString numbered = column("select tablecode from aa_chargeitem where name='电费'").toString();
    EXPECT_TRUE(numbered.startsWith(QStringLiteral("SF"))) << numbered.toStdString();
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.value(3, u"name").toString(), QStringLiteral("电费"));
    EXPECT_EQ(list.value(3, u"tablecode").toString(), numbered); // read back through the view

    // 保存退出 now adds another: the record the editor was opened for stays
    e.name->setText(QStringLiteral("燃气费"));
    e.code->setText(QStringLiteral("09"));
    save(e, e.buttons[1]);
    EXPECT_FALSE(e.isVisible());
    // 物业费 is unchanged and the count rises to 5, so the second save inserted a new row instead of
    // overwriting the row the editor was opened for.
    EXPECT_EQ(column("select name from aa_chargeitem where chargeitemid=1").toString(), QStringLiteral("物业费"));
    EXPECT_EQ(column("select count(*) from aa_chargeitem").toInt(), 5);
    EXPECT_EQ(list.rowCount(), 5);
}

TEST_F(EditorDialogTest, RefusalsAndFailedSavesKeepTheEditorAndItsInput)
{
    ItemEditor e;
    open(e, 0);
    // A name of blanks only counts as empty and is refused first.
    e.name->setText(QStringLiteral("  "));
    save(e, e.buttons[1]);
    e.name->setText(QStringLiteral("物业费二"));
    e.code->setText(QStringLiteral("02")); // 水费 has it
    save(e, e.buttons[1]);
    // the label's caption comes from the operator's layout
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("项目名称不能为空，请重新输入！"), QStringLiteral("收费编号重复！")}));
    EXPECT_TRUE(e.isVisible());
    // After both refusals the typed code is still in the field, and the list has no new row.
    EXPECT_EQ(e.code->text(), QStringLiteral("02"));
    EXPECT_EQ(list.rowCount(), 3);

    ItemEditor other;
    open(other, 1, 0);
    // In edit mode the same duplicate code gets 保存失败！该资料已存在！ instead of 收费编号重复！.
    other.code->setText(QStringLiteral("02"));
    boxes.clear();
    save(other, other.buttons[1]);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存失败！该资料已存在！")});
    EXPECT_TRUE(other.isVisible());
}

TEST_F(EditorDialogTest, ClosingWithChangesAsksYesNoOrCancel)
{
    {
        ItemEditor e;
        open(e, 1, 0);
        // Cancel is set beforehand, to show that with no changes the answer is never asked for.
        boxes.setAnswer(MessageBoxAnswerer::Answer::Cancel);
        QTest::keyClick(&e, Qt::Key_Escape); // no changes: nothing asked
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(boxes.questions().isEmpty());
    }
    ItemEditor e;
    open(e, 1, 0);
    e.price->setText(QStringLiteral("9"));
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("当前数据已更改，是否保存？")});
    // questionsWithCancel records, for each question, whether it offered Cancel.
    EXPECT_EQ(boxes.questionsWithCancel(), QList<bool>{true});
    EXPECT_TRUE(e.isVisible()); // Cancel: stays

    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    // close() goes through the same question as Escape does.
    e.close();
    EXPECT_FALSE(e.isVisible()); // No: leaves without saving
    EXPECT_DOUBLE_EQ(column("select price from aa_chargeitem where chargeitemid=1").toDouble(), 2.5);

    ItemEditor y;
    open(y, 1, 0);
    y.price->setText(QStringLiteral("9"));
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    QTest::keyClick(&y, Qt::Key_Escape);
    // With Yes the editor saves in the background before closing, so the wait covers both.
    ASSERT_TRUE(WaitFor([&] { return !y.isBusy() && !y.isVisible(); }));
    EXPECT_TRUE(y.saved()); // Yes: saved, then closed
    EXPECT_DOUBLE_EQ(column("select price from aa_chargeitem where chargeitemid=1").toDouble(), 9);

    ItemEditor c;
    open(c, 1, 0);
    c.price->setText(QStringLiteral("10"));
    boxes.clear();
    QTest::mouseClick(c.buttons[2], Qt::LeftButton); // 取消退出 asks nothing
    EXPECT_FALSE(c.isVisible());
    EXPECT_TRUE(boxes.questions().isEmpty());
}

TEST_F(EditorDialogTest, RightsEnableTheSaveButtons)
{
    PublishTestOperator(2, QStringLiteral("收费员"), false, QStringLiteral("0100602-0100604"));
    ItemEditor e;
    open(e, 1, 0);
    EXPECT_FALSE(e.buttons[0]->isEnabled());
    EXPECT_TRUE(e.buttons[1]->isEnabled());
    e.price->setText(QStringLiteral("1"));
    // Calling the slot directly while its button is disabled starts no save and adds no row.
    e.SaveNewClick(); // disabled: nothing happens
    EXPECT_FALSE(e.isBusy());
    EXPECT_EQ(list.rowCount(), 3);
}

TEST_F(EditorDialogTest, AFailingLoadIsShownAndLoggedAndClosingDuringALoadIsSafe)
{
    {
        // A view over a missing table makes the load fail.
        ItemEditor e(nullptr, QStringLiteral("aa_nosuchtable a"));
        open(e, 1, 0);
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("加载数据失败！"))) << boxes.texts()[0].toStdString();
        // The failure is also written to the error log, under the [A_10000] tag.
        EXPECT_TRUE(fx.errorLogEntries().value(0).contains(QStringLiteral("[A_10000]")));
        EXPECT_TRUE(e.isEnabled());
        // After the failure the shared wait window is hidden again and the editor is usable.
        EXPECT_FALSE(SharedWaitWindow().isVisible());
    }
    boxes.clear();
    // The editor is made on the heap so that it can be deleted while its load may still be
    // running.
    auto *e = new ItemEditor;
    e->EditFlag = 1;
    e->setTarget(&list, &grid);
    e->show(); // the load starts
    e->close();
    // Closing hides the shared wait window at once, without waiting for the load.
    EXPECT_FALSE(SharedWaitWindow().isVisible());
    delete e; // waits for the workers; nothing reaches the deleted editor
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// A list that shares its table with another (receipt notes beside receipt
// remarks): the name is unique only among its own rows, and a new row gets
// the list's typeflag; a blank-only name counts as empty.
class NoteEditor : public EditorDialog {
public:
    // A minimal editor for the remark table, with a single name field and three buttons wired as
    // save-new, save-close and cancel.
    NoteEditor()
    {
        auto *form = new QFormLayout(this);
        name = new QLineEdit(this);
        label = new QLabel(QStringLiteral("说明："), this);
        form->addRow(label, name);
        for (int i = 0; i < 3; ++i) {
            buttons << new QPushButton(this);
            buttons.last()->setAutoDefault(false);
            form->addRow(buttons.last());
        }
        bindText(name, QStringLiteral("name"));
        EditorSetup s;
        s.table = QStringLiteral("aa_remark");
        s.key = QStringLiteral("remarkid");
        // The name serves as the code column, so duplicates are checked by name.
        s.codeColumn = QStringLiteral("name");
        s.codeCaption = QStringLiteral("说明");
        // The duplicate check counts only rows with typeflag 1; newRecordValues gives each
        // inserted row that typeflag.
        s.duplicateScope = SqlCondition(QStringLiteral("typeflag=?"), {1});
        s.newRecordValues = {{QStringLiteral("typeflag"), 1}};
        s.saveNew = buttons[0];
        s.saveClose = buttons[1];
        s.cancel = buttons[2];
        setUpEditor(s);
    }
    bool checkBeforeSave(SaveMode) override { return requireFilled(name, label); }

    QLineEdit *name;
    QLabel *label;
    QList<QPushButton *> buttons;
};

TEST_F(EditorDialogTest, TheDuplicateScopeAndTheValuesOfNewRecords)
{
    // Remark 1 belongs to the other list (typeflag 0) and remark 2 to this one (typeflag 1).
    fx.data().exec("insert into aa_remark(remarkid,name,typeflag) values(1,'已收讫',0),(2,'请妥善保管',1)");
    fx.data().exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_remark',2)");
    MemTable notes;
    // notes holds only rows with typeflag 1, so at first it holds just remark 2.
    OpenQueryToMemTable(notes, kQueryAll, "aa_remark", "*", "remarkid asc", 1, "typeflag=1");
    const struct {
        QString name;
        QString answer; // "" saved
    } cases[] = {
        {QStringLiteral("请妥善保管"), QStringLiteral("说明重复！")},
        {QStringLiteral(" \t "), QStringLiteral("说明不能为空，请重新输入！")},
        {QStringLiteral("已收讫"), QString()}, // a remark of the other list
    };
    // Each case opens a fresh editor in add mode on notes, with no grid.
    for (const auto &c : cases) {
        boxes.clear();
        NoteEditor e;
        e.EditFlag = 0;
        e.setTarget(&notes);
        e.show();
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
        e.name->setText(c.name);
        QTest::mouseClick(e.buttons[1], Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
        // value(0) gives an empty string when no box was shown, which matches the case that saves.
        EXPECT_EQ(boxes.texts().value(0), c.answer) << c.name.toStdString();
        EXPECT_EQ(e.saved(), c.answer.isEmpty());
    }
    // Only the 已收讫 case saved, so it became remark 3 (maxkey 2 + 1), with typeflag 1.
    EXPECT_EQ(column("select typeflag from aa_remark where remarkid=3").toInt(), 1);
    EXPECT_EQ(column("select name from aa_remark where remarkid=3").toString(), QStringLiteral("已收讫"));
    // notes now holds remark 2 and the remark just inserted.
    EXPECT_EQ(notes.rowCount(), 2);

    // a rename to a name of the same list is refused, to one of the other list not
    grid.setMemTable(&notes);
    // Both passes rename remark 2 to 已收讫. The first is refused because remark 3 of the same list
    // has that name; the second deletes remark 3 first, which leaves only the other list's remark
    // 1 with it.
    for (const auto &[to, answer] : {std::pair{QStringLiteral("已收讫"), QStringLiteral("保存失败！该资料已存在！")},
                                     std::pair{QStringLiteral("已收讫"), QString()}}) {
        boxes.clear();
        NoteEditor e;
        e.EditFlag = 1;
        e.setTarget(&notes, &grid);
        // Row 0 of notes is remark 2, as the check below confirms.
        grid.setCurrentSourceRow(0);
        e.show();
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
        EXPECT_EQ(e.recordKey().toInt(), 2);
        if (answer.isEmpty())
            fx.data().exec("delete from aa_remark where remarkid=3");
        e.name->setText(to);
        QTest::mouseClick(e.buttons[1], Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
        EXPECT_EQ(boxes.texts().value(0), answer);
    }
    // The two rows are remark 1 of the other list and the renamed remark 2.
    EXPECT_EQ(column("select count(*) from aa_remark where name='已收讫'").toInt(), 2);
    // The grid is pointed back at list so that TearDown detaches the list it expects.
    grid.setMemTable(&list);
}

} // namespace
