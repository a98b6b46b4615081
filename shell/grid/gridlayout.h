#pragma once
#include "core/session.h"
#include "shell/grid/gridcolumn.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class DataGrid;
class MemTable;

// Grid layouts: the columns of every list grid are stored as layout rows,
// a default layout per grid name in xt_gridcfg of the grid database and an
// operator's own layout in aa_stafflvcfg of the main database (same row
// columns). Each load fills the table its caller passes, so windows never
// share one.

inline const QString kCustomLayoutText = QStringLiteral("自定义配置");
inline const QString kDefaultLayoutText = QStringLiteral("默认配置");

// One layout row, read from a loaded layout table.
struct GridLayoutRow {
    int colNo = 0;             // m_colno
    bool shown = true;         // m_showflag
    QString caption;           // m_colcaption
    int width = 100;           // m_colwidth
    QString systemCaption;     // d_colcaption
    QString field;             // s_truecolname
    QString byField;           // s_bycolname
    int kind = 0;              // d_colproperties
    bool readOnly = true;      // d_readonly
    int decimals = 2;          // d_decimalplaces
    QString displayToken;      // d_coldisplayformat
    int popupFlag = 0;         // d_popupcontrolflag
    bool footer = false;       // d_footer
    int footerKind = 4;        // d_totalfooterkind
    int footerPosition = 0;    // d_totalfooterposition
    bool group = false;        // d_group
    bool groupFooter = false;  // d_groupfooter
    int groupFooterKind = 4;   // d_groupfooterkind
    int groupFooterPosition = 0; // d_groupfooterposition
};

QVector<GridLayoutRow> GridLayoutRows(const MemTable &layout);

// Fills target with the default layout rows of a grid: with shownOnly the
// shown rows by m_colno, else all rows, hidden ones first, each part by
// m_colno. A failure leaves target closed (a grid without columns).
void LoadDefaultGridLayout(const QString &gridName, bool shownOnly, MemTable &target);
// The session operator's own layout when there is one ("自定义配置"),
// else the default layout ("默认配置"). Runs on workers: the operator comes
// with the session the window took (CurrentSession()).
QString LoadGridLayout(const Session &session, const QString &gridName, bool shownOnly, MemTable &target);

// The rows whose captions the labels of an editor window take: the
// operator's shown rows, else every default row.
void LoadDefaultLabelConfig(const QString &gridName, MemTable &target);
void LoadLabelConfig(const Session &session, const QString &gridName, MemTable &target);

// The column of one layout row: caption, width, kind, read-only, decimals,
// display format (ColumnDisplayFormat of the row's token), popup panel, and
// for image-combo columns on charge kind, cycle and apportion the names of
// their codes.
GridColumn GridColumnFromLayout(const GridLayoutRow &row);

// The select list a window reads for its grid: the key column, then each
// row's field and its further column when it has one.
QString SelectColumnList(const QString &keyColumn, const QVector<GridLayoutRow> &rows);

struct GridSetupOptions {
    // With grouping, the column bound to groupField becomes the grouping
    // column and the rows' group summaries are added.
    bool grouping = false;
    QString groupField;
    // Window-specific touches on each column (value names of other image
    // combos, combo items) before it is added.
    std::function<void(GridColumn &)> adjustColumn;
    // Rows bound to these fields give no column (shown neither in the grid
    // nor in an export): a month column while a list is not split by month.
    QStringList hiddenFields;
    // The layout row (from 0) whose column shows the "合计" count (and the
    // "小计" count in group footers) when it has no summary of its own.
    int countTextRow = 0;
};

// Sets the grid's columns and summaries up from layout rows: every row
// becomes a column; rows with d_footer get a footer summary, with
// d_groupfooter (when grouping) a group summary; the row countTextRow (the
// first), when it got none of its own, shows "合计" in the footer (and
// "小计" in group footers).
void BuildGridColumns(DataGrid &grid, const QVector<GridLayoutRow> &rows, const GridSetupOptions &options = {});

// Stores an operator's own layout of a grid: in one transaction the old rows
// go and every row of `rows` (hidden ones too) is written with its values,
// staffid and grid name bound. An empty width or order, or any failure,
// keeps the old layout and answers "保存失败！"; success answers "".
QString SaveOperatorGridLayout(int staffId, const QString &gridName, const MemTable &rows);
// Removes the operator's own layout, so the default one applies again; ""
// or the failure text.
QString RemoveOperatorGridLayout(int staffId, const QString &gridName);
