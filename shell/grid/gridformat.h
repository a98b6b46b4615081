#pragma once
#include "charging/amountformat.h"
#include "shell/grid/gridarrangement.h"
#include "shell/grid/gridcolumn.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

// How the grids turn values into texts and colours. Every text a grid shows
// or exports comes from here, so that screen and file agree.

// The editor class a layout's kind stood for on the old platform; layouts
// and the layout editor still name kinds by it.
QString EditorPropertiesClassName(int kind);

// The value as text the way the cell colour rules read it: numbers in the
// general number text ("0", "12.5"), null as "".
QString PlainValueText(const QVariant &value);

// The text of a cell: image-combo codes by their names (empty when the code
// has none), numbers of currency and calculator columns in the column's
// display format, dates as "yyyy-mm-dd", check boxes and pictures empty.
QString CellDisplayText(const GridColumn &column, const QVariant &value);
// The picture of an image-combo cell (a QIcon), null when its code has none.
QVariant ValueIcon(const GridColumn &column, const QVariant &value);

// True when the column's cells are numbers written right-aligned.
bool IsNumericColumn(const GridColumn &column);
bool IsNumericValue(const QVariant &value);

// A summary as shown: its fixed text when it has one, counts as integers,
// numbers in the item's format.
QString SummaryDisplayText(const SummaryItem &item, const QVariant &value);

// The caption of a group row: "<caption>：<value>", then the summaries placed
// in the group row in brackets.
QString GroupRowText(const QVector<GridColumn> &columns, int groupColumn, const QVector<SummaryItem> &groupItems,
                     const GridGroup &group);

// The texts of the summaries of one column, joined by a space; with
// groupFooterOnly the items placed in the group row are left out.
QString ColumnSummaryText(const QVector<SummaryItem> &items, const QVector<QVariant> &values, int column,
                          bool groupFooterOnly);

// A number is shown whole or not at all: its text when it fits `width`
// pixels drawn in `font`, else the mark "…" alone (a number cut at either
// end reads as another number: "34,656.00" for 1,234,656.00). The whole text
// then shows as the cell's tip.
QString FittedNumberText(const QString &text, const QFont &font, int width);
bool TextFitsWidth(const QString &text, const QFont &font, int width);
QString CutNumberMark();

// The colour and weight of a data cell by its bound field and value: filled
// qty, price, costprice and amt cells in their colours and bold, zero in the
// numeric columns grey.
struct CellLook {
    QColor color; // invalid: the grid's text colour
    bool bold = false;
    QColor background; // invalid: the grid's row colours
};
CellLook NumericCellLook(const QString &field, const QVariant &value);
