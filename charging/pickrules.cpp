#include "charging/pickrules.h"

#include "charging/period.h"
#include "core/db/dataaccess.h"
#include "core/settings/systemsettings.h"
#include "charging/numbertext.h"
#include "core/util/datetext.h"

#include <algorithm>
#include <array>
#include <optional>

#include <iterator>

const QString kHouseChargeItemsFrom = QStringLiteral(
    "((aa_housechargeitem a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) "
    "left join aa_calcformula c on b.calcformulaid=c.calcformulaid)");
const QString kHouseChargeItemsColumns =
    QStringLiteral("a.housechargeitemid as hc_housechargeitemid,a.startdate as hc_startdate,a.enddate as hc_enddate,") +
    ContinuedReadingColumn() +
    QStringLiteral(" as hc_endqty,a.qty as hc_qty,a.price as hc_price,a.remark as hc_remark,b.*,c.name as by_calcformula");
const QString kHouseChargeItemsOrder = QStringLiteral("b.tablecode asc,a.housechargeitemid asc");

QString ContinuedReadingColumn()
{
    // charged: the recompute found the row's own lines (its kept base says so)
    return QStringLiteral(
        "(case when ifnull(a.endqty,0)<>0 or exists (select 1 from aa_housechargeitem_base k "
        "where k.housechargeitemid=a.housechargeitemid and k.charged=1) then a.endqty else a.startqty end)");
}

namespace {

constexpr int kPeriodicKind = 0; // aa_chargeitem.chargeflag 周期性收费

// A date text as a line field takes it: empty is no date.
QVariant DateOrNull(const QString &date) { return date.isEmpty() ? QVariant() : QVariant(date); }

// The fields a pick reads from a charge item row (a house's charge items or
// an aa_chargeitem select), by their place in ItemFieldNames().
enum ItemField {
    kItemId,
    kItemCode,
    kItemName,
    kItemRemark,
    kItemKind,
    kItemCycle,
    kItemPrice,
    kItemStep,
    kItemGtFlag,
    kItemGtRate,
    kItemDfRate,
    kHousePaidUpTo,
    kHouseStart,
    kHouseEndQty,
    kHouseQty,
    kHousePrice,
    kItemFormula,
    kHouseRow,
    kHouseRemark,
};

const std::vector<QStringView> &ItemFieldNames()
{
    static const std::vector<QStringView> names = {
        u"chargeitemid", u"tablecode", u"name",        u"remark",      u"chargeflag", u"cycleflag",
        u"price",        u"stepid",    u"gtflag",      u"gtrate",      u"dfrate",     u"hc_enddate",
        u"hc_startdate", u"hc_endqty", u"hc_qty",      u"hc_price",    u"by_calcformula", u"hc_housechargeitemid",
        u"hc_remark"};
    return names;
}

// The QString last made of each field's text (see CellTextMemo).
using RowTexts = std::array<CellTextMemo, kHouseRemark + 1>;

// Reads a row's cells by field, with the positions of ItemFieldNames() in
// its table; a missing field reads as null, empty numbers as 0.
class RowReader {
public:
    // (texts: the QStrings last made of the row's texts, kept for the next
    // row; none: each made anew)
    RowReader(const MemTable &table, int row, const std::vector<int> &cols, RowTexts *texts = nullptr)
        : table_(table), row_(row), cols_(cols), texts_(texts)
    {
    }
    QVariant value(ItemField f) const
    {
        const int col = cols_[size_t(f)];
        return col < 0 ? QVariant() : table_.cell(row_, col);
    }
    // A key (an item's, a row's) of a column of integers, without a
    // QVariant; nothing for a null or where the column holds other values.
    std::optional<qint64> key(ItemField f) const
    {
        const int col = cols_[size_t(f)];
        if (col < 0 || !table_.isIntegerColumn(col) || table_.cellIsNull(row_, col))
            return std::nullopt;
        return qint64(table_.numberAt(row_, col));
    }
    QString text(ItemField f) const
    {
        // a text column's text straight from its pool, without a QVariant
        const int col = cols_[size_t(f)];
        if (col >= 0 && table_.isTextColumn(col)) {
            const quint32 id = table_.textId(row_, col);
            if (id == 0)
                return QString();
            return texts_ ? table_.textOfId(col, id, (*texts_)[size_t(f)]) : table_.textOfId(col, id);
        }
        return value(f).toString();
    }
    // The UTF-8 of a text cell as the table stores it (null as empty);
    // nothing when the column does not keep texts so.
    std::optional<QByteArrayView> storedText(ItemField f) const
    {
        const int col = cols_[size_t(f)];
        if (col < 0 || !table_.isTextColumn(col))
            return std::nullopt;
        const quint32 id = table_.textId(row_, col);
        return id == 0 ? QByteArrayView() : table_.utf8OfId(col, id);
    }
    bool isEmptyText(ItemField f) const
    {
        const std::optional<QByteArrayView> utf8 = storedText(f);
        return utf8 ? utf8->isEmpty() : text(f).isEmpty();
    }
    double number(ItemField f) const
    {
        const int col = cols_[size_t(f)];
        if (col < 0)
            return 0;
        return table_.isNumberColumn(col) ? table_.numberAt(row_, col) : table_.cell(row_, col).toDouble();
    }

private:
    const MemTable &table_;
    int row_;
    const std::vector<int> &cols_;
    RowTexts *texts_;
};

// The fields every picked line takes from the charge item itself.
void AppendItemFields(LineValues &line, const RowReader &r)
{
    line.append({QStringLiteral("by_stepid"), r.number(kItemStep)});
    line.append({QStringLiteral("by_gtflag"), r.number(kItemGtFlag)});
    line.append({QStringLiteral("by_gtrate"), r.number(kItemGtRate)});
    line.append({QStringLiteral("by_dfrate"), r.number(kItemDfRate)});
}

// The fields of a carried-forward line, in the order CarriedForward writes
// them: the names of its values.
const std::vector<QStringView> &CarriedFieldNames()
{
    static const std::vector<QStringView> names = {
        u"chargeitemid", u"by_chargeitemno", u"by_chargeitemname", u"d_remark",  u"by_chargeflag", u"by_cycleflag",
        u"startdate",    u"enddate",         u"startqty",          u"endqty",    u"qty",           u"price",
        u"by_stepid",    u"by_gtflag",       u"by_gtrate",         u"by_dfrate", u"by_calcformula",
        u"housechargeitemid"};
    return names;
}

// The values of a carried-forward line, in the order of CarriedFieldNames().
using CarriedValues = std::array<QVariant, 18>;
constexpr size_t kStartDateValue = 6, kEndDateValue = 7; // its two dates

// Gives the carried-forward line of a row to `sink`, value by value in the
// order of CarriedFieldNames(): sink.key(i, field), a key of the row as it
// stands, sink.number(i, double), sink.date(i, date text; empty: no date)
// and sink.text(i, field), a text of the row as it stands (null as "").
// `shared`: the house holds the row's item in more rows; the line's remark
// is then the row's own where it has one (东区车位, 厨房水表: what tells the
// lines apart), else the charge item's.
template <class Sink> void CarryForward(const RowReader &r, const PeriodOffsets &offsets, bool shared, Sink &sink)
{
    const double kind = r.number(kItemKind), cycle = r.number(kItemCycle);
    const double qty = r.number(kHouseQty);
    const LinePeriod period =
        RowNextPeriod(r.text(kHousePaidUpTo), r.text(kHouseStart), int(kind), int(cycle), qty, offsets);
    const double reading = r.number(kHouseEndQty);
    sink.key(0, kItemId);
    sink.text(1, kItemCode);
    sink.text(2, kItemName);
    sink.text(3, shared && !r.isEmptyText(kHouseRemark) ? kHouseRemark : kItemRemark);
    sink.number(4, kind);
    sink.number(5, cycle);
    sink.date(kStartDateValue, period.start);
    sink.date(kEndDateValue, period.end);
    sink.number(8, reading);
    sink.number(9, reading);
    sink.number(10, qty);
    sink.number(11, r.number(kHousePrice));
    sink.number(12, r.number(kItemStep));
    sink.number(13, r.number(kItemGtFlag));
    sink.number(14, r.number(kItemGtRate));
    sink.number(15, r.number(kItemDfRate));
    sink.text(16, kItemFormula);
    sink.key(17, kHouseRow);
}

// The line as values (CarriedForwardLine).
class CarriedValuesSink {
public:
    explicit CarriedValuesSink(const RowReader &r) : r_(r) {}
    void key(size_t i, ItemField f) { values[i] = r_.value(f); }
    void number(size_t i, double v) { values[i] = v; }
    void date(size_t i, const QString &date) { values[i] = DateOrNull(date); }
    void text(size_t i, ItemField f) { values[i] = r_.text(f); }
    CarriedValues values;

private:
    const RowReader &r_;
};

// The line written into the current row of a line table at the positions
// `to` (-1: the table lacks the field); texts go from cell to cell as they
// are stored.
class LineTableSink {
public:
    // (dates: the start and end days last written, kept for the next line)
    LineTableSink(MemTable::CurrentRow &line, const std::vector<int> &to, const RowReader &r,
                  std::array<CellTextMemo, 2> &dates)
        : line_(line), to_(to), r_(r), dates_(dates)
    {
    }
    void key(size_t i, ItemField f)
    {
        if (to_[i] < 0)
            return;
        if (const std::optional<qint64> k = r_.key(f))
            line_.setInt64(to_[i], *k);
        else
            line_.setValue(to_[i], r_.value(f));
    }
    void number(size_t i, double v)
    {
        if (to_[i] >= 0)
            line_.setDouble(to_[i], v);
    }
    void date(size_t i, const QString &date)
    {
        if (to_[i] < 0)
            return;
        Q_ASSERT(i == kStartDateValue || i == kEndDateValue);
        if (date.isEmpty())
            line_.setValue(to_[i], QVariant());
        else
            line_.setText(to_[i], date, dates_[i - kStartDateValue]);
    }
    void text(size_t i, ItemField f)
    {
        if (to_[i] < 0)
            return;
        if (const std::optional<QByteArrayView> utf8 = r_.storedText(f))
            line_.setUtf8(to_[i], *utf8);
        else
            line_.setText(to_[i], r_.text(f));
    }

private:
    MemTable::CurrentRow &line_;
    const std::vector<int> &to_;
    const RowReader &r_;
    std::array<CellTextMemo, 2> &dates_;
};

class ControlsDisabled {
public:
    explicit ControlsDisabled(MemTable &t) : t_(t) { t_.disableControls(); }
    ~ControlsDisabled() { t_.enableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    MemTable &t_;
};

void PostOrCancel(MemTable &lines)
{
    try {
        lines.post();
    } catch (...) {
        lines.cancel();
        throw;
    }
}

} // namespace

void LoadHouseChargeItems(MemTable &items, qlonglong houseId)
{
    OpenQueryToMemTable(items, kQueryAll, kHouseChargeItemsFrom, kHouseChargeItemsColumns, kHouseChargeItemsOrder, 1,
                        QStringLiteral("a.houseid=?"), {houseId});
}

LineValues CarriedForwardLine(const MemTable &items, int row, const PeriodOffsets &offsets)
{
    FieldPositions fields(ItemFieldNames());
    const std::vector<int> &cols = fields.in(items);
    const RowReader reader(items, row, cols);
    CarriedValuesSink sink(reader);
    CarryForward(reader, offsets, ItemHeldInMoreRows(items, row), sink);
    const CarriedValues &values = sink.values;
    const std::vector<QStringView> &names = CarriedFieldNames();
    static_assert(std::tuple_size_v<CarriedValues> == 18);
    Q_ASSERT(names.size() == values.size());
    LineValues line;
    line.reserve(qsizetype(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        line.append({names[i].toString(), values[i]});
    return line;
}

void DeleteAllLines(MemTable &lines)
{
    if (!lines.isActive())
        return;
    ControlsDisabled quiet(lines);
    if (lines.state() != MemTable::State::Browse)
        lines.cancel();
    lines.deleteAllRows();
}

void ReplaceLinesWithHouseItems(MemTable &lines, const MemTable &items, const PeriodOffsets &offsets)
{
    DeleteAllLines(lines);
    ControlsDisabled quiet(lines);
    if (!items.isActive())
        return;
    // every row reads and writes the same fields: found by name once, and
    // again only when a table's fields change
    thread_local FieldPositions itemFields(ItemFieldNames()), lineFields(CarriedFieldNames());
    const std::vector<int> &from = itemFields.in(items);
    // how many rows of each item the house holds: its rows' items in order
    const int itemCol = from[size_t(kItemId)];
    std::vector<qint64> itemsHeld;
    if (itemCol >= 0) {
        itemsHeld.reserve(size_t(items.rowCount()));
        for (int row = 0; row < items.rowCount(); ++row)
            itemsHeld.push_back(qint64(items.numberAt(row, itemCol)));
        std::sort(itemsHeld.begin(), itemsHeld.end());
    }
    RowTexts texts; // the rows' paid-up and start days are mostly the same
    std::array<CellTextMemo, 2> dates; // and so are the lines' start and end days
    for (int row = 0; row < items.rowCount(); ++row) {
        // a line per row, its quantity the row's own (a number of periods
        // for a periodic item, never the rows summed)
        const auto held = itemCol >= 0 ? std::equal_range(itemsHeld.begin(), itemsHeld.end(),
                                                          qint64(items.numberAt(row, itemCol)))
                                       : std::make_pair(itemsHeld.end(), itemsHeld.end());
        const bool shared = held.second - held.first > 1;
        lines.append();
        MemTable::CurrentRow line = lines.currentRow();
        const RowReader reader(items, row, from, &texts);
        LineTableSink sink(line, lineFields.in(lines), reader, dates);
        CarryForward(reader, offsets, shared, sink);
        PostOrCancel(lines);
    }
}

LineValues ChargeItemLine(const MemTable &items, int row, const QString &formulaName, const QDate &today)
{
    FieldPositions fields(ItemFieldNames());
    const RowReader r(items, row, fields.in(items));
    LineValues line = {
        {QStringLiteral("chargeitemid"), r.value(kItemId)},
        {QStringLiteral("by_chargeitemno"), r.text(kItemCode)},
        {QStringLiteral("by_chargeitemname"), r.text(kItemName)},
        {QStringLiteral("by_chargeflag"), r.number(kItemKind)},
        {QStringLiteral("by_cycleflag"), r.number(kItemCycle)},
    };
    // the dates of an item the line held before never stay
    line.append({QStringLiteral("startdate"), r.value(kItemKind).toInt() == kPeriodicKind ? QVariant(DateText(today))
                                                                                       : QVariant()});
    line.append({QStringLiteral("enddate"), QVariant()});
    line.append({QStringLiteral("startqty"), 0.0});
    line.append({QStringLiteral("endqty"), 0.0});
    line.append({QStringLiteral("qty"), 1.0});
    line.append({QStringLiteral("price"), r.number(kItemPrice)});
    AppendItemFields(line, r);
    line.append({QStringLiteral("by_calcformula"), formulaName});
    return line;
}

void FillLineWithChargeItem(MemTable &lines, const MemTable &items, int row, const QString &formulaName,
                            const QDate &today)
{
    WriteLineValues(lines, ChargeItemLine(items, row, formulaName, today));
}

int RowsOfItemIn(const MemTable &items, int row)
{
    const int item = items.fieldIndex(u"chargeitemid");
    const int held = items.fieldIndex(u"hc_housechargeitemid"); // a list without it: every row is the house's
    const auto isHeld = [&](int r) { return held < 0 || !items.cellIsNull(r, held); };
    if (item < 0 || row < 0 || row >= items.rowCount() || !isHeld(row))
        return 0;
    int count = 0;
    for (int r = 0; r < items.rowCount(); ++r)
        if (isHeld(r) && items.cell(r, item).toLongLong() == items.cell(row, item).toLongLong())
            ++count;
    return count;
}

bool ItemHeldInMoreRows(const MemTable &items, int row) { return RowsOfItemIn(items, row) > 1; }

namespace {

bool HasRemark(const MemTable &items, const QString &remark)
{
    const int rowRemark = items.fieldIndex(u"hc_remark"), itemRemark = items.fieldIndex(u"remark");
    for (int r = 0; r < items.rowCount(); ++r)
        if ((rowRemark >= 0 && items.cell(r, rowRemark).toString() == remark)
            || (itemRemark >= 0 && items.cell(r, itemRemark).toString() == remark))
            return true;
    return false;
}

// Whether the current line's remark is one a pick put there (empty, the
// remark of the row the line names or of its item, or of an entry of
// `items`), not one the clerk gave it: a line picked anew takes its new
// row's.
bool RemarkOfAPick(const MemTable &lines, const MemTable &items)
{
    const QString remark = lines.fieldText(u"d_remark");
    if (remark.isEmpty() || HasRemark(items, remark))
        return true;
    MemTable held; // the row the line names (its item's remark too), or its item
    const qlonglong row = lines.fieldValue(u"housechargeitemid").toLongLong();
    if (row > 0)
        OpenQueryToMemTable(held, kQueryAll,
                            QStringLiteral("aa_housechargeitem a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid"),
                            QStringLiteral("a.remark as hc_remark,b.remark"), QStringLiteral("a.housechargeitemid asc"), 1,
                            QStringLiteral("a.housechargeitemid=?"), {row});
    else
        OpenQueryToMemTable(held, kQueryAll, QStringLiteral("aa_chargeitem"), QStringLiteral("remark"),
                            QStringLiteral("chargeitemid asc"), 1, QStringLiteral("chargeitemid=?"),
                            {lines.fieldValue(u"chargeitemid").toLongLong()});
    return held.isActive() && HasRemark(held, remark);
}

} // namespace

void FillLineWithHouseRow(MemTable &lines, const MemTable &items, int row, const QString &formulaName,
                          const PeriodOffsets &offsets)
{
    const int current = lines.recNo();
    const bool saved = lines.state() == MemTable::State::Edit && current >= 0
                       && lines.rowStatus(current) != MemTable::RowStatus::Inserted;
    if (saved && lines.fieldValue(u"chargeitemid").toLongLong() == items.value(row, u"chargeitemid").toLongLong()) {
        lines.setFieldValue(u"housechargeitemid", items.value(row, u"hc_housechargeitemid"));
        return;
    }
    LineValues line = CarriedForwardLine(items, row, offsets);
    for (auto &[field, value] : line)
        if (field == u"by_calcformula")
            value = formulaName;
    // a remark the clerk gave the line stays; one of the row or item it
    // held before gives way to the new row's
    if (!RemarkOfAPick(lines, items))
        line.removeIf([](const QPair<QString, QVariant> &v) { return v.first == u"d_remark"; });
    WriteLineValues(lines, line);
}

void FillLineWithUnheldItem(MemTable &lines, const MemTable &items, int row, const QString &formulaName,
                            const QDate &today)
{
    LineValues line = ChargeItemLine(items, row, formulaName, today);
    line.append({QStringLiteral("housechargeitemid"), QVariant()});
    if (RemarkOfAPick(lines, items)) // a first pick's: none
        line.append({QStringLiteral("d_remark"), QString()});
    WriteLineValues(lines, line);
}

LinePeriod ContinuedPeriod(const QDate &paidUpTo, int chargeFlag, int cycleFlag, double qty,
                           const PeriodOffsets &offsets)
{
    return PeriodFrom(CalcPeriodEndDate(-1, 0, paidUpTo, offsets), chargeFlag, cycleFlag, qty, offsets);
}

LinePeriod PeriodFrom(const QString &start, int chargeFlag, int cycleFlag, double qty, const PeriodOffsets &offsets)
{
    LinePeriod p;
    p.start = start;
    if (p.start.isEmpty())
        return p;
    // a periodic line covers its quantity of periods (as the line rule
    // computes it), any other one period of its cycle
    p.end = CycleEndDate(cycleFlag, chargeFlag == kPeriodicKind ? qty : 1.0, ParseDateText(p.start), offsets);
    if (PeriodEndsBeforeStart(p.start, p.end))
        p.end.clear();
    return p;
}

LinePeriod RowNextPeriod(const QString &paidUpTo, const QString &rowStart, int chargeFlag, int cycleFlag, double qty,
                         const PeriodOffsets &offsets)
{
    if (paidUpTo.isEmpty())
        return LinePeriod{rowStart, {}};
    const LinePeriod next = ContinuedPeriod(ParseDateText(paidUpTo), chargeFlag, cycleFlag, qty, offsets);
    const QDate start = ParseDateText(rowStart);
    if (next.start.isEmpty() || !start.isValid() || !(ParseDateText(next.start) < start))
        return next;
    // paid up to a day before the row began: it starts where it began
    return PeriodFrom(DateText(start), chargeFlag, cycleFlag, qty, offsets);
}

QString CalcFormulaName(qlonglong calcFormulaId, MemTable &scratch)
{
    OpenQueryToMemTable(scratch, kQueryAll, QStringLiteral("aa_calcformula"), QStringLiteral("top 1 name"),
                        QStringLiteral("calcformulaid asc"), 1, QStringLiteral("calcformulaid=?"), {calcFormulaId});
    if (!scratch.isActive() || scratch.isEmpty())
        return {};
    return scratch.value(0, QStringLiteral("name")).toString();
}

TypedCode FillLineWithTypedItemCode(MemTable &lines, const QDate &today)
{
    const QString code = lines.fieldText(u"by_chargeitemno");
    if (code.isEmpty())
        return TypedCode::Kept;
    MemTable items;
    OpenQueryToMemTable(items, kQueryAll, QStringLiteral("aa_chargeitem"), QStringLiteral("*"),
                        QStringLiteral("chargeitemid asc"), 1, QStringLiteral("tablecode=?"), {code});
    if (!items.isActive() || items.isEmpty())
        return TypedCode::Unknown;
    const qlonglong held = lines.fieldValue(u"chargeitemid").toLongLong();
    if (held != 0 && items.value(0, u"chargeitemid").toLongLong() == held)
        return TypedCode::Kept; // the item the line holds (a pick writes both)
    MemTable formulas;
    FillLineWithChargeItem(lines, items, 0, CalcFormulaName(items.value(0, u"calcformulaid").toLongLong(), formulas),
                           today);
    return TypedCode::Filled;
}

void WriteLineValues(MemTable &lines, const LineValues &values)
{
    for (const auto &[field, value] : values) {
        const int col = lines.fieldIndex(field);
        if (col >= 0)
            lines.setFieldValue(col, value);
    }
}

PeriodOffsets CurrentPeriodOffsets()
{
    const SystemSettings s = CurrentSettings();
    return PeriodOffsets{s.autoAddEndDays, s.autoAddStartDays};
}

QString CellDisplayText(const MemTable &table, int row, QStringView field)
{
    const QVariant v = table.value(row, field);
    if (v.typeId() == QMetaType::Double)
        return GeneralNumberText(v.toDouble());
    return v.toString();
}
