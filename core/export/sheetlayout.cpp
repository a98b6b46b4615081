/*
 * Lays a grid source out as workbook cells through a SheetSink: column widths and the caption row
 * first, then each source row one sheet row lower, since row 0 holds the captions. Cell styles are
 * asked of the sink only when first needed and cached per role, column and cell kind, so each
 * distinct style is added once. Group rows become one merged caption; other rows are read cell by
 * cell through readCell. Progress is asked before rows and once after the last.
 */
#include "core/export/sheetlayout.h"

#include "core/export/exportwriters.h"

#include <QDate>
#include <QDateTime>

#include <vector>

// A colour of -1 means automatic; only the header row is centred and only header and group-footer
// rows carry a fill.
SheetLook LookOf(SheetCellRole role)
{
    switch (role) {
    case SheetCellRole::Header: return {true, -1, 0xE8E8E8, true};
    case SheetCellRole::Data: return {};
    case SheetCellRole::Group: return {true, 0x0000FF, -1, false};
    case SheetCellRole::GroupFooter: return {true, 0xFF00FF, 0xFFFF80, false};
    case SheetCellRole::Footer: return {true, 0xFF0000, -1, false};
    }
    return {};
}

// Never answers Header: the caption row is styled separately in LayOutSheet.
static SheetCellRole roleOf(ExportRowKind kind)
{
    switch (kind) {
    case ExportRowKind::Data: return SheetCellRole::Data;
    case ExportRowKind::Group: return SheetCellRole::Group;
    case ExportRowKind::GroupFooter: return SheetCellRole::GroupFooter;
    case ExportRowKind::Footer: return SheetCellRole::Footer;
    }
    return SheetCellRole::Data;
}

namespace {

// The style numbers of a sheet, each asked of the sink once: per role and
// column, one for numbers, dates, date-times and texts.
class SheetStyles {
public:
    enum Variant { Number, Date, DateTime, Text, Variants };

    SheetStyles(SheetSink &sink, const QVector<ExportColumn> &columns) : sink_(sink), columns_(columns)
    {
        for (const ExportColumn &c : columns)
            formats_.append(ExcelNumberFormat(c.numberFormat));
        // Every slot starts at -1, meaning not yet added; 3 columns give 3 × 5 roles × 4 variants
        // = 60 slots.
        ids_.assign(size_t(columns.size()) * kRoles * Variants, -1);
    }

    int of(SheetCellRole role, int col, Variant variant)
    {
        // Example: column 2, role GroupFooter (3), variant Date (1) gives (2 × 5 + 3) × 4 + 1 =
        // 53.
        int &id = ids_[(size_t(col) * kRoles + size_t(role)) * Variants + variant];
        if (id < 0)
            id = sink_.addStyle(styleOf(role, col, variant));
        return id;
    }

private:
    static constexpr size_t kRoles = 5;

    SheetCellStyle styleOf(SheetCellRole role, int col, Variant variant) const
    {
        switch (variant) {
        case Number: return {role, formats_.at(col), ExportAlign::Right};
        // The value passed only picks the format by its type: a QDate gives the date format, a
        // QDateTime the date-time one.
        case Date: return {role, SpreadsheetDateFormat(QDate(2000, 1, 1)), columns_.at(col).align};
        case DateTime: return {role, SpreadsheetDateFormat(QDateTime()), columns_.at(col).align};
        default: return {role, {}, columns_.at(col).align};
        }
    }

    SheetSink &sink_;
    // A reference to LayOutSheet's local vector, so this object must not outlive that call.
    const QVector<ExportColumn> &columns_;
    QVector<QString> formats_;
    std::vector<int> ids_;
};

} // namespace

bool LayOutSheet(const ExportSource &source, SheetSink &sink, const ExportProgress &progress)
{
    const int cols = source.columnCount();
    QVector<ExportColumn> columns;
    for (int c = 0; c < cols; ++c)
        columns.append(source.column(c));
    const int header = sink.addStyle(SheetCellStyle{SheetCellRole::Header, {}, ExportAlign::Center});
    for (int c = 0; c < cols; ++c) {
        // Screen pixels to characters of the default font, with a margin.
        sink.setColumnWidth(c, qMax(4.0, columns.at(c).widthPx / 7.0 + 1.0));
        sink.writeText(0, c, columns.at(c).caption, header);
    }
    SheetStyles styles(sink, columns);
    const int rows = source.rowCount();
    ExportProgressTicker ticker(progress, rows);
    ExportCell cell;
    // Group captions have no number format and are always left-aligned, so one style serves every
    // group row.
    int groupStyle = -1;
    for (int r = 0; r < rows; ++r) {
        if (!ticker.atRow(r))
            return false;
        const ExportRowKind kind = source.rowKind(r);
        const SheetCellRole role = roleOf(kind);
        if (kind == ExportRowKind::Group) {
            if (groupStyle < 0)
                groupStyle = sink.addStyle(SheetCellStyle{role, {}, ExportAlign::Left});
            // With one column, or none, lastCol is 0.
            sink.mergeAcross(r + 1, 0, qMax(0, cols - 1), source.displayText(r, 0), groupStyle);
            continue;
        }
        for (int c = 0; c < cols; ++c) {
            // One cell object is reused; its utf8 view is written before the next read replaces
            // it.
            source.readCell(r, c, cell);
            switch (cell.kind) {
            case ExportCell::Kind::Number:
                sink.writeNumber(r + 1, c, cell.number, styles.of(role, c, SheetStyles::Number));
                break;
            case ExportCell::Kind::Date: // a date cell, which a spreadsheet sorts and filters as a date
                sink.writeNumber(r + 1, c, cell.number, styles.of(role, c, SheetStyles::Date));
                break;
            case ExportCell::Kind::DateTime:
                sink.writeNumber(r + 1, c, cell.number, styles.of(role, c, SheetStyles::DateTime));
                break;
            case ExportCell::Kind::Text:
                if (!cell.utf8.isEmpty())
                    sink.writeUtf8(r + 1, c, cell.utf8, styles.of(role, c, SheetStyles::Text));
                else
                    sink.writeText(r + 1, c, cell.text, styles.of(role, c, SheetStyles::Text));
                break;
            case ExportCell::Kind::Empty:
                // Empty cells still get a blank with the row's style, so a footer's fill and
                // colour span the whole row.
                sink.writeBlank(r + 1, c, styles.of(role, c, SheetStyles::Text));
                break;
            }
        }
    }
    // The final report can still stop the writer.
    return ticker.atEnd();
}
