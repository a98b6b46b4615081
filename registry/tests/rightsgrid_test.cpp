// The rights model: codes of grid cells and back, the mark tables and how
// their changes reach the employee's rights rows.
#include "core/db/memtable.h"
#include "registry/rightsgrid.h"
#include "shell/main/commandtable.h"

#include <gtest/gtest.h>

namespace {

// A code is 01 for page 1, then the row as three digits and the column as two: page 1, row 4,
// column 2 gives 01 + 004 + 02 = 0100402. Only rows 1 to 24 and columns 2 to 9 of page 1 have
// codes; any other cell gives an empty string.
TEST(RightsGrid, CellsGiveTheirCodes)
{
    struct Case {
        int page, row, column;
        const char *code;
    } cases[] = {
        {1, 4, 2, "0100402"}, {1, 12, 8, "0101208"}, {1, 24, 9, "0102409"}, {1, 1, 2, "0100102"},
        // outside the grid: no code
        {1, 0, 2, ""}, {1, 25, 2, ""}, {1, 4, 1, ""}, {1, 4, 10, ""}, {2, 4, 2, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RightCodeOfCell(c.page, c.row, c.column), QString::fromLatin1(c.code))
            << c.page << "/" << c.row << "/" << c.column;
}

TEST(RightsGrid, StoredCodesMarkTheirCellOrNone)
{
    EXPECT_EQ(CellOfRightCode(QStringLiteral("0100402")), (RightsCell{4, 2}));
    EXPECT_EQ(CellOfRightCode(QStringLiteral("0101208")), (RightsCell{12, 8}));
    EXPECT_EQ(CellOfRightCode(QStringLiteral("0102409")), (RightsCell{24, 9}));
    // The rejected codes are row 26, column 10, column 1, row 25, page 02, row 0, the empty
    // string, six and eight characters, a letter, and a leading space.
    for (const char *code : {"0102603", "0102410", "0100401", "0102501", "0202402", "0100002", "", "010040",
                             "01004021", "01a0402", " 100402"})
        EXPECT_FALSE(CellOfRightCode(QString::fromLatin1(code)).has_value()) << code;
    // every cell round-trips
    for (int r = 1; r <= kRightModuleCount; ++r)
        for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
            EXPECT_EQ(CellOfRightCode(RightCodeOfCell(1, r, c)), (RightsCell{r, c}));
}

TEST(RightsGrid, NamesOfModulesAndRights)
{
    ASSERT_EQ(RightModuleNames().size(), kRightModuleCount);
    // Module names are indexed from 0, so index 3 is grid row 4, the row of the 01004xx codes.
    EXPECT_EQ(RightModuleNames().at(3), QStringLiteral("员工目录"));
    EXPECT_EQ(RightModuleNames().at(11), QStringLiteral("单据查询"));
    EXPECT_EQ(RightModuleNames().last(), QStringLiteral("业主欠费明细统计"));
    // Column names start at kFirstRightColumn, hence the offset when comparing.
    ASSERT_EQ(RightColumnNames().size(), kRightColumnCount);
    // the refusal texts of the main window use the same words
    for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
        EXPECT_EQ(RightColumnNames().at(c - kFirstRightColumn), RightWord(RightCodeOfCell(1, 4, c))) << c;
}

// Builds rights rows for staff 7 with ids 1, 2, 3… in the order of the codes. finishLoad comes
// before setCachedUpdates, so these rows count as loaded and only later edits appear in changes().
MemTable RightsRows(const QStringList &codes)
{
    MemTable t;
    t.open({MemField{QStringLiteral("authoritydetailid"), FieldKind::Integer},
            MemField{QStringLiteral("staffid"), FieldKind::Integer}, MemField{QStringLiteral("tablecode"), FieldKind::Text}});
    int id = 1;
    for (const QString &code : codes) {
        const QVariant row[] = {id++, 7, code};
        t.appendLoadedRow(row);
    }
    t.finishLoad();
    t.setCachedUpdates(true);
    return t;
}

TEST(RightsMarks, TogglingBackClearsTheChange)
{
    RightsMarks m;
    // 0102603 and 0100401 lie outside the grid: they are stored but never appear among
    // currentCodes.
    m.load({QStringLiteral("0100402"), QStringLiteral("0102603"), QStringLiteral("0100401")});
    EXPECT_TRUE(m.current(4, 2));
    EXPECT_TRUE(m.stored(4, 2));
    EXPECT_EQ(m.currentCodes(), QStringList{QStringLiteral("0100402")});
    EXPECT_FALSE(m.HasRightChanges());
    m.toggle(4, 3);
    // changed means the current mark differs from the stored one, so a second toggle undoes it.
    EXPECT_TRUE(m.changed(4, 3));
    EXPECT_TRUE(m.HasRightChanges());
    m.toggle(4, 3);
    EXPECT_FALSE(m.changed(4, 3));
    EXPECT_FALSE(m.HasRightChanges());
    m.toggle(0, 3); // outside: nothing
    // Column 1 is outside the grid too.
    m.toggle(4, 1);
    EXPECT_FALSE(m.HasRightChanges());
}

TEST(RightsMarks, BatchMarking)
{
    RightsMarks m;
    m.markAll(true);
    // 24 rows × 8 columns (2 to 9) gives 192 codes; clearing row 5 and column 9 leaves 23 × 7 =
    // 161.
    EXPECT_EQ(m.currentCodes().size(), kRightModuleCount * kRightColumnCount);
    m.markRow(5, false);
    m.markColumn(9, false);
    EXPECT_FALSE(m.current(5, 2));
    EXPECT_FALSE(m.current(1, 9));
    EXPECT_TRUE(m.current(6, 8));
    EXPECT_EQ(m.currentCodes().size(), (kRightModuleCount - 1) * (kRightColumnCount - 1));
    m.markAll(false);
    EXPECT_TRUE(m.currentCodes().isEmpty());
    // Nothing was loaded, so an empty grid matches what is stored.
    EXPECT_FALSE(m.HasRightChanges());
}

TEST(RightsMarks, ChangesReachTheRightsRowsOnce)
{
    MemTable rights = RightsRows({QStringLiteral("0100402"), QStringLiteral("0100403"), QStringLiteral("0102603")});
    RightsMarks m;
    m.load({QStringLiteral("0100402"), QStringLiteral("0100403"), QStringLiteral("0102603")});
    m.set(4, 3, false);  // revoke a stored right
    m.set(12, 8, true);  // grant a new one
    m.set(1, 2, true);   // granted and revoked again: nothing
    m.set(1, 2, false);
    // Revoking 0100403 deletes the row with id 2 and granting 0101208 appends a row; afterwards
    // the stored marks equal the current ones.
    m.ApplyRightChanges(rights);
    EXPECT_FALSE(m.HasRightChanges());
    EXPECT_TRUE(m.stored(12, 8));
    EXPECT_FALSE(m.stored(4, 3));
    const QList<MemTable::ChangedRow> log = rights.changes();
    ASSERT_EQ(log.size(), 2);
    int inserted = 0, deleted = 0;
    for (const MemTable::ChangedRow &c : log) {
        if (c.status == MemTable::RowStatus::Inserted) {
            ++inserted;
            EXPECT_EQ(c.values.value(2).toString(), QStringLiteral("0101208"));
        } else if (c.status == MemTable::RowStatus::Deleted) {
            ++deleted;
            // Id 2 is the 0100403 row from RightsRows.
            EXPECT_EQ(c.values.value(0).toInt(), 2);
        }
    }
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(deleted, 1);
    // the code outside the grid stays
    EXPECT_GE(rights.findRow({QStringLiteral("tablecode")}, {QStringLiteral("0102603")}), 0);

    // revoking the code appended since loading takes it out of the log
    m.set(12, 8, false);
    // The insert from the first apply is withdrawn rather than deleted, leaving only the earlier
    // delete in the log.
    m.ApplyRightChanges(rights);
    ASSERT_EQ(rights.changes().size(), 1);
    EXPECT_EQ(rights.changes().first().status, MemTable::RowStatus::Deleted);
}

} // namespace
