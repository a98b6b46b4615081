/*
 * Checks how ArrangeRows orders, groups and sums the rows of a model, and the helpers under it. A
 * fixture of six receipt lines in a MemTable, read through a MemTableModel, is arranged under one
 * ArrangeSpec per case; an Arrangement comes back as source row numbers, groups that point into
 * those rows, and footer totals. A large generated table is then arranged both through its own
 * model and through a plain QStandardItemModel, and the two results must match. ComputeSummary and
 * the mappers from stored layout codes are tested on their own.
 */
#include "core/db/memtablemodel.h"
#include "gridtestdata.h"
#include "shell/grid/gridarrangement.h"

#include <QSet>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

class Arrange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model reads the table by pointer, so the table is filled first and must outlive the
        // model; both are members of the fixture.
        FillReceiptLines(table_);
        model_.setTable(&table_);
        // view columns: 0 houseno, 1 owner, 2 building, 3 amt, 4 qty, 5 billdate
        spec_.sourceColumns = {0, 1, 2, 3, 4, 5};
    }
    // Turns an arrangement's source row numbers into house numbers (column 0 of the table), so
    // each expected order reads as text.
    std::vector<QString> houses(const Arrangement &a) const
    {
        std::vector<QString> out;
        for (int r : a.rows)
            out.push_back(table_.cell(r, 0).toString());
        return out;
    }
    MemTable table_;
    MemTableModel model_;
    ArrangeSpec spec_;
};

TEST_F(Arrange, UnsortedKeepsSourceOrder)
{
    // A spec with no sort column, group column or subset gives the identity order and no groups.
    const Arrangement a = ArrangeRows(model_, spec_);
    EXPECT_EQ(a.rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(a.groups.empty());
}

TEST_F(Arrange, SortsByKindOfValueWithNullsFirstAndStableTies)
{
    struct Case { int column; Qt::SortOrder order; std::vector<QString> houses; };
    // Nulls come first when ascending and last when descending, as the amount cases show: 3-301,
    // whose amount is null, leads one list and ends the other, which is the exact reverse.
    const Case cases[] = {
        {3, Qt::AscendingOrder, {"3-301", "1-102", "2-202", "2-201", "1-103", "1-101"}},
        {3, Qt::DescendingOrder, {"1-101", "1-103", "2-201", "2-202", "1-102", "3-301"}},
        {5, Qt::AscendingOrder, {"3-301", "2-202", "2-201", "1-101", "1-103", "1-102"}},
        // pinyin: a(阿) li(李) wang(王) zhang(张) zhao(赵); the two 李四 keep their order
        {1, Qt::AscendingOrder, {"1-103", "2-201", "2-202", "1-102", "1-101", "3-301"}},
        {1, Qt::DescendingOrder, {"3-301", "1-101", "1-102", "2-201", "2-202", "1-103"}},
        // equal quantities (1) keep source order in both directions
        {4, Qt::DescendingOrder, {"3-301", "2-202", "1-101", "2-201", "1-103", "1-102"}},
    };
    for (const Case &c : cases) {
        spec_.sortColumn = c.column;
        spec_.sortOrder = c.order;
        // The same spec is reused and only its sort fields change, so each case starts from the
        // fixture's spec.
        EXPECT_EQ(houses(ArrangeRows(model_, spec_)), c.houses) << "column " << c.column;
    }
}

TEST_F(Arrange, GroupsWithSubtotalsAndTotals)
{
    spec_.groupColumn = 2;
    spec_.sortColumn = 0;
    // Each group gets one summary per entry, in the same order: sum of amounts, largest quantity,
    // count of house numbers.
    spec_.groupSummaries = {{3, SummaryKind::Sum}, {4, SummaryKind::Max}, {0, SummaryKind::Count}};
    spec_.footerSummaries = {{3, SummaryKind::Sum}, {3, SummaryKind::Average}, {5, SummaryKind::Min},
                             {0, SummaryKind::None}};
    const Arrangement a = ArrangeRows(model_, spec_);
    ASSERT_EQ(a.groups.size(), 3u);
    EXPECT_EQ(houses(a), (std::vector<QString>{"1-101", "1-102", "1-103", "2-201", "2-202", "3-301"}));
    EXPECT_EQ(a.groups[0].key.toString(), QStringLiteral("1栋"));
    EXPECT_EQ(a.groups[0].first, 0);
    EXPECT_EQ(a.groups[0].count, 3);
    // 150.5 plus group 1's 27.25 gives the footer sum of 177.75, because group 2 adds nothing.
    EXPECT_DOUBLE_EQ(a.groups[0].summaries[0].toDouble(), 150.5);
    EXPECT_EQ(a.groups[0].summaries[1].toInt(), 2);
    EXPECT_EQ(a.groups[0].summaries[2].toInt(), 3);
    EXPECT_DOUBLE_EQ(a.groups[1].summaries[0].toDouble(), 27.25);
    // a group whose only amount is null has no sum
    EXPECT_FALSE(a.groups[2].summaries[0].isValid());
    EXPECT_DOUBLE_EQ(a.totals[0].toDouble(), 177.75);
    // The average divides by the five non-null amounts, not by all six rows.
    EXPECT_DOUBLE_EQ(a.totals[1].toDouble(), 177.75 / 5);
    EXPECT_EQ(a.totals[2].toDate(), QDate(2023, 6, 30));
    // A footer entry of kind None still takes a slot in totals and holds an invalid value.
    EXPECT_FALSE(a.totals[3].isValid());
}

TEST_F(Arrange, GroupsDescendWhenSortedDescendingByTheGroupColumn)
{
    spec_.groupColumn = 2;
    spec_.sortColumn = 2;
    spec_.sortOrder = Qt::DescendingOrder;
    const Arrangement a = ArrangeRows(model_, spec_);
    ASSERT_EQ(a.groups.size(), 3u);
    EXPECT_EQ(a.groups[0].key.toString(), QStringLiteral("3栋"));
    EXPECT_EQ(a.groups[2].key.toString(), QStringLiteral("1栋"));
    // rows inside a group keep the source order
    EXPECT_EQ(houses(a), (std::vector<QString>{"3-301", "2-201", "2-202", "1-101", "1-102", "1-103"}));
}

TEST_F(Arrange, SubsetArrangesOnlyThoseRows)
{
    const std::vector<int> ticked = {5, 1, 4, 1, 99};
    // Row 1 is ticked twice and 99 is past the table's end; the result keeps each valid row once,
    // in the order given: 5, 1, 4.
    spec_.subset = &ticked;
    spec_.groupColumn = 2;
    spec_.footerSummaries = {{3, SummaryKind::Sum}};
    const Arrangement a = ArrangeRows(model_, spec_);
    EXPECT_EQ(a.rows, (std::vector<int>{5, 1, 4}));
    ASSERT_EQ(a.groups.size(), 2u);
    EXPECT_DOUBLE_EQ(a.totals[0].toDouble(), 77.25);
}

// A MemTable is read through its columns (texts once per distinct text,
// from their UTF-8; numbers without QVariants), any other model through its
// EditRole: both give the same arrangement. The table is large enough that
// its unique-looking columns stop indexing their texts, and the same texts
// come back later (also in another case), under numbers of their own.
TEST(ArrangeTable, ReadsItsColumnsAsAnyModelWould)
{
    // 6000 rows is more than the 5003 and 4999 after which the code and owner texts come round
    // again, so repeats of the same text fall on both sides of the point where indexing stops.
    constexpr int kRows = 6000;
    const QString surnames[] = {"张", "李", "王", "赵", "刘", "陈", "杨", "黄"};
    MemTable table;
    table.open({{"code", FieldKind::Text},
                {"owner", FieldKind::Text},
                {"day", FieldKind::Date},
                {"amt", FieldKind::Real},
                {"qty", FieldKind::Integer},
                {"flag", FieldKind::Boolean}});
    QStandardItemModel plain(kRows, 6);
    QSet<QString> owners;
    for (int i = 0; i < kRows; ++i) {
        // Code texts switch between "k" and "K" by i % 3, so a text that comes back can differ
        // only in case; nulls appear every 11th owner, 7th amount and 5th quantity, and every 13th
        // day is a text that is not a date.
        const QVariant row[] = {
            QString("%1-%2").arg(i % 3 ? "k" : "K").arg(i % 5003),
            i % 11 == 0 ? QVariant() : QVariant(surnames[i % 4999 % 8] + QString::number(i % 4999)),
            i % 13 == 0 ? QVariant(QString("未知")) : QVariant(QString("2023-%1-%2").arg(i % 12 + 1, 2, 10, QChar('0')).arg(i % 28 + 1, 2, 10, QChar('0'))),
            i % 7 == 0 ? QVariant() : QVariant(double((i * 37) % 1000) / 8),
            i % 5 == 0 ? QVariant() : QVariant(qlonglong(i % 9)),
            QVariant(i % 4 == 0)};
        table.appendLoadedRow(row);
        if (row[1].isValid())
            owners.insert(row[1].toString());
        for (int c = 0; c < 6; ++c) {
            auto *item = new QStandardItem;
            item->setData(row[c], Qt::EditRole);
            // The plain model is told each column's field kind through FieldKindRole, so both
            // models are read under the same kinds.
            item->setData(int(table.field(c).kind), MemTableModel::FieldKindRole);
            plain.setItem(i, c, item);
        }
    }
    table.finishLoad();
    MemTableModel model(&table);
    // The fixture only proves what it means to prove when both text columns have stopped giving
    // each distinct text its own number.
    ASSERT_FALSE(table.textIdsDistinct(0));
    ASSERT_FALSE(table.textIdsDistinct(1));

    struct Case {
        int sort;
        Qt::SortOrder order;
        int group;
    } cases[] = {{0, Qt::AscendingOrder, -1}, {0, Qt::DescendingOrder, -1}, {1, Qt::AscendingOrder, -1},
                 {2, Qt::AscendingOrder, -1}, {3, Qt::DescendingOrder, -1}, {4, Qt::AscendingOrder, -1},
                 {5, Qt::AscendingOrder, -1}, {2, Qt::AscendingOrder, 1},   {3, Qt::AscendingOrder, 0},
                 {0, Qt::DescendingOrder, 0}, {-1, Qt::AscendingOrder, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sort " << c.sort << " group " << c.group);
        ArrangeSpec spec;
        spec.sourceColumns = {0, 1, 2, 3, 4, 5};
        spec.sortColumn = c.sort;
        spec.sortOrder = c.order;
        spec.groupColumn = c.group;
        auto item = [](int column, SummaryKind kind) { return SummaryItem{column, kind, {}, {}}; };
        spec.groupSummaries = {item(3, SummaryKind::Sum), item(4, SummaryKind::Average), item(0, SummaryKind::Count),
                               item(2, SummaryKind::Max)};
        spec.footerSummaries = {item(3, SummaryKind::Sum), item(4, SummaryKind::Min), item(1, SummaryKind::Count),
                                item(5, SummaryKind::Sum)};
        const Arrangement a = ArrangeRows(model, spec);
        const Arrangement b = ArrangeRows(plain, spec);
        EXPECT_EQ(a.rows, b.rows);
        EXPECT_EQ(a.totals, b.totals);
        ASSERT_EQ(a.groups.size(), b.groups.size());
        for (size_t g = 0; g < a.groups.size(); ++g) {
            EXPECT_EQ(a.groups[g].first, b.groups[g].first);
            EXPECT_EQ(a.groups[g].count, b.groups[g].count);
            EXPECT_EQ(a.groups[g].key, b.groups[g].key);
            EXPECT_EQ(a.groups[g].summaries, b.groups[g].summaries);
        }
        if (c.group == 1) { // the same owner from either side of the stop is one group
            // Every distinct non-null owner makes one group; the one extra group matches the rows
            // whose owner is null.
            EXPECT_EQ(a.groups.size(), size_t(owners.size()) + 1);
        }
    }
}

TEST(Summary, KindsOverMixedValues)
{
    const QVector<QVariant> v = {QVariant(), 3, 1.5, QVariant(), -2.0};
    // Nulls are skipped: the sum is 3 + 1.5 - 2, and average and count use the three non-null
    // values.
    EXPECT_DOUBLE_EQ(ComputeSummary(SummaryKind::Sum, v).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(ComputeSummary(SummaryKind::Average, v).toDouble(), 2.5 / 3);
    EXPECT_EQ(ComputeSummary(SummaryKind::Count, v).toInt(), 3);
    EXPECT_DOUBLE_EQ(ComputeSummary(SummaryKind::Max, v).toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(ComputeSummary(SummaryKind::Min, v).toDouble(), -2.0);
    EXPECT_FALSE(ComputeSummary(SummaryKind::None, v).isValid());
    // A sum with no numeric value gives an invalid result rather than zero.
    EXPECT_FALSE(ComputeSummary(SummaryKind::Sum, {QVariant(), QStringLiteral("x")}).isValid());
}

TEST(Summary, CodesOfTheLayoutRows)
{
    const SummaryKind kinds[] = {SummaryKind::Average, SummaryKind::Count, SummaryKind::Max,
                                 SummaryKind::Min, SummaryKind::None, SummaryKind::Sum};
    // Codes 0 to 5 map to the kinds in alphabetical order of their names.
    for (int code = 0; code < 6; ++code)
        EXPECT_EQ(SummaryKindFromCode(code), kinds[code]);
    // An unknown code falls back to None.
    EXPECT_EQ(SummaryKindFromCode(9), SummaryKind::None);
    EXPECT_EQ(SummaryPositionFromCode(0), SummaryPosition::GroupFooter);
    EXPECT_EQ(SummaryPositionFromCode(1), SummaryPosition::GroupRow);
    EXPECT_EQ(EditorKindFromCode(4), EditorKind::Currency);
    EXPECT_EQ(EditorKindFromCode(12), EditorKind::Text);
}

} // namespace
