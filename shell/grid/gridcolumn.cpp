/*
 * Turns stored integer codes into the enums of gridcolumn.h, falling back to a default for any
 * code outside their range, and builds a GridColumn from its common fields.
 */
#include "shell/grid/gridcolumn.h"

EditorKind EditorKindFromCode(int code)
{
    return (code >= 0 && code <= 9) ? EditorKind(code) : EditorKind::Text;
}

SummaryKind SummaryKindFromCode(int code)
{
    return (code >= 0 && code <= 5) ? SummaryKind(code) : SummaryKind::None;
}

SummaryPosition SummaryPositionFromCode(int code)
{
    // Every code but 1, including negative ones, means GroupFooter.
    return code == 1 ? SummaryPosition::GroupRow : SummaryPosition::GroupFooter;
}

GridColumn MakeGridColumn(const QString &field, const QString &caption, int width, EditorKind kind,
                          const QString &displayFormat, bool readOnly)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.kind = kind;
    c.displayFormat = displayFormat;
    c.readOnly = readOnly;
    return c;
}
