#pragma once
// The batch-row runner: what every batch delete or batch change of a list
// does with the grid's selected rows, in one place.
//
// The rows of DataGrid::selectedSourceRows() (the ticked rows, or the
// current row when none is ticked) are taken on the UI thread
// (their place in the grid as shown, their key and, with `capture`,
// whatever else the call needs), then walked from the last to the first on
// one worker, behind the busy window: one call of `perRow` per row, each on
// its own (no shared transaction). A row whose call answers a text is
// listed as FailedRecordLine(place, text); an exception ends the walk with
// the stop text + its message + "！". After the walk, on the UI thread, the
// rows whose call succeeded are found again by their key in the grid's table
// and handed to `applyDone` (or deleted from it, `removeDone`), the grid's
// current row is kept, and the lines are shown with ShowFailedRecords.
//
// A list's 删除 (after its right check and question):
//
//   BatchRowsRun run;
//   run.grid = ui->cxGrid1;
//   run.rows = &FDM_Master1;
//   run.keyColumn = KeyField;
//   run.perRow = [table](const BatchRow &row) {
//       return DeleteRecords(table, SqlCondition(key + "=?", {row.key}));
//   };
//   run.removeDone = true;
//   RunBatchRows(workers_, this, run);
//
// A batch change captures what it writes and puts it into the rows:
//
//   run.busyText = gWaitTextSaving;
//   run.stopText = kBatchUpdateStopText;
//   run.perRow = [values](const BatchRow &row) { return UpdateRecord(...row.key...); };
//   run.applyDone = [this, values](int sourceRow) { ...set the fields of the row... };
#include "core/globals.h"
#include "shell/dialogs/showbillinfo.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class DataGrid;
class MemTable;
class QWidget;
class WindowWorkers;

// The texts that end a run which an exception stopped.
inline const QString kBatchDeleteStopText = QStringLiteral("操作失败：");
inline const QString kBatchUpdateStopText = QStringLiteral("更新失败：");

// One row of a run, as the worker sees it (taken on the UI thread).
struct BatchRow {
    int sourceRow = -1; // the row of the grid's table when the run started
    int position = 0;   // its place in the grid as shown, from 1 (the number of its failure line)
    QVariant key;       // its key column's value
    QVariant data;      // what `capture` took from it
};

// What a run finished with (UI thread).
struct BatchOutcome {
    QList<QVariant> doneKeys; // the keys whose call succeeded, in walking order
    QString failures;         // the failure lines ("" when none)
    bool stopped = false;     // an exception ended the walk
};

struct BatchRowsRun {
    DataGrid *grid = nullptr;
    MemTable *rows = nullptr; // the grid's table
    QString keyColumn;

    QString busyText = gWaitTextDeleting;
    QString stopText = kBatchDeleteStopText;
    // The failure lines read "序号：" + place + "：" + reason.
    bool colonAfterPrefix = false;

    // UI thread, before the run: what the call needs of the row besides its
    // key (BatchRow::data).
    std::function<QVariant(int sourceRow)> capture;
    // Worker: the call for one row; "" when done, else the reason.
    std::function<QString(const BatchRow &row)> perRow;
    // UI thread, after the run, for each row done that is still in the table.
    std::function<void(int sourceRow)> applyDone;
    // The rows done leave the table (and their ticks the grid).
    bool removeDone = false;
    // Afterwards the last row done is the current row (a removed one: the
    // row that took its place); false, or no row done: the current row of
    // the start stays current.
    bool lastDoneBecomesCurrent = false;
    // UI thread, at the very end (after the failure lines were shown).
    std::function<void(const BatchOutcome &outcome)> finished;
};

// The rows a run walks, in walking order (the last selected first).
QList<BatchRow> TakeBatchRows(const BatchRowsRun &run);

// Starts the run on `workers` (shown over `owner`). False, and nothing
// started, when there is no row to walk.
bool RunBatchRows(WindowWorkers &workers, QWidget *owner, BatchRowsRun run);
