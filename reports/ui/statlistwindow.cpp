/*
 * Base of the statistics windows. setUpStatList turns a Setup into a ListSetup for list_ and wires
 * the grid menu, F5, the group actions and export. Loads do not start on show: the first showEvent
 * calls prepareFirstShow and then starts the list. Before each load, prepareLoad builds the
 * statement on the UI thread, keeps it in last_ and hands a copy to the reader that runs the load.
 * The layout rows are recorded before every column build.
 */
#include "reports/ui/statlistwindow.h"

#include "shell/grid/datagrid.h"
#include "shell/grid/gridhelpers.h"
#include "shell/main/windowsizing.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

// FDM_Master1 is declared before list_, so the table is already constructed when list_ receives
// it.
StatListWindow::StatListWindow(QWidget *parent) : QWidget(parent), list_(this, FDM_Master1) {}

StatListWindow::~StatListWindow() = default;

void StatListWindow::setUpStatList(Setup s)
{
    // Takes the main window's client size only once both sides are known to be positive.
    if (gMainClientWidth > 0 && gMainClientHeight > 0)
        resize(gMainClientWidth, gMainClientHeight);
    ApplyGridStyles(s.grid);
    s.grid->setFooterVisible(true);

    ListSetup setup;
    ListControls controls;
    controls.grid = s.grid;
    controls.close = s.closeButton;
    setup.controls = controls;
    setup.gridName = s.gridName;
    setup.paged = false;
    setup.standardMenu = false;
    setup.startOnShow = false; // the window sets its defaults first
    setup.rights.exportData = s.exportRight;
    setup.rights.path = s.rightsPath;
    // Each load calls the window's statement function here. The reader captures last_ by value, so
    // it works on its own copy, and lastStatement reports the statement that load used.
    setup.prepareLoad = [this, statement = s.statement]() -> std::function<QueryCounts(MemTable &)> {
        last_ = statement();
        return [read = last_](MemTable &target) { return read.load(target); };
    };
    setup.prepareColumns = [this, prepare = s.prepareColumns](const QVector<GridLayoutRow> &rows,
                                                              GridSetupOptions &options) {
        // The rows are recorded even when there is no prepareColumns, so layoutRows always matches
        // the last build.
        layoutRows_ = rows;
        if (prepare)
            prepare(rows, options);
    };
    setup.afterLoad = s.afterLoad;
    list_.setUp(setup);
    connect(&list_, &ListController::loadFinished, this, &StatListWindow::loadFinished);

    menu_ = new QMenu(this);
    // Menu order is refresh, collapse, expand, layout; the window lacks any action left null.
    for (QAction *a : {s.refresh, s.collapse, s.expand, s.layout})
        if (a)
            menu_->addAction(a);
    if (s.refresh) {
        // With this context, F5 fires while the focus is anywhere inside this window, not only on
        // the grid.
        s.refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(s.refresh); // F5 anywhere in the window
        connect(s.refresh, &QAction::triggered, this, &StatListWindow::onRefresh);
    }
    if (s.collapse)
        connect(s.collapse, &QAction::triggered, this, &StatListWindow::onCollapseAll);
    if (s.expand)
        connect(s.expand, &QAction::triggered, this, &StatListWindow::onExpandAll);
    if (s.layout)
        connect(s.layout, &QAction::triggered, this, &StatListWindow::onEditLayout);
    s.grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(s.grid, &QWidget::customContextMenuRequested, this,
            [this, g = s.grid](const QPoint &at) { menu_->popup(g->viewport()->mapToGlobal(at)); });
    if (s.exportButton)
        connect(s.exportButton, &QAbstractButton::clicked, this, &StatListWindow::onExportRows);
}

// findChild returns nullptr for names the form lacks; setUpStatList skips null buttons and
// actions. The window fills the remaining fields itself.
StatListWindow::Setup StatListWindow::formSetup()
{
    Setup s;
    s.grid = findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    s.exportButton = findChild<QAbstractButton *>(QStringLiteral("SpeedButton2"));
    s.closeButton = findChild<QAbstractButton *>(QStringLiteral("SpBtClose"));
    s.refresh = findChild<QAction *>(QStringLiteral("Refresh1"));
    s.collapse = findChild<QAction *>(QStringLiteral("N2"));
    s.expand = findChild<QAction *>(QStringLiteral("N3"));
    s.layout = findChild<QAction *>(QStringLiteral("N5"));
    return s;
}

void StatListWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show sets defaults and starts loading; later shows keep the rows.
    if (shown_)
        return;
    shown_ = true;
    prepareFirstShow();
    StartApplyGridLayout();
}

void StatListWindow::StartApplyGridLayout()
{
    list_.start();
}

void StatListWindow::onRefresh()
{
    list_.refresh();
}

void StatListWindow::onCollapseAll()
{
    grid()->collapseAllGroups();
}

void StatListWindow::onExpandAll()
{
    grid()->expandAllGroups();
}

void StatListWindow::onEditLayout()
{
    list_.editLayout();
}

void StatListWindow::onExportRows()
{
    list_.exportGrid();
}
