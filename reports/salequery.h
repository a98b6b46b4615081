#pragma once
// What the receipt query (单据查询) and the house receipt history read: the
// receipts with their house, newest first, restricted by a period of the
// tree and by a search text in one of the query's search modes. Every value
// is bound; the names of tables and columns come from here only.

#include "core/db/dataaccess.h"
#include "core/db/pagedselect.h"

#include <QDate>
#include <QStringList>

#include <optional>

// The receipts (ss_sale a) with the house columns (aa_house b, by_*) of the
// receipt view, newest first (saleid desc).
PagedSelect SaleQuerySelect();

// The search modes in the order of the search box: 模糊查询, 按单据编号查询,
// …, 按收费名称查询, 显示全部.
const QStringList &SaleSearchModes();
// The index of 显示全部, the mode that searches for nothing.
inline constexpr int kSaleSearchShowAll = 18;

// The search condition of a mode (index into SaleSearchModes) for the typed
// text: the text anywhere in the mode's columns, bound as '%' + text + '%'
// (a typed % or _ keeps its wildcard meaning, a quote is a quote); for an
// empty text " 1=1" whatever the mode. No condition at all (the search does
// nothing) for 显示全部 with a text, and for a mode out of range.
std::optional<SqlCondition> SaleSearchCondition(int mode, const QString &text);

// The period tree node's clause: a bound range of billdate for a period word
// (今日 … 去年, with `today` as the current day), "a.billstate=2" for 已作废,
// nothing for the root 全部 (an empty word).
SqlCondition SalePeriodCondition(const QString &word, const QDate &today);

// One receipt as the list shows it (the select's columns), read into
// `target` on a connection of its own; closed when the read failed.
void ReadSaleRow(MemTable &target, qint64 saleId);
// The lines of a receipt as the query windows show them (the line view, by
// the charge item's code). A failed read leaves the table closed (logged).
void ReadSaleLines(MemTable &lines, qint64 saleId);
