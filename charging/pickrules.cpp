#include "charging/pickrules.h"

#include "charging/period.h"
#include "core/db/dataaccess.h"
#include "core/settings/systemsettings.h"
#include "charging/numbertext.h"
#include "core/util/datetext.h"

#include <iterator>

const QString kHouseChargeItemsFrom = QStringLiteral(
    "((aa_housechargeitem a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) "
    "left join aa_calcformula c on b.calcformulaid=c.calcformulaid)");
const QString kHouseChargeItemsColumns =
    QStringLiteral("a.startdate as hc_startdate,a.enddate as hc_enddate,") + ContinuedReadingColumn() +
    QStringLiteral(" as hc_endqty,a.qty as hc_qty,a.price as hc_price,b.*,c.name as by_calcformula");

QString ContinuedReadingColumn()
{
    return QStringLiteral(
        "(case when ifnull(a.endqty,0)<>0 or exists (select 1 from aa_housechargeitem_base k "
        "where k.housechargeitemid=a.housechargeitemid) then a.endqty else a.startqty end)");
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
};

const std::vector<QStringView> &ItemFieldNames()
{
    static const std::vector<QStringView> names = {
        u"chargeitemid", u"tablecode", u"name",        u"remark",      u"chargeflag", u"cycleflag",
        u"price",        u"stepid",    u"gtflag",      u"gtrate",      u"dfrate",     u"hc_enddate",
        u"hc_startdate", u"hc_endqty", u"hc_qty",      u"hc_price",    u"by_calcformula"};
    return names;
}

// Reads a row's cells by field, with the positions of ItemFieldNames() in
// its table; a missing field reads as null, empty numbers as 0.
class RowReader {
public:
    RowReader(const MemTable &table, int row, const std::vector<int> &cols) : table_(table), row_(row), cols_(cols) {}
    QVariant value(ItemField f) const
    {
        const int col = cols_[size_t(f)];
        return col < 0 ? QVariant() : table_.cell(row_, col);
    }
    QString text(ItemField f) const { return value(f).toString(); }
    double number(ItemField f) const { return value(f).toDouble(); }

private:
    const MemTable &table_;
    int row_;
    const std::vector<int> &cols_;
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
        u"by_stepid",    u"by_gtflag",       u"by_gtrate",         u"by_dfrate", u"by_calcformula"};
    return names;
}

// Where CarriedForward puts the start date among CarriedFieldNames().
constexpr int kCarriedStart = 6;

LineValues CarriedForward(const RowReader &r, const PeriodOffsets &offsets)
{
    const QString paidUpTo = r.text(kHousePaidUpTo);
    LinePeriod period;
    if (!paidUpTo.isEmpty())
        period = ContinuedPeriod(ParseDateText(paidUpTo), r.value(kItemKind).toInt(), r.value(kItemCycle).toInt(),
                                 r.number(kHouseQty), offsets);
    else
        period.start = r.text(kHouseStart);

    const QVariant values[] = {
        r.value(kItemId),       r.text(kItemCode),       r.text(kItemName),        r.text(kItemRemark),
        r.number(kItemKind),    r.number(kItemCycle),    DateOrNull(period.start), DateOrNull(period.end),
        r.number(kHouseEndQty), r.number(kHouseEndQty),  r.number(kHouseQty),      r.number(kHousePrice),
        r.number(kItemStep),    r.number(kItemGtFlag),   r.number(kItemGtRate),    r.number(kItemDfRate),
        r.text(kItemFormula)};
    const std::vector<QStringView> &names = CarriedFieldNames();
    Q_ASSERT(names.size() == std::size(values));
    LineValues line;
    line.reserve(qsizetype(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        line.append({names[i].toString(), values[i]});
    return line;
}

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
    OpenQueryToMemTable(items, kQueryAll, kHouseChargeItemsFrom, kHouseChargeItemsColumns,
                        QStringLiteral("b.tablecode asc"), 1, QStringLiteral("a.houseid=?"), {houseId});
}

LineValues CarriedForwardLine(const MemTable &items, int row, const PeriodOffsets &offsets)
{
    FieldPositions fields(ItemFieldNames());
    return CarriedForward(RowReader(items, row, fields.in(items)), offsets);
}

void DeleteAllLines(MemTable &lines)
{
    if (!lines.isActive())
        return;
    ControlsDisabled quiet(lines);
    if (lines.state() != MemTable::State::Browse)
        lines.cancel();
    while (!lines.isEmpty()) {
        lines.first();
        lines.deleteRow();
    }
}

void ReplaceLinesWithHouseItems(MemTable &lines, const MemTable &items, const PeriodOffsets &offsets)
{
    DeleteAllLines(lines);
    ControlsDisabled quiet(lines);
    if (!items.isActive())
        return;
    const QString key = QStringLiteral("chargeitemid");
    // every row reads and writes the same fields: found by name once
    FieldPositions itemFields(ItemFieldNames()), lineFields(CarriedFieldNames());
    const std::vector<int> &from = itemFields.in(items);
    const QString startKey = QStringLiteral("startdate");
    for (int row = 0; row < items.rowCount(); ++row) {
        const RowReader r(items, row, from);
        const LineValues line = CarriedForward(r, offsets);
        // A second row of an item joins its line only where it is due from
        // the same day: a row taken on later (or paid further) gets a line
        // of its own, so no row is charged for a period before its start.
        const QVariant carried = line[qsizetype(kCarriedStart)].second;
        const QVariant start = carried.toString().isEmpty() ? QVariant() : carried;
        const int found = lines.findRow({key, startKey}, {r.value(kItemId), start}, true);
        if (found >= 0) {
            lines.setRecNo(found);
            lines.edit();
            const double more = r.value(kHouseQty).toDouble();
            lines.setFieldValue(QStringLiteral("qty"), lines.fieldDouble(QStringLiteral("qty")) + more);
        } else {
            lines.append();
            const std::vector<int> &to = lineFields.in(lines);
            for (size_t i = 0; i < to.size(); ++i)
                if (to[i] >= 0)
                    lines.setFieldValue(to[i], line[qsizetype(i)].second);
        }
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

LinePeriod ContinuedPeriod(const QDate &paidUpTo, int chargeFlag, int cycleFlag, double qty,
                           const PeriodOffsets &offsets)
{
    LinePeriod p;
    p.start = CalcPeriodEndDate(-1, 0, paidUpTo, offsets);
    if (p.start.isEmpty())
        return p;
    // a periodic line covers its quantity of periods (as the line rule
    // computes it), any other one period of its cycle
    p.end = CycleEndDate(cycleFlag, chargeFlag == kPeriodicKind ? qty : 1.0, ParseDateText(p.start), offsets);
    if (PeriodEndsBeforeStart(p.start, p.end))
        p.end.clear();
    return p;
}

QString CalcFormulaName(qlonglong calcFormulaId, MemTable &scratch)
{
    OpenQueryToMemTable(scratch, kQueryAll, QStringLiteral("aa_calcformula"), QStringLiteral("top 1 name"),
                        QStringLiteral("calcformulaid asc"), 1, QStringLiteral("calcformulaid=?"), {calcFormulaId});
    if (!scratch.isActive() || scratch.isEmpty())
        return {};
    return scratch.value(0, QStringLiteral("name")).toString();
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
