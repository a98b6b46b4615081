/*
 * Reads and writes grid layouts and turns them into grid columns. A layout arrives as rows of a
 * MemTable the caller owns, filled by LoadGridLayout (the operator's rows from aa_stafflvcfg, else
 * the grid's default rows from xt_gridcfg) or by LoadLabelConfig. GridLayoutRows then copies each
 * table row into a GridLayoutRow, using defaults where a cell is absent or null. BuildGridColumns
 * turns those rows into GridColumns plus footer and group summaries and hands them all to the
 * DataGrid in one setLayout call, while SelectColumnList builds the matching select list.
 * SaveOperatorGridLayout and RemoveOperatorGridLayout replace or drop the operator's rows.
 */
#include "shell/grid/gridlayout.h"

#include "charging/chargeitemnames.h"
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridformat.h"

namespace {

// Order clauses for the operator's rows in aa_stafflvcfg, matching the two orders
// LoadDefaultGridLayout uses for xt_gridcfg, so a custom layout and a default layout arrive in the
// same order.
const QString kShownOrder = QStringLiteral("m_colno asc");
const QString kAllOrder = QStringLiteral("m_showflag asc,m_colno asc");

// Pairs each name with its position as the value code: names {"a","b"} give (0,"a") and (1,"b"),
// so an image-combo cell holding 1 maps to "b".
QList<QPair<QVariant, QString>> namesOf(const QStringList &names)
{
    QList<QPair<QVariant, QString>> out;
    for (int i = 0; i < names.size(); ++i)
        out.append({i, names.at(i)});
    return out;
}

} // namespace

// An inactive table gives no rows. Each column is looked up once by name. A column the table lacks
// gets an index below zero, and every row then takes the fallback, as it does for a null or
// invalid cell. For example, a table without m_colwidth gives width 100 in each row, and one
// without d_readonly gives read-only rows.
QVector<GridLayoutRow> GridLayoutRows(const MemTable &t)
{
    QVector<GridLayoutRow> rows;
    if (!t.isActive())
        return rows;
    auto col = [&t](const char *name) { return t.fieldIndex(QString::fromLatin1(name)); };
    const int cNo = col("m_colno"), cShow = col("m_showflag"), cCap = col("m_colcaption"), cWidth = col("m_colwidth"),
              cSys = col("d_colcaption"), cField = col("s_truecolname"), cBy = col("s_bycolname"),
              cKind = col("d_colproperties"), cRo = col("d_readonly"), cDec = col("d_decimalplaces"),
              cFmt = col("d_coldisplayformat"), cPop = col("d_popupcontrolflag"), cFoot = col("d_footer"),
              cFootKind = col("d_totalfooterkind"), cFootPos = col("d_totalfooterposition"), cGroup = col("d_group"),
              cGf = col("d_groupfooter"), cGfKind = col("d_groupfooterkind"), cGfPos = col("d_groupfooterposition");
    auto text = [&t](int r, int c) { return c < 0 ? QString() : t.cell(r, c).toString(); };
    auto integer = [&t](int r, int c, int fallback) {
        if (c < 0 || t.cell(r, c).isNull() || !t.cell(r, c).isValid())
            return fallback;
        return t.cell(r, c).toInt();
    };
    for (int r = 0; r < t.rowCount(); ++r) {
        GridLayoutRow row;
        row.colNo = integer(r, cNo, 0);
        // This flag and the other flags count as true for any non-zero integer; a missing shown
        // flag means shown.
        row.shown = integer(r, cShow, 1) != 0;
        row.caption = text(r, cCap);
        row.width = integer(r, cWidth, 100);
        row.systemCaption = text(r, cSys);
        row.field = text(r, cField);
        row.byField = text(r, cBy);
        row.kind = integer(r, cKind, 0);
        row.readOnly = integer(r, cRo, 1) != 0;
        row.decimals = integer(r, cDec, 2);
        row.displayToken = text(r, cFmt);
        row.popupFlag = integer(r, cPop, 0);
        row.footer = integer(r, cFoot, 0) != 0;
        row.footerKind = integer(r, cFootKind, 4);
        row.footerPosition = integer(r, cFootPos, 0);
        row.group = integer(r, cGroup, 0) != 0;
        row.groupFooter = integer(r, cGf, 0) != 0;
        row.groupFooterKind = integer(r, cGfKind, 4);
        row.groupFooterPosition = integer(r, cGfPos, 0);
        rows.append(row);
    }
    return rows;
}

void LoadDefaultGridLayout(const QString &gridName, bool shownOnly, MemTable &target)
{
    // Closing first means that a failed query or fill leaves target closed, not holding the rows
    // of a previous load.
    target.close();
    try {
        // Default layouts come from the grid-configuration connection, not from the gDbConnDefName
        // connection used to save operator layouts.
        SqlConnection conn(gGridCfgConnDefName);
        SqlQuery q = conn.query(shownOnly ? QStringLiteral("select * from xt_gridcfg where gridname=? and m_showflag=1 "
                                                           "order by m_colno asc")
                                          : QStringLiteral("select * from xt_gridcfg where gridname=? "
                                                           "order by m_showflag asc,m_colno asc"),
                                {gridName});
        FillMemTable(q, target);
    } catch (...) {
        // A grid without its layout shows no columns; nothing to report.
        target.close();
    }
}

QString LoadGridLayout(const Session &session, const QString &gridName, bool shownOnly, MemTable &target)
{
    OpenQueryToMemTable(target, kQueryAll, QStringLiteral("aa_stafflvcfg"), QStringLiteral("*"),
                        shownOnly ? kShownOrder : kAllOrder, 0,
                        shownOnly ? QStringLiteral("staffid=? and gridname=? and m_showflag=1")
                                  : QStringLiteral("staffid=? and gridname=?"),
                        {session.op.id, gridName});
    // An inactive table and one with no rows both count as no custom layout. Only then is target
    // refilled with the default rows, which first closes whatever the operator query left there.
    if (target.isActive() && target.rowCount() > 0)
        return kCustomLayoutText;
    LoadDefaultGridLayout(gridName, shownOnly, target);
    return kDefaultLayoutText;
}

void LoadDefaultLabelConfig(const QString &gridName, MemTable &target)
{
    LoadDefaultGridLayout(gridName, false, target);
}

void LoadLabelConfig(const Session &session, const QString &gridName, MemTable &target)
{
    // Unlike LoadGridLayout, this always limits the operator's rows to shown ones, while the
    // default fallback takes every row, hidden ones first.
    OpenQueryToMemTable(target, kQueryAll, QStringLiteral("aa_stafflvcfg"), QStringLiteral("*"), kShownOrder, 0,
                        QStringLiteral("staffid=? and gridname=? and m_showflag=1"), {session.op.id, gridName});
    if (!target.isActive() || target.rowCount() == 0)
        LoadDefaultLabelConfig(gridName, target);
}

GridColumn GridColumnFromLayout(const GridLayoutRow &row)
{
    GridColumn c;
    c.field = row.field;
    c.caption = row.caption;
    c.width = row.width;
    // EditorKindFromCode maps the stored d_colproperties number, and the kind checks below depend
    // on the kind it yields.
    c.kind = EditorKindFromCode(row.kind);
    c.readOnly = row.readOnly;
    c.popupPanel = row.popupFlag;
    c.groupCandidate = row.group;
    // Only currency and calc columns take the display format, and only currency columns take the
    // decimal count; other kinds keep the GridColumn defaults.
    if (c.kind == EditorKind::Currency || c.kind == EditorKind::Calc)
        c.displayFormat = ColumnDisplayFormat(row.displayToken);
    if (c.kind == EditorKind::Currency)
        c.decimals = row.decimals;
    if (c.kind == EditorKind::ImageCombo) {
        // Matching is case-insensitive, and a field with the by_ prefix gets the same names as its
        // base field. Other image-combo fields get no names here; GridSetupOptions::adjustColumn
        // can supply them.
        const QString f = row.field.toLower();
        if (f == QLatin1String("chargeflag") || f == QLatin1String("by_chargeflag"))
            c.valueNames = namesOf(gChargeFlagNames);
        else if (f == QLatin1String("cycleflag") || f == QLatin1String("by_cycleflag"))
            c.valueNames = namesOf(gCycleFlagNames);
        else if (f == QLatin1String("gtflag") || f == QLatin1String("by_gtflag"))
            c.valueNames = namesOf(gGtFlagNames);
    }
    return c;
}

QString SelectColumnList(const QString &keyColumn, const QVector<GridLayoutRow> &rows)
{
    // Key "id" with rows (field "a", byField "by_a") and (field "b") gives "id,a,by_a,b". Fields
    // are appended as stored, with no de-duplication.
    QString list = keyColumn;
    for (const GridLayoutRow &r : rows) {
        list += QLatin1Char(',') + r.field;
        if (!r.byField.isEmpty())
            list += QLatin1Char(',') + r.byField;
    }
    return list;
}

void BuildGridColumns(DataGrid &grid, const QVector<GridLayoutRow> &rows, const GridSetupOptions &options)
{
    QVector<GridColumn> columns;
    QVector<SummaryItem> footer;
    QVector<SummaryItem> groupItems;
    int groupColumn = -1;
    // i counts layout rows, while at counts the columns actually added. After a row listed in
    // hiddenFields, the summary column indexes fall one behind the row indexes: with row 1 hidden,
    // row 2 becomes column 1.
    for (int i = 0; i < rows.size(); ++i) {
        const GridLayoutRow &row = rows.at(i);
        if (options.hiddenFields.contains(row.field, Qt::CaseInsensitive))
            continue;
        const int at = int(columns.size());
        GridColumn column = GridColumnFromLayout(row);
        // adjustColumn runs on the finished column before it is stored, but the summaries below
        // take their format from the row's token, not from anything adjustColumn changed.
        if (options.adjustColumn)
            options.adjustColumn(column);
        const QString format = ColumnDisplayFormat(row.displayToken);
        bool summed = false;
        if (options.grouping) {
            // When several rows match groupField, the last one wins.
            if (!options.groupField.isEmpty() && row.field.compare(options.groupField, Qt::CaseInsensitive) == 0)
                groupColumn = at;
            if (row.groupFooter) {
                // Group items carry the position given by the row, so within this function only
                // they can place a summary in the group footer; footer items leave position at its
                // default.
                groupItems.append({at, SummaryKindFromCode(row.groupFooterKind), format, {},
                                   SummaryPositionFromCode(row.groupFooterPosition)});
                summed = true;
            }
        }
        if (row.footer) {
            footer.append({at, SummaryKindFromCode(row.footerKind), format});
            summed = true;
        }
        // countTextRow is compared with the layout row index, so if that row is in hiddenFields no
        // count text is added. With grouping, the 小计 group item and the 合计 footer item are both
        // counts with fixed text on the same column.
        if (i == options.countTextRow && !summed) {
            if (options.grouping)
                groupItems.append({at, SummaryKind::Count, {}, QStringLiteral("小计")});
            footer.append({at, SummaryKind::Count, {}, QStringLiteral("合计")});
        }
        columns.append(column);
    }
    // Columns, summaries and the grouping column reach the grid together, with -1 for the grouping
    // column when no row matched groupField.
    grid.setLayout(columns, footer, groupItems, groupColumn);
}

QString SaveOperatorGridLayout(int staffId, const QString &gridName, const MemTable &rows)
{
    // staffid and gridname are bound from the arguments instead of copied, so rows loaded from the
    // default layout or from another operator are stored under this operator. The two id columns
    // are left out of the insert as well.
    static const QStringList skipped = {QStringLiteral("gridcfgid"), QStringLiteral("stafflvcfgid"),
                                        QStringLiteral("staffid"), QStringLiteral("gridname")};
    const QString failed = QStringLiteral("保存失败！");
    if (!rows.isActive())
        return failed;
    QStringList columns;
    QList<int> sourceColumns;
    // sourceColumns keeps each copied column's index in rows, parallel to columns, so the bound
    // values line up with the names in the insert.
    for (int c = 0; c < rows.fieldCount(); ++c) {
        if (skipped.contains(rows.field(c).name, Qt::CaseInsensitive))
            continue;
        columns << rows.field(c).name;
        sourceColumns << c;
    }
    const int width = rows.fieldIndex(u"m_colwidth");
    const int order = rows.fieldIndex(u"m_colno");
    // These checks run before any database work. A table without the width or order column, or
    // with any row whose width or order is empty, leaves the stored layout untouched.
    if (width < 0 || order < 0)
        return failed;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QVariant w = rows.cell(r, width);
        const QVariant o = rows.cell(r, order);
        if (!w.isValid() || w.isNull() || !o.isValid() || o.isNull())
            return failed;
    }
    try {
        SqlConnection conn(gDbConnDefName);
        RequireColumns(conn, QStringLiteral("aa_stafflvcfg"), columns);
        // The delete and every insert share this transaction; a throw from any of them skips the
        // commit and lands in the catch.
        SqlTransaction tx(conn);
        conn.exec(QStringLiteral("delete from aa_stafflvcfg where staffid=? and gridname=?"), {staffId, gridName});
        // With copied columns m_colno and m_colwidth the statement reads: insert into
        // aa_stafflvcfg (staffid,gridname,m_colno,m_colwidth)values(?,?,?,?).
        const QString sql = QStringLiteral("insert into aa_stafflvcfg (staffid,gridname,") + columns.join(QLatin1Char(',')) +
                            QStringLiteral(")values(?,?") + QStringLiteral(",?").repeated(int(columns.size())) +
                            QStringLiteral(")");
        for (int r = 0; r < rows.rowCount(); ++r) {
            QList<QVariant> values{staffId, gridName};
            for (int c : sourceColumns) {
                const QVariant v = rows.cell(r, c);
                // Boolean fields are written as 1 or 0, with a null or invalid cell written as 0;
                // other values are bound as they are.
                if (rows.field(c).kind == FieldKind::Boolean)
                    values << QVariant((v.isValid() && !v.isNull() && v.toBool()) ? 1 : 0);
                else
                    values << v;
            }
            conn.exec(sql, values);
        }
        tx.commit();
        // An empty string means success.
        return {};
    } catch (...) {
        return failed;
    }
}

QString RemoveOperatorGridLayout(int staffId, const QString &gridName)
{
    // Returns whatever DeleteRecords answers for deleting this operator's rows of the grid.
    return DeleteRecords(QStringLiteral("aa_stafflvcfg"),
                         SqlCondition(QStringLiteral("staffid=? and gridname=?"), {staffId, gridName}));
}
