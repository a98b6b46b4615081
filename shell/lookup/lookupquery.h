#pragma once
#include "core/db/dataaccess.h"
#include "charging/dictionarykinds.h"

#include <QList>
#include <QString>

// What the lookup frames load: the list's select for a table, a search text
// and a host filter, and the columns the list shows. No window here.
//
// The search text is the operator's and is always bound ("like ?" with
// '%' + text + '%'); the host filter is a program constant ("zg_flag=1",
// "loginflag=1") and stays SQL text.

// The two lookup frames. The single-list frame searches name and mnemonic
// code only and always reads "<table> a"; the two-column frame searches more
// columns for houses, charge items and staff and takes a whole from-clause
// when the table text holds a join.
enum class LookupKind { OneList, TwoColumn };

// Host filters with a meaning of their own.
inline const QString kLookupAllData = QStringLiteral("AllData");   // stopped rows too
inline const QString kLookupLoginOnly = QStringLiteral("loginflag=1"); // also hides 新增

// The search condition for the text (not trimmed): " 1=1" when empty, else
// the table's columns compared with "like ?", one bound value per column.
SqlCondition LookupSearchCondition(LookupKind kind, const QString &table, const QString &text);

// The where part of a load: the search condition, then, unless the filter is
// "AllData", " and a.useflag=0" and, for a non-empty filter, " and " + filter.
SqlCondition LookupWhere(const SqlCondition &search, const QString &filter);

// "<table> a", or the table text unchanged when the two-column frame was
// given a whole from-clause (a text containing "left join").
QString LookupFrom(LookupKind kind, const QString &table);

// One list load: the first `pageSize` matches in ascending key order. The
// row limit travels as "top N" in the column list so that the load is one
// select without a count (the frames never read the counts).
struct LookupLoad {
    QString from;
    QString columns;
    QString order;
    SqlCondition where;
};
//
// `houseRows` (the receipt entry's code cell once a house is picked): the
// charge items (table aa_chargeitem) with the rows of that house, one entry
// per row of an item the house holds (its key, start, paid-up date,
// reading, quantity, price and remark under hc_ names: what tells two rows
// of one item apart) and one per item it does not hold, in key order, then
// row order.
LookupLoad BuildLookupLoad(LookupKind kind, const QString &table, const QString &keyField, const QString &columns,
                           const QString &filter, const QString &searchText, int pageSize, qint64 houseRows = 0);

// Runs a load into `target` (OpenQueryToMemTable without counts; a failure
// leaves the target closed and is logged there). Any thread.
void RunLookupLoad(MemTable &target, const LookupLoad &load);

// A column of the lookup's list.
struct LookupColumn {
    QString caption;
    QString field;
    int width = 100;
};
// With `houseRows`, the charge items' list shows each row's 起始日期,
// 截止日期, 止码 and 说明 after the item's columns.
QList<LookupColumn> LookupListColumns(LookupKind kind, const QString &table, bool houseRows = false);

// The dictionary tables the single-list frame knows (the kinds of the
// system dictionary that have a table of their own): their key field and
// the two labels handed to the dictionary editor by 新增.
using DictionaryList = DictionaryKind;
// nullptr for a table that is not one of them.
const DictionaryList *FindDictionaryList(const QString &table);
