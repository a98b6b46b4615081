#include "core/export/sheetlayout.h"

#include "core/export/exportwriters.h"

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

void LayOutSheet(const ExportSource &source, SheetSink &sink)
{
    const int cols = source.columnCount();
    QVector<ExportColumn> columns;
    QVector<QString> formats;
    for (int c = 0; c < cols; ++c) {
        columns.append(source.column(c));
        formats.append(ExcelNumberFormat(columns.last().numberFormat));
        // Screen pixels to characters of the default font, with a margin.
        sink.setColumnWidth(c, qMax(4.0, columns.last().widthPx / 7.0 + 1.0));
        sink.writeText(0, c, columns.last().caption, SheetCellStyle{SheetCellRole::Header, {}, ExportAlign::Center});
    }
    const int rows = source.rowCount();
    for (int r = 0; r < rows; ++r) {
        const ExportRowKind kind = source.rowKind(r);
        const SheetCellRole role = roleOf(kind);
        if (kind == ExportRowKind::Group) {
            sink.mergeAcross(r + 1, 0, qMax(0, cols - 1), source.displayText(r, 0),
                             SheetCellStyle{role, {}, ExportAlign::Left});
            continue;
        }
        for (int c = 0; c < cols; ++c) {
            const QVariant v = source.value(r, c);
            if (IsExportNumber(v)) {
                sink.writeNumber(r + 1, c, v.toDouble(), SheetCellStyle{role, formats.at(c), ExportAlign::Right});
                continue;
            }
            if (IsExportDate(v)) { // a date cell, which a spreadsheet sorts and filters as a date
                sink.writeNumber(r + 1, c, SpreadsheetDateNumber(v),
                                 SheetCellStyle{role, SpreadsheetDateFormat(v), columns.at(c).align});
                continue;
            }
            const QString text = source.displayText(r, c);
            const SheetCellStyle style{role, {}, columns.at(c).align};
            if (text.isEmpty())
                sink.writeBlank(r + 1, c, style);
            else
                sink.writeText(r + 1, c, text, style);
        }
    }
}
