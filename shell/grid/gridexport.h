#pragma once
#include "core/export/exportwriters.h"

#include <QDateTime>
#include <QString>

#include <memory>

class DataGrid;
class QWidget;
class WindowWorkers;

// The 导出 command of every list window: asks for a file (XLSX, XLS, text,
// HTML or XML), writes the grid's rows to it (groups expanded; only the
// ticked rows when the grid shows check boxes) and says where it went.
//
// The file is written under the extension of the chosen format, and the
// overwrite question and the success message name that file. A failed
// export says so ("导出失败！" and the reason).
//
// The rows are taken from the grid at once (a copy, on this thread) and
// written on a worker of `workers`, the window's: the busy window shows the
// rows written of all rows and 取消, which stops the export and leaves no
// file under the chosen name (the file is written under a temporary name
// beside it and renamed when complete). The window may close meanwhile: the
// export stops the same way.
void ExportGridToFile(QWidget *captionControl, DataGrid *grid, WindowWorkers &workers);

// What the worker of an export does: writes the source, lets it go and
// gives the memory the export took back to the system. Empty on success,
// kExportStoppedText when `progress` stopped it, else the reason.
QString WriteGridExport(std::unique_ptr<ExportSource> source, ExportFormat format, const QString &target,
                        const ExportProgress &progress = {});

// The busy window's text during an export, and the text on its bar.
inline const QString kWaitTextExporting = QStringLiteral("正在导出数据，请稍候......");
QString ExportProgressText(int rowsWritten, int rowCount);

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
