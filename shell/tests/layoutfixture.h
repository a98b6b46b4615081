/*
 * Writes grid layout rows straight into the two tables LoadGridLayout reads: default rows go into
 * xt_gridcfg over the grid-configuration connection, and operator rows go into aa_stafflvcfg over
 * the main connection. LayoutRowSpec holds the values a test varies, and the SQL fixes the other
 * columns. AddTestDefaultLayout writes the five-row kTestGrid default that the grid tests build
 * on, so it has to run once the fixture databases exist.
 */
#pragma once
// Layout rows for the grid tests, written into the fixture's databases.
#include "core/db/sqlconnection.h"
#include "core/globals.h"

#include <QString>

// Fields are in insert order. kind goes to d_colproperties and token to d_coldisplayformat.
// Everything after field has a default, so a plain text column needs only the first six values.
struct LayoutRowSpec {
    int colNo;
    bool shown;
    QString caption;
    int width;
    QString systemCaption;
    QString field;
    int kind = 0;
    QString token = {};
    bool footer = false;
    int footerKind = 4;
    bool groupFooter = false;
    int groupFooterKind = 4;
};

// A default layout row in xt_gridcfg (the grid database).
inline void AddDefaultLayoutRow(const QString &grid, const LayoutRowSpec &r)
{
    SqlConnection conn(gGridCfgConnDefName);
    // Placeholders are bound by position. Every row gets an empty s_bycolname, d_readonly 1 and
    // d_decimalplaces 2.
    conn.exec(QStringLiteral("insert into xt_gridcfg (gridname,m_colno,m_showflag,m_colcaption,m_colwidth,"
                             "d_colcaption,s_truecolname,s_bycolname,d_colproperties,d_readonly,d_decimalplaces,"
                             "d_coldisplayformat,d_footer,d_totalfooterkind,d_groupfooter,d_groupfooterkind)"
                             " values (?,?,?,?,?,?,?,'',?,1,2,?,?,?,?,?)"),
              {grid, r.colNo, r.shown ? 1 : 0, r.caption, r.width, r.systemCaption, r.field, r.kind, r.token,
               r.footer ? 1 : 0, r.footerKind, r.groupFooter ? 1 : 0, r.groupFooterKind});
}

// An operator's own layout row in aa_stafflvcfg (the main database).
inline void AddOperatorLayoutRow(int staffId, const QString &grid, const LayoutRowSpec &r)
{
    SqlConnection conn(gDbConnDefName);
    // Same columns as a default row, with staffid first to tie the row to one operator.
    conn.exec(QStringLiteral("insert into aa_stafflvcfg (staffid,gridname,m_colno,m_showflag,m_colcaption,m_colwidth,"
                             "d_colcaption,s_truecolname,s_bycolname,d_colproperties,d_readonly,d_decimalplaces,"
                             "d_coldisplayformat,d_footer,d_totalfooterkind,d_groupfooter,d_groupfooterkind)"
                             " values (?,?,?,?,?,?,?,?,'',?,1,2,?,?,?,?,?)"),
              {staffId, grid, r.colNo, r.shown ? 1 : 0, r.caption, r.width, r.systemCaption, r.field, r.kind, r.token,
               r.footer ? 1 : 0, r.footerKind, r.groupFooter ? 1 : 0, r.groupFooterKind});
}

// "测试收据明细": house, owner, building (hidden), amt with sum footer and
// group subtotal, qty.
inline const QString kTestGrid = QStringLiteral("测试收据明细");

inline void AddTestDefaultLayout()
{
    // colNo sets the order. building is the only hidden row, and amt the only one with a total and
    // a group footer.
    AddDefaultLayoutRow(kTestGrid, {1, true, QStringLiteral("门牌号"), 90, QStringLiteral("门牌号"), "houseno"});
    AddDefaultLayoutRow(kTestGrid, {2, true, QStringLiteral("业主姓名"), 80, QStringLiteral("业主姓名"), "owner"});
    AddDefaultLayoutRow(kTestGrid, {3, false, QStringLiteral("楼栋"), 60, QStringLiteral("楼栋"), "building"});
    AddDefaultLayoutRow(kTestGrid, {4, true, QStringLiteral("金额"), 100, QStringLiteral("金额"), "amt", 4, "#.####",
                                    true, 5, true, 5});
    AddDefaultLayoutRow(kTestGrid, {5, true, QStringLiteral("数量"), 60, QStringLiteral("数量"), "qty", 7, "#.#"});
}
