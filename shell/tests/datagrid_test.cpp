/*
 * Checks DataGrid over a MemTable of receipt lines: ticking rows through the indicator bar, hiding
 * that bar, grouping with subtotals and a footer total, header sorting, the link between the
 * current row and the table cursor, editing currency and nullable date cells, the empty-grid hint
 * and image-combo captions. The fixture fills the table, binds it and sets ReceiptColumns before
 * each test; groupWithSubtotals adds grouping and summaries on top. Some tests save screenshots
 * under PROPFEE_BINARY_DIR.
 */
#include "core/db/memtable.h"
#include "gridtestdata.h"
#include "shell/grid/datagrid.h"

#include "core/db/memtablemodel.h"
#include "core/globals.h"

#include "shell/dialogs/nullabledateedit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Converts the Latin-1 field name and forwards it to MakeGridColumn; kind defaults to a text
// editor and format to none.
GridColumn Column(const char *field, const QString &caption, int width, EditorKind kind = EditorKind::Text,
                  const QString &format = {})
{
    return MakeGridColumn(QString::fromLatin1(field), caption, width, kind, format);
}

// The tests refer to these by index: 0 houseno, 1 owner, 2 building, 3 amt (currency), 4 qty
// (calc), 5 billdate (date).
QVector<GridColumn> ReceiptColumns()
{
    return {Column("houseno", QStringLiteral("门牌号"), 90), Column("owner", QStringLiteral("业主姓名"), 90),
            Column("building", QStringLiteral("楼栋"), 70),
            Column("amt", QStringLiteral("金额"), 100, EditorKind::Currency, QStringLiteral("#,##0.00")),
            Column("qty", QStringLiteral("数量"), 60, EditorKind::Calc, QStringLiteral("0")),
            Column("billdate", QStringLiteral("开单日期"), 100, EditorKind::Date)};
}

class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillReceiptLines(table_);
        grid_.setMemTable(&table_);
        grid_.setColumns(ReceiptColumns());
        grid_.resize(760, 360);
    }
    // Groups by column 2 (楼栋). Each group footer sums amounts (3) and quantities (4) and counts
    // rows under 小计 in column 0. The grid footer carries the amount sum and a 合计 count.
    void groupWithSubtotals()
    {
        grid_.setGroupColumn(2);
        grid_.addGroupSummary({3, SummaryKind::Sum, "#,##0.00"});
        grid_.addGroupSummary({4, SummaryKind::Sum, "0"});
        grid_.addGroupSummary({0, SummaryKind::Count, {}, QStringLiteral("小计")});
        grid_.addFooterSummary({3, SummaryKind::Sum, "#,##0.00"});
        grid_.addFooterSummary({0, SummaryKind::Count, {}, QStringLiteral("合计")});
    }
    MemTable table_;
    DataGrid grid_;
};

TEST_F(DataGridTest, ScreenshotOfAGroupedGrid)
{
    groupWithSubtotals();
    grid_.setCheckBoxSelection(true);
    // Source row 0 is ticked before showing, so the image shows a ticked row inside the grouped
    // layout.
    grid_.setTicked(0, true);
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    // The image is written next to the build output to be looked at; the test only requires that
    // saving works.
    const QString path = QDir(PROPFEE_BINARY_DIR).filePath("datagrid_grouped.png");
    ASSERT_TRUE(grid_.grab().save(path));
}

// The y coordinate (in the grid) of the middle of a view row.
int RowY(DataGrid &grid, const QModelIndex &index)
{
    // visualRect is in viewport coordinates, so adding the viewport's top (below the header) gives
    // the row's middle in grid coordinates, as childAt and the clicks need.
    return grid.viewport()->geometry().top() + grid.visualRect(index).center().y();
}

TEST_F(DataGridTest, TickingRowsThroughTheIndicator)
{
    grid_.setCheckBoxSelection(true);
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    // x = 3 is left of the viewport and inside the indicator bar, so childAt finds the bar at row
    // 2's height.
    QWidget *indicator = grid_.childAt(3, RowY(grid_, grid_.gridModel()->index(2, 0)));
    ASSERT_NE(indicator, nullptr);
    ASSERT_EQ(QString(indicator->metaObject()->className()), QStringLiteral("GridIndicatorBar"));

    auto clickRow = [&](int viewRow) {
        // Each click lands at x = 8 in the bar, mapped from grid to bar coordinates.
        const QPoint at = indicator->mapFrom(&grid_, QPoint(8, RowY(grid_, grid_.gridModel()->index(viewRow, 0))));
        QTest::mouseClick(indicator, Qt::LeftButton, {}, at);
    };
    clickRow(2);
    clickRow(4);
    EXPECT_EQ(grid_.tickedSourceRows(), (std::vector<int>{2, 4}));
    // A second click on row 2 unticks it, and selectedSourceRows then matches the ticked set, {4}.
    clickRow(2);
    EXPECT_EQ(grid_.tickedSourceRows(), (std::vector<int>{4}));
    EXPECT_EQ(grid_.selectedSourceRows(), (std::vector<int>{4}));

    // Space on the current row ticks it too.
    grid_.setCurrentSourceRow(1);
    QTest::keyClick(&grid_, Qt::Key_Space);
    EXPECT_EQ(grid_.tickedSourceRows(), (std::vector<int>{1, 4}));

    // The caption's check box ticks every row, then clears them.
    QTest::mouseClick(indicator, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(grid_.tickedSourceRows().size(), 6u);
    QTest::mouseClick(indicator, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(grid_.tickedSourceRows().empty());

    // Ticks follow the rows when the grid is re-sorted.
    grid_.setTicked(5, true);
    grid_.sortByColumn(0, Qt::AscendingOrder); // 1-101 1-102 1-103 2-201 2-202 3-301
    // After the ascending sort, source row 5 sits at view row 2, and its tick moves with it
    // through TickedRole.
    EXPECT_EQ(grid_.gridModel()->sourceRow(grid_.gridModel()->index(2, 0)), 5);
    EXPECT_TRUE(grid_.gridModel()->index(2, 0).data(GridModel::TickedRole).toBool());
}

TEST_F(DataGridTest, HiddenIndicatorGivesItsRoomToTheFirstColumn)
{
    grid_.addFooterSummary({3, SummaryKind::Sum, "#,##0.00"});
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    // The bar's width is kept so the test can check that it comes back unchanged after hiding and
    // showing.
    const int shownWidth = grid_.indicatorWidth();
    ASSERT_GT(shownWidth, 0);
    // The viewport starts right after the frame and the bar, so its left edge measures the room
    // the bar takes.
    EXPECT_EQ(grid_.viewport()->geometry().left(), grid_.frameWidth() + shownWidth);

    grid_.setIndicatorVisible(false);
    EXPECT_FALSE(grid_.isIndicatorVisible());
    EXPECT_EQ(grid_.indicatorWidth(), 0);
    EXPECT_EQ(grid_.viewport()->geometry().left(), grid_.frameWidth());
    // Nothing of the numbers column is left at the left edge: a click there
    // lands on the first row's first cell.
    const QPoint edge(grid_.frameWidth() + 3, RowY(grid_, grid_.gridModel()->index(2, 0)));
    // frameWidth + 3 is just inside the frame. With the bar hidden, that point belongs to the
    // viewport, and a click there makes row 2, column 0 current.
    EXPECT_EQ(grid_.childAt(edge), grid_.viewport());
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, grid_.viewport()->mapFrom(&grid_, edge));
    EXPECT_EQ(grid_.currentSourceRow(), 2);
    EXPECT_EQ(grid_.currentIndex().column(), 0);
    // The footer follows: its first cell starts at the grid's edge too.
    const QString path = QDir(PROPFEE_BINARY_DIR).filePath("datagrid_noindicator.png");
    ASSERT_TRUE(grid_.grab().save(path));

    // Showing the bar again restores the same width and puts the bar back at x = 3.
    grid_.setIndicatorVisible(true);
    EXPECT_EQ(grid_.indicatorWidth(), shownWidth);
    EXPECT_EQ(grid_.viewport()->geometry().left(), grid_.frameWidth() + shownWidth);
    QWidget *indicator = grid_.childAt(3, RowY(grid_, grid_.gridModel()->index(2, 0)));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(QString(indicator->metaObject()->className()), QStringLiteral("GridIndicatorBar"));
}

TEST_F(DataGridTest, GroupingWithSubtotalsAndFooterTotal)
{
    groupWithSubtotals();
    grid_.show();
    GridModel *m = grid_.gridModel();
    // Grouped by building, the model has three top-level group rows, and 1栋 holds three data rows
    // plus its footer row.
    ASSERT_EQ(m->rowCount(), 3);
    const QModelIndex g1 = m->index(0, 0);
    EXPECT_EQ(g1.data().toString(), QStringLiteral("楼栋：1栋"));
    ASSERT_EQ(m->rowCount(g1), 4); // three rows and the group footer
    EXPECT_EQ(m->index(3, 0, g1).data().toString(), QStringLiteral("小计"));
    // Column 3 is the amount sum in #,##0.00, and column 4 the quantity sum in 0.
    EXPECT_EQ(m->index(3, 3, g1).data().toString(), QStringLiteral("150.50"));
    EXPECT_EQ(m->index(3, 4, g1).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(m->index(1, 4).data(Qt::DisplayRole).toString(), QString()); // group rows have one caption
    EXPECT_EQ(m->index(0, 3, m->index(1, 0)).data().toString(), QStringLiteral("20.00"));
    EXPECT_EQ(m->footerText(0), QStringLiteral("合计"));
    EXPECT_EQ(m->footerText(3), QStringLiteral("177.75"));
    // Column 4 has no footer summary, so its footer text is empty.
    EXPECT_EQ(m->footerText(4), QString());
    // Row numbers run on across the groups.
    EXPECT_EQ(m->index(0, 0, m->index(2, 0)).data(GridModel::RowNumberRole).toInt(), 6);

    // All groups start expanded; collapse and expand all.
    for (int g = 0; g < 3; ++g)
        EXPECT_TRUE(grid_.isExpanded(m->index(g, 0)));
    grid_.collapseAllGroups();
    for (int g = 0; g < 3; ++g)
        EXPECT_FALSE(grid_.isExpanded(m->index(g, 0)));
    grid_.expandAllGroups();
    EXPECT_TRUE(grid_.isExpanded(m->index(2, 0)));

    // A changed amount refreshes the subtotal and the total.
    table_.setRecNo(1);
    // The footer rises from 177.75 to 187.75, so the old amount of source row 1 was 20.00 and the
    // new 30.0 adds 10.00.
    table_.setFieldValue(QStringLiteral("amt"), 30.0);
    table_.post();
    EXPECT_EQ(m->index(2, 3, m->index(1, 0)).data().toString(), QStringLiteral("37.25"));
    EXPECT_EQ(m->footerText(3), QStringLiteral("187.75"));

    // Moving a row to another group re-arranges the groups.
    table_.setRecNo(3);
    // Moving source row 3 into 1栋 empties its old group, so the model drops to two groups and 1栋
    // has four data rows plus its footer.
    table_.setFieldValue(QStringLiteral("building"), QStringLiteral("1栋"));
    table_.post();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->rowCount(m->index(0, 0)), 5);

    // Ungrouped: flat rows, no group footers.
    grid_.setGroupColumn(-1);
    EXPECT_EQ(m->rowCount(), 6);
    EXPECT_FALSE(m->hasChildren(m->index(0, 0)));
}

TEST_F(DataGridTest, HeaderClicksSortAndCtrlClickClears)
{
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    QHeaderView *h = grid_.header();
    // The point is 10 pixels into section 3's header (金额), halfway down, in header-viewport
    // coordinates.
    const QPoint amtHeader(h->sectionViewportPosition(3) + 10, h->height() / 2);
    // Source rows in view order, read from column 0 of each top-level row.
    auto order = [&] {
        std::vector<int> rows;
        for (int r = 0; r < grid_.gridModel()->rowCount(); ++r)
            rows.push_back(grid_.gridModel()->sourceRow(grid_.gridModel()->index(r, 0)));
        return rows;
    };
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, amtHeader);
    // The first click sorts ascending by amount, the second sorts descending, and the Ctrl-click
    // removes the sort and returns to table order.
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 4, 1, 5, 0}));
    EXPECT_EQ(h->sortIndicatorSection(), 3);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, amtHeader);
    EXPECT_EQ(order(), (std::vector<int>{0, 5, 1, 4, 2, 3}));
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::ControlModifier, amtHeader);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    grid_.sortByColumn(1, Qt::AscendingOrder);
    // Here clearSorting returns 6, the table's row count, and brings back table order.
    EXPECT_EQ(grid_.clearSorting(), 6);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(DataGridTest, CurrentRowAndTableCursorFollowEachOther)
{
    // With a descending sort, view rows and source rows differ, so both directions have to map
    // through source rows.
    grid_.sortByColumn(0, Qt::DescendingOrder);
    grid_.show();
    grid_.setCurrentSourceRow(4);
    EXPECT_EQ(table_.recNo(), 4);
    table_.setRecNo(2);
    EXPECT_EQ(grid_.currentSourceRow(), 2);
    // One Down goes to the viewport and one to the grid; in both cases the current row and the
    // table cursor must agree.
    QTest::keyClick(grid_.viewport(), Qt::Key_Down);
    QTest::keyClick(&grid_, Qt::Key_Down);
    EXPECT_EQ(grid_.currentSourceRow(), table_.recNo());

    // A row appended to the table (an editor's saved row) shows up.
    table_.append();
    table_.setFieldValue(QStringLiteral("houseno"), QStringLiteral("9-901"));
    table_.post();
    // The appended row becomes source row 6 and the grid's current row, following the table cursor
    // left on it after post.
    EXPECT_EQ(grid_.dataRowCount(), 7);
    EXPECT_EQ(grid_.currentSourceRow(), 6);
    table_.setRecNo(6);
    table_.deleteRow();
    EXPECT_EQ(grid_.dataRowCount(), 6);
}

TEST_F(DataGridTest, EditingACurrencyCellWritesTheTable)
{
    // Only column 3 is made writable; at the end, edit on column 0 opens nothing even though the
    // grid is editable.
    QVector<GridColumn> cols = ReceiptColumns();
    cols[3].readOnly = false;
    grid_.setColumns(cols);
    grid_.setEditable(true);
    grid_.addFooterSummary({3, SummaryKind::Sum, "#,##0.00"});
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    const QModelIndex cell = grid_.gridModel()->index(1, 3);
    grid_.setCurrentIndex(cell);
    grid_.edit(cell);
    // The currency column's editor is a QDoubleSpinBox placed in the viewport.
    auto *editor = grid_.viewport()->findChild<QDoubleSpinBox *>();
    ASSERT_NE(editor, nullptr);
    // selectAll makes the typed digits replace the old value rather than add to it.
    editor->selectAll();
    QTest::keyClicks(editor, "1234.5");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits on a queued call
    EXPECT_DOUBLE_EQ(table_.cell(1, 3).toDouble(), 1234.5);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("1,234.50"));
    // 1,392.25 minus 1,234.50 leaves 157.75 for the other rows, and with 177.75 before the edit,
    // the old amount was 20.00.
    EXPECT_EQ(grid_.gridModel()->footerText(3), QStringLiteral("1,392.25"));

    // Read-only columns open no editor.
    grid_.edit(grid_.gridModel()->index(1, 0));
    QApplication::processEvents();
    EXPECT_EQ(grid_.viewport()->findChild<QLineEdit *>(), nullptr);
}

// A date cell holds a date only when the clerk gives one. An empty cell
// opened and left (a click on another cell, Enter, the calendar opened and
// closed with Esc) stays empty; a date typed or picked in the calendar is
// written; Delete empties a cell that held one.
TEST_F(DataGridTest, AnEmptyDateCellStaysEmptyUnlessADateIsTypedOrPicked)
{
    QVector<GridColumn> cols = ReceiptColumns();
    cols[5].readOnly = false;
    grid_.setColumns(cols);
    grid_.setEditable(true);
    grid_.show();
    grid_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid_));
    // Source row 3 has an empty billdate, row 0 holds 2023-08-01, and column 5 is the date column.
    constexpr int kEmpty = 3, kDated = 0, kDate = 5; // 3-301 has no 开单日期
    // Maps a source row and column to its model index, whatever the view order.
    const auto cell = [this](int row, int col) { return grid_.gridModel()->indexOfSourceRow(row, col); };
    const auto open = [&](int row) -> NullableDateEdit * {
        grid_.activateWindow(); // again after a calendar's popup
        EXPECT_TRUE(QTest::qWaitForWindowActive(&grid_));
        grid_.setCurrentIndex(cell(row, kDate));
        grid_.edit(cell(row, kDate));
        // The date editor is looked up among the viewport's children; null means no editor opened.
        auto *editor = grid_.viewport()->findChild<NullableDateEdit *>();
        if (editor) {
            editor->setFocus();
            EXPECT_TRUE(editor->hasFocus());
        }
        return editor;
    };
    const auto settle = [this] {
        QApplication::processEvents(); // the delegate commits on a queued call
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        // True once no editor is left, meaning the edit was committed or dropped.
        return grid_.viewport()->findChild<NullableDateEdit *>() == nullptr;
    };
    const auto shown = [&](int row) { return cell(row, kDate).data().toString(); };

    struct Case {
        const char *what;
        std::function<void(NullableDateEdit *)> act;
        QVariant stored; // the cell afterwards
    } const cases[] = {
        {"opened and left for another cell",
         [&](NullableDateEdit *) {
             // A click at the centre of row 1's first cell moves the current cell away, which
             // closes the editor.
             QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, grid_.visualRect(cell(1, 0)).center());
         },
         QVariant()},
        {"opened and Enter", [](NullableDateEdit *e) { QTest::keyClick(e, Qt::Key_Return); }, QVariant()},
        {"calendar opened and closed with Esc",
         [](NullableDateEdit *e) {
             QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2)); // its arrow
             // An ASSERT inside this lambda returns only from the lambda, so the loop still checks
             // the stored value afterwards.
             ASSERT_TRUE(e->calendarWidget() && e->calendarWidget()->isVisible());
             QTest::keyClick(e->calendarWidget(), Qt::Key_Escape);
             // Esc closes only the calendar; Enter then closes the editor, which must still hold
             // no date.
             QTest::keyClick(e, Qt::Key_Return);
         },
         QVariant()},
        {"opened and left with Tab",
         [&](NullableDateEdit *e) {
             QTest::keyClick(e, Qt::Key_Tab);
             grid_.commitOpenEditor(); // Tab went on to the next line's date
         },
         QVariant()},
        {"a date typed", [](NullableDateEdit *e) {
             // Typed in the yyyy-MM-dd form that the table holds, as the expected value shows.
             QTest::keyClicks(e, QStringLiteral("2024-03-05"));
             QTest::keyClick(e, Qt::Key_Return);
         },
         QStringLiteral("2024-03-05")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an emptied billdate on row 3, so a date from one case cannot carry
        // into the next.
        table_.setRecNo(kEmpty);
        table_.setFieldValue(QStringLiteral("billdate"), QVariant());
        table_.post();
        NullableDateEdit *editor = open(kEmpty);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isNull()); // it opens empty, not on today
        // The screenshot is taken only in the first case, with the empty editor open.
        if (&c == &cases[0]) {
            EXPECT_TRUE(grid_.grab().save(QDir(PROPFEE_BINARY_DIR).filePath("datagrid_empty_date_cell.png")));
        }
        c.act(editor);
        EXPECT_TRUE(settle());
        EXPECT_EQ(table_.cell(kEmpty, kDate), c.stored);
        // The shown text must match what is stored; an empty QVariant converts to an empty string.
        EXPECT_EQ(shown(kEmpty), c.stored.toString());
    }

    // a date picked in the calendar of an empty cell
    table_.setRecNo(kEmpty);
    table_.setFieldValue(QStringLiteral("billdate"), QVariant());
    table_.post();
    NullableDateEdit *editor = open(kEmpty);
    ASSERT_NE(editor, nullptr);
    // A click 4 pixels from the right edge, halfway down, hits the drop-down arrow and opens the
    // calendar.
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() - 4, editor->height() / 2));
    QCalendarWidget *calendar = editor->calendarWidget();
    ASSERT_TRUE(calendar && calendar->isVisible());
    // The date is set directly, and Return on the calendar's view confirms it and closes the
    // popup.
    calendar->setSelectedDate(QDate(2024, 4, 9)); // the clerk goes to the day
    QTest::keyClick(calendar->findChild<QAbstractItemView *>(), Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(settle());
    EXPECT_EQ(table_.cell(kEmpty, kDate), QVariant(QStringLiteral("2024-04-09")));

    // Delete empties a cell that held a date; a date left as it was stays
    editor = open(kDated);
    ASSERT_NE(editor, nullptr);
    // A cell that holds a date opens showing that date, not empty.
    EXPECT_EQ(editor->dateText(), QStringLiteral("2023-08-01"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(settle());
    EXPECT_EQ(table_.cell(kDated, kDate), QVariant(QStringLiteral("2023-08-01")));
    editor = open(kDated);
    ASSERT_NE(editor, nullptr);
    // Delete clears the editor to null and Return commits that, so the table cell becomes null.
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(settle());
    EXPECT_TRUE(table_.cell(kDated, kDate).isNull());
}

TEST_F(DataGridTest, EmptyGridShowsTheHint)
{
    // The hint has this text by default, before any call to setEmptyText.
    EXPECT_EQ(grid_.emptyText(), QStringLiteral("提示：当前没有可显示的数据！"));
    table_.clearRows();
    grid_.show();
    ASSERT_EQ(grid_.gridModel()->rowCount(), 0);
    // Comparing viewport images with and without the text shows the hint is painted on the empty
    // grid.
    const QImage withHint = grid_.viewport()->grab().toImage();
    grid_.setEmptyText(QString());
    const QImage without = grid_.viewport()->grab().toImage();
    EXPECT_NE(withHint, without);
}

TEST_F(DataGridTest, ImageComboColumnsShowNames)
{
    QVector<GridColumn> cols = ReceiptColumns();
    cols[4].kind = EditorKind::ImageCombo;
    cols[4].valueNames = {{1, QStringLiteral("一件")}, {2, QStringLiteral("两件")}};
    grid_.setColumns(cols);
    // Column 4 holds qty: view row 0's value maps to 两件, while view row 3 shows empty text because
    // valueNames lists no name for its value.
    EXPECT_EQ(grid_.gridModel()->index(0, 4).data().toString(), QStringLiteral("两件"));
    EXPECT_EQ(grid_.gridModel()->index(3, 4).data().toString(), QString());
}

} // namespace
