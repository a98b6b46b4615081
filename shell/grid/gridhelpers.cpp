/*
 * Thin wrappers that forward to DataGrid members, except ShowActivityIndicator, which pairs the
 * indicator's visibility with starting or stopping its animation.
 */
#include "shell/grid/gridhelpers.h"

#include "core/globals.h"
#include "shell/dialogs/activityindicator.h"
#include "shell/grid/datagrid.h"

void ApplyGridStyles(DataGrid *grid)
{
    grid->applyLook();
    grid->setEmptyText(gEmptyGridText);
}

int ClearGridSorting(DataGrid *grid)
{
    return grid->clearSorting();
}

void FocusFirstGridRow(DataGrid *grid)
{
    grid->focusFirstRow();
}

void ShowActivityIndicator(ActivityIndicator *indicator, bool flag)
{
    indicator->setVisible(flag);
    if (flag)
        indicator->start();
    else
        indicator->stop();
}
