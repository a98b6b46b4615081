#pragma once
// The small grid helpers list windows call by name.
class ActivityIndicator;
class DataGrid;

// The grid look every list grid shares (fonts, selection, odd rows, group
// and footer colours) and the empty-grid text; called by window constructors.
void ApplyGridStyles(DataGrid *grid);
// Back to the source order; returns the number of columns.
int ClearGridSorting(DataGrid *grid);
// Focuses the grid with its first row current and scrolled into view.
void FocusFirstGridRow(DataGrid *grid);
// Shows and animates the indicator, or stops and hides it.
void ShowActivityIndicator(ActivityIndicator *indicator, bool flag);
