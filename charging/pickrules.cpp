#include "charging/pickrules.h"

#include "charging/period.h"
#include "core/db/dataaccess.h"
#include "core/settings/systemsettings.h"
#include "charging/numbertext.h"
#include "core/util/datetext.h"

const QString kHouseChargeItemsFrom = QStringLiteral(
    "((aa_housechargeitem a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) "
    "left join aa_calcformula c on b.calcformulaid=c.calcformulaid)");
const QString kHouseChargeItemsColumns = QStringLiteral(
    "a.startdate as hc_startdate,a.enddate as hc_enddate,a.endqty as hc_endqty,a.qty as hc_qty,"
    "a.price as hc_price,b.*,c.name as by_calcformula");

namespace {

// Reads a row's cells by name; empty numbers as 0.
class RowReader {
public:
    RowReader(const MemTable &table, int row) : table_(table), row_(row) {}
    QVariant value(const char *field) const { return table_.value(row_, QString::fromLatin1(field)); }
    QString text(const char *field) const { return value(field).toString(); }
    double number(const char *field) const { return value(field).toDouble(); }

private:
    const MemTable &table_;
    int row_;
};

// The fields every picked line takes from the charge item itself.
void AppendItemFields(LineValues &line, const RowReader &r)
{
    line.append({QStringLiteral("by_stepid"), r.number("stepid")});
    line.append({QStringLiteral("by_gtflag"), r.number("gtflag")});
    line.append({QStringLiteral("by_gtrate"), r.number("gtrate")});
    line.append({QStringLiteral("by_dfrate"), r.number("dfrate")});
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
    const RowReader r(items, row);
    const QString paidUpTo = r.text("hc_enddate");
    QString start;
    if (!paidUpTo.isEmpty())
        start = CalcPeriodEndDate(-1, 0, ParseDateText(paidUpTo), offsets);
    else
        start = r.text("hc_startdate");

    LineValues line = {
        {QStringLiteral("chargeitemid"), r.value("chargeitemid")},
        {QStringLiteral("by_chargeitemno"), r.text("tablecode")},
        {QStringLiteral("by_chargeitemname"), r.text("name")},
        {QStringLiteral("d_remark"), r.text("remark")},
        {QStringLiteral("by_chargeflag"), r.number("chargeflag")},
        {QStringLiteral("by_cycleflag"), r.number("cycleflag")},
        {QStringLiteral("startdate"), start},
        {QStringLiteral("enddate"), paidUpTo},
        {QStringLiteral("startqty"), r.number("hc_endqty")},
        {QStringLiteral("endqty"), r.number("hc_endqty")},
        {QStringLiteral("qty"), r.number("hc_qty")},
        {QStringLiteral("price"), r.number("hc_price")},
    };
    AppendItemFields(line, r);
    line.append({QStringLiteral("by_calcformula"), r.text("by_calcformula")});
    return line;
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
    for (int row = 0; row < items.rowCount(); ++row) {
        const QVariant item = items.value(row, key);
        const int found = lines.findRow({key}, {item}, true);
        if (found >= 0) {
            lines.setRecNo(found);
            lines.edit();
            const double more = items.value(row, QStringLiteral("hc_qty")).toDouble();
            lines.setFieldValue(QStringLiteral("qty"), lines.fieldDouble(QStringLiteral("qty")) + more);
        } else {
            lines.append();
            WriteLineValues(lines, CarriedForwardLine(items, row, offsets));
        }
        PostOrCancel(lines);
    }
}

LineValues ChargeItemLine(const MemTable &items, int row, const QString &formulaName, const QDate &today)
{
    const RowReader r(items, row);
    LineValues line = {
        {QStringLiteral("chargeitemid"), r.value("chargeitemid")},
        {QStringLiteral("by_chargeitemno"), r.text("tablecode")},
        {QStringLiteral("by_chargeitemname"), r.text("name")},
        {QStringLiteral("by_chargeflag"), r.number("chargeflag")},
        {QStringLiteral("by_cycleflag"), r.number("cycleflag")},
    };
    if (r.value("chargeflag").toInt() == 0)
        line.append({QStringLiteral("startdate"), DateText(today)});
    line.append({QStringLiteral("startqty"), 0.0});
    line.append({QStringLiteral("endqty"), 0.0});
    line.append({QStringLiteral("qty"), 1.0});
    line.append({QStringLiteral("price"), r.number("price")});
    AppendItemFields(line, r);
    line.append({QStringLiteral("by_calcformula"), formulaName});
    return line;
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
