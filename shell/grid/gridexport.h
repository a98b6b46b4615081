#pragma once
#include <QDateTime>
#include <QString>

class DataGrid;
class QWidget;

// The 导出 command of every list window: asks for a file (XLSX, XLS, text,
// HTML or XML), writes the grid's rows to it (groups expanded; only the
// ticked rows when the grid shows check boxes) and says where it went.
//
// The file is written under the extension of the chosen format, and the
// overwrite question and the success message name that file. A failed
// export says so ("导出失败！" and the reason).
void ExportGridToFile(QWidget *captionControl, DataGrid *grid);

// The proposed file name: the caption, "_" + the caption of the tab page the
// grid sits on (when it does), then "_" + the time as yyyyMMddHHmmss.
QString SuggestedExportName(const QString &caption, const QString &tabCaption, const QDateTime &now);

// The caption of the tab page whose page holds the grid directly; empty
// when the grid does not sit on a tab page.
QString ExportTabCaption(const QWidget *grid);

// The name as typed, without leading and trailing blanks and control
// characters.
QString TrimmedFileName(const QString &name);

// The filters of the save dialog, in the order of ExportFormat.
QStringList ExportNameFilters();
