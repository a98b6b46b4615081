/*
 * Takes the grid's selected rows on the UI thread, calls perRow for each on a worker, then applies
 * the outcome back on the UI thread. TakeBatchRows copies each row's shown place, key and captured
 * data up front, so the worker reads neither the grid nor the table. RunBatchRows copies only what
 * the walk needs into the worker lambda and moves the whole run into the finishing lambda. That
 * lambda finds the finished rows again by key, because row numbers may have shifted.
 */
#include "shell/dialogs/batchrows.h"

#include "core/db/memtable.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/window/windowworkers.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

QList<BatchRow> TakeBatchRows(const BatchRowsRun &run)
{
    QList<BatchRow> out;
    // No rows when the grid or table is missing, the table is inactive, or the table is empty.
    if (!run.grid || !run.rows || !run.rows->isActive() || run.rows->isEmpty())
        return out;
    const std::vector<int> selected = run.grid->selectedSourceRows(); // none ticked: the current row
    const Arrangement &shown = run.grid->gridModel()->arrangement();
    // Walked in reverse, so the last selected row comes first.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const auto at = std::find(shown.rows.begin(), shown.rows.end(), *it);
        BatchRow row;
        row.sourceRow = *it;
        // Counted from 1: the third row shown gets 3.
        row.position = int(at - shown.rows.begin()) + 1;
        row.key = run.rows->value(*it, run.keyColumn);
        if (run.capture)
            row.data = run.capture(*it);
        out << row;
    }
    return out;
}

bool RunBatchRows(WindowWorkers &workers, QWidget *owner, BatchRowsRun run)
{
    const QList<BatchRow> targets = TakeBatchRows(run);
    if (targets.isEmpty() || !run.perRow)
        return false;
    // The current row's key is kept so the same record can be made current again after deletions.
    const QVariant current =
        run.grid->currentSourceRow() >= 0 ? run.rows->value(run.grid->currentSourceRow(), run.keyColumn) : QVariant();
    const auto perRow = run.perRow;
    const QString stopText = run.stopText;
    const bool colon = run.colonAfterPrefix;
    // Both window and grid may be gone when the worker ends; a null grid skips the tick and
    // current-row updates.
    QPointer<QWidget> window(owner);
    QPointer<DataGrid> grid(run.grid);
    workers.run<BatchOutcome>(
        run.busyText,
        [targets, perRow, stopText, colon] {
            BatchOutcome out;
            for (const BatchRow &row : targets) {
                // Each row stands alone: an exception stops the walk, rows after it are not tried,
                // and rows already done keep their result.
                try {
                    const QString message = perRow(row);
                    if (message.isEmpty())
                        out.doneKeys << row.key;
                    else
                        out.failures += FailedRecordLine(row.position, message, colon);
                } catch (const std::exception &e) {
                    out.failures += stopText + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
                    out.stopped = true;
                    break;
                }
            }
            return out;
        },
        [run = std::move(run), current, window, grid](const BatchOutcome &out) {
            MemTable &rows = *run.rows;
            const QStringList keyColumns{run.keyColumn};
            if (rows.isActive() && (run.applyDone || run.removeDone || run.lastDoneBecomesCurrent)) {
                int lastDone = -1;
                for (const QVariant &key : out.doneKeys) {
                    const int row = rows.findRow(keyColumns, {key});
                    if (row < 0)
                        continue;
                    if (run.applyDone)
                        run.applyDone(row);
                    lastDone = row;
                    if (run.removeDone) {
                        if (grid)
                            grid->setTicked(row, false);
                        rows.setRecNo(row);
                        rows.deleteRow();
                        // After deleteRow, the same index holds the following row, or the new last
                        // row: with 5 rows, deleting row 4 gives min(4, 3) = 3; an emptied table
                        // gives −1.
                        lastDone = std::min(row, rows.rowCount() - 1); // the row that took its place
                    }
                }
                // The current row from the start is found by its key; lastDoneBecomesCurrent
                // overrides it when some row was done.
                int at = current.isValid() ? rows.findRow(keyColumns, {current}) : -1;
                if (run.lastDoneBecomesCurrent && lastDone >= 0)
                    at = lastDone;
                if (at >= 0 && grid)
                    grid->setCurrentSourceRow(at);
            }
            if (!out.failures.isEmpty())
                ShowFailedRecords(window, out.failures);
            if (run.finished)
                run.finished(out);
        });
    return true;
}
