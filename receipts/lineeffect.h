#pragma once
// What each line of a receipt being saved does to the house row it names,
// read once from the lines (the entry's line table, or the import's) after
// the rows are named (NameLineRows, linerows.h): the row, the period, a
// meter's readings, what the save writes of the line, and what was decided
// of it. Every later step of the save asks it, not the table: the meter
// question and the kept decision (meterreplacement.h), the refusals of the
// rows the lines pay (CheckLineRows, linerows.h); a meter's order is the
// row engine's (MeterChain, itemlines.h).
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"
#include "receipts/linerows.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class MemTable;

struct LineEffect {
    int line = -1; // its place among the lines
    int kind = 0;  // its item's kind (by_chargeflag)
    qint64 lineId = 0, itemId = 0, rowId = 0; // its key, item, the row it names (0 none)
    // that row, where the house holds it for the item; none: it pays no row
    const HouseRowState *row = nullptr;
    QString itemName;
    QVariant units; // its quantity, as stored
    // its period (none: no real date) and a meter's readings (where both
    // are numbers)
    std::optional<QDate> start, end;
    std::optional<MeterReads> reads;
    // what the save does with it: writes it (new or changed); writes it new,
    // or its period end, item or row changed; writes it anew in the written
    // order (LineWrittenAnew: it meets its row as it stands)
    bool saved = false, reDated = false, anew = false;
    bool newMeter = false; // confirmed as a new meter's first reading (newmeter)
    int meterPlace = 0;    // what was decided of it (meterplace; none 0)
    bool metered() const { return kind == ChargeKind::Metered; }
};

struct LineEffects {
    QList<LineEffect> lines; // in line order
    // the columns the table has: the item and the row it names; the kind;
    // the confirmation of a new meter; the kept decision
    bool rowsNamed = false, kinds = false, newMeters = false, meterPlaces = false;
};

// The effect of every line of `lines` on the rows of `rows` (as
// LoadHouseRowsByItem gives them; the effects point into them).
LineEffects LineEffectsOf(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows);

// Whether the save writes `row` of `lines` anew in the written order (new, or
// its item, row, period, readings or quantity changed): the lines that meet
// the row's state as it stands (a changed price, amount or 说明 alone does
// not: the line keeps its place and what was decided of it).
bool LineWrittenAnew(const MemTable &lines, int row);
