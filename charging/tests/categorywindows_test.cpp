// The category node editor and the category tree window, driven through
// their widgets on a fresh database.
#include "charging/categories.h"
#include "charging/ui/chargingwindows.h"
#include "charging/ui/frm_clt_treeedit1.h"
#include "charging/ui/frm_clt_treelist.h"
#include "core/auth/operator.h"
#include "core/db/numbering.h"
#include "core/settings/systemsettings.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each test logs in an operator, seeds rows with put, then drives the node editor
// (TFrm_Clt_TreeEdit1) or the tree window (TFrm_Clt_TreeList) through the NodeEditor and
// TreeWindow wrappers. Both wrappers show the widget and then poll isBusy(), because loading,
// saving and deleting all run on the window's worker. Each save or delete must therefore be
// followed by settle() or loaded() before column() or rows() read the table. Message boxes never
// block: boxes answers them and records their texts. Modal windows that a click opens are driven
// by a WhenModalOpens handler, which must be registered before that click. kAllCategoryRights
// joins every right code the default login carries.
const QString kAllCategoryRights =
    QStringLiteral("0100502-0100503-0100504-0100505-0100702-0100703-0100704-0100705");

// Each test gets its own fixture, so each test also gets its own FixtureDb and its own
// MessageBoxAnswerer.
class CategoryWindowTest : public ::testing::Test {
protected:
    // The default login carries all the rights in kAllCategoryRights, so every button starts
    // enabled. A test narrows this by calling logIn again before it builds a window.
    void SetUp() override { logIn(kAllCategoryRights); }
    void TearDown() override
    {
        // Publishing an empty OperatorInfo and clearing gLoggedIn means the next test never
        // inherits this test's operator or rights.
        PublishOperator({});
        gLoggedIn = false;
    }
    // Replaces the published operator. A window reads the rights of whichever operator is
    // published when that window is constructed, so any call must come before the wrapper.
    static void logIn(const QString &rights)
    {
        OperatorInfo op;
        op.id = 2;
        op.name = QStringLiteral("张三");
        op.rights = rights;
        PublishOperator(op);
    }

    // Adds a row straight into the table: "name levelcode parent tablecode".
    int put(const QString &name, const QString &level, int parent = -1, const QString &table = QStringLiteral("aa_chargeitemtype"))
    {
        // aa_housetype keys on housetypeid; any other table keys on chargeitemtypeid. This is the
        // same choice TreeWindow makes.
        const QString key = table == QLatin1String("aa_housetype") ? QStringLiteral("housetypeid") : QStringLiteral("chargeitemtypeid");
        SqlConnection c = db.data();
        // The id comes from NextTableKey on the same connection, so rows added here take keys from
        // the same numbering the windows use.
        const int id = int(NextTableKey(c, table));
        // The level string fills both levelcode and tablecode, and namecode is left empty. A
        // parent of -1 is the top level. For example, put("住宅", "0101", top) adds a child of top
        // whose level code and code are both 0101.
        c.exec(QStringLiteral("insert into %1(%2,name,namecode,parentid,tablecode,levelcode) values(?,?,'',?,?,?)").arg(table, key),
               {id, name, parent, level, level});
        return id;
    }
    // Reads one column of the aa_chargeitemtype row with this name. The column name is spliced
    // into the SQL, while the name is bound as a parameter. Only aa_chargeitemtype is ever read.
    QString column(const QString &column, const QString &name)
    {
        return db.data().scalar(QStringLiteral("select %1 from aa_chargeitemtype where name=?").arg(column), {name}).toString();
    }
    // The table name is appended to the SQL as given.
    qlonglong rows(const QString &table = QStringLiteral("aa_chargeitemtype"))
    {
        return db.data().scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
    }

    FixtureDb db;
    // By default every box is answered Yes. Tests switch the answer with setAnswer, and run()
    // returns the texts shown while its lambda ran.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
};

// --- the node editor ---------------------------------------------------------

class NodeEditor {
public:
    // Mode 0 adds a top-level node with ParentId -1. Mode 1 adds a child of ParentId. Mode 2 edits
    // node NodeId, starting from the given name and code. Only mode 2 uses name and code.
    NodeEditor(int mode, int parentId, int nodeId = 0, const QString &name = {}, const QString &code = {})
    {
        w.Mode = mode;
        w.ParentId = parentId;
        w.NodeId = nodeId;
        w.TableName = QStringLiteral("aa_chargeitemtype");
        w.KeyField = QStringLiteral("chargeitemtypeid");
        if (mode == 2)
            w.setNode(name, code);
        w.show();
        // Making the editor the active window lets the hasFocus checks below pass under a test
        // runner.
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(settle()); // the node is read on the editor's worker
    }
    // Returns false if the editor is still busy when WaitFor gives up, so callers wrap it in
    // EXPECT_TRUE.
    bool settle() { return WaitFor([this] { return !w.isBusy(); }); }
    QLineEdit *edit(const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return w.findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Clearing first makes the typed text replace the box's text instead of adding to it. The text
    // goes in as keystrokes, so the editor reacts as it would to a user.
    void type(const char *box, const QString &text)
    {
        edit(box)->clear();
        TypeText(edit(box), text);
    }
    // Clicks and waits for the save it starts.
    void click(const char *name)
    {
        QTest::mouseClick(button(name), Qt::LeftButton);
        // A click that is refused returns without starting a worker, and settle() then returns at
        // once.
        EXPECT_TRUE(settle());
    }

    TFrm_Clt_TreeEdit1 w;
};

TEST_F(CategoryWindowTest, NewChildrenTakeTheNextCodeAndCodesAreNotReused)
{
    const int parent = put(QStringLiteral("物业费"), QStringLiteral("01"));
    NodeEditor e(1, parent);
    // Under the parent with code 01, the three saves with 保存新增 (BitBtn1) give 0101, 0102 and 0103.
    for (const char16_t *name : {u"住宅", u"商铺", u"车位"}) {
        e.type("Edit1", QString::fromUtf16(name));
        e.click("BitBtn1");
    }
    EXPECT_EQ(column(QStringLiteral("levelcode"), QStringLiteral("车位")), QStringLiteral("0103"));
    // an empty code: the level code is the code
    EXPECT_EQ(column(QStringLiteral("tablecode"), QStringLiteral("商铺")), QStringLiteral("0102"));
    // Deleting the middle code leaves a gap at 0102. The next child still takes 0104, one past the
    // highest code, so the gap is not filled.
    db.data().exec(QStringLiteral("delete from aa_chargeitemtype where levelcode='0102'"));
    e.type("Edit1", QStringLiteral("仓库"));
    e.click("BitBtn1");
    EXPECT_EQ(column(QStringLiteral("levelcode"), QStringLiteral("仓库")), QStringLiteral("0104"));
    // Deleting 0104 makes 0103 the highest code again, so the next child takes 0104 once more.
    db.data().exec(QStringLiteral("delete from aa_chargeitemtype where levelcode='0104'"));
    e.type("Edit1", QStringLiteral("会所"));
    e.click("BitBtn1");
    EXPECT_EQ(column(QStringLiteral("levelcode"), QStringLiteral("会所")), QStringLiteral("0104"));
    EXPECT_EQ(column(QStringLiteral("parentid"), QStringLiteral("会所")).toInt(), parent);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    // Saved is set by the successful saves, even though two of the rows have since been deleted.
    EXPECT_TRUE(e.w.Saved);
}

TEST_F(CategoryWindowTest, SaveNewEmptiesTheNameKeepsTheCodeAndAsksNothingOnClose)
{
    // Mode 0 with parent -1 adds at the top level.
    NodeEditor e(0, -1);
    e.type("Edit1", QStringLiteral("物业费"));
    e.type("Edit2", QStringLiteral("W'01")); // a quote is stored as typed
    e.click("BitBtn1");
    EXPECT_EQ(column(QStringLiteral("tablecode"), QStringLiteral("物业费")), QStringLiteral("W'01"));
    // After 保存新增 the name box is emptied and focused for the next entry, while the typed code W'01
    // stays. The next save in this test therefore repeats that code.
    EXPECT_EQ(e.edit("Edit1")->text(), QString());
    EXPECT_TRUE(e.edit("Edit1")->hasFocus());
    EXPECT_EQ(e.edit("Edit2")->text(), QStringLiteral("W'01"));
    // the same typed code again
    e.type("Edit1", QStringLiteral("水费"));
    // The repeated code W'01 is refused with kCategoryCodeInUseText, so the table still holds one
    // row.
    EXPECT_EQ(boxes.run([&] { e.click("BitBtn1"); }), QStringList{kCategoryCodeInUseText});
    EXPECT_EQ(rows(), 1);
    // Emptying the name leaves nothing pending, so closing shows no box at all.
    e.type("Edit1", QString());
    EXPECT_EQ(boxes.run([&] { e.w.close(); }), QStringList());
    EXPECT_FALSE(e.w.isVisible());
    EXPECT_TRUE(e.w.Saved);
}

TEST_F(CategoryWindowTest, EmptyNameAndAParentDeletedMeanwhileAreRefused)
{
    const int parent = put(QStringLiteral("物业费"), QStringLiteral("01"));
    NodeEditor e(1, parent);
    // An empty name is refused before any worker starts, and focus goes back to the name box.
    EXPECT_EQ(boxes.run([&] { e.click("BitBtn1"); }), QStringList{QStringLiteral("名称不能为空！")});
    EXPECT_TRUE(e.edit("Edit1")->hasFocus());
    // Removing every row also removes this editor's parent. 保存退出 is then refused with
    // kCategoryParentGoneText, and the window stays open with the typed name.
    db.data().exec(QStringLiteral("delete from aa_chargeitemtype"));
    e.type("Edit1", QStringLiteral("住宅"));
    EXPECT_EQ(boxes.run([&] { e.click("BitBtn2"); }), QStringList{kCategoryParentGoneText});
    EXPECT_TRUE(e.w.isVisible());
    EXPECT_EQ(e.edit("Edit1")->text(), QStringLiteral("住宅"));
    EXPECT_FALSE(e.w.Saved);
    EXPECT_EQ(rows(), 0);
}

TEST_F(CategoryWindowTest, EditingWritesOnlyWhatChanged)
{
    const int id = put(QStringLiteral("物业费"), QStringLiteral("01"));
    put(QStringLiteral("水费"), QStringLiteral("02"));
    // Setting namecode to KEEP on both rows shows later whether a save rewrote namecode.
    db.data().exec(QStringLiteral("update aa_chargeitemtype set namecode='KEEP'"));
    {
        // unchanged: 保存退出 closes without writing
        NodeEditor e(2, -1, id, QStringLiteral("物业费"), QStringLiteral("01"));
        // The code is changed behind the open editor. Because nothing was edited, 保存退出 must not
        // write, so x1 must survive.
        db.data().exec(QStringLiteral("update aa_chargeitemtype set tablecode='x1' where chargeitemtypeid=?"), {id});
        e.click("BitBtn2");
        EXPECT_FALSE(e.w.isVisible());
        EXPECT_FALSE(e.w.Saved);
        EXPECT_EQ(column(QStringLiteral("tablecode"), QStringLiteral("物业费")), QStringLiteral("x1"));
    }
    {
        // only the code
        NodeEditor e(2, -1, id, QStringLiteral("物业费"), QStringLiteral("x1"));
        e.type("Edit2", QStringLiteral("A1"));
        // Writes a screenshot of the editor, showing the changed code, into the build tree.
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        e.w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/charging-category-node-editor.png"));
        e.click("BitBtn2");
        EXPECT_TRUE(e.w.Saved);
        EXPECT_EQ(column(QStringLiteral("tablecode"), QStringLiteral("物业费")), QStringLiteral("A1"));
        // Only the code changed, so namecode keeps KEEP.
        EXPECT_EQ(column(QStringLiteral("namecode"), QStringLiteral("物业费")), QStringLiteral("KEEP"));
    }
    {
        // the name rewrites the namecode; a code in use is refused
        NodeEditor e(2, -1, id, QStringLiteral("物业费"), QStringLiteral("A1"));
        e.type("Edit1", QStringLiteral("管理费"));
        e.click("BitBtn1");
        // A changed name rewrites namecode from the new name: 管理费 gives GLF.
        EXPECT_EQ(column(QStringLiteral("namecode"), QStringLiteral("管理费")), QStringLiteral("GLF"));
        e.type("Edit2", QStringLiteral("02"));
        // Code 02 already belongs to 水费, so the save is refused and the editor stays open.
        EXPECT_EQ(boxes.run([&] { e.click("BitBtn2"); }), QStringList{QStringLiteral("保存失败！该资料已存在！")});
        EXPECT_TRUE(e.w.isVisible());
    }
    // None of the three editors, including the refused save, left an entry in the database error
    // log.
    EXPECT_TRUE(db.errorLogEntries().isEmpty()) << db.errorLogEntries().join(u'|').toStdString();
}

TEST_F(CategoryWindowTest, ClosingWithChangesAsksYesNoOrCancel)
{
    struct Case {
        MessageBoxAnswerer::Answer answer;
        bool stillOpen;
        qlonglong rowsAfter;
    };
    // Cancel keeps the editor open with no row saved. No closes without saving. Yes saves one row
    // and then closes.
    for (const Case c : {Case{MessageBoxAnswerer::Answer::Cancel, true, 0}, Case{MessageBoxAnswerer::Answer::No, false, 0},
                         Case{MessageBoxAnswerer::Answer::Yes, false, 1}}) {
        // Emptying the table each round makes rowsAfter count only the row this round might save.
        db.data().exec(QStringLiteral("delete from aa_chargeitemtype"));
        NodeEditor e(0, -1);
        e.type("Edit1", QStringLiteral("物业费"));
        // Clearing the recorded boxes leaves only the close prompt in questions().
        boxes.clear();
        boxes.setAnswer(c.answer);
        // Escape closes the editor, and with a changed name the close asks whether to save.
        QTest::keyClick(e.edit("Edit1"), Qt::Key_Escape);
        EXPECT_TRUE(e.settle()); // Yes saves on the worker, then closes
        EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("当前数据已更改，是否保存？")});
        // The single question offered Cancel as well as Yes and No.
        EXPECT_EQ(boxes.questionsWithCancel(), QList<bool>{true});
        EXPECT_EQ(e.w.isVisible(), c.stillOpen);
        EXPECT_EQ(rows(), c.rowsAfter);
    }
    // 取消退出 asks nothing
    NodeEditor e(0, -1);
    e.type("Edit1", QStringLiteral("水费"));
    boxes.clear();
    // 取消退出 (BitBtn3) closes without a question even though the name has changed.
    e.click("BitBtn3");
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(e.w.isVisible());
}

// The node is saved on the editor's worker: while the database is held by
// another writer the editor waits disabled behind the busy window and the
// user-interface thread goes on; once the writer is done the node is saved
// and the editor closes.
TEST_F(CategoryWindowTest, TheNodeIsSavedOnAWorkerWhileTheWindowWaits)
{
    NodeEditor e(0, -1);
    e.type("Edit1", QStringLiteral("物业费"));
    SqlConnection writer = db.data();
    // begin immediate takes the database write lock, so the editor's insert on its worker has to
    // wait for it.
    writer.exec(QStringLiteral("begin immediate"));
    QTest::mouseClick(e.button("BitBtn2"), Qt::LeftButton); // returns at once
    // While the worker waits, the editor is disabled but still shown.
    EXPECT_FALSE(e.w.isEnabled());
    EXPECT_TRUE(e.w.isVisible());
    bool uiRan = false;
    // A zero-delay timer fires only if the user-interface event loop is running, which proves the
    // wait did not block that thread.
    QTimer::singleShot(0, [&] { uiRan = true; });
    EXPECT_TRUE(WaitFor([&] { return uiRan; }, 5000));
    // The commit releases the lock. The worker's insert then goes through and the editor closes
    // itself.
    writer.exec(QStringLiteral("commit"));
    EXPECT_TRUE(WaitFor([&] { return !e.w.isVisible(); }));
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(e.w.Saved);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

TEST_F(CategoryWindowTest, EnterMovesThroughTheBoxesToTheFirstEnabledButton)
{
    // With only this right code, 保存新增 is disabled and 保存退出 stays enabled.
    logIn(QStringLiteral("0100504")); // edit only: 保存新增 is disabled
    NodeEditor e(0, -1);
    EXPECT_FALSE(e.button("BitBtn1")->isEnabled());
    EXPECT_TRUE(e.button("BitBtn2")->isEnabled());
    // Return moves from the name box to the code box, and from the code box to the first enabled
    // button. BitBtn1 is disabled, so focus lands on BitBtn2.
    QTest::keyClick(e.edit("Edit1"), Qt::Key_Return);
    EXPECT_TRUE(e.edit("Edit2")->hasFocus());
    QTest::keyClick(e.edit("Edit2"), Qt::Key_Return);
    EXPECT_TRUE(e.button("BitBtn2")->hasFocus());
    // mode 0 decides by 保存新增: disabled, so closing asks nothing
    e.type("Edit1", QStringLiteral("物业费"));
    boxes.clear();
    e.w.close();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(e.w.isVisible());
}

// --- the tree window ---------------------------------------------------------

class TreeWindow {
public:
    // Sets the table, key field and title the same way the main-window commands do, as checked in
    // the last test.
    TreeWindow(const QString &table, bool pick)
    {
        w.TableName = table;
        w.KeyField = table == QLatin1String("aa_housetype") ? QStringLiteral("housetypeid") : QStringLiteral("chargeitemtypeid");
        w.setWindowTitle(table == QLatin1String("aa_housetype") ? QStringLiteral("业主分类") : QStringLiteral("收费分类"));
        w.setPickMode(pick);
        w.show();
        // The result of loaded() is not checked here. Tests that go on to read the tree after an
        // action check loaded() themselves.
        loaded();
    }
    bool loaded() { return WaitFor([this] { return !w.isBusy(); }); }
    QTreeWidget *tree() { return w.findChild<QTreeWidget *>(QStringLiteral("TreeView1")); }
    QToolButton *button(const char *name) { return w.findChild<QToolButton *>(QString::fromLatin1(name)); }
    QAction *action(const char *name) { return w.findChild<QAction *>(QString::fromLatin1(name)); }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Returns the first item with exactly this text anywhere in the tree, or nullptr if there is
    // none.
    QTreeWidgetItem *find(const QString &name)
    {
        const QList<QTreeWidgetItem *> found = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QString &name)
    {
        QTreeWidgetItem *item = find(name);
        // An ASSERT inside this helper only leaves the helper. The calling test keeps running, but
        // it is already marked as failed.
        ASSERT_NE(item, nullptr);
        tree()->setCurrentItem(item);
    }
    // "name(children)" for the top level.
    QStringList topLevel()
    {
        QStringList out;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            out << QStringLiteral("%1(%2)").arg(tree()->topLevelItem(i)->text(0)).arg(tree()->topLevelItem(i)->childCount());
        return out;
    }
    void doubleClick(QTreeWidgetItem *item)
    {
        // A null item double-clicks at (5, height - 5) of the viewport, which with these few rows
        // is empty space below the last item.
        const QPoint at = item ? tree()->visualItemRect(item).center() : QPoint(5, tree()->viewport()->height() - 5);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
    }

    TFrm_Clt_TreeList w;
};

// Types a name into the node editor the window opens and saves it.
std::unique_ptr<QTimer> AddThroughEditor(const QString &name, int *mode = nullptr, int *parent = nullptr)
{
    // The handler records the editor's Mode and ParentId, waits for its load, types the name and
    // clicks 保存退出. Callers keep the returned timer in a block around the click that opens the
    // editor.
    return WhenModalOpens<TFrm_Clt_TreeEdit1>([name, mode, parent](TFrm_Clt_TreeEdit1 *e) {
        if (mode)
            *mode = e->Mode;
        if (parent)
            *parent = e->ParentId;
        WaitFor([e] { return !e->isBusy(); });
        TypeText(e->findChild<QLineEdit *>(QStringLiteral("Edit1")), name);
        QTest::mouseClick(e->findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
    });
}

TEST_F(CategoryWindowTest, UpkeepUseAddsAtTheTopWithNothingSelected)
{
    put(QStringLiteral("物业费"), QStringLiteral("01"));
    TreeWindow t(QStringLiteral("aa_chargeitemtype"), false);
    // In upkeep use the tree starts at the real top-level nodes, and the pick button SpeedButton1
    // is hidden.
    EXPECT_EQ(t.topLevel(), QStringList{QStringLiteral("物业费(0)")}); // no root "全部"
    EXPECT_FALSE(t.button("SpeedButton1")->isVisible());
    EXPECT_TRUE(t.button("SpBtAdd1")->isVisible());
    int mode = -1, parent = 0;
    {
        auto editor = AddThroughEditor(QStringLiteral("水费"), &mode, &parent);
        t.click("SpBtAdd1");
    }
    // With nothing selected, SpBtAdd1 opens mode 0 and SpBtAdd2 opens mode 1, both with ParentId
    // -1. Either way the node lands at the top level.
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(parent, -1);
    ASSERT_TRUE(t.loaded());
    {
        auto editor = AddThroughEditor(QStringLiteral("电费"), &mode, &parent);
        t.click("SpBtAdd2");
    }
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(parent, -1);
    ASSERT_TRUE(t.loaded());
    EXPECT_EQ(t.topLevel(), (QStringList{QStringLiteral("物业费(0)"), QStringLiteral("水费(0)"), QStringLiteral("电费(0)")}));
    // After 01 and 02, the third top-level node 电费 takes 03.
    EXPECT_EQ(column(QStringLiteral("levelcode"), QStringLiteral("电费")), QStringLiteral("03"));

    // a child of the selected node; a sibling of that child
    t.select(QStringLiteral("水费"));
    {
        // SpBtAdd2 adds 冷水 as a child of the selected 水费, taking 0201.
        auto editor = AddThroughEditor(QStringLiteral("冷水"));
        t.click("SpBtAdd2");
    }
    ASSERT_TRUE(t.loaded());
    t.select(QStringLiteral("冷水"));
    {
        auto editor = AddThroughEditor(QStringLiteral("热水"));
        // SpBtAdd1 adds 热水 as a sibling of the selected 冷水, so it takes 0202 under 水费.
        t.click("SpBtAdd1");
    }
    ASSERT_TRUE(t.loaded());
    EXPECT_EQ(column(QStringLiteral("levelcode"), QStringLiteral("热水")), QStringLiteral("0202"));
    EXPECT_EQ(t.find(QStringLiteral("热水"))->parent(), t.find(QStringLiteral("水费")));

    // 修改 opens the node with its name and code
    t.select(QStringLiteral("热水"));
    QString shown;
    {
        // The handler reads the name and code the editor shows, together with its mode, then
        // closes the editor without saving.
        auto editor = WhenModalOpens<TFrm_Clt_TreeEdit1>([&](TFrm_Clt_TreeEdit1 *e) {
            WaitFor([e] { return !e->isBusy(); });
            shown = e->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text() + u'/'
                    + e->findChild<QLineEdit *>(QStringLiteral("Edit2"))->text() + u'/' + QString::number(e->Mode);
            e->close();
        });
        t.click("SpBtEdit");
    }
    EXPECT_EQ(shown, QStringLiteral("热水/0202/2"));

    // a double click does nothing in upkeep use
    t.doubleClick(t.find(QStringLiteral("物业费")));
    EXPECT_TRUE(t.w.isVisible());
    EXPECT_FALSE(t.w.Picked);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

TEST_F(CategoryWindowTest, DeletesAskFirstAndKeepNodesWithChildren)
{
    const int top = put(QStringLiteral("物业费"), QStringLiteral("01"));
    put(QStringLiteral("住宅"), QStringLiteral("0101"), top);
    put(QStringLiteral("水费"), QStringLiteral("02"));
    TreeWindow t(QStringLiteral("aa_chargeitemtype"), false);
    t.select(QStringLiteral("物业费"));
    // A node that has children is asked about and then refused, so all three rows remain.
    EXPECT_EQ(boxes.run([&] { t.click("SpBtDelete"); }),
              (QStringList{QStringLiteral("是否确定删除数据？"), QStringLiteral("该类别包含下级分类，请先删除下级分类！")}));
    EXPECT_EQ(rows(), 3);

    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    t.select(QStringLiteral("水费"));
    // Answering No to the question leaves the row in place.
    EXPECT_EQ(boxes.run([&] { t.click("SpBtDelete"); }), QStringList{QStringLiteral("是否确定删除数据？")});
    EXPECT_EQ(rows(), 3);
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    t.click("SpBtDelete");
    ASSERT_TRUE(t.loaded());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(t.topLevel(), QStringList{QStringLiteral("物业费(1)")});

    // 全部删除: one question, table and tree empty
    EXPECT_EQ(boxes.run([&] {
                  // N4 is 全部删除. It asks one question and then empties both the table and the tree.
                  t.action("N4")->trigger();
                  ASSERT_TRUE(t.loaded());
              }),
              QStringList{QStringLiteral("是否确定删除所有数据？")});
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(t.tree()->topLevelItemCount(), 0);

    // 刷新 reads the table again
    put(QStringLiteral("电费"), QStringLiteral("01"));
    // N6 is 刷新. It shows the row put() just added.
    t.action("N6")->trigger();
    ASSERT_TRUE(t.loaded());
    EXPECT_EQ(t.topLevel(), QStringList{QStringLiteral("电费(0)")});
}

// 删除 and 全部删除 write on the window's worker: while another writer holds
// the database the window waits disabled and the user-interface thread goes
// on; once the writer is done the rows are gone from the table and the tree.
TEST_F(CategoryWindowTest, DeletesRunOnAWorkerWhileTheWindowWaits)
{
    struct Case {
        const char *command; // a button, or the menu's action N4 (全部删除)
        bool action;
        qlonglong rowsLeft;
        QStringList treeLeft;
    };
    // SpBtDelete removes only the selected 水费, leaving one row. N4 removes both rows.
    for (const Case &c : {Case{"SpBtDelete", false, 1, {QStringLiteral("物业费(0)")}}, Case{"N4", true, 0, {}}}) {
        SCOPED_TRACE(c.command);
        db.data().exec(QStringLiteral("delete from aa_chargeitemtype"));
        put(QStringLiteral("物业费"), QStringLiteral("01"));
        put(QStringLiteral("水费"), QStringLiteral("02"));
        TreeWindow t(QStringLiteral("aa_chargeitemtype"), false);
        t.select(QStringLiteral("水费"));
        SqlConnection writer = db.data();
        // Holding the write lock makes the delete on the window's worker wait, so the disabled
        // window can be checked.
        writer.exec(QStringLiteral("begin immediate"));
        if (c.action)
            t.action(c.command)->trigger(); // returns at once
        else
            t.click(c.command);
        EXPECT_FALSE(t.w.isEnabled());
        bool uiRan = false;
        QTimer::singleShot(0, [&] { uiRan = true; });
        EXPECT_TRUE(WaitFor([&] { return uiRan; }, 5000));
        writer.exec(QStringLiteral("commit"));
        // Once the commit lets the delete finish, the window reloads, is enabled again, and the
        // tree matches the table.
        ASSERT_TRUE(t.loaded());
        EXPECT_TRUE(t.w.isEnabled());
        EXPECT_EQ(rows(), c.rowsLeft);
        EXPECT_EQ(t.topLevel(), c.treeLeft);
    }
}

TEST_F(CategoryWindowTest, PickerUseOffersTheRootAndNeedsASelection)
{
    const int top = put(QStringLiteral("物业费"), QStringLiteral("01"));
    put(QStringLiteral("住宅"), QStringLiteral("0101"), top);
    TreeWindow t(QStringLiteral("aa_chargeitemtype"), true);
    // In pick use a single root 全部 with id -1 sits above the real top-level nodes. It shows one
    // child here.
    EXPECT_EQ(t.topLevel(), QStringList{QStringLiteral("全部(1)")});
    EXPECT_EQ(NodeDataOf(t.tree()->topLevelItem(0)).id, -1);
    for (const char *hidden : {"SpBtAdd1", "SpBtAdd2", "SpBtEdit", "SpBtDelete"})
        EXPECT_FALSE(t.button(hidden)->isVisible()) << hidden;
    EXPECT_FALSE(t.action("N4")->isVisible());
    EXPECT_TRUE(t.button("SpeedButton1")->isVisible());

    // Picking with no selection, through the button or by double-clicking empty space, is refused
    // and leaves the window open and unpicked.
    EXPECT_EQ(boxes.run([&] { t.click("SpeedButton1"); }), QStringList{QStringLiteral("请先选择类别！")});
    EXPECT_EQ(boxes.run([&] { t.doubleClick(nullptr); }), QStringList{QStringLiteral("请先选择类别！")});
    EXPECT_TRUE(t.w.isVisible());
    EXPECT_FALSE(t.w.Picked);

    // N8 expands the tree so that 住宅 has a visible row to double-click.
    t.w.findChild<QAction *>(QStringLiteral("N8"))->trigger(); // 展开全部
    t.doubleClick(t.find(QStringLiteral("住宅")));
    // Picking closes the window and keeps the picked node's name and level code.
    EXPECT_TRUE(t.w.Picked);
    EXPECT_FALSE(t.w.isVisible());
    ASSERT_TRUE(t.w.pickedNode());
    EXPECT_EQ(t.w.pickedNode()->name, QStringLiteral("住宅"));
    EXPECT_EQ(t.w.pickedNode()->levelCode, QStringLiteral("0101"));
}

TEST_F(CategoryWindowTest, PickCategoryHandsBackTheNodeOrNothing)
{
    put(QStringLiteral("一期"), QStringLiteral("01"), -1, QStringLiteral("aa_housetype"));
    QString title;
    {
        // The handler picks the root item directly, without a click.
        auto picker = WhenModalOpens<TFrm_Clt_TreeList>([&](TFrm_Clt_TreeList *w) {
            title = w->windowTitle();
            WaitFor([w] { return !w->isBusy(); });
            auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
            tree->setCurrentItem(tree->topLevelItem(0)); // the root
            w->onPickSelected();
        });
        // PickCategory opens the picker with the given table, key and title, and returns the
        // picked node. Here that node is the root, 全部 with id -1.
        const std::optional<NodeData> root =
            PickCategory(nullptr, QStringLiteral("aa_housetype"), QStringLiteral("housetypeid"), QStringLiteral("业主分类"));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->id, -1);
        EXPECT_EQ(root->name, QStringLiteral("全部"));
    }
    EXPECT_EQ(title, QStringLiteral("业主分类"));
    {
        auto picker = WhenModalOpens<TFrm_Clt_TreeList>([](TFrm_Clt_TreeList *w) {
            WaitFor([w] { return !w->isBusy(); });
            // Escape closes the picker without a pick, so PickCategory returns an empty optional.
            QTest::keyClick(w, Qt::Key_Escape);
        });
        EXPECT_FALSE(PickCategory(nullptr, QStringLiteral("aa_housetype"), QStringLiteral("housetypeid"), QStringLiteral("业主分类")));
    }
}

TEST_F(CategoryWindowTest, EachRefusalNamesItsTableAndAction)
{
    struct Case {
        const char *table;
        const char *button; // nullptr: 全部删除
        const char16_t *text;
    };
    // For aa_housetype the message names 房间分类, even though the window title is 业主分类. A null button
    // stands for N4.
    const Case cases[] = {
        {"aa_chargeitemtype", "SpBtAdd1", u"收费分类中添加【新增】"}, {"aa_chargeitemtype", "SpBtAdd2", u"收费分类中添加【新增】"},
        {"aa_chargeitemtype", "SpBtEdit", u"收费分类中添加【修改】"}, {"aa_chargeitemtype", "SpBtDelete", u"收费分类中添加【删除】"},
        {"aa_chargeitemtype", nullptr, u"收费分类中添加【删除】"},    {"aa_housetype", "SpBtAdd1", u"房间分类中添加【新增】"},
        {"aa_housetype", "SpBtEdit", u"房间分类中添加【修改】"},      {"aa_housetype", "SpBtDelete", u"房间分类中添加【删除】"},
        {"aa_housetype", nullptr, u"房间分类中添加【删除】"},
    };
    // With only these two right codes the windows still open, as the last test shows, but every
    // add, edit and delete is refused with the message built below.
    logIn(QStringLiteral("0100502-0100702"));
    put(QStringLiteral("物业费"), QStringLiteral("01"));
    for (const Case &c : cases) {
        TreeWindow t(QString::fromLatin1(c.table), false);
        const QString expected = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->")
                                 + QString::fromUtf16(c.text) + QStringLiteral("权限！");
        const QStringList shown = boxes.run([&] {
            if (c.button)
                t.click(c.button);
            else
                t.action("N4")->trigger();
        });
        EXPECT_EQ(shown, QStringList{expected}) << c.table << " " << (c.button ? c.button : "N4");
    }
    // None of the refused commands changed the one row.
    EXPECT_EQ(rows(), 1);
}

TEST_F(CategoryWindowTest, TheWindowNeverGetsSmallerThanItsMinimum)
{
    TreeWindow t(QStringLiteral("aa_chargeitemtype"), false);
    // Both sides below the minimum are clamped, so 300 x 200 becomes kTreeListMinWidth x
    // kTreeListMinHeight.
    t.w.resize(300, 200);
    EXPECT_EQ(t.w.size(), QSize(kTreeListMinWidth, kTreeListMinHeight));
    // A width of 600 is kept, but a height of 450 is still raised to kTreeListMinHeight.
    t.w.resize(600, 450);
    EXPECT_EQ(t.w.size(), QSize(600, kTreeListMinHeight));
}

// The two commands of the main window, registered as the program does.
TEST_F(CategoryWindowTest, TheMainWindowCommandsOpenTheTrees)
{
    logIn(QStringLiteral("0100502-0100702"));
    const int wy = put(QStringLiteral("物业服务费"), QStringLiteral("01"));
    const int zz = put(QStringLiteral("住宅"), QStringLiteral("0101"), wy);
    put(QStringLiteral("高层住宅"), QStringLiteral("010101"), zz);
    put(QStringLiteral("多层住宅"), QStringLiteral("010102"), zz);
    put(QStringLiteral("商铺"), QStringLiteral("0102"), wy);
    const int sd = put(QStringLiteral("水电能耗"), QStringLiteral("02"));
    put(QStringLiteral("公摊电费"), QStringLiteral("0201"), sd);
    put(QStringLiteral("一期"), QStringLiteral("01"), -1, QStringLiteral("aa_housetype"));

    // Default settings and a freshly filled window registry give the main window the command table
    // the program builds.
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    RegisterChargingWindows();
    TFrm_Main main;
    // Stubbing out the settings and receipt-defaults loaders lets TFrm_Main start without them.
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    struct Seen {
        QString title, table, key;
        QStringList top;
    };
    for (const char *command : {"B_B_ChargeType", "B_B_GoodsType"}) {
        Seen seen;
        auto window = WhenModalOpens<TFrm_Clt_TreeList>([&](TFrm_Clt_TreeList *w) {
            WaitFor([w] { return !w->isBusy(); });
            seen = {w->windowTitle(), w->TableName, w->KeyField, {}};
            auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                seen.top << tree->topLevelItem(i)->text(0);
            if (w->TableName == QLatin1String("aa_chargeitemtype")) {
                // Expands the tree and selects a third-level node, then writes a screenshot into
                // the build tree.
                w->onExpandAll();
                tree->setCurrentItem(tree->findItems(QStringLiteral("多层住宅"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
                QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
                w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/charging-category-tree.png"));
            }
            w->close();
        });
        boxes.clear();
        // B_B_ChargeType opens the 收费分类 tree over aa_chargeitemtype. B_B_GoodsType opens the 业主分类
        // tree over aa_housetype.
        main.RunCommand(QString::fromLatin1(command));
        EXPECT_TRUE(boxes.texts().isEmpty()) << command << boxes.texts().join(u'|').toStdString();
        if (QLatin1String(command) == QLatin1String("B_B_ChargeType")) {
            EXPECT_EQ(seen.title, QStringLiteral("收费分类"));
            EXPECT_EQ(seen.table, QStringLiteral("aa_chargeitemtype"));
            EXPECT_EQ(seen.key, QStringLiteral("chargeitemtypeid"));
            EXPECT_EQ(seen.top, (QStringList{QStringLiteral("物业服务费"), QStringLiteral("水电能耗")}));
        } else {
            EXPECT_EQ(seen.title, QStringLiteral("业主分类"));
            EXPECT_EQ(seen.table, QStringLiteral("aa_housetype"));
            EXPECT_EQ(seen.key, QStringLiteral("housetypeid"));
            EXPECT_EQ(seen.top, QStringList{QStringLiteral("一期")});
        }
    }
    // Emptying the registry again keeps these registrations out of later tests.
    ResetWindowRegistry();
}

} // namespace
