/*
 * Decides an item's rows as builds before version 20 did: every row by its lines alone, with no
 * change by hand counted.
 */
#include "receipts/upgrade/earlierrules.h"

#include "receipts/itemlines.h"

ItemDecision DecideItemRowsBefore20(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows,
                                    int startDays)
{
    // Cleared on a copy, so the caller's rows keep their hand values.
    QList<ItemRow> withoutHand = rows;
    for (ItemRow &r : withoutHand)
        r.hand.clear();
    return DecideItemRowsBy(kind, lines, withoutHand, startDays, RowByItsLines);
}
