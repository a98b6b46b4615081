#include "receipts/linerule.h"

#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "receipts/amountdigits.h"

namespace {

// The fields the rule reads and writes, by their place in LineFieldNames().
enum LineField {
    kStartDate,
    kEndDate,
    kStartQty,
    kEndQty,
    kQty,
    kPrice,
    kChargeFlag,
    kCycleFlag,
    kDfRate,
    kStepId,
    kFormula,
    kAmt,
    kFirstDigit, // the fourteen amount digit columns follow
};

const std::vector<QStringView> &LineFieldNames()
{
    static const std::vector<QStringView> names = [] {
        std::vector<QStringView> n = {u"startdate", u"enddate",       u"startqty",  u"endqty",
                                      u"qty",       u"price",         u"by_chargeflag", u"by_cycleflag",
                                      u"by_dfrate", u"by_stepid",     u"by_calcformula", u"amt"};
        for (const QString &digit : AmountDigitColumns())
            n.push_back(digit);
        return n;
    }();
    return names;
}

FieldPositions LineFields() { return FieldPositions(LineFieldNames()); }

// Reads of a field that must be there (a missing one throws, naming it).
using Cols = std::vector<int>;
using Row = MemTable::CurrentRow;
QString Text(MemTable &t, Row &row, const Cols &c, LineField f, CellTextMemo &memo)
{
    return c[f] >= 0 ? row.text(c[f], memo) : t.fieldText(LineFieldNames()[f]);
}
double Number(MemTable &t, Row &row, const Cols &c, LineField f)
{
    return c[f] >= 0 ? row.number(c[f]) : t.fieldDouble(LineFieldNames()[f]);
}
qlonglong Integer(MemTable &t, Row &row, const Cols &c, LineField f)
{
    return c[f] >= 0 ? row.integer(c[f]) : t.fieldInt(LineFieldNames()[f]);
}

// A meter reading: none when the table lacks the field or it is empty.
std::optional<double> Reading(Row &row, const Cols &c, LineField f)
{
    if (c[f] < 0 || row.isBlank(c[f]))
        return std::nullopt;
    return row.number(c[f]);
}

// The texts the rule reads, kept from line to line: the dates and the
// formula of the lines are mostly the same.
struct LineTexts {
    CellTextMemo startDate, endDate, formula;
};

LineAmountInput InputAt(MemTable &lines, Row &row, const Cols &c, LineTexts &texts)
{
    LineAmountInput in;
    in.startDate = Text(lines, row, c, kStartDate, texts.startDate);
    in.endDate = Text(lines, row, c, kEndDate, texts.endDate);
    in.startQty = Reading(row, c, kStartQty);
    in.endQty = Reading(row, c, kEndQty);
    in.qty = Number(lines, row, c, kQty);
    in.price = Number(lines, row, c, kPrice);
    in.chargeFlag = int(Integer(lines, row, c, kChargeFlag));
    in.cycleFlag = int(Integer(lines, row, c, kCycleFlag));
    in.dfRate = Number(lines, row, c, kDfRate);
    in.stepId = Integer(lines, row, c, kStepId);
    in.formula = Text(lines, row, c, kFormula, texts.formula);
    return in;
}

void WriteResultAt(Row &row, const Cols &c, const LineAmountInput &in, const LineAmountResult &r)
{
    for (const auto &[f, value] : {std::pair{kStartQty, r.startQty}, std::pair{kEndQty, r.endQty}, std::pair{kQty, r.qty},
                                   std::pair{kAmt, r.amt}})
        if (c[f] >= 0)
            row.setDouble(c[f], value);
    // (a line's end date mostly stands as it was read: nothing to write)
    if (c[kEndDate] >= 0 && (r.endDate.isEmpty() || r.endDate != in.endDate))
        row.setText(c[kEndDate], r.endDate);
    for (int d = 0; d < kAmountDigitCount; ++d)
        if (const int col = c[size_t(kFirstDigit + d)]; col >= 0)
            row.setText(col, r.digits[size_t(d)]);
}

void ApplyAt(MemTable &lines, const LineRuleContext &context, const Cols &c, LineTexts &texts)
{
    Row row = lines.currentRow();
    const LineAmountInput in = InputAt(lines, row, c, texts);
    const QList<StepTier> plan = in.stepId > 0 ? ReadStepTiers(in.stepId) : QList<StepTier>();
    const LineHeaderTexts header = context.header ? context.header() : LineHeaderTexts();
    PeriodOffsets offsets;
    if (context.offsets) {
        offsets = context.offsets();
    } else {
        const SystemSettings s = CurrentSettings();
        offsets = PeriodOffsets{s.autoAddEndDays, s.autoAddStartDays};
    }
    const AmountFormat format = context.format ? context.format() : CurrentAmountFormat();
    WriteResultAt(row, c, in, ComputeLineAmount(in, header, offsets, format, plan));
}

} // namespace

QList<StepTier> ReadStepTiers(qint64 stepId)
{
    static const QString kTiers =
        QStringLiteral("select startqty,endqty,price from aa_stepitem where stepid=? order by startqty asc");
    QList<StepTier> out;
    try {
        SqlConnection conn(gDbConnDefName);
        SqlQuery q = conn.query(kTiers, {stepId});
        while (q.next())
            out.append({q.doubleValue(0), q.doubleValue(1), q.doubleValue(2)});
    } catch (const std::exception &e) {
        LogFailedSelect(e, kTiers);
        out.clear();
    }
    return out;
}

void ApplyLineAmountRule(MemTable &lines, const LineRuleContext &context)
{
    FieldPositions fields = LineFields();
    LineTexts texts;
    ApplyAt(lines, context, fields.in(lines), texts);
}

void InstallLineAmountRule(MemTable &lines, LineRuleContext context)
{
    // the fields are looked up by name once, and again only when the table's fields change
    lines.setBeforePost([context = std::move(context), fields = LineFields(), texts = LineTexts()](MemTable &t) mutable {
        ApplyAt(t, context, fields.in(t), texts);
    });
}
