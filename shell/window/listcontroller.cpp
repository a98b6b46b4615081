/*
 * Binds a list window's grid, pager, search box and command buttons to one controller, then drives
 * every load through the window's workers. setUp binds the controls once; the window's first Show
 * (seen in eventFilter) calls start, which reads the stored layout on a worker, builds the columns
 * and calls loadRows. loadRows reads the rows into a fresh table on a worker and hands them to
 * takeRows on the UI thread; afterBusy places the current row once the busy window is gone. The
 * page state, counts, search condition and page anchor live on the controller; each worker gets
 * copies of them, and results come back through link.ui. Commands check rights first, then call
 * the setup's hooks or the batch-row runner, and adjust the pager counts without a reload.
 */
#include "shell/window/listcontroller.h"

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/records.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/batchrows.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/dialogs/gridcfgdialog.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridmodel.h"
#include "shell/window/pagerbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

namespace {

// Looks a control up by object name among all of the window's descendants; a missing name or a
// widget of another type gives null.
template <class T>
T *FindControl(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Connects only when the button exists, so a form without one of the standard buttons simply lacks
// that command; the connection ends when the context object is destroyed.
void OnClick(QAbstractButton *button, QObject *context, const std::function<void()> &action)
{
    if (button)
        QObject::connect(button, &QAbstractButton::clicked, context, [action] { action(); });
}

} // namespace

// Appends fixed suffixes to the module code, so module "01019" gives add "0101903", edit
// "0101904", remove "0101905" and export "0101906".
ListRights ListRights::ofModule(const QString &path, const QString &module)
{
    ListRights r;
    r.add = module + QStringLiteral("03");
    r.edit = module + QStringLiteral("04");
    r.remove = module + QStringLiteral("05");
    r.exportData = module + QStringLiteral("06");
    r.path = path;
    return r;
}

QString ListRights::refusal(const QString &action) const
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") + path +
           QStringLiteral("中添加【") + action + QStringLiteral("】权限！");
}

// Each lookup is independent, so a missing or differently typed control leaves only its own field
// null. The pager is found by type alone, not by name.
ListControls ListControls::standard(QWidget *window)
{
    ListControls c;
    c.grid = FindControl<DataGrid>(window, "cxGrid1");
    c.pager = window->findChild<PagerBar *>();
    c.searchBox = FindControl<QComboBox>(window, "ComboBox1");
    c.searchEdit = FindControl<QLineEdit>(window, "Edit1");
    c.searchButton = FindControl<QAbstractButton>(window, "SpeedButton3");
    c.add = FindControl<QAbstractButton>(window, "SpBtAdd");
    c.edit = FindControl<QAbstractButton>(window, "SpBtEdit");
    c.remove = FindControl<QAbstractButton>(window, "SpBtDelete");
    c.close = FindControl<QAbstractButton>(window, "SpBtClose");
    return c;
}

// As the window's child, the controller is deleted with the window. The busy hook routes every
// busy on/off change to afterBusy, and the filter lets the controller see the window's Show, Close
// and Esc.
ListController::ListController(QWidget *window, MemTable &rows)
    : QObject(window), window_(window), rows_(rows), workers_(window)
{
    workers_.setBusyHook([this](bool on) { afterBusy(on); });
    window->installEventFilter(this);
}

ListController::~ListController()
{
    // Workers are stopped and waited for before the grid is detached, so no running load can reach
    // rows_ or the grid afterwards.
    workers_.cancelAndWait();
    if (grid_)
        grid_->setMemTable(nullptr);
}

// ---------------------------------------------------------------- set-up

void ListController::setUp(ListSetup setup)
{
    // The setup is stored before binding because bindControls reads standardMenu and columns from
    // setup_. Controls are bound only on the first call, so a later call adds no duplicate
    // connections.
    setup_ = std::move(setup);
    if (!bound_)
        bindControls(setup_.controls ? *setup_.controls : ListControls::standard(window_));
    if (searchBox_) {
        // The refill of the box raises no signals while the blocker lives.
        const QSignalBlocker quiet(searchBox_);
        searchBox_->clear();
        for (const SearchMode &m : setup_.searchModes)
            searchBox_->addItem(m.caption);
        // At least one visible item even with no modes; with none, the index is -1, and search()
        // with a text then keeps the previous search condition.
        searchBox_->setMaxVisibleItems(qMax(1, int(setup_.searchModes.size())));
        searchBox_->setCurrentIndex(setup_.searchModes.isEmpty() ? -1 : 0);
    }
    if (pager_)
        pager_->setVisible(setup_.paged);
}

void ListController::bindControls(const ListControls &c)
{
    bound_ = true;
    QWidget *w = window_;
    grid_ = c.grid;
    pager_ = c.pager;
    searchBox_ = c.searchBox;
    searchEdit_ = c.searchEdit;

    if (grid_) {
        grid_->setMemTable(&rows_);
        grid_->setCheckBoxSelection(true);
        grid_->setIndicatorWidth(35);
        grid_->setEditable(false);
        grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Double-click goes through editRecord, so it gets the same right check and row check as
        // the edit button.
        connect(grid_, &DataGrid::rowDoubleClicked, this, [this] { editRecord(); });
    }
    if (grid_ && setup_.standardMenu) {
        menu_ = new QMenu(w);
        refreshAction_ = menu_->addAction(QStringLiteral("刷新"), this, [this] { refresh(); });
        refreshAction_->setShortcut(QKeySequence(Qt::Key_F5));
        refreshAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        w->addAction(refreshAction_); // F5 anywhere in the window
        menu_->addSeparator();
        exportAction_ = menu_->addAction(QStringLiteral("导出数据"), this, [this] { exportGrid(); });
        // The layout item appears only for a stored layout, because editLayout does nothing when
        // the columns are set in code.
        if (setup_.columns.isEmpty())
            layoutAction_ = menu_->addAction(QStringLiteral("表格列配置"), this, [this] { editLayout(); });
        grid_->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position comes in viewport coordinates, so it is mapped from the viewport, not from
        // the grid.
        connect(grid_, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { menu_->popup(grid_->viewport()->mapToGlobal(at)); });
    }
    if (pager_)
        connect(pager_, &PagerBar::pageRequested, this, &ListController::goToPage);
    if (searchBox_) {
        // activated fires only on a user's choice, so the programmatic refill in setUp never
        // triggers a reload.
        connect(searchBox_, &QComboBox::activated, this, &ListController::searchModeChosen);
        if (searchEdit_)
            MoveFocusOnEnter(searchBox_, searchEdit_); // the search mode, then the text
    }
    if (searchEdit_)
        RunOnEnter(searchEdit_, [self = QPointer<ListController>(this)] {
            if (self)
                self->search();
        });
    OnClick(c.searchButton, this, [this] { search(); });
    OnClick(c.add, this, [this] { addRecord(); });
    OnClick(c.edit, this, [this] { editRecord(); });
    OnClick(c.remove, this, [this] { deleteSelected(); });
    // close() sends the window a Close event, which eventFilter turns into a cancel of the
    // workers.
    OnClick(c.close, this, [this] { window_->close(); });
    // Ending a dialog with accept or reject hides it without a Close event, so dialogs also cancel
    // on finished.
    if (auto *dialog = qobject_cast<QDialog *>(w))
        connect(dialog, &QDialog::finished, this, [this] { workers_.cancel(); });
}

bool ListController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
            // started_ is set by start(), so only the first show loads; a show before setUp
            // (bound_ false) or with startOnShow off does nothing.
            if (bound_ && !started_ && setup_.startOnShow)
                start();
            break;
        case QEvent::Close:
            workers_.cancel();
            break;
        case QEvent::KeyPress:
            // Only a non-dialog window is closed, and the key is consumed; a QDialog keeps its own
            // Esc handling.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !qobject_cast<QDialog *>(window_)) {
                window_->close();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Every event, including those that were handled here, is passed on; only the Esc above is
    // stopped.
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- loads

void ListController::start()
{
    started_ = true;
    // Columns set in code are built at once and the rows load directly; otherwise the layout is
    // read on a worker first.
    if (!setup_.columns.isEmpty()) {
        // Old rows are dropped before the columns change; the load that follows fills the table
        // again.
        rows_.close();
        if (grid_) {
            grid_->setColumns(setup_.columns);
            grid_->setAutoColumnWidth(true);
            grid_->setFooterVisible(false);
        }
        loadRows();
        return;
    }
    // Copies are taken so the worker lambda touches nothing of the controller or the window; the
    // session is read here on the UI thread.
    const QString name = setup_.gridName;
    const auto accept = setup_.acceptLayout;
    const Session session = CurrentSession();
    workers_.load<QVector<GridLayoutRow>>(
        gWaitTextGridConfig,
        [name, accept, session](QVector<GridLayoutRow> &rows) {
            MemTable layout;
            LoadGridLayout(session, name, true, layout);
            rows = GridLayoutRows(layout);
            if (accept)
                rows = accept(rows);
        },
        [this](QVector<GridLayoutRow> &rows) { buildColumns(rows); }, [this] { loadRows(); });
}

void ListController::buildColumns(const QVector<GridLayoutRow> &rows)
{
    rows_.close();
    // A copy, so prepareColumns cannot build up changes in setup_ across repeated start() calls
    // (after editLayout).
    GridSetupOptions options = setup_.gridOptions;
    if (setup_.prepareColumns)
        setup_.prepareColumns(rows, options);
    if (grid_)
        BuildGridColumns(*grid_, rows, options);
    // Kept for currentSelect, which uses it only when columnsFromLayout is set.
    layoutColumns_ = SelectColumnList(setup_.select.key, rows);
    if (setup_.afterColumns)
        setup_.afterColumns(rows);
}

PagedSelect ListController::currentSelect() const
{
    PagedSelect s = setup_.select;
    // An empty list from the layout falls back to select.columns.
    if (setup_.columnsFromLayout && !layoutColumns_.isEmpty())
        s.columns = layoutColumns_;
    return s;
}

SqlCondition ListController::currentCondition() const
{
    // filter is asked anew at each call, so every load sees the window's current tree or radio
    // state.
    return AndConditions(search_, setup_.filter ? setup_.filter() : SqlCondition());
}

void ListController::refresh()
{
    // A refresh while busy is dropped rather than queued behind the running work.
    if (!isBusy())
        loadRows();
}

void ListController::reloadFirstPage()
{
    // Clears the search part only; the window's filter still applies.
    search_ = SqlCondition();
    state_ = FirstPageState(state_);
    loadRows();
}

void ListController::goToPage(PageAction action)
{
    state_ = PressPageButton(state_, action);
    loadRows();
}

void ListController::reloadKeepingPlace()
{
    // The sort and current key are recorded before the reload; takeRows restores the sort and
    // afterBusy finds the key again.
    Place place;
    place.keep = true;
    if (grid_) {
        place.sortColumn = grid_->gridModel()->sortColumn();
        place.sortOrder = grid_->gridModel()->sortOrder();
    }
    place.key = currentKey();
    loadRows(place);
}

void ListController::loadRows()
{
    loadRows(Place());
}

void ListController::loadRows(const Place &place)
{
    loading_ = true;
    const SqlCondition condition = currentCondition();
    lastCondition_ = condition;
    const PagedSelect select = currentSelect();
    // Unpaged setups and the 全部 state read every row; otherwise one page.
    const int mode = setup_.paged && !state_.allRows ? kQueryPage : kQueryAll;
    const int page = state_.page;
    // prepareLoad runs here on the UI thread; only the read it returns runs on the worker.
    const auto read = setup_.prepareLoad ? setup_.prepareLoad() : std::function<QueryCounts(MemTable &)>();
    workers_.start(
        gWaitTextLoading,
        [this, condition, select, mode, page, place, read, anchor = anchor_](const WorkerLink &link) mutable {
            MemTable loaded;
            const QueryCounts counts =
                read ? read(loaded) : OpenPagedQuery(loaded, mode, select, page, condition, &anchor);
            // Rows and anchor are handed over through link.ui, before any failure is thrown, so a
            // failed load still shows what was read and loadFinished still fires.
            link.ui([&] {
                // A custom read has no anchor, so the stored one is reset.
                anchor_ = read ? PageAnchor() : anchor;
                takeRows(loaded, counts, place);
            });
            if (!counts.error.isEmpty())
                throw WorkerFailure(kListLoadFailedText + QStringLiteral("\r\n") + counts.error, true);
        },
        [this] {
            loading_ = false;
            if (setup_.afterLoad)
                setup_.afterLoad();
            emit loadFinished();
        });
}

// On the UI thread, while the busy window covers the list.
void ListController::takeRows(MemTable &loaded, const QueryCounts &counts, const Place &place)
{
    // Swaps instead of copying, so the fresh table replaces the list's contents in one step.
    rows_.swapContents(loaded);
    counts_ = counts;
    state_.pageCount = counts.pageCount;
    if (grid_) {
        // The sort is restored only for an in-place reload of a sorted column; any other load
        // clears it and shows the query's order.
        if (place.keep && place.sortColumn >= 0)
            grid_->sortByColumn(place.sortColumn, place.sortOrder);
        else
            grid_->clearSorting();
        grid_->expandAllGroups();
    }
    if (setup_.paged && pager_) {
        // The pager logic may answer a page other than the one requested, and state_.page takes
        // its answer before the counts are shown.
        const PagerAfterLoad after = PagerStateAfterLoad(state_.page, state_.pageCount, state_.action, pager_->buttons());
        pager_->setButtons(after.buttons);
        state_.page = after.page;
        pager_->showCounts(counts.recordCount, counts.pageCount, state_.page);
    }
    // Placing the current row waits for afterBusy, because the busy window still covers the list
    // here.
    rowsTaken_ = true;
    keepPlaceOnBusyOff_ = place.keep;
    placeKey_ = place.key;
}

// Once the busy window of a load is gone: the current row (the one kept, or
// the first). Other work behind the busy window (a delete, a batch change,
// re-reading one row) leaves the current row where that work put it.
void ListController::afterBusy(bool on)
{
    // Runs once per load: a busy-on, or a busy-off after other work, leaves the current row alone.
    if (on || !grid_ || !rowsTaken_)
        return;
    rowsTaken_ = false;
    if (keepPlaceOnBusyOff_) {
        keepPlaceOnBusyOff_ = false;
        // A kept key that is no longer among the new rows, or no key, falls through to the first
        // row.
        const int row = placeKey_.isValid() ? rows_.findRow({keyField()}, {placeKey_}) : -1;
        if (row >= 0) {
            grid_->setFocus();
            grid_->setCurrentSourceRow(row);
            return;
        }
    }
    if (rows_.rowCount() > 0)
        grid_->focusFirstRow();
}

QString ListController::keyField() const
{
    // "a.departmentid" gives "departmentid"; a key without a dot is used whole.
    const QString key = setup_.select.key;
    const qsizetype dot = key.lastIndexOf(u'.');
    return dot < 0 ? key : key.mid(dot + 1);
}

QVariant ListController::currentKey() const
{
    if (!grid_ || !rows_.isActive())
        return {};
    const int row = grid_->currentSourceRow();
    // A current row outside the table gives a null key instead of reading past the end.
    return row >= 0 && row < rows_.rowCount() ? rows_.value(row, keyField()) : QVariant();
}

// ---------------------------------------------------------------- search

void ListController::search()
{
    const QString text = searchEdit_ ? searchEdit_->text() : QString();
    const int index = searchBox_ ? searchBox_->currentIndex() : 0; // no box: the first mode
    // An empty text, or no edit at all, searches with an always-true condition, so 查询 with nothing
    // typed shows every row the filter allows.
    if (text.isEmpty()) {
        search_ = SqlCondition(QStringLiteral(" 1=1"));
    } else if (index >= 0 && index < setup_.searchModes.size()) {
        const SearchMode &m = setup_.searchModes.at(index);
        if (m.build)
            search_ = m.build(text);
        else if (m.columns.isEmpty())
            return; // 显示全部 with a text: nothing at all
        else
            search_ = LikeAnyOf(m.columns, text);
    }
    // Every search restarts at page 1.
    state_ = FirstPageState(state_);
    loadRows();
}

void ListController::searchModeChosen(int index)
{
    // A showsAll item reloads at once; any other item only moves focus to the text so the user can
    // type and press Enter.
    if (index >= 0 && index < setup_.searchModes.size() && setup_.searchModes.at(index).showsAll) {
        reloadFirstPage();
        return;
    }
    if (searchEdit_)
        searchEdit_->setFocus();
}

// ---------------------------------------------------------------- commands

bool ListController::allowed(const QString &right, const QString &action) const
{
    // An empty right code means the command needs no right.
    if (right.isEmpty() || HasRight(right))
        return true;
    ShowInfoBox(setup_.rights.refusal(action));
    return false;
}

void ListController::addRecord()
{
    if (!setup_.openEditor || !allowed(setup_.rights.add, QStringLiteral("新增")))
        return;
    if (setup_.beforeEditor && !setup_.beforeEditor(true))
        return;
    // The editor runs modally; rows it added to the table show up as a higher count, e.g. 20
    // before and 22 after counts 2 more records. A lower count is ignored.
    const int before = rows_.isActive() ? rows_.rowCount() : 0;
    setup_.openEditor(true);
    countAddedRows((rows_.isActive() ? rows_.rowCount() : 0) - before);
}

// The editor copies each row it saved into the list without a reload; 总记录
// (and 总页数, which is at least the page shown) count them as the list shows
// them.
void ListController::countAddedRows(int added)
{
    if (added > 0)
        countRowChange(added);
}

void ListController::countRowChange(int change)
{
    if (change == 0)
        return;
    // Example: 41 records on page 3 of 3, 20 per page, 2 deleted: 39 records, but the page count
    // stays at least 3 because page 3's rows remain until a reload. Adding never lowers the page
    // count.
    counts_.recordCount = std::max(0, counts_.recordCount + change);
    const int pageSize = CurrentSettings().pageSize;
    // Unpaged lists, the 全部 state and a page size of 0 or less count as a single page.
    const int pages = setup_.paged && !state_.allRows && pageSize > 0 ? PageCountOf(counts_.recordCount, pageSize) : 1;
    // never fewer pages than the one shown: its rows stay until a reload
    counts_.pageCount = change > 0 ? std::max({counts_.pageCount, pages, 1}) : std::max({pages, state_.page, 1});
    state_.pageCount = counts_.pageCount;
    if (setup_.paged && pager_)
        pager_->showCounts(counts_.recordCount, counts_.pageCount, state_.page);
}

void ListController::editRecord()
{
    if (!setup_.openEditor || !allowed(setup_.rights.edit, QStringLiteral("修改")))
        return;
    if (setup_.beforeEditor && !setup_.beforeEditor(false))
        return;
    // The row check comes after the right check and beforeEditor, so a refusal is shown even on an
    // empty list.
    if (!rows_.isActive() || rows_.isEmpty())
        return;
    setup_.openEditor(false);
}

void ListController::exportGrid()
{
    if (grid_ && allowed(setup_.rights.exportData, QStringLiteral("导出")))
        ExportGridToFile(window_, grid_, workers_);
}

void ListController::editLayout()
{
    // start() rebuilds the columns from the stored layout and reloads the rows; with columns set
    // in code nothing happens.
    if (setup_.columns.isEmpty() && OpenGridConfig(setup_.gridName, window_) == 1)
        start();
}

// The rows a batch command works on: the selected rows (or the current
// one), from the last selected to the first, with their place in the list.
QList<ListController::RowTarget> ListController::batchTargets() const
{
    return batchTargetsOf(grid_, rows_, keyField());
}

QList<ListController::RowTarget> ListController::batchTargetsOf(const DataGrid *grid, const MemTable &rows,
                                                                const QString &keyField)
{
    QList<RowTarget> targets;
    if (!grid || !rows.isActive())
        return targets;
    const std::vector<int> selected = grid->selectedSourceRows(); // none ticked: the current row
    const Arrangement &shown = grid->gridModel()->arrangement();
    // Walks the selection backwards; the position is the row's index in the shown arrangement plus
    // 1. Example: selected source rows {4, 9} shown as [9, 2, 4] give (1, key of 9) then (3, key
    // of 4).
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const auto at = std::find(shown.rows.begin(), shown.rows.end(), *it);
        targets << RowTarget{int(at - shown.rows.begin()) + 1, rows.value(*it, keyField)};
    }
    return targets;
}

// Deletes the selected rows (or the current one) through the batch-row
// runner: rows deleted leave the list (which is not reloaded), rows refused
// are listed afterwards by their place in the list.
void ListController::deleteSelected()
{
    // Without a delete table, a deleteRecord hook or a grid, the command is silently ignored; the
    // right check and the confirmation come only after that.
    if ((setup_.deleteTable.isEmpty() && !setup_.deleteRecord) || !grid_)
        return;
    if (!allowed(setup_.rights.remove, QStringLiteral("删除")))
        return;
    if (!rows_.isActive() || rows_.isEmpty())
        return;
    if (!AskYesNo(window_, setup_.deleteQuestion.isEmpty() ? kListDeleteQuestion : setup_.deleteQuestion))
        return;
    const QString table = setup_.deleteTable;
    const QString keyColumn = keyField();
    const auto deleteRecord = setup_.deleteRecord;
    BatchRowsRun run;
    run.grid = grid_;
    run.rows = &rows_;
    run.keyColumn = keyColumn;
    // Runs on the worker with copies only; deleteRecord, when set, takes precedence over
    // deleteTable.
    run.perRow = [table, keyColumn, deleteRecord](const BatchRow &row) {
        return deleteRecord ? deleteRecord(row.key)
                            : DeleteRecords(table, SqlCondition(keyColumn + QStringLiteral("=?"), {row.key}));
    };
    run.removeDone = true;
    // Only the rows actually deleted lower the counts; refused rows stay and are still counted.
    run.finished = [this](const BatchOutcome &outcome) { countRemovedRows(int(outcome.doneKeys.size())); };
    RunBatchRows(workers_, window_, std::move(run));
}
