#pragma once
// The statements of the statistics windows: the receipt lines of 单据明细统计,
// the totals of 单据汇总统计 and the overdue charge items of 业主欠费明细统计.
// Every value is bound; names come only from the tables below.
#include "core/db/dataaccess.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class MemTable;

// A whole select: "select <columns> from <from> where <where> order by
// <order>", with the values of the "?" in from and in where, in that order.
struct StatStatement {
    QString from;
    QString columns;
    QString order;
    SqlCondition where;  // empty: every row
    QList<QVariant> fromParams;

    // Loads every row into `target` (OpenQueryToMemTable, mode 0): a failure
    // is logged, leaves the target closed and comes back in the counts.
    QueryCounts load(MemTable &target) const;
    // The statement as it is run, and its values in order.
    QString sql() const;
    QList<QVariant> params() const;
};

// The receipt-line join both receipt statistics read: a lines, b charge
// items, aa receipts, bb houses (left joins: a line of a deleted charge item
// or house is still listed).
inline const QString kSaleLineJoin = QStringLiteral(
    "(((ss_saledetail a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) left join ss_sale aa on "
    "a.saleid=aa.saleid) left join aa_house bb on aa.houseid=bb.houseid)");

// --- 单据明细统计 -------------------------------------------------------------------

// The items of 统计类型 and the column each groups by.
QStringList SaleDetailStatItems();
QString SaleDetailStatGroupField(int statistic); // "" outside the items

// The select list for the result columns a layout shows: each known name
// with its source (a line column where the receipt has the same name:
// saleid and the digit columns show the line's value), the line's key
// first. Names no source gives are left out (the column stays empty).
QString SaleDetailStatColumns(const QStringList &fields);
// Every result column the list knows, in the order of the join.
QStringList SaleDetailStatFields();

// The lines of the receipts and lines the condition selects, by receipt
// number and charge code, with the given select list.
StatStatement SaleDetailStatement(const SqlCondition &condition, const QString &columns);

// --- 单据汇总统计 -------------------------------------------------------------------

// The items of 统计类型 (the dimensions).
QStringList SaleTotalStatItems();

// The totals of one dimension (optionally split by month) over the lines
// the condition selects: rows of by_name (and by_date "yyyy-mm"), and
// by_totalamt (0 when every amount is empty); by name, or newest month
// first then by name.
StatStatement SaleTotalStatement(int dimension, bool byMonth, const SqlCondition &condition);
// The title above the totals: the dimension's item, followed by
// "【按年月分组小计】" when split by month.
QString SaleTotalTitle(int dimension, bool byMonth);

// --- 业主欠费明细统计 ---------------------------------------------------------------

// The filters of the arrears window as 统计 reads them.
struct ArrearsFilters {
    bool houseTicked = false;
    QString house{};  // 门牌号, exact
    bool ownerTicked = false;
    QString owner{};  // owner name, mnemonic, contact or phone contains it
    bool codeTicked = false;
    QString chargeCode{};
    bool nameTicked = false;
    QString chargeName{}; // charge name or its mnemonic contains it
};

// "1=1" and the ticked filters with a text (a quote matches itself).
SqlCondition ArrearsCondition(const ArrearsFilters &filters);

// The charge items of the houses in use paid up to a day before `date`
// (and meeting the filters), by house number.
StatStatement ArrearsStatement(const SqlCondition &filters, const QDate &date);

// The items of 分组类型 and the column each groups by.
QStringList ArrearsGroupItems();
QString ArrearsGroupField(int choice); // "" outside the items
