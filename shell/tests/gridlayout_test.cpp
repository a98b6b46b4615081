/*
 * Tests loading a grid's column layout and label captions from the fixture databases, and turning
 * a layout into DataGrid columns. The fixture makes operator 7 current, sets two-decimal,
 * comma-grouped amounts and writes the default layout for kTestGrid, then restores the operator
 * and settings afterwards; single tests add their own operator rows. LoadGridLayout fills a
 * MemTable and returns which layout it chose. GridLayoutRows reads that table back as rows, which
 * BuildGridColumns, SelectColumnList, LoadLabelConfig and ApplyLabelCaptions then consume.
 */
#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "core/settings/systemsettings.h"
#include "gridtestdata.h"
#include "layoutfixture.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridlayout.h"
#include "shell/grid/labelcaptions.h"
#include "testsupport/fixturedb.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class GridLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous operator and settings are saved before they change, so TearDown can put
        // them back and later tests see the original globals.
        previousOperator_ = gOperatorId;
        gOperatorId = 7;
        SystemSettings s = CurrentSettings();
        previousSettings_ = s;
        // The amount column's "#,##0.00" format checked below matches these two settings, not the
        // "#.####" token stored in the layout row.
        s.pointAmt = 2;
        s.commaAmt = 1;
        ReplaceSettings(s);
        // Runs after db_ has been constructed, so the default rows go into this test's databases.
        AddTestDefaultLayout();
    }
    void TearDown() override
    {
        gOperatorId = previousOperator_;
        ReplaceSettings(previousSettings_);
    }
    // Lists each row's caption in the order GridLayoutRows yields them, so a whole layout can be
    // compared as one list.
    static QStringList captions(const MemTable &t)
    {
        QStringList out;
        for (const GridLayoutRow &r : GridLayoutRows(t))
            out << r.caption;
        return out;
    }
    // Holds the databases the layout rows are written into for the duration of one test.
    FixtureDb db_;
    int previousOperator_ = 0;
    SystemSettings previousSettings_;
};

// With the shown-only flag false, the hidden 楼栋 row comes ahead of the shown ones even though its
// colNo is 3. A grid name with no rows leaves the table empty.
TEST_F(GridLayoutTest, DefaultLayoutShownOnlyOrAllWithHiddenFirst)
{
    MemTable shown;
    EXPECT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, true, shown), QStringLiteral("默认配置"));
    EXPECT_EQ(captions(shown), (QStringList{"门牌号", "业主姓名", "金额", "数量"}));
    MemTable all;
    EXPECT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, false, all), QStringLiteral("默认配置"));
    EXPECT_EQ(captions(all), (QStringList{"楼栋", "门牌号", "业主姓名", "金额", "数量"}));
    // Each load filled its own table.
    EXPECT_EQ(shown.rowCount(), 4);
    MemTable none;
    LoadGridLayout(CurrentSession(), QStringLiteral("没有这个表格"), true, none);
    EXPECT_EQ(none.rowCount(), 0);
}

TEST_F(GridLayoutTest, OperatorsOwnLayoutWinsForThatOperatorOnly)
{
    // Own rows sort by colNo, so 金额 (colNo 1) comes before 房号. The hidden owner row is left out of
    // a shown-only load. Operator 8 has no own rows and gets the default.
    AddOperatorLayoutRow(7, kTestGrid, {2, true, QStringLiteral("房号"), 120, QStringLiteral("门牌号"), "houseno"});
    AddOperatorLayoutRow(7, kTestGrid, {1, true, QStringLiteral("金额"), 110, QStringLiteral("金额"), "amt", 4,
                                        "#.####", true, 5});
    AddOperatorLayoutRow(7, kTestGrid, {3, false, QStringLiteral("业主"), 80, QStringLiteral("业主姓名"), "owner"});
    MemTable t;
    EXPECT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, true, t), QStringLiteral("自定义配置"));
    EXPECT_EQ(captions(t), (QStringList{"金额", "房号"}));
    gOperatorId = 8;
    EXPECT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, true, t), QStringLiteral("默认配置"));
}

// The layout is the one of the session the window took, whoever the
// operator globals name by the time the worker reads it (a new login on the
// lock screen meanwhile).
TEST_F(GridLayoutTest, TheLayoutAndLabelsAreThoseOfTheSessionsOperator)
{
    AddOperatorLayoutRow(7, kTestGrid, {1, true, QStringLiteral("房号"), 120, QStringLiteral("门牌号"), "houseno"});
    // The session is taken while operator 7 is current; changing gOperatorId afterwards must not
    // change what is loaded through it.
    const Session taken = CurrentSession();
    ASSERT_EQ(taken.op.id, 7);
    gOperatorId = 8;
    MemTable t;
    EXPECT_EQ(LoadGridLayout(taken, kTestGrid, true, t), QStringLiteral("自定义配置"));
    EXPECT_EQ(captions(t), QStringList{"房号"});
    MemTable labels;
    LoadLabelConfig(taken, kTestGrid, labels);
    EXPECT_EQ(captions(labels), QStringList{"房号"});
    // Only the session's op.id picks the layout: the same session with id 8 gets the default.
    Session other = taken;
    other.op.id = 8;
    EXPECT_EQ(LoadGridLayout(other, kTestGrid, true, t), QStringLiteral("默认配置"));
}

TEST_F(GridLayoutTest, AllHiddenOwnLayoutFallsBackForListsButNotForTheEditor)
{
    // The only own row is hidden, so a shown-only list would have no columns and falls back to the
    // 4 default ones. The editor load keeps the own layout's single row.
    AddOperatorLayoutRow(7, kTestGrid, {1, false, QStringLiteral("门牌号"), 90, QStringLiteral("门牌号"), "houseno"});
    MemTable list;
    EXPECT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, true, list), QStringLiteral("默认配置"));
    EXPECT_EQ(list.rowCount(), 4);
    MemTable editor;
    EXPECT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, false, editor), QStringLiteral("自定义配置"));
    EXPECT_EQ(editor.rowCount(), 1);
}

TEST_F(GridLayoutTest, GridNamesAreBoundValues)
{
    // A name containing quotes is stored and found literally, which holds only while the grid name
    // is bound as a query value and not pasted into the SQL text.
    const QString odd = QStringLiteral("a' or '1'='1");
    AddDefaultLayoutRow(odd, {1, true, QStringLiteral("甲"), 50, QStringLiteral("甲"), "houseno"});
    MemTable t;
    EXPECT_EQ(LoadGridLayout(CurrentSession(), odd, true, t), QStringLiteral("默认配置"));
    EXPECT_EQ(captions(t), (QStringList{"甲"}));
}

TEST_F(GridLayoutTest, GridColumnsFromAStoredLayout)
{
    MemTable layout;
    LoadGridLayout(CurrentSession(), kTestGrid, true, layout);
    MemTable lines;
    FillReceiptLines(lines);
    DataGrid grid;
    grid.setMemTable(&lines);
    BuildGridColumns(grid, GridLayoutRows(layout));
    grid.show();
    ASSERT_EQ(grid.columns().size(), 4);
    EXPECT_EQ(grid.gridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("门牌号"));
    EXPECT_EQ(grid.gridModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("金额"));
    // The width 100 comes from the amt layout row.
    EXPECT_EQ(grid.header()->sectionSize(2), 100);
    EXPECT_EQ(grid.columns().at(2).displayFormat, QStringLiteral("#,##0.00"));
    EXPECT_EQ(grid.columns().at(3).displayFormat, QStringLiteral("#,##0"));
    // 100.50 is the first line's amount, 100.5, in the two-decimal format.
    EXPECT_EQ(grid.gridModel()->index(0, 2).data().toString(), QStringLiteral("100.50"));
    // houseno has no summary of its own, so the count text goes to the first column.
    EXPECT_EQ(grid.gridModel()->footerText(0), QStringLiteral("合计"));
    // 177.75 = 100.5 + 20.0 + 0.0 + 7.25 + 50.0; the line with an empty amount adds nothing.
    EXPECT_EQ(grid.gridModel()->footerText(2), QStringLiteral("177.75"));
    EXPECT_FALSE(grid.isGrouped());
    // The list starts with the given key field and adds each shown layout field in layout order.
    EXPECT_EQ(SelectColumnList(QStringLiteral("saledetailid"), GridLayoutRows(layout)),
              QStringLiteral("saledetailid,houseno,owner,amt,qty"));
}

TEST_F(GridLayoutTest, GroupedSetUpAddsSubtotalsAndTheFirstColumnTexts)
{
    MemTable layout;
    LoadGridLayout(CurrentSession(), kTestGrid, true, layout);
    MemTable lines;
    FillReceiptLines(lines);
    DataGrid grid;
    grid.setMemTable(&lines);
    GridSetupOptions options;
    options.grouping = true;
    options.groupField = QStringLiteral("owner");
    BuildGridColumns(grid, GridLayoutRows(layout), options);
    ASSERT_TRUE(grid.isGrouped());
    GridModel *m = grid.gridModel();
    ASSERT_EQ(m->rowCount(), 5); // 阿七 李四 王五 张三 赵六
    // A group header row shows the group column's caption followed by the group value.
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("业主姓名：李四"));
    // 李四 has two lines, rows 0 and 1 of the group, so the subtotal row is the third child.
    const QModelIndex footer = m->index(2, 0, m->index(1, 0));
    EXPECT_EQ(footer.data(GridModel::RowKindRole).toInt(), int(GridModel::GroupFooterRow));
    EXPECT_EQ(footer.data().toString(), QStringLiteral("小计"));
    // 27.25 = 20.0 + 7.25, the amounts of 李四's two lines.
    EXPECT_EQ(m->index(2, 2, m->index(1, 0)).data().toString(), QStringLiteral("27.25"));

    // The grouping column exists only through the layout: a field the layout
    // does not show leaves the list flat.
    options.groupField = QStringLiteral("building");
    BuildGridColumns(grid, GridLayoutRows(layout), options);
    EXPECT_FALSE(grid.isGrouped());
}

// A field left out of the columns (a month column while not split) shifts
// the summaries with it, and the count text goes to the row asked for.
TEST_F(GridLayoutTest, HiddenFieldsAndTheRowOfTheCountText)
{
    MemTable layout;
    LoadGridLayout(CurrentSession(), kTestGrid, true, layout); // houseno, owner, amt (summed), qty
    MemTable lines;
    FillReceiptLines(lines);
    DataGrid grid;
    grid.setMemTable(&lines);
    GridSetupOptions options;
    // Field names match regardless of case, so "HOUSENO" hides houseno.
    options.hiddenFields = {QStringLiteral("HOUSENO")};
    options.countTextRow = 1;
    BuildGridColumns(grid, GridLayoutRows(layout), options);
    GridModel *m = grid.gridModel();
    ASSERT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->columnOfField(QStringLiteral("houseno")), -1);
    EXPECT_EQ(m->footerText(0), QStringLiteral("合计")); // owner, the second layout row
    // The amt summary moves with its column, from model column 2 to column 1.
    EXPECT_EQ(m->footerText(1), m->footerText(m->columnOfField(QStringLiteral("amt"))));
    EXPECT_FALSE(m->footerText(1).isEmpty());

    // the count text stays away from a row that sums by itself
    options.hiddenFields.clear();
    options.countTextRow = 2;
    BuildGridColumns(grid, GridLayoutRows(layout), options);
    EXPECT_TRUE(m->footerText(0).isEmpty());
    EXPECT_NE(m->footerText(2), QStringLiteral("合计"));
}

TEST_F(GridLayoutTest, LabelsTakeTheOperatorsCaptions)
{
    AddOperatorLayoutRow(7, kTestGrid, {1, true, QStringLiteral("房号"), 90, QStringLiteral("门牌号"), "houseno"});
    AddOperatorLayoutRow(7, kTestGrid, {2, true, QStringLiteral("业主全名称"), 90, QStringLiteral("业主姓名"), "owner"});
    AddOperatorLayoutRow(7, kTestGrid, {3, false, QStringLiteral("金额"), 90, QStringLiteral("金额"), "amt"});
    MemTable labels;
    LoadLabelConfig(CurrentSession(), kTestGrid, labels);
    // Captions are looked up by system caption plus the full-width colon, and the operator's
    // caption comes back with the same colon.
    EXPECT_EQ(LabelCaptionFor(labels, QStringLiteral("门牌号：")), QStringLiteral("房号："));
    EXPECT_EQ(LabelCaptionFor(labels, QStringLiteral("金额：")), QString()); // hidden by the operator

    QWidget window;
    auto *house = new QLabel(QStringLiteral("门牌号："), &window);
    auto *panel = new QWidget(&window);
    auto *owner = new QLabel(QStringLiteral("业主姓名："), panel);
    auto *amt = new QLabel(QStringLiteral("金额："), panel);
    auto *fixed = new QLabel(QStringLiteral("门牌号："), panel);
    // A label named LB_Fixed1 keeps its text although that text matches a layout caption.
    fixed->setObjectName(QStringLiteral("LB_Fixed1"));
    // Labels inside nested widgets are reached as well; owner and amt sit inside panel.
    ApplyLabelCaptions(&window, labels);
    EXPECT_EQ(house->text(), QStringLiteral("房号："));
    EXPECT_EQ(house->font().pointSize(), 9);
    EXPECT_EQ(owner->text(), QStringLiteral("业主全名称：")); // six characters
    // The six-character caption is set at point size 7, while a short one stays at 9.
    EXPECT_EQ(owner->font().pointSize(), 7);
    EXPECT_EQ(amt->text(), QString());
    EXPECT_EQ(fixed->text(), QStringLiteral("门牌号："));

    // Without an own layout every default row labels, hidden ones included.
    gOperatorId = 9;
    LoadLabelConfig(CurrentSession(), kTestGrid, labels);
    EXPECT_EQ(LabelCaptionFor(labels, QStringLiteral("楼栋：")), QStringLiteral("楼栋："));
}

} // namespace

namespace {

// The own rows build the grid in their colNo order, each with its own width.
TEST_F(GridLayoutTest, GridColumnsFromTheOperatorsOwnLayout)
{
    AddOperatorLayoutRow(7, kTestGrid, {1, true, QStringLiteral("金额"), 110, QStringLiteral("金额"), "amt", 4,
                                        "#.####", true, 5});
    AddOperatorLayoutRow(7, kTestGrid, {2, true, QStringLiteral("房号"), 120, QStringLiteral("门牌号"), "houseno"});
    AddOperatorLayoutRow(7, kTestGrid, {3, false, QStringLiteral("业主"), 80, QStringLiteral("业主姓名"), "owner"});
    MemTable layout;
    ASSERT_EQ(LoadGridLayout(CurrentSession(), kTestGrid, true, layout), QStringLiteral("自定义配置"));
    MemTable lines;
    FillReceiptLines(lines);
    DataGrid grid;
    grid.setMemTable(&lines);
    BuildGridColumns(grid, GridLayoutRows(layout));
    grid.show();
    ASSERT_EQ(grid.columns().size(), 2);
    EXPECT_EQ(grid.gridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("金额"));
    EXPECT_EQ(grid.gridModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("房号"));
    EXPECT_EQ(grid.header()->sectionSize(1), 120);
    // Row 1 of the receipt lines is house 2-201, now in model column 1.
    EXPECT_EQ(grid.gridModel()->index(1, 1).data().toString(), QStringLiteral("2-201"));
    // The first column has a summary of its own, so no "合计".
    EXPECT_EQ(grid.gridModel()->footerText(0), QStringLiteral("177.75"));
}

} // namespace
