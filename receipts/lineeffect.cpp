/*
 * Reads every line of a receipt's line table once into a LineEffect record. Each record holds the
 * line's keys, the house row it names, its period, its meter readings and what the save writes of
 * it. LineEffectsOf resolves each line's row against the rows grouped by item, using RowOf, and
 * returns pointers into that hash. It takes save status from the table's row status and from
 * comparisons with the loaded values. LineWrittenAnew is shared with it for the written-order
 * decision.
 */
#include "receipts/lineeffect.h"

#include "core/db/memtable.h"
#include "core/util/datetext.h"
#include "receipts/lineamount.h"

#include <initializer_list>

namespace {

// Whether a saved line's value of any of `names` differs from what was saved.
bool AnyChanged(const MemTable &lines, int row, std::initializer_list<const char16_t *> names)
{
    // A name the table lacks is skipped, so a table without some watched column judges only by the
    // columns it has.
    for (const char16_t *name : names) {
        const int col = lines.fieldIndex(name);
        if (col >= 0 && lines.valueAsLoaded(row, col) != lines.cell(row, col))
            return true;
    }
    return false;
}

// A date cell, where it holds a real date.
std::optional<QDate> DateOf(const QVariant &v)
{
    // A date cell counts only when it holds a valid date. Any other value goes through RealDate on
    // its text.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid() ? std::optional<QDate>(v.toDate()) : std::nullopt;
    return RealDate(v.toString());
}

const HouseRowState *RowOf(const QHash<qint64, QList<HouseRowState>> &rows, qint64 itemId, qint64 rowId)
{
    const auto its = rows.constFind(itemId);
    // A row id of 0, or an item the house holds no rows for, names no row. The returned pointer
    // points into `rows` and stays usable only while that hash is unchanged.
    if (rowId == 0 || its == rows.constEnd())
        return nullptr;
    for (const HouseRowState &h : *its)
        if (h.id == rowId)
            return &h;
    return nullptr;
}

} // namespace

bool LineWrittenAnew(const MemTable &lines, int row)
{
    // the columns the triggers that stamp ss_saledetail.writtenorder watch
    switch (lines.rowStatus(row)) {
    // A new line is always written anew. Other statuses, apart from Modified, never are.
    case MemTable::RowStatus::Inserted: return true;
    case MemTable::RowStatus::Modified:
        return AnyChanged(lines, row,
                          {u"chargeitemid", u"housechargeitemid", u"startdate", u"enddate", u"startqty", u"endqty",
                           u"qty"});
    default: return false;
    }
}

LineEffects LineEffectsOf(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows)
{
    LineEffects out;
    const int id = lines.fieldIndex(u"saledetailid");
    const int item = lines.fieldIndex(u"chargeitemid"), key = lines.fieldIndex(u"housechargeitemid");
    const int kind = lines.fieldIndex(u"by_chargeflag"), name = lines.fieldIndex(u"by_chargeitemname");
    const int start = lines.fieldIndex(u"startdate"), end = lines.fieldIndex(u"enddate");
    const int from = lines.fieldIndex(u"startqty"), to = lines.fieldIndex(u"endqty"), qty = lines.fieldIndex(u"qty");
    const int newMeter = lines.fieldIndex(u"newmeter"), place = lines.fieldIndex(u"meterplace");
    // These flags let later steps tell a column the table lacks apart from a column holding 0 or
    // false.
    out.rowsNamed = item >= 0 && key >= 0;
    out.kinds = kind >= 0;
    out.newMeters = newMeter >= 0;
    out.meterPlaces = place >= 0;
    // A missing column reads as a null value, so its integer is 0 and its text is empty.
    const auto cell = [&](int r, int col) { return col < 0 ? QVariant() : lines.cell(r, col); };
    const auto integer = [&](int r, int col) -> qint64 {
        if (col >= 0 && lines.isIntegerColumn(col))
            return lines.integerAt(r, col);
        return cell(r, col).toLongLong();
    };
    // the lines mostly share their dates: each text read once per column
    struct DateMemo {
        quint32 id = 0;
        std::optional<QDate> date;
    };
    DateMemo starts, ends;
    const auto date = [&](int r, int col, DateMemo &memo) {
        if (col < 0 || !lines.isTextColumn(col))
            return DateOf(cell(r, col));
        const quint32 id = lines.textId(r, col);
        // A text id of 0 gives no date without looking up any text.
        if (id == 0)
            return std::optional<QDate>();
        if (id != memo.id) {
            memo.id = id;
            memo.date = RealDate(lines.textOfId(col, id));
        }
        return memo.date;
    };
    // Only a Modified line can have a changed column. An inserted line has no loaded values to
    // compare with.
    const auto changed = [&](int r, int col) {
        return col >= 0 && lines.rowStatus(r) == MemTable::RowStatus::Modified
               && lines.valueAsLoaded(r, col) != lines.cell(r, col);
    };
    out.lines.reserve(lines.rowCount());
    for (int r = 0; r < lines.rowCount(); ++r) {
        LineEffect e;
        e.line = r;
        e.kind = int(integer(r, kind));
        e.lineId = integer(r, id);
        e.itemId = integer(r, item);
        e.rowId = integer(r, key);
        e.row = RowOf(rows, e.itemId, e.rowId);
        e.itemName = cell(r, name).toString();
        e.units = cell(r, qty);
        e.start = date(r, start, starts);
        e.end = date(r, end, ends);
        // Readings are kept only when both sides are real numbers, so a line with one empty
        // reading has none.
        const std::optional<double> a = RealNumber(cell(r, from)), b = RealNumber(cell(r, to));
        if (a && b)
            e.reads = MeterReads{*a, *b};
        const MemTable::RowStatus status = lines.rowStatus(r);
        e.saved = status == MemTable::RowStatus::Inserted || status == MemTable::RowStatus::Modified;
        // A change to the start date alone does not re-date a line. Only a new line, or a changed
        // end date, row or item, does.
        e.reDated = status == MemTable::RowStatus::Inserted || changed(r, end) || changed(r, key) || changed(r, item);
        e.anew = LineWrittenAnew(lines, r);
        // A missing newmeter column reads as 0, so it is not confirmed, and a missing meterplace
        // column gives 0.
        e.newMeter = int(integer(r, newMeter)) != 0;
        e.meterPlace = int(integer(r, place));
        out.lines.append(std::move(e));
    }
    return out;
}
