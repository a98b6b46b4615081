/*
 * Opens the receipt entry's tables through OpenQueryToMemTable: a receipt's lines and header from
 * the sale views, the remark choices, and the next receipt number from the numbering.
 */
#include "receipts/receiptlines.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/db/numbering.h"
#include "core/globals.h"

void LoadReceiptLines(MemTable &lines, qint64 saleId)
{
    OpenQueryToMemTable(lines, kQueryNoCount, gSaleDetailViewFrom, gSaleDetailViewFields,
                        QStringLiteral("a.saledetailid asc"), 1, QStringLiteral("a.saleid=?"), {saleId});
    // Only an opened table is made editable with cached updates; after a failed read it stays
    // closed.
    if (!lines.isActive())
        return;
    lines.setFieldsReadOnly(false);
    lines.setCachedUpdates(true);
}

void LoadReceiptHeader(MemTable &header, qint64 saleId)
{
    OpenQueryToMemTable(header, kQueryNoCount, gSaleViewFrom, gSaleViewFields, QStringLiteral("a.saleid asc"), 1,
                        QStringLiteral("a.saleid=?"), {saleId});
}

void LoadRemarkChoices(MemTable &remarks, int typeFlag)
{
    OpenQueryToMemTable(remarks, kQueryNoCount, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                        QStringLiteral("defaultflag asc,name asc"), 1, QStringLiteral("useflag=0 and typeflag=?"),
                        {typeFlag});
}

QString NextReceiptNumber(const QString &department) { return FetchNextBillCode(4, department); }
