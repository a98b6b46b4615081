// The staff editor on a fresh database: the rights grid with its marks,
// clicks and batch marking, the save of the employee with the rights rows,
// the operator's right to change rights, the defaults of a new employee and
// the lookup's 新增.
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/util/datetext.h"
#include "registry/ui/frm_aa_staffedit1.h"
#include "registry/ui/registrywindows.h"
#include "shell/dialogs/nullabledateedit.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/windowregistry.h"
#include "shell/tests/layoutfixture.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Each test starts with staff 7 and 8 and their rights rows, the administrator logged in, and the
// staff list loaded into list and shown in grid, which open hands to the editor as its target.
class StaffEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqlConnection c = fx.data();
        // Staff 8's text fields are empty or null and its gly_flag is 1; later tests change its
        // phone and gly_flag.
        c.exec("insert into aa_staff(staffid,tablecode,name,namecode,phone,birthday,sex,education,department_name,"
               "useflag,loginflag,zg_flag,kj_flag,sk_flag,ywy_flag,gly_flag,remark,updatetime,updateop) values"
               "(7,'YG007','王五','WW','13800000007','1990-05-06','男','本科','财务部',0,1,0,1,1,0,0,'老员工',"
               "'2024-01-02 03:04:05','管理员'),"
               "(8,'YG008','赵六','ZL','','',null,null,'',0,1,0,0,0,0,1,null,null,null)");
        // Staff 7 holds two codes inside the grid (0100402 at row 4, column 2 and 0101208 at row
        // 12, column 8) and two outside it (0102603 at row 26 and 0100401 at column 1). Staff 8
        // holds 0100102 and 0100203.
        c.exec("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values"
               "(1,7,'0100402'),(2,7,'0101208'),(3,7,'0102603'),(4,7,'0100401'),(5,8,'0100102'),(6,8,'0100203')");
        // Key counters for both tables start at 20, above every seeded id.
        c.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_staff',20),('xt_authoritydetail',20)");
        // The administrator sees the rights grid and may change rights; the last test shows an
        // operator who cannot.
        logInAdministrator();
        OpenQueryToMemTable(list, kQueryAll, QStringLiteral("aa_staff"), QStringLiteral("*"),
                            QStringLiteral("staffid asc"), 1, {});
        grid.setMemTable(&list);
        grid.setColumns({MakeGridColumn("tablecode", "编号", 60), MakeGridColumn("name", "姓名", 90)});
        grid.resize(400, 300);
        grid.show();
    }
    // Restores the globals that SetUp or a test changed, including the staff lookup editor that
    // RegisterRegistryWindows may have set.
    void TearDown() override
    {
        // The grid is detached from list before either member goes away.
        grid.setMemTable(nullptr);
        PublishOperator({});
        gLoggedIn = false;
        ResetWindowRegistry();
        RegisterLookupEditor(LookupEditor::Staff, {});
    }
    static void logInAdministrator() { PublishTestOperator(1, QStringLiteral("管理员"), true); }

    // editFlag 0 opens an empty editor for a new employee and 1 edits the grid's current row,
    // which staffId selects first. The wait covers both the form and the rights rows.
    void open(TFrm_AA_StaffEdit1 &e, int editFlag, int staffId = 0)
    {
        if (staffId > 0)
            grid.setCurrentSourceRow(list.findRow({QStringLiteral("staffid")}, {staffId}));
        e.EditFlag = editFlag;
        e.setTarget(&list, &grid);
        e.show();
        // Makes the editor the active window so that hasFocus checks can hold under the test.
        QApplication::setActiveWindow(&e);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy() && e.rightsLoaded(); }));
    }
    void save(TFrm_AA_StaffEdit1 &e, const char *button)
    {
        QTest::mouseClick(e.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
    }
    // Widgets are found by object name; a wrong name gives nullptr.
    static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    static QCheckBox *box(QWidget *w, const char *name) { return w->findChild<QCheckBox *>(QString::fromLatin1(name)); }
    // Presses a mouse button on a cell of the rights grid.
    // (table row r - 1 shows module row r; row 0 is the header)
    static void press(TFrm_AA_StaffEdit1 &e, int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTableWidget *g = e.rightsGrid();
        // Header clicks go to the header's viewport, 5 pixels into the section.
        if (row == 0) {
            QHeaderView *h = g->horizontalHeader();
            QTest::mouseClick(h->viewport(), button, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
            return;
        }
        // Scrolls first, because a row below the visible area has a rect outside the viewport and
        // a click there would miss.
        g->scrollToItem(g->item(row - 1, column));
        const QPoint at = g->visualItemRect(g->item(row - 1, column)).center();
        QTest::mouseClick(g->viewport(), button, {}, at);
    }
    static QString cell(TFrm_AA_StaffEdit1 &e, int row, int column)
    {
        return row == 0 ? e.rightsGrid()->horizontalHeaderItem(column)->text()
                        : e.rightsGrid()->item(row - 1, column)->text();
    }
    // Lists marked cells as "r,c" in row-then-column order, the order in which the expectations
    // are written.
    static QStringList markedCells(TFrm_AA_StaffEdit1 &e)
    {
        QStringList out;
        for (int r = 1; r <= kRightModuleCount; ++r)
            for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
                if (cell(e, r, c) == kRightMark)
                    out << QStringLiteral("%1,%2").arg(r).arg(c);
        return out;
    }
    // Triggers a context-menu action by its object name without showing the menu.
    static void menu(TFrm_AA_StaffEdit1 &e, const char *action)
    {
        e.rightsMenu()->findChild<QAction *>(QString::fromLatin1(action))->trigger();
    }
    // Returns one employee's stored codes, sorted so that comparisons ignore insertion order.
    QStringList rights(qlonglong staffId)
    {
        QStringList out;
        SqlConnection c = fx.data();
        SqlQuery q = c.query(QStringLiteral("select tablecode from xt_authoritydetail where staffid=? order by tablecode"),
                             {staffId});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QVariant value(const QString &sql, const QList<QVariant> &params = {})
    {
        return fx.data().scalar(sql, params);
    }
    // Returns every column of the staff row in query order, or an empty list when the row is
    // missing.
    QList<QVariant> row(int staffId)
    {
        SqlConnection c = fx.data();
        SqlQuery q = c.query(QStringLiteral("select * from aa_staff where staffid=?"), {staffId});
        QList<QVariant> out;
        if (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                out << q.value(i);
        return out;
    }

    FixtureDb fx;
    // Every message box is answered Yes.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    MemTable list;
    // Declared after list, so it is destroyed first.
    DataGrid grid;
};

TEST_F(StaffEditor, TheGridShowsTheStoredRightsAndClicksToggleThem)
{
    TFrm_AA_StaffEdit1 e;
    open(e, 1, 7);
    EXPECT_EQ(edit(&e, "Edit1")->text(), QStringLiteral("王五"));
    EXPECT_TRUE(e.rightsVisible());
    // codes outside the grid mark nothing
    EXPECT_EQ(markedCells(e), (QStringList{"4,2", "12,8"}));
    // These are the header of column 2 and the name in column 1 of row 24.
    EXPECT_EQ(cell(e, 0, 2), QStringLiteral("浏览"));
    EXPECT_EQ(cell(e, 24, 1), QStringLiteral("业主欠费明细统计"));
    // The rights tab must be current for the grid's cells to have a place on screen to click.
    e.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);

    // Row 5, column 3 is code 0100503; the first press marks it and the second restores the stored
    // state.
    press(e, 5, 3);
    EXPECT_EQ(cell(e, 5, 3), kRightMark);
    EXPECT_TRUE(e.marks.changed(5, 3));
    press(e, 5, 3);
    EXPECT_EQ(cell(e, 5, 3), QString());
    EXPECT_FALSE(e.marks.HasRightChanges());
    // a right press or a press on a fixed cell changes nothing
    press(e, 4, 2, Qt::RightButton);
    // A right press may open the context menu, so it is closed here to let later clicks reach the
    // grid.
    if (e.rightsMenu()->isVisible())
        e.rightsMenu()->close();
    EXPECT_EQ(cell(e, 4, 2), kRightMark);
    // Column 1, the header row and column 0 are fixed cells.
    press(e, 6, 1);
    press(e, 0, 4);
    press(e, 6, 0);
    EXPECT_FALSE(e.marks.HasRightChanges());
    EXPECT_EQ(markedCells(e), (QStringList{"4,2", "12,8"}));

    // batch marking: the row and the column of the current cell
    press(e, 3, 5, Qt::RightButton);
    if (e.rightsMenu()->isVisible())
        e.rightsMenu()->close();
    EXPECT_EQ(e.CurRow, 3);
    EXPECT_EQ(e.CurCol, 5);
    // N7 marks all of row 3.
    menu(e, "N7");
    for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
        EXPECT_EQ(cell(e, 3, c), kRightMark) << c;
    // N11 clears column 5.
    menu(e, "N11");
    for (int r = 1; r <= kRightModuleCount; ++r)
        EXPECT_EQ(cell(e, r, 5), QString()) << r;
    // N10 marks column 5 again.
    menu(e, "N10");
    EXPECT_EQ(cell(e, 17, 5), kRightMark);
    // N8 clears row 3.
    menu(e, "N8");
    EXPECT_EQ(cell(e, 3, 2), QString());
    // N4 marks all 192 cells.
    menu(e, "N4");
    EXPECT_EQ(markedCells(e).size(), kRightModuleCount * kRightColumnCount);
    // QImage::save does not create folders, so the screenshot folder is made first.
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    menu(e, "N5");
    EXPECT_TRUE(markedCells(e).isEmpty());
    // These marks are only for the screenshot; the next N5 clears them again.
    for (auto [r, c] : {std::pair{1, 2}, {4, 2}, {4, 3}, {4, 4}, {8, 2}, {8, 3}, {10, 3}, {12, 2}, {12, 8}})
        press(e, r, c);
    e.rightsGrid()->scrollToTop();
    e.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/registry-staff-editor-rights.png"));

    // 清除所有权限 and 保存退出: every right of the grid goes
    menu(e, "N5");
    // BitBtn2 saves and closes the editor.
    save(e, "BitBtn2");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(rights(7), (QStringList{"0100401", "0102603"})); // codes no cell shows stay
}

TEST_F(StaffEditor, GrantingAndRevokingBeforeSavingSendsNothing)
{
    TFrm_AA_StaffEdit1 e;
    // Staff 8 stores 0100102 (row 1, column 2) and 0100203 (row 2, column 3).
    open(e, 1, 8);
    e.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    // Granted and revoked before saving, so no row is written for 0100903.
    press(e, 9, 3);
    press(e, 9, 3);
    press(e, 1, 2); // revoke a stored right …
    press(e, 1, 2); // … and grant it again
    // Row 2, column 4 is the new code 0100204.
    press(e, 2, 4); // a new one
    press(e, 2, 3); // revoke a stored one
    save(e, "BitBtn2");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(rights(8), (QStringList{"0100102", "0100204"}));
    // Id 5 shows that the 0100102 row was neither deleted nor inserted again.
    EXPECT_EQ(value("select authoritydetailid from xt_authoritydetail where tablecode='0100102'").toInt(), 5);
}

TEST_F(StaffEditor, SaveNewTwiceGivesBothEmployeesTheRightsOfTheGrid)
{
    const int listedBefore = list.rowCount();
    TFrm_AA_StaffEdit1 e;
    open(e, 0);
    // A new employee starts with CB_DL and CB_SKR checked and the other flags clear.
    EXPECT_TRUE(box(&e, "CB_DL")->isChecked());
    EXPECT_TRUE(box(&e, "CB_SKR")->isChecked());
    for (const char *b : {"CB_LZ", "CB_ZG", "CB_KJ", "CB_YWY", "CB_GLY"})
        EXPECT_FALSE(box(&e, b)->isChecked()) << b;
    EXPECT_TRUE(markedCells(e).isEmpty());
    e.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    press(e, 1, 2);
    press(e, 4, 2);
    edit(&e, "Edit1")->setText(QStringLiteral("甲"));
    // BitBtn1 saves and keeps the editor open, emptying the fields for the next employee.
    save(e, "BitBtn1");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_TRUE(edit(&e, "Edit1")->text().isEmpty());
    EXPECT_EQ(markedCells(e), (QStringList{"1,2", "4,2"})); // the grid keeps its marks
    edit(&e, "Edit1")->setText(QStringLiteral("乙"));
    // The second employee is saved with the marks the first one left in the grid.
    save(e, "BitBtn1");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    const qlonglong first = value("select staffid from aa_staff where name='甲'").toLongLong();
    const qlonglong second = value("select staffid from aa_staff where name='乙'").toLongLong();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(rights(first), (QStringList{"0100102", "0100402"}));
    EXPECT_EQ(rights(second), (QStringList{"0100102", "0100402"}));
    // numbered by scheme 3, flags of a new employee, no password
    const QString code1 = value("select tablecode from aa_staff where staffid=?", {first}).toString();
    const QString code2 = value("select tablecode from aa_staff where staffid=?", {second}).toString();
    EXPECT_FALSE(code1.isEmpty());
    EXPECT_NE(code1, code2);
    // 11 decodes as loginflag 1 + sk_flag 1 × 10 + gly_flag 0 × 100.
    EXPECT_EQ(value("select loginflag+sk_flag*10+gly_flag*100 from aa_staff where staffid=?", {first}).toInt(), 11);
    EXPECT_TRUE(value("select loginpwd from aa_staff where staffid=?", {first}).isNull());
    // A new employee's startdate is today's date text.
    EXPECT_EQ(value("select startdate from aa_staff where staffid=?", {first}).toString(), TodayText());
    EXPECT_EQ(value("select updateop from aa_staff where staffid=?", {first}).toString(), QStringLiteral("管理员"));
    EXPECT_EQ(list.rowCount(), listedBefore + 2); // both appended to the opener's list
}

TEST_F(StaffEditor, ADuplicateNumberWritesNothing)
{
    const int staffBefore = value("select count(*) from aa_staff").toInt();
    TFrm_AA_StaffEdit1 e;
    open(e, 0);
    e.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    // Adds a pending right, 0100202, which must not be written while the save fails.
    press(e, 2, 2);
    edit(&e, "Edit1")->setText(QStringLiteral("重号"));
    edit(&e, "Edit3")->setText(QStringLiteral("yg007")); // numbers compare without case
    save(e, "BitBtn2");
    // The duplicate is reported and the editor stays open.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("员工编号重复！")});
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(value("select count(*) from aa_staff").toInt(), staffBefore);
    // These are still the six seeded rights rows.
    EXPECT_EQ(value("select count(*) from xt_authoritydetail").toInt(), 6);
    // corrected, the same window saves the employee with the pending right
    boxes.clear();
    // The same editor, still holding its pending mark, now saves.
    edit(&e, "Edit3")->setText(QStringLiteral("YG100"));
    save(e, "BitBtn2");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(rights(value("select staffid from aa_staff where tablecode='YG100'").toLongLong()),
              QStringList{"0100202"});

    // an edit to another's number
    TFrm_AA_StaffEdit1 other;
    open(other, 1, 8);
    // Changing staff 8's number to staff 7's is refused the same way.
    edit(&other, "Edit3")->setText(QStringLiteral("YG007"));
    save(other, "BitBtn2");
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("员工编号重复！")});
    EXPECT_EQ(value("select tablecode from aa_staff where staffid=8").toString(), QStringLiteral("YG008"));
}

TEST_F(StaffEditor, AnEditWithoutChangesRewritesOnlyTheStamps)
{
    const QList<QVariant> before = row(7);
    TFrm_AA_StaffEdit1 e;
    open(e, 1, 7);
    // An existing employee shows the last-update line.
    EXPECT_TRUE(e.findChild<QLabel *>(QStringLiteral("LB_UpdateLog"))->text().contains(QStringLiteral("最后更新于")));
    save(e, "BitBtn2");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    const QList<QVariant> after = row(7);
    ASSERT_EQ(before.size(), after.size());
    SqlConnection c = fx.data();
    SqlQuery q = c.query(QStringLiteral("select * from aa_staff where staffid=7"));
    int differing = 0;
    // Columns are compared one by one; only updatetime and updateop may differ.
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        ++differing;
        const QString column = q.columnName(i);
        EXPECT_TRUE(column == QLatin1String("updatetime") || column == QLatin1String("updateop")) << column.toStdString();
    }
    EXPECT_EQ(differing, 1); // updateop was already 管理员
    // The codes outside the grid and the unchanged ones inside it remain.
    EXPECT_EQ(rights(7), (QStringList{"0100401", "0100402", "0101208", "0102603"}));
}

TEST_F(StaffEditor, DatesQuotesAndTheIdCard)
{
    TFrm_AA_StaffEdit1 e;
    open(e, 1, 7);
    auto *birth = e.findChild<NullableDateEdit *>(QStringLiteral("Edit_D1"));
    EXPECT_EQ(birth->dateText(), QStringLiteral("1990-05-06"));
    // Clearing the date field stores NULL rather than an empty string.
    birth->clear();
    auto *entry = e.findChild<NullableDateEdit *>(QStringLiteral("Edit_D2"));
    entry->setDateText(QStringLiteral("2020-03-01"));
    // Single quotes in the job, remark and education texts come back verbatim.
    edit(&e, "Edit8")->setText(QStringLiteral("O'Brien 主管"));
    e.findChild<QTextEdit *>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("it's 'quoted'"));
    // Education typed into the editable box is saved as typed.
    e.findChild<QComboBox *>(QStringLiteral("Box_EDU"))->setEditText(QStringLiteral("博士后"));
    save(e, "BitBtn2");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_TRUE(value("select birthday from aa_staff where staffid=7").isNull());
    EXPECT_EQ(value("select entrydate from aa_staff where staffid=7").toString(), QStringLiteral("2020-03-01"));
    EXPECT_EQ(value("select job from aa_staff where staffid=7").toString(), QStringLiteral("O'Brien 主管"));
    EXPECT_EQ(value("select remark from aa_staff where staffid=7").toString(), QStringLiteral("it's 'quoted'"));
    EXPECT_EQ(value("select education from aa_staff where staffid=7").toString(), QStringLiteral("博士后"));
    // The opener's list row gets the new job too.
    EXPECT_EQ(list.value(list.findRow({QStringLiteral("staffid")}, {7}), u"job").toString(), QStringLiteral("O'Brien 主管"));

    TFrm_AA_StaffEdit1 fresh;
    open(fresh, 0);
    // Enter in 联系电话 goes on to the birth date on the tab 基本信息
    auto *pages = fresh.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    // Starts on the second tab to show that Enter switches tabs.
    pages->setCurrentIndex(1);
    edit(&fresh, "Edit4")->setFocus();
    QTest::keyClick(edit(&fresh, "Edit4"), Qt::Key_Return);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(fresh.findChild<NullableDateEdit *>(QStringLiteral("Edit_D1"))->hasFocus());
    auto *freshBirth = fresh.findChild<NullableDateEdit *>(QStringLiteral("Edit_D1"));
    EXPECT_TRUE(freshBirth->isNull());
    // setText alone sends no focus-out, so the event is sent by hand to run the editor's check on
    // leaving Edit9.
    const auto leave = [&](const QString &text) {
        edit(&fresh, "Edit9")->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit(&fresh, "Edit9"), &out);
    };
    // The number is trimmed first; digits 7 to 14 of the 18-character ID number, 19900307, give
    // the birth date 1990-03-07.
    leave(QStringLiteral(" 11010119900307451X "));
    EXPECT_EQ(freshBirth->dateText(), QStringLiteral("1990-03-07"));
    leave(QStringLiteral("12345"));
    EXPECT_EQ(freshBirth->dateText(), QStringLiteral("1990-03-07")); // a wrong number changes nothing
}

TEST_F(StaffEditor, EmptyNameAndNumberMessagesFollowTheLabels)
{
    // Operator 1's layout renames the name label to 姓名 and the number label to 工号, and the
    // messages take these words.
    AddOperatorLayoutRow(1, QStringLiteral("员工目录主项"), {1, true, QStringLiteral("姓名"), 80, QStringLiteral("员工姓名"), "name"});
    AddOperatorLayoutRow(1, QStringLiteral("员工目录主项"), {2, true, QStringLiteral("工号"), 80, QStringLiteral("员工编号"), "tablecode"});
    TFrm_AA_StaffEdit1 e;
    open(e, 1, 8);
    // The layout is applied after the editor opens, so the test waits for the renamed label.
    ASSERT_TRUE(WaitFor([&] { return e.findChild<QLabel *>(QStringLiteral("Label11"))->text() == QStringLiteral("姓名："); }));
    // Whitespace alone counts as empty, so the first save complains about 工号.
    edit(&e, "Edit3")->setText(QStringLiteral("  "));
    save(e, "BitBtn2");
    // With both fields empty, the second save names only 姓名, so the name is checked before the
    // number; focus then returns to Edit1.
    edit(&e, "Edit1")->setText(QStringLiteral(" "));
    save(e, "BitBtn2");
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("工号不能为空，请重新输入！"), QStringLiteral("姓名不能为空，请重新输入！")}));
    EXPECT_TRUE(edit(&e, "Edit1")->hasFocus());
    // Neither failed save wrote to staff 8.
    EXPECT_EQ(value("select name from aa_staff where staffid=8").toString(), QStringLiteral("赵六"));
}

TEST_F(StaffEditor, WithoutTheRightsRightNeitherRightsNorTheAdministratorFlagChange)
{
    // Operator 3 is not an administrator and holds 0100402 to 0100404, but not 0102603.
    PublishTestOperator(3, QStringLiteral("张三"), false, QStringLiteral("0100402-0100403-0100404"));
    TFrm_AA_StaffEdit1 e;
    open(e, 1, 8);
    // Without 0102603 the rights tab is hidden and the administrator flag is locked.
    EXPECT_FALSE(e.rightsVisible());
    EXPECT_FALSE(box(&e, "CB_GLY")->isEnabled());
    EXPECT_TRUE(box(&e, "CB_GLY")->isChecked());
    box(&e, "CB_GLY")->setChecked(false); // even a forced change is not sent
    // Marks cleared in code are not saved either.
    e.MarkAllCells(false);
    // Other changes, such as the phone, are still saved.
    edit(&e, "Edit4")->setText(QStringLiteral("13900000008"));
    save(e, "BitBtn2");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(value("select phone from aa_staff where staffid=8").toString(), QStringLiteral("13900000008"));
    EXPECT_EQ(value("select gly_flag from aa_staff where staffid=8").toInt(), 1);
    // Staff 8's rights rows are untouched.
    EXPECT_EQ(rights(8), (QStringList{"0100102", "0100203"}));

    // with 0102603 both may change
    PublishTestOperator(3, QStringLiteral("张三"), false, QStringLiteral("0100402-0100403-0100404-0102603"));
    TFrm_AA_StaffEdit1 granted;
    open(granted, 1, 8);
    EXPECT_TRUE(granted.rightsVisible());
    // With 0102603 the administrator flag can be changed, and the change is saved.
    EXPECT_TRUE(box(&granted, "CB_GLY")->isEnabled());
    box(&granted, "CB_GLY")->setChecked(false);
    save(granted, "BitBtn2");
    EXPECT_EQ(value("select gly_flag from aa_staff where staffid=8").toInt(), 0);

    // the save buttons follow 0100403 and 0100404
    PublishTestOperator(3, QStringLiteral("张三"), false, QStringLiteral("0100402-0100403"));
    TFrm_AA_StaffEdit1 adding;
    open(adding, 0);
    EXPECT_TRUE(adding.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->isEnabled());
    // Without 0100404, BitBtn2 is disabled while BitBtn1 stays enabled for a new employee.
    EXPECT_FALSE(adding.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->isEnabled());
}

// The two-column lookup's 新增 on staff, registered as the program does.
TEST_F(StaffEditor, TheLookupsAddOpensTheEditorWithTheSearchText)
{
    // Registering the registry windows gives the lookup's 新增 an editor to open for staff.
    ResetWindowRegistry();
    RegisterRegistryWindows();
    // The host is built by hand, as LookupBoxHost does, with the staff lookup limited to
    // useflag=0.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *staffBox = new PopupEditBox(&host);
    layout->addWidget(staffBox);
    auto *panel = new QWidget(&host);
    auto *panelLayout = new QVBoxLayout(panel);
    auto *two = new TFrm_AA_TwoQuery(panel);
    panelLayout->addWidget(two);
    panel->resize(500, 300);
    panel->hide();
    staffBox->setPopupControl(panel);
    QObject::connect(staffBox, &PopupEditBox::initPopup, &host, [&] {
        two->InitLookup(0, nullptr, nullptr, {}, panel, staffBox, nullptr, nullptr, nullptr, nullptr,
                        QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                        QStringLiteral("staffid,tablecode,name,namecode,department_name"), QStringLiteral("staffid"),
                        QStringLiteral("useflag=0"));
    });
    host.resize(500, 300);
    host.show();
    staffBox->showPopup();
    ASSERT_TRUE(WaitFor([&] { return !two->isLoading(); }));
    TypeText(two->findChild<QLineEdit *>(QStringLiteral("Edit1")), QStringLiteral("孙"));
    ASSERT_TRUE(WaitFor([&] { return !two->isLoading(); }));
    // Holds however many rows the search text 孙 matches.
    const int before = two->FDM_Pop.rowCount();

    QStringList seen;
    // Inside the modal editor, the handler records the prefilled name and department, names the
    // employee 孙七 and saves with BitBtn2.
    auto editor = WhenModalOpens<TFrm_AA_StaffEdit1>([&](TFrm_AA_StaffEdit1 *e) {
        WaitFor([e] { return !e->isBusy() && e->rightsLoaded(); });
        seen << edit(e, "Edit1")->text() << edit(e, "Box_Department")->text();
        edit(e, "Edit1")->setText(QStringLiteral("孙七"));
        QTest::mouseClick(e->findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        WaitFor([e] { return !e->isVisible(); });
    });
    QTest::mouseClick(two->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    // The name field starts with the search text and the department field is empty.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("孙"), QString()}));
    EXPECT_EQ(value("select count(*) from aa_staff where name='孙七'").toInt(), 1);
    // The new employee is appended after the rows that were already listed.
    ASSERT_EQ(two->FDM_Pop.rowCount(), before + 1);
    EXPECT_EQ(two->FDM_Pop.value(before, u"name").toString(), QStringLiteral("孙七"));
    // Closes the popup before host and its children go out of scope.
    staffBox->closePopup();
}

} // namespace
