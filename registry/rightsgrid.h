#pragma once
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class MemTable;

// The rights model of the staff editor's rights grid: 24 module rows (1 …
// 24) against 8 right columns (2 … 9; columns 0 and 1 of the grid hold the
// row number and the module name) on one page. A granted cell is stored as
// one seven-digit right code "PPMMMRR" in xt_authoritydetail: the page (01),
// the module row (001 … 024) and the right column (02 … 09).

inline constexpr int kRightsPage = 1;
inline constexpr int kRightModuleCount = 24;
inline constexpr int kFirstRightColumn = 2;
inline constexpr int kLastRightColumn = 9;
inline constexpr int kRightColumnCount = kLastRightColumn - kFirstRightColumn + 1;
// The text of a granted cell.
inline const QString kRightMark = QStringLiteral("√");

// The 24 module names, row 1 first.
const QStringList &RightModuleNames();
// The 8 right names, column 2 (浏览) first.
const QStringList &RightColumnNames();

// The code of a grid cell: page, row and column written with 2, 3 and 2
// digits. Cells outside the grid give "".
QString RightCodeOfCell(int page, int row, int column);

struct RightsCell {
    int row = 0;
    int column = 0;
    bool operator==(const RightsCell &) const = default;
};
// The cell a stored code marks: page 1, row 1 … 24, column 2 … 9; any other
// code (of another page, row or column, or not seven digits) marks none.
std::optional<RightsCell> CellOfRightCode(const QString &code);

// The three mark tables of the rights grid, one entry per cell: the mark the
// cell shows now, the mark as loaded or last applied, and whether the two
// differ. Owned by the editor that shows them.
class RightsMarks {
public:
    // Every cell unmarked and unchanged.
    void clear();
    // The stored codes mark their cells (current and stored); codes that
    // name no cell are ignored.
    void load(const QStringList &codes);

    bool current(int row, int column) const;
    bool stored(int row, int column) const;
    bool changed(int row, int column) const;

    // The cell shows `granted`; it counts as changed while that differs from
    // its stored mark. Cells outside the grid are left alone.
    void set(int row, int column, bool granted);
    void toggle(int row, int column);
    void markAll(bool granted);
    void markRow(int row, bool granted);
    void markColumn(int column, bool granted);

    // Some cell differs from its stored mark.
    bool HasRightChanges() const;
    // Brings the changed cells into the rights rows (the employee's
    // xt_authoritydetail rows, kept with cached updates): a granted code is
    // appended unless a row has it, a revoked code's row is deleted (a row
    // appended since loading then leaves the change log). Afterwards the
    // stored marks equal the current ones and nothing counts as changed.
    void ApplyRightChanges(MemTable &rights);
    // The codes of the cells marked now, in grid order.
    QStringList currentCodes() const;

private:
    struct Cell {
        bool current = false;
        bool stored = false;
    };
    static int index(int row, int column);
    std::array<Cell, kRightModuleCount * kRightColumnCount> cells_{};
};
