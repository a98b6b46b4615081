/*
 * Drives the grid column settings dialog against a fixture database as a logged-in operator. Each
 * test publishes an operator, shows the dialog, waits for its loadFinished signal, then edits
 * cells, clicks buttons by object name and reads back what was stored in aa_stafflvcfg. Message
 * boxes are answered by a MessageBoxAnswerer that records their texts and titles. Saving and
 * restoring reload the dialog, so each click waits for the next load before checking anything.
 */
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/sqlconnection.h"
#include "layoutfixture.h"
#include "testsupport/guisupport.h"
#include "shell/dialogs/gridcfgdialog.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridlayout.h"
#include "testsupport/fixturedb.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GridCfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OperatorInfo op;
        op.id = 7;
        op.name = QStringLiteral("张会计");
        op.administrator = true;
        // An administrator is published so the dialog allows every action; TearDown publishes an
        // empty operator so the next test does not inherit this one.
        PublishOperator(op);
        AddTestDefaultLayout();
        dialog_.setGridName(kTestGrid);
    }
    void TearDown() override { PublishOperator(OperatorInfo{}); }

    void showAndWaitForLoad()
    {
        // The spy is made before show so a load that finishes during show is still caught.
        QSignalSpy loaded(&dialog_, &TFrm_Clt_GridCfg::loadFinished);
        dialog_.show();
        ASSERT_TRUE(loaded.wait(10000));
    }
    // Clicks a button and waits for the reload that follows a save or restore.
    void clickAndWaitForLoad(const char *button)
    {
        QSignalSpy loaded(&dialog_, &TFrm_Clt_GridCfg::loadFinished);
        QTest::mouseClick(dialog_.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        ASSERT_TRUE(loaded.wait(10000));
    }
    DataGrid *grid() { return dialog_.findChild<DataGrid *>(QStringLiteral("cxGrid1")); }
    QString cell(int row, int column) { return grid()->gridModel()->index(row, column).data().toString(); }
    int storedRows(int staffId)
    {
        // Counts what is stored for one operator and this grid: 5 after a save, 0 after a restore.
        SqlConnection conn(gDbConnDefName);
        return conn.scalar(QStringLiteral("select count(*) from aa_stafflvcfg where staffid=? and gridname=?"),
                           {staffId, kTestGrid})
            .toInt();
    }
    // Types into the cell's editor and presses Enter.
    void typeInto(int row, int column, const QString &text)
    {
        DataGrid *g = grid();
        const QModelIndex i = g->gridModel()->index(row, column);
        g->setCurrentIndex(i);
        g->edit(i);
        QWidget *editor = g->indexWidget(i);
        ASSERT_NE(editor, nullptr);
        // The editor may be the line edit itself or a widget that holds one.
        auto *line = qobject_cast<QLineEdit *>(editor) ? qobject_cast<QLineEdit *>(editor) : editor->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        line->selectAll();
        // QTest types Latin-1 keys only; Chinese goes in as an input method would.
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(line, char(c.unicode()));
            else
                line->insert(QString(c));
        }
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();
    }

    FixtureDb db_;
    TFrm_Clt_GridCfg dialog_;
};

TEST_F(GridCfgTest, ShowsTheDefaultLayoutWithHiddenRowsFirst)
{
    showAndWaitForLoad();
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("表格列配置(当前：默认配置)"));
    // Five layout rows; row 0 is the hidden building column, its visibility box in column 4
    // unchecked.
    ASSERT_EQ(grid()->dataRowCount(), 5);
    EXPECT_EQ(grid()->gridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("系统列名"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("楼栋"));
    EXPECT_EQ(grid()->gridModel()->index(0, 4).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(cell(1, 1), QStringLiteral("门牌号"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("90"));
    EXPECT_EQ(grid()->currentSourceRow(), 0);
    dialog_.resize(900, 520);
    dialog_.grab().save(QDir(PROPFEE_BINARY_DIR).filePath("gridcfg.png"));
}

TEST_F(GridCfgTest, SaveStoresTheOperatorsLayoutAndRestoreRemovesIt)
{
    showAndWaitForLoad();
    typeInto(1, 1, QStringLiteral("O'Brien 房号"));
    typeInto(2, 2, QStringLiteral("150"));
    // Show the hidden column by clicking its check box.
    const QRect box = grid()->visualRect(grid()->gridModel()->index(0, 4));
    // A click at the centre of the box's cell toggles it without opening an editor.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(grid()->gridModel()->index(0, 4).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    MessageBoxAnswerer info;
    clickAndWaitForLoad("BitBtn1");
    EXPECT_EQ(info.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(dialog_.changedFlag(), 1);
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("表格列配置(当前：自定义配置)"));
    EXPECT_EQ(storedRows(7), 5);

    // The lists see the operator's columns, the quote stored as typed.
    MemTable shown;
    // The stored layout comes back with the typed quote intact; 楼栋, now shown, is at position 2
    // and no longer leads the list.
    EXPECT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, true, shown), QStringLiteral("自定义配置"));
    const QVector<GridLayoutRow> rows = GridLayoutRows(shown);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.at(0).caption, QStringLiteral("O'Brien 房号"));
    EXPECT_EQ(rows.at(1).width, 150);
    EXPECT_EQ(rows.at(2).caption, QStringLiteral("楼栋"));
    EXPECT_EQ(rows.at(3).field, QStringLiteral("amt"));
    EXPECT_TRUE(rows.at(3).footer); // the d_ columns are copied along

    // Restore: asked, then back to the default layout.
    MessageBoxAnswerer yes(MessageBoxAnswerer::Answer::Yes);
    // SpeedButton7 restores; the answerer says Yes to its question, and the operator's rows are
    // deleted.
    clickAndWaitForLoad("SpeedButton7");
    EXPECT_EQ(yes.texts(), QStringList{QStringLiteral("是否确定恢复默认列配置？")});
    EXPECT_EQ(yes.titles(), QStringList{QStringLiteral("询问")});
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("表格列配置(当前：默认配置)"));
    EXPECT_EQ(storedRows(7), 0);
    EXPECT_EQ(cell(1, 1), QStringLiteral("门牌号"));
}

TEST_F(GridCfgTest, EmptyWidthFailsAndKeepsThePreviousLayout)
{
    showAndWaitForLoad();
    MessageBoxAnswerer info;
    // A first successful save gives the operator a stored layout that the failing save must leave
    // alone.
    clickAndWaitForLoad("BitBtn1");
    ASSERT_EQ(storedRows(7), 5);

    // The record is edited through the dialog's data set directly, so the empty width reaches the
    // save unchanged.
    dialog_.FDM_Master1.setRecNo(2);
    dialog_.FDM_Master1.setFieldValue(QStringLiteral("m_colwidth"), QVariant());
    dialog_.FDM_Master1.setFieldValue(QStringLiteral("m_colcaption"), QStringLiteral("不该保存"));
    dialog_.FDM_Master1.post();
    info.clear();
    // A failed save may not be followed by a load, so the test waits until the dialog is idle and
    // a message has been shown instead of waiting for loadFinished.
    QTest::mouseClick(dialog_.findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_.isBusy() && !info.texts().isEmpty(), 10000);
    EXPECT_EQ(info.texts(), QStringList{QStringLiteral("保存失败！")});
    EXPECT_EQ(storedRows(7), 5);
    MemTable kept;
    LoadGridLayout(CurrentSession(), kTestGrid, false, kept);
    for (const GridLayoutRow &r : GridLayoutRows(kept))
        EXPECT_NE(r.caption, QStringLiteral("不该保存"));
}

TEST_F(GridCfgTest, RestoreWithoutOwnLayoutStillReportsAChange)
{
    showAndWaitForLoad();
    MessageBoxAnswerer info(MessageBoxAnswerer::Answer::Yes);
    clickAndWaitForLoad("SpeedButton7");
    // With nothing stored, restore shows no information message but still marks the layout as
    // changed.
    EXPECT_TRUE(info.infoTexts().isEmpty());
    EXPECT_EQ(dialog_.changedFlag(), 1);
    EXPECT_EQ(dialog_.layoutKind(), QStringLiteral("默认配置"));
}

TEST_F(GridCfgTest, OpenGridConfigNeedsTheRight)
{
    OperatorInfo clerk;
    clerk.id = 8;
    clerk.name = QStringLiteral("收费员");
    clerk.administrator = false;
    clerk.rights = QStringLiteral("0101302");
    PublishOperator(clerk);
    MessageBoxAnswerer info;
    // Without the right, OpenGridConfig shows one blocking message and returns 0 without opening
    // the dialog.
    EXPECT_EQ(OpenGridConfig(kTestGrid), 0);
    ASSERT_EQ(info.texts().size(), 1);
    EXPECT_EQ(info.texts().at(0), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                                               "员工资料->表格列配置中添加【新增】权限！"));

    clerk.rights = QStringLiteral("0102203");
    PublishOperator(clerk);
    // With the other rights string the dialog opens modally; it is rejected once it has finished
    // loading, so the call again returns 0.
    auto close = WhenModalOpens<TFrm_Clt_GridCfg>([](TFrm_Clt_GridCfg *w) {
        QTRY_VERIFY_WITH_TIMEOUT(!w->isBusy(), 10000);
        w->reject();
    });
    EXPECT_EQ(OpenGridConfig(kTestGrid), 0);
}

} // namespace
