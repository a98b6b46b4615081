#pragma once
// What the house pick proposes for a house: its charge items carried
// forward into a receipt line table with the line rule installed, as the
// entry's pick does (start-day setting 1, end-day setting -1).
#include "charging/pickrules.h"
#include "core/db/memtable.h"
#include "receipts/lineamount.h"
#include "receipts/linerule.h"
#include "receipts/receiptlines.h"

// The receipt entry's lines in miniature: the real line table with the
// amount rule, filled by the house pick.
class PickedLines {
public:
    explicit PickedLines(qlonglong houseId)
    {
        LoadReceiptLines(lines, 0);
        InstallLineAmountRule(lines, LineRuleContext{[] {
                                  return LineHeaderTexts{QStringLiteral("88.5"), QStringLiteral("2"),
                                                         QStringLiteral("3")};
                              },
                                                            {}, {}});
        LoadHouseChargeItems(items, houseId);
        ReplaceLinesWithHouseItems(lines, items, PeriodOffsets{-1, 1});
    }
    QVariant value(qlonglong item, const char *field)
    {
        const int row = lines.findRow({QStringLiteral("chargeitemid")}, {item});
        return row < 0 ? QVariant() : lines.value(row, QString::fromLatin1(field));
    }
    MemTable lines, items;
};
