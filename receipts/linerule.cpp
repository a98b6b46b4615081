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
QString Text(const MemTable &t, const Cols &c, LineField f, CellTextMemo &memo)
{
    return c[f] >= 0 ? t.fieldText(c[f], memo) : t.fieldText(LineFieldNames()[f]);
}
double Number(const MemTable &t, const Cols &c, LineField f)
{
    return c[f] >= 0 ? t.fieldDouble(c[f]) : t.fieldDouble(LineFieldNames()[f]);
}
qlonglong Integer(const MemTable &t, const Cols &c, LineField f)
{
    return c[f] >= 0 ? t.fieldInt(c[f]) : t.fieldInt(LineFieldNames()[f]);
}

// A meter reading: none when the table lacks the field or it is empty.
std::optional<double> Reading(const MemTable &t, const Cols &c, LineField f)
{
    if (c[f] < 0 || t.fieldIsBlank(c[f]))
        return std::nullopt;
    return t.fieldDouble(c[f]);
}

void SetIfPresent(MemTable &t, const Cols &c, int f, double value)
{
    if (c[size_t(f)] >= 0)
        t.setFieldDouble(c[size_t(f)], value);
}

void SetIfPresent(MemTable &t, const Cols &c, int f, const QString &value)
{
    if (c[size_t(f)] >= 0)
        t.setFieldText(c[size_t(f)], value);
}

// The texts the rule reads, kept from line to line: the dates and the
// formula of the lines are mostly the same.
struct LineTexts {
    CellTextMemo startDate, endDate, formula;
};

LineAmountInput InputAt(const MemTable &lines, const Cols &c, LineTexts &texts)
{
    LineAmountInput in;
    in.startDate = Text(lines, c, kStartDate, texts.startDate);
    in.endDate = Text(lines, c, kEndDate, texts.endDate);
    in.startQty = Reading(lines, c, kStartQty);
    in.endQty = Reading(lines, c, kEndQty);
    in.qty = Number(lines, c, kQty);
    in.price = Number(lines, c, kPrice);
    in.chargeFlag = int(Integer(lines, c, kChargeFlag));
    in.cycleFlag = int(Integer(lines, c, kCycleFlag));
    in.dfRate = Number(lines, c, kDfRate);
    in.stepId = Integer(lines, c, kStepId);
    in.formula = Text(lines, c, kFormula, texts.formula);
    return in;
}

void WriteResultAt(MemTable &lines, const Cols &c, const LineAmountResult &r)
{
    SetIfPresent(lines, c, kStartQty, r.startQty);
    SetIfPresent(lines, c, kEndQty, r.endQty);
    SetIfPresent(lines, c, kEndDate, r.endDate);
    SetIfPresent(lines, c, kQty, r.qty);
    SetIfPresent(lines, c, kAmt, r.amt);
    lines.setFieldTexts(c.data() + kFirstDigit, r.digits.data(), kAmountDigitCount);
}

void ApplyAt(MemTable &lines, const LineRuleContext &context, const Cols &c, LineTexts &texts)
{
    const LineAmountInput in = InputAt(lines, c, texts);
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
    WriteResultAt(lines, c, ComputeLineAmount(in, header, offsets, format, plan));
}

} // namespace

LineAmountInput LineAmountInputOf(const MemTable &lines)
{
    FieldPositions fields = LineFields();
    LineTexts texts;
    return InputAt(lines, fields.in(lines), texts);
}

void WriteLineAmountResult(MemTable &lines, const LineAmountResult &r)
{
    FieldPositions fields = LineFields();
    WriteResultAt(lines, fields.in(lines), r);
}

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
