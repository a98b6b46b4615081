#include "receipts/receiptlines.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/globals.h"

void LoadReceiptLines(MemTable &lines, qint64 saleId)
{
    OpenQueryToMemTable(lines, kQueryNoCount, gSaleDetailViewFrom, gSaleDetailViewFields,
                        QStringLiteral("a.saledetailid asc"), 1, QStringLiteral("a.saleid=?"), {saleId});
    if (!lines.isActive())
        return;
    lines.setFieldsReadOnly(false);
    lines.setCachedUpdates(true);
}
