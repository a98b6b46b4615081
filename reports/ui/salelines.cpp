/*
 * Shows the lines of the receipt focused in a list in a second grid and keeps them in step with
 * the focus. The constructor binds the grid to the window's lines table. prepareList makes each
 * list load end with a reload of the lines, and followList adds a reload on focus changes. Every
 * load goes through workers_.startLatest. currentSaleId_ records the receipt asked for last, and
 * rows read for any other receipt are dropped. refreshCurrentRow re-reads one receipt row into the
 * list and then reloads its lines.
 */
#include "reports/ui/salelines.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "reports/salequery.h"
#include "core/globals.h"
#include "shell/dialogs/activityindicator.h"
#include "shell/dialogs/gridcfgdialog.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridlayout.h"
#include "shell/main/frm_main.h"
#include "shell/window/listcontroller.h"
#include "reports/salequery.h"

#include <QMenu>

SaleLines::SaleLines(QWidget *window, ListController &list, MemTable &lines, DataGrid *grid,
                     ActivityIndicator *indicator)
    : QObject(window), window_(window), list_(list), grid_(grid), indicator_(indicator), lines_(lines),
      workers_(window)
{
    grid_->setMemTable(&lines_);
    grid_->setCheckBoxSelection(true);
    grid_->setIndicatorWidth(35);
    grid_->setFooterVisible(false);
    // Until the list's columns are built, lines cells are coloured by field and value only; the
    // row index is ignored.
    grid_->setCellLookHook([](const QString &field, const QVariant &value, int) { return NumericCellLook(field, value); });
    if (indicator_)
        indicator_->hide();
}

SaleLines::~SaleLines()
{
    // The workers are stopped before the grid lets go of the table, because a running load's
    // callback writes into lines_ and reads currentSaleId_.
    workers_.cancelAndWait();
    grid_->setMemTable(nullptr);
}

void SaleLines::prepareList(ListSetup &s, VoidAmountLook voidAmount)
{
    s.gridName = kSaleListGridName;
    s.select = SaleQuerySelect();
    s.gridOptions.adjustColumn = AddSaleStatusItems;
    // The hook keeps a pointer to the list's rows table and the chosen void look. It reads the
    // billstate of each drawn row at paint time.
    s.afterColumns = [this, voidAmount](const QVector<GridLayoutRow> &) {
        MemTable *rows = &list_.rows();
        list_.grid()->setCellLookHook([rows, voidAmount](const QString &field, const QVariant &value, int row) {
            return SaleCellLook(*rows, voidAmount, field, value, row);
        });
    };
    // reload is used rather than followCurrentRow because a new load replaces the rows even when
    // the focused key is unchanged.
    s.afterLoad = [this] { reload(); };
}

QAction *SaleLines::followList()
{
    // Focus changes during a list load are ignored; the afterLoad reload covers the row focused
    // once the load ends.
    connect(list_.grid(), &DataGrid::currentSourceRowChanged, this, [this] {
        if (!list_.isLoading())
            followCurrentRow();
    });
    // The menu is parented to the window, so it is deleted with the window.
    auto *menu = new QMenu(window_);
    menu->setObjectName(QStringLiteral("DetailPop1"));
    QAction *layout = menu->addAction(QStringLiteral("表格列配置"), this, [this] { editLayout(); });
    layout->setObjectName(QStringLiteral("MenuItem1"));
    actions_ << layout;
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(grid_->viewport()->mapToGlobal(at)); });
    return layout;
}

QAction *SaleLines::action(const QString &name) const
{
    // Linear search: the first action with that object name wins, and nullptr is returned when
    // none matches.
    for (QAction *a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

bool SaleLines::isBusy() const
{
    return list_.isBusy() || loading_;
}

void SaleLines::showOperationLog()
{
    const QVariant key = list_.currentKey();
    // An empty list gives an invalid key, and then nothing opens.
    if (key.isValid())
        ShowBillOpLog(key.toInt(), 0);
}

void SaleLines::loadLayout()
{
    // The session is captured on the UI thread and the layout is read on a worker. Columns are
    // rebuilt only when the layout table came back open, but the lines reload either way.
    workers_.load<MemTable>(
        QString(), [session = CurrentSession()](MemTable &rows) { LoadGridLayout(session, kSaleLinesGridName, true, rows); },
        [this](MemTable &rows) {
            if (rows.isActive())
                BuildGridColumns(*grid_, GridLayoutRows(rows));
            reload();
        });
}

void SaleLines::followCurrentRow()
{
    const QVariant key = list_.currentKey();
    const qint64 saleId = key.isValid() ? key.toLongLong() : 0;
    // Skips a receipt that is already shown. A positive id whose lines are closed loads again. An
    // id of 0 that matches returns, since its lines are already closed.
    if (saleId == currentSaleId_ && (lines_.isActive() || saleId <= 0))
        return;
    load(saleId);
}

void SaleLines::reload()
{
    const QVariant key = list_.currentKey();
    load(key.isValid() ? key.toLongLong() : 0);
}

void SaleLines::load(qint64 saleId)
{
    // Set before the worker starts, so an older load's callback sees a different id and throws its
    // rows away.
    currentSaleId_ = saleId;
    const auto busy = [this](bool on) {
        loading_ = on;
        if (!indicator_)
            return;
        indicator_->setVisible(on);
        on ? indicator_->start() : indicator_->stop();
    };
    // An id of 0 or below means no receipt: the lines are closed and the indicator is stopped here
    // rather than by a finish handler.
    if (saleId <= 0) {
        workers_.startLatest([](const WorkerLink &) {}); // an older load must not show its lines
        busy(false);
        lines_.close();
        return;
    }
    busy(true);
    workers_.startLatest(
        [this, saleId](const WorkerLink &link) {
            // The read fills a local table on the worker. lines_ changes only inside link.ui, and
            // only while saleId is still the receipt asked for last.
            MemTable rows;
            ReadSaleLines(rows, saleId);
            link.ui([&] {
                if (saleId == currentSaleId_)
                    lines_.swapContents(rows);
            });
        },
        [busy] { busy(false); }); // only the newest load gets here
}

void SaleLines::editLayout()
{
    // The layout is reloaded only when the dialog returns 1.
    if (OpenGridConfig(kSaleLinesGridName, window_) == 1)
        loadLayout();
}

void SaleLines::refreshCurrentRow()
{
    // With no list grid the row is -1 and nothing happens; the same holds for an out-of-range row
    // or a closed table.
    const int row = list_.grid() ? list_.grid()->currentSourceRow() : -1;
    MemTable &rows = list_.rows();
    if (row < 0 || !rows.isActive() || row >= rows.rowCount())
        return;
    // The key is taken now, and the finish handler finds the row again by saleid, because the list
    // may have been reloaded or reordered while the worker ran.
    const qint64 saleId = rows.value(row, u"saleid").toLongLong();
    list_.workers().load<MemTable>(
        gWaitTextLoading,
        [saleId](MemTable &reread) { ReadSaleRow(reread, saleId); },
        [this, saleId](MemTable &reread) {
            MemTable &rows = list_.rows();
            const int at = rows.isActive() ? rows.findRow({QStringLiteral("saleid")}, {saleId}) : -1;
            if (at >= 0 && reread.isActive() && !reread.isEmpty())
                CopyRowByName(rows, at, reread, 0);
            // The lines reload even when the row has disappeared or the re-read came back empty.
            load(saleId);
        });
}

// Copies by field name into the target's current record between edit and post. Because of the
// break, target fields a, b, c with source fields a, c copy only a, and c keeps its old value.
void CopyRowByName(MemTable &target, int row, const MemTable &source, int sourceRow)
{
    target.setRecNo(row);
    target.edit();
    for (int c = 0; c < target.fieldCount(); ++c) {
        const int from = source.fieldIndex(target.field(c).name);
        if (from < 0)
            break;
        target.setFieldValue(c, source.cell(sourceRow, from));
    }
    target.post();
}
