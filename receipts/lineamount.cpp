/*
 * Turns one receipt line's inputs into its results. Empty readings become 0, and a periodic line
 * with a start date gets its end date from CycleEndDate. A metered line's quantity comes from its
 * readings times the meter multiplier, and a positive step plan gives the step amount. The amount
 * comes from the substituted formula, or from qty × price, and is rounded through its text before
 * its digit columns are taken.
 */
#include "receipts/lineamount.h"

#include "charging/formula.h"
#include "charging/numbertext.h"
#include "charging/period.h"
#include "charging/rounding.h"
#include "core/util/datetext.h"

namespace {

// An amount rounded to the amount decimals, read back from its text as the
// stored value is; 0 when the text is no number.
double RoundedAmount(double value, const AmountFormat &fmt)
{
    double out = 0;
    return ReadNumberText(RoundAmountText(value, fmt), &out) ? out : 0.0;
}

} // namespace

// prev holds the end of the tier before. For tiers 0–10 at 2 and 10–20 at 3, a quantity of 15 adds
// 10×2 = 20, then stops in the second tier with (15−10)×3 = 15, giving 35. A quantity of 25 passes
// both tiers for 20+30 = 50 and the loop just ends.
double StepAmount(double qty, const QList<StepTier> &tiers)
{
    double amount = 0;
    double prev = 0;
    for (const StepTier &t : tiers) {
        // The walk stops in the first tier whose end reaches the quantity, or whose start lies
        // above it. That tier is charged from prev, not from its own start.
        if (qty < t.startQty || qty <= t.endQty) {
            amount += (qty - prev) * t.price;
            break;
        }
        amount += (t.endQty - prev) * t.price;
        prev = t.endQty;
    }
    return amount;
}

QString SubstituteFormula(const QString &formula, const LineHeaderTexts &header, double qty, double price,
                          double stepAmount)
{
    QString text = formula;
    // Each replace acts on every occurrence. The header texts go in as they stand, with no number
    // formatting.
    text.replace(QStringLiteral("面积"), header.area);
    text.replace(QStringLiteral("单元"), header.units);
    text.replace(QStringLiteral("楼层"), header.floors);
    text.replace(QStringLiteral("数量"), GeneralNumberText(qty));
    text.replace(QStringLiteral("单价"), GeneralNumberText(price));
    text.replace(QStringLiteral("阶梯金额"), GeneralNumberText(stepAmount));
    return text;
}

LineAmountResult ComputeLineAmount(const LineAmountInput &in, const LineHeaderTexts &header,
                                   const PeriodOffsets &offsets, const AmountFormat &fmt,
                                   const QList<StepTier> &tiers)
{
    LineAmountResult r;
    // An empty reading counts as 0 here, so a metered line missing its start reading is charged
    // from 0.
    r.startQty = in.startQty.value_or(0.0);
    r.endQty = in.endQty.value_or(0.0);
    r.endDate = in.endDate;
    r.qty = in.qty;

    // Only a periodic line with a start date gets a computed end date. Any other line keeps the
    // end date it came with.
    if (in.chargeFlag == ChargeKind::Periodic && !in.startDate.isEmpty()) {
        const QString end = CycleEndDate(in.cycleFlag, in.qty, ParseDateText(in.startDate), offsets);
        // no periods (a quantity of 0 or less) cover no period: no end
        // rather than one before the start
        if (PeriodEndsBeforeStart(in.startDate, end))
            r.endDate.clear();
        else if (!end.isEmpty())
            r.endDate = end;
    }
    // Readings 100 to 130 with a multiplier of 2 give a quantity of 60, replacing the entered one.
    if (in.chargeFlag == ChargeKind::Metered)
        r.qty = (r.endQty - r.startQty) * in.dfRate;
    // With no plan, stepAmount stays at its default 0, and that is what 阶梯金额 becomes in a formula.
    if (in.stepId > 0)
        r.stepAmount = StepAmount(r.qty, tiers);

    if (!in.formula.isEmpty()) {
        const QString result = EvaluateFormula(SubstituteFormula(in.formula, header, r.qty, in.price, r.stepAmount));
        double value = 0;
        // An evaluator result that does not read as a number gives the amount 0 rather than an
        // error.
        r.amt = ReadNumberText(result, &value) ? RoundedAmount(value, fmt) : 0.0;
    } else {
        r.amt = RoundedAmount(r.qty * in.price, fmt);
    }
    r.digits = AmountDigitsOf(r.amt, fmt);
    return r;
}
