#pragma once
// The list base: what every list window does with its grid, in one place.
//
// A list window (an MDI child or a modal dialog) owns its rows table and a
// ListController, describes its list once in a ListSetup and calls setUp().
// The controller finds the window's standard controls by their form names
// and does the rest:
//
//   cxGrid1 (DataGrid)           the list: columns from the operator's grid
//                                layout, check-box selection, double-click
//                                opens the editor, popup menu 刷新 (F5) /
//                                导出数据 / 表格列配置
//   ComboBox1, Edit1,            quick search: the search modes of the setup
//                                (a window without ComboBox1 searches by the
//                                first mode);
//   SpeedButton3 "查询"           Enter in Edit1 searches, Enter in the box
//                                moves to Edit1, 显示全部 reloads at once
//   SpBtAdd, SpBtEdit,           新增, 修改, 删除 (with the rights of the setup,
//   SpBtDelete, SpBtClose        "是否确定删除？", deleting on a worker, the
//                                failed-records dialog), 退出
//   a PagerBar                   首页 上一页 下一页 尾页 全部 and the counts
//
// Any of them may be missing. At the first show the controller loads the
// layout, builds the columns and loads the first page on workers behind the
// busy window; the window's own filter (category tree, radio buttons) comes
// in through setup.filter, which is asked on the UI thread before each load.
// Esc closes an MDI child; closing cancels the loads.
//
// A minimal list window:
//
//   TFrm_Clt_DepartmentList::TFrm_Clt_DepartmentList(QWidget *parent)
//       : QWidget(parent), ui(std::make_unique<Ui::TFrm_Clt_DepartmentList>()), list_(this, FDM_Master1)
//   {
//       ui->setupUi(this);
//       ListSetup s;
//       s.gridName = QStringLiteral("部门资料主项");
//       s.select = {QStringLiteral("aa_department a"), QStringLiteral("a.departmentid"), {},
//                   QStringLiteral("a.*"), QStringLiteral("a.departmentid asc")};
//       s.searchModes = {{QStringLiteral("模糊查询"), {"a.tablecode", "a.name", "a.namecode"}},
//                        {QStringLiteral("显示全部"), {}, true}};
//       s.rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->部门资料"), QStringLiteral("01019"));
//       s.deleteTable = QStringLiteral("aa_department");
//       s.openEditor = [this](bool adding) { ... editor on list_.target() ... };
//       list_.setUp(s);
//   }
//
// See shell/README.md.

#include "core/db/pagedselect.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridlayout.h"
#include "shell/window/pager.h"
#include "shell/window/pagerbar.h"
#include "shell/window/windowworkers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class MemTable;
class QAbstractButton;
class QAction;
class QMenu;

// The text shown (before the reason) when a list cannot be read.
inline const QString kListLoadFailedText = QStringLiteral("加载数据失败！");
// The delete question of every list.
inline const QString kListDeleteQuestion = QStringLiteral("是否确定删除？");

// One item of the search box.
struct SearchMode {
    SearchMode(QString caption, QStringList columns = {}, bool showsAll = false)
        : caption(std::move(caption)), columns(std::move(columns)), showsAll(showsAll)
    {
    }
    SearchMode(QString caption, std::function<SqlCondition(const QString &text)> build)
        : caption(std::move(caption)), build(std::move(build))
    {
    }

    QString caption;
    // 查询 finds the text anywhere in any of these columns (LIKE with the
    // bound text; a typed % or _ keeps its wildcard meaning). None: 查询
    // with a text does nothing at all.
    QStringList columns;
    // Choosing this item reloads the list without a search (显示全部).
    bool showsAll = false;
    // A search that is not a LIKE over columns (exists (...) over the
    // lines, say): the condition for the (non-empty) text. Used instead of
    // the columns.
    std::function<SqlCondition(const QString &text)> build;
};

// The rights of a list's commands and the place where an administrator
// grants them, for the refusal texts.
struct ListRights {
    QString add, edit, remove, exportData; // 7-digit codes; empty: no check
    QString path;                           // "基础数据->员工资料->收费项目"

    // The codes of a module: "01006" gives 0100603 新增, 0100604 修改,
    // 0100605 删除, 0100606 导出.
    static ListRights ofModule(const QString &path, const QString &module);
    // "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在" + path +
    // "中添加【" + action + "】权限！"
    QString refusal(const QString &action) const;
};

// The controls a list controller drives; any may be null.
struct ListControls {
    DataGrid *grid = nullptr;              // cxGrid1
    PagerBar *pager = nullptr;             // the form's PagerBar
    QComboBox *searchBox = nullptr;        // ComboBox1
    QLineEdit *searchEdit = nullptr;       // Edit1
    QAbstractButton *searchButton = nullptr; // SpeedButton3 "查询"
    QAbstractButton *add = nullptr;        // SpBtAdd "新增"
    QAbstractButton *edit = nullptr;       // SpBtEdit "修改"
    QAbstractButton *remove = nullptr;     // SpBtDelete "删除"
    QAbstractButton *close = nullptr;      // SpBtClose "退出"

    // The controls of the window found by those form names.
    static ListControls standard(QWidget *window);
};

struct ListSetup {
    // The controls; unset: ListControls::standard(window). A form whose
    // names mean something else (SpeedButton3 "转入开单" of the reminder
    // list) names its controls itself.
    std::optional<ListControls> controls;

    QString gridName;     // the grid layout of the list ("收费项目主项")
    // Columns set in code instead of a stored layout (log lists, short lists
    // such as the dictionary): no layout is read, the menu has no 表格列配置,
    // the columns share the grid's width in proportion to their widths, and
    // there is no footer.
    QVector<GridColumn> columns;
    PagedSelect select;   // what a load reads
    // The row columns are the key and the fields of the layout's shown
    // columns (instead of select.columns).
    bool columnsFromLayout = false;
    // false: no paging, every row at each load (the pager bar is hidden).
    bool paged = true;
    // A load other than OpenPagedQuery over select (a statement with values
    // in its from-part, inputs read anew at every load): asked on the UI
    // thread before each load; the read it answers runs on the worker and
    // fills the fresh table it is given.
    std::function<std::function<QueryCounts(MemTable &target)>()> prepareLoad;

    // The items of the search box; a list without a box searches with the
    // first.
    QList<SearchMode> searchModes;
    // The window's own part of the condition (tree, radio buttons); asked
    // on the UI thread before every load. Empty: none.
    std::function<SqlCondition()> filter;

    // The layout rows the list takes (the others are left out of the
    // columns and the select list): rows naming no column of the table,
    // say. Asked on the worker that loads the layout, right after the load,
    // so it may read the database (and must not touch the window). Empty: all.
    std::function<QVector<GridLayoutRow>(const QVector<GridLayoutRow> &rows)> acceptLayout;
    GridSetupOptions gridOptions; // grouping, column touches
    // Before the columns are built from the layout rows: options that
    // depend on the rows (a grouping column the layout asks for).
    std::function<void(const QVector<GridLayoutRow> &rows, GridSetupOptions &options)> prepareColumns;
    // After the columns were built from the layout rows (UI thread).
    std::function<void(const QVector<GridLayoutRow> &rows)> afterColumns;
    // After each load, on the UI thread, once the busy window is gone.
    std::function<void()> afterLoad;

    ListRights rights;
    // 删除: DeleteRecords(deleteTable, "<key>=?") for each selected row, on
    // a worker; or, when set, deleteRecord(key) (on the worker) answering ""
    // or the failure text. Neither: 删除 does nothing.
    QString deleteTable;
    std::function<QString(const QVariant &key)> deleteRecord;
    // The question before a delete; empty: kListDeleteQuestion.
    QString deleteQuestion;

    // 新增 (true) and 修改 / double-click (false), after the right check;
    // 修改 only with a row. Usually opens the editor modally on target().
    std::function<void(bool adding)> openEditor;
    // After the right check of 新增 and 修改 (before 修改 looks for a row):
    // false stops the command (the window has said why).
    std::function<bool(bool adding)> beforeEditor;

    // The first show starts the list (false: the window calls start()
    // itself, once what its filter needs has loaded).
    bool startOnShow = true;

    // The popup menu 刷新 (F5) / 导出数据 / 表格列配置 on the grid. A window
    // that builds its own menu from its form's actions sets this false and
    // calls refresh() and editLayout() itself.
    bool standardMenu = true;
};

class ListController : public QObject {
    Q_OBJECT
public:
    // `rows` is the window's list table (FDM_Master1); both outlive this.
    ListController(QWidget *window, MemTable &rows);
    ~ListController() override;

    // Binds the controls and takes the setup; may be called again (a
    // reminder list changing its kind), which keeps the bindings.
    void setUp(ListSetup setup);
    const ListSetup &setup() const { return setup_; }

    // --- loads (UI thread) ------------------------------------------------
    // Layout, columns, then the rows with the current page state. Runs by
    // itself at the first show when setUp came before it.
    void start();
    // 刷新: the rows again with the page state unchanged.
    void refresh();
    // A new search or filter: page 1, one page per load.
    void reloadFirstPage();
    void goToPage(PageAction action);
    // The rows again, keeping the page, the sort and the current row (after
    // a change made elsewhere).
    void reloadKeepingPlace();
    // 查询 with the search box as it is.
    void search();

    // --- commands (UI thread) -----------------------------------------------
    void addRecord();
    void editRecord();
    void deleteSelected();
    void exportGrid();
    // 表格列配置: after a change the columns are built again and the rows
    // reloaded.
    void editLayout();

    // The rows a batch command (删除, a batch update) works on, from the last
    // selected to the first: each one's position in the grid (from 1, as the
    // indicator numbers it) and its key. Nothing selected: the current row.
    struct RowTarget {
        int position;
        QVariant key;
    };
    QList<RowTarget> batchTargets() const;
    // The same for any grid over its table and key column.
    static QList<RowTarget> batchTargetsOf(const DataGrid *grid, const MemTable &rows, const QString &keyField);

    // --- state ------------------------------------------------------------------
    DataGrid *grid() const { return grid_; }
    MemTable &rows() const { return rows_; }
    PagerBar *pagerBar() const { return pager_; }
    QMenu *gridMenu() const { return menu_; }
    QAction *refreshAction() const { return refreshAction_; }
    QAction *exportAction() const { return exportAction_; }
    QAction *layoutAction() const { return layoutAction_; }
    const PageState &pageState() const { return state_; }
    QueryCounts counts() const { return counts_; }
    // Rows a command deleted and took out of the list without a reload:
    // 总记录 (and 总页数) count them no longer.
    void countRemovedRows(int removed) { countRowChange(-removed); }
    // The search part and the whole condition of the last load.
    SqlCondition searchCondition() const { return search_; }
    SqlCondition loadCondition() const { return lastCondition_; }
    // The key of the current row (null without one).
    QVariant currentKey() const;
    bool isBusy() const { return workers_.isBusy(); }
    bool isLoading() const { return loading_; }
    WindowWorkers &workers() { return workers_; }

signals:
    // The rows of a load are shown (also after a failed one).
    void loadFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Place {
        bool keep = false;
        int sortColumn = -1;
        Qt::SortOrder sortOrder = Qt::AscendingOrder;
        QVariant key;
    };
    void bindControls(const ListControls &c);
    void buildColumns(const QVector<GridLayoutRow> &rows);
    void loadRows();
    void loadRows(const Place &place);
    void takeRows(MemTable &loaded, const QueryCounts &counts, const Place &place);
    void afterBusy(bool on);
    void countAddedRows(int added);
    // 总记录 and 总页数 after rows were added (`change` above 0) or deleted
    // (below 0) in the list without a reload.
    void countRowChange(int change);
    bool allowed(const QString &right, const QString &action) const;
    QString keyField() const;
    PagedSelect currentSelect() const;
    SqlCondition currentCondition() const;
    void searchModeChosen(int index);

    QPointer<QWidget> window_;
    MemTable &rows_;
    ListSetup setup_;
    WindowWorkers workers_;
    QPointer<DataGrid> grid_;
    QPointer<PagerBar> pager_;
    QPointer<QComboBox> searchBox_;
    QPointer<QLineEdit> searchEdit_;
    QMenu *menu_ = nullptr;
    QAction *refreshAction_ = nullptr;
    QAction *exportAction_ = nullptr;
    QAction *layoutAction_ = nullptr;
    bool bound_ = false;
    bool started_ = false;
    bool loading_ = false;
    bool rowsTaken_ = false; // a load swapped rows in: place the current row when the busy window goes
    bool keepPlaceOnBusyOff_ = false;
    QVariant placeKey_;
    PageState state_;
    QueryCounts counts_;
    SqlCondition search_;
    SqlCondition lastCondition_;
    PageAnchor anchor_; // where the page shown lies (the next load of the same read starts from it)
    QString layoutColumns_; // the select list made from the layout
};
