#pragma once
// The lines of the focused receipt under a receipt list (the receipt query,
// the house receipt history): their grid's layout "单据查询明细1", a load on a
// worker each time the focused receipt changes (only the newest load shows,
// so the lines shown are always those of CurrentSaleId), the activity
// indicator meanwhile, and re-reading one receipt's row after a change.

#include "core/db/memtable.h"
#include "reports/ui/salecolumns.h"
#include "shell/window/windowworkers.h"

#include <QObject>

class ActivityIndicator;
class DataGrid;
class ListController;
class QAction;
struct ListSetup;

inline const QString kSaleListGridName = QStringLiteral("单据查询主项");
inline const QString kSaleLinesGridName = QStringLiteral("单据查询明细1");

class SaleLines : public QObject {
    Q_OBJECT
public:
    // `lines` (the window's, outliving this) is shown by `grid`; the list's
    // current row names the receipt.
    SaleLines(QWidget *window, ListController &list, MemTable &lines, DataGrid *grid, ActivityIndicator *indicator);
    ~SaleLines() override;

    // What both receipt lists set up alike: the layout "单据查询主项", the
    // receipts' select, the status marks and cell colours of the list, the
    // lines of the first receipt after each load.
    void prepareList(ListSetup &setup, VoidAmountLook voidAmount);
    // After the list's setUp: the lines follow the focused receipt; the
    // lines' menu 表格列配置 (MenuItem1), which is returned.
    QAction *followList();

    MemTable &lines() { return lines_; }
    // The window's menu items by object name (the ones it handed over).
    void addActions(const QList<QAction *> &actions) { actions_ += actions; }
    QAction *action(const QString &name) const;
    // The list or the lines are loading, or a change runs.
    bool isBusy() const;
    // The receipt whose lines are shown (0: none).
    qint64 currentSaleId() const { return currentSaleId_; }
    bool isLoading() const { return loading_; }

    // Loads the layout of the lines' grid (once, at the first show) and
    // then the lines of the focused receipt.
    void loadLayout();
    // The focused receipt's lines, unless they are shown already.
    void followCurrentRow();
    // The lines of the focused receipt again.
    void reload();
    // 表格列配置 of the lines: after a change the columns are built again and
    // the lines reloaded.
    void editLayout();

    // 操作日志 of the focused receipt (nothing on an empty list).
    void showOperationLog();

    // Re-reads the focused receipt's row from the database on a worker
    // behind the busy window, writes it over the row (which keeps its place
    // and tick) and reloads its lines.
    void refreshCurrentRow();

private:
    void load(qint64 saleId);

    QWidget *window_;
    ListController &list_;
    DataGrid *grid_;
    ActivityIndicator *indicator_;
    MemTable &lines_;
    WindowWorkers workers_;
    QList<QAction *> actions_;
    qint64 currentSaleId_ = 0;
    bool loading_ = false;
};

// The row of `source` (fields by name, in the order of `target`'s fields)
// written over row `row` of `target`; the copying stops at the first field
// `source` lacks.
void CopyRowByName(MemTable &target, int row, const MemTable &source, int sourceRow);
