/*
 * Maps a rights grid of module rows and action columns to seven-digit codes: two digits of page,
 * three of row and two of column. RightsMarks keeps two flags per cell: current, the mark being
 * edited, and stored, the state last loaded or applied. load sets both flags from codes. set,
 * toggle and the mark helpers change current only. ApplyRightChanges writes each differing cell to
 * the rights table by tablecode and then makes stored equal current.
 */
#include "registry/rightsgrid.h"

#include "core/db/memtable.h"

const QStringList &RightModuleNames()
{
    static const QStringList names{
        QStringLiteral("系统字典"),   QStringLiteral("阶梯方案"),     QStringLiteral("部门目录"),
        QStringLiteral("员工目录"),   QStringLiteral("收费分类"),     QStringLiteral("收费项目"),
        QStringLiteral("业主分类"),   QStringLiteral("业主目录"),     QStringLiteral("导入业主"),
        QStringLiteral("收据开单"),   QStringLiteral("导入收据"),     QStringLiteral("单据查询"),
        QStringLiteral("单据明细统计"), QStringLiteral("单据汇总统计"), QStringLiteral("短信参数设置"),
        QStringLiteral("发送短信"),   QStringLiteral("短信查询"),     QStringLiteral("打印配置"),
        QStringLiteral("备份数据"),   QStringLiteral("恢复数据"),     QStringLiteral("压缩数据"),
        QStringLiteral("表格列配置"), QStringLiteral("权限设置"),     QStringLiteral("业主欠费明细统计"),
    };
    return names;
}

const QStringList &RightColumnNames()
{
    static const QStringList names{QStringLiteral("浏览"), QStringLiteral("新增"), QStringLiteral("修改"),
                                   QStringLiteral("删除"), QStringLiteral("导出"), QStringLiteral("打印"),
                                   QStringLiteral("作废"), QStringLiteral("反作废")};
    return names;
}

namespace {

bool InGrid(int row, int column)
{
    // Rows are numbered from 1; columns run from kFirstRightColumn to kLastRightColumn inclusive.
    return row >= 1 && row <= kRightModuleCount && column >= kFirstRightColumn && column <= kLastRightColumn;
}

} // namespace

QString RightCodeOfCell(int page, int row, int column)
{
    if (page != kRightsPage || !InGrid(row, column))
        return {};
    // Each part is zero-padded on the left. Row 5, column 3 gives "005" and "03" after the two
    // page digits.
    return QStringLiteral("%1%2%3")
        .arg(page, 2, 10, QLatin1Char('0'))
        .arg(row, 3, 10, QLatin1Char('0'))
        .arg(column, 2, 10, QLatin1Char('0'));
}

std::optional<RightsCell> CellOfRightCode(const QString &code)
{
    // Only exactly seven ASCII digits are accepted. A code of another page or outside the grid
    // gives none, so such codes are ignored by load.
    if (code.size() != 7)
        return std::nullopt;
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int page = code.mid(0, 2).toInt();
    const int row = code.mid(2, 3).toInt();
    const int column = code.mid(5, 2).toInt();
    if (page != kRightsPage || !InGrid(row, column))
        return std::nullopt;
    return RightsCell{row, column};
}

// ------------------------------------------------------------------ marks

int RightsMarks::index(int row, int column)
{
    // Row-major order from 0. Row 1 at kFirstRightColumn is 0; row 2, one column further, is
    // kRightColumnCount + 1.
    return (row - 1) * kRightColumnCount + (column - kFirstRightColumn);
}

void RightsMarks::clear()
{
    // Both flags are reset, so afterwards no cell counts as changed.
    cells_.fill(Cell{});
}

void RightsMarks::load(const QStringList &codes)
{
    // Existing marks are kept, unreadable codes are skipped and a repeated code sets the same cell
    // again.
    for (const QString &code : codes) {
        if (const auto cell = CellOfRightCode(code)) {
            Cell &c = cells_[size_t(index(cell->row, cell->column))];
            c.current = c.stored = true;
        }
    }
}

bool RightsMarks::current(int row, int column) const
{
    return InGrid(row, column) && cells_[size_t(index(row, column))].current;
}

bool RightsMarks::stored(int row, int column) const
{
    return InGrid(row, column) && cells_[size_t(index(row, column))].stored;
}

bool RightsMarks::changed(int row, int column) const
{
    if (!InGrid(row, column))
        return false;
    const Cell &c = cells_[size_t(index(row, column))];
    return c.current != c.stored;
}

void RightsMarks::set(int row, int column, bool granted)
{
    // Only current changes, so changed() shows the cell until ApplyRightChanges or load.
    if (InGrid(row, column))
        cells_[size_t(index(row, column))].current = granted;
}

void RightsMarks::toggle(int row, int column)
{
    set(row, column, !current(row, column));
}

void RightsMarks::markAll(bool granted)
{
    for (int r = 1; r <= kRightModuleCount; ++r)
        markRow(r, granted);
}

void RightsMarks::markRow(int row, bool granted)
{
    for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
        set(row, c, granted);
}

void RightsMarks::markColumn(int column, bool granted)
{
    for (int r = 1; r <= kRightModuleCount; ++r)
        set(r, column, granted);
}

bool RightsMarks::HasRightChanges() const
{
    for (const Cell &c : cells_)
        if (c.current != c.stored)
            return true;
    return false;
}

void RightsMarks::ApplyRightChanges(MemTable &rights)
{
    const QString codeField = QStringLiteral("tablecode");
    // Controls are disabled for the batch and re-enabled on both the normal and the exception
    // path. If an exception occurs, the cells already handled keep stored updated while the later
    // ones stay changed.
    rights.disableControls();
    try {
        for (int r = 1; r <= kRightModuleCount; ++r) {
            for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c) {
                Cell &cell = cells_[size_t(index(r, c))];
                if (cell.current == cell.stored)
                    continue;
                const QString code = RightCodeOfCell(kRightsPage, r, c);
                const bool found = rights.locate(codeField, code, true);
                // A row is added only when granted and missing, and deleted only when revoked and
                // present. Otherwise the table already matches the mark.
                if (cell.current && !found) {
                    rights.append();
                    rights.setFieldValue(codeField, code);
                    rights.post();
                } else if (!cell.current && found) {
                    rights.deleteRow();
                }
                // stored follows current even when the table needed no change.
                cell.stored = cell.current;
            }
        }
    } catch (...) {
        rights.enableControls();
        throw;
    }
    rights.enableControls();
}

QStringList RightsMarks::currentCodes() const
{
    // Codes are listed in row-major order, for the current marks only.
    QStringList codes;
    for (int r = 1; r <= kRightModuleCount; ++r)
        for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
            if (current(r, c))
                codes << RightCodeOfCell(kRightsPage, r, c);
    return codes;
}
