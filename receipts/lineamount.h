#pragma once
#include "charging/amountformat.h"
#include "receipts/amountdigits.h"

#include <QList>
#include <QString>

#include <optional>

// The amount computation of one receipt line: what every post of a line
// turns its inputs into (empty readings, the end date of a periodic line,
// the quantity of a metered line, the step amount, the amount by formula or
// quantity × price, rounded, and its digit columns). A pure function: the
// caller gathers the inputs (the receipt entry's line table and header, or
// the receipt import's row and house) and writes the results back. It never
// refuses: a formula the evaluator rejects, or a value that does not
// convert, gives the amount 0.

// Charge kinds (aa_chargeitem.chargeflag).
namespace ChargeKind {
inline constexpr int Periodic = 0;    // 周期性收费
inline constexpr int Metered = 1;     // 计量性收费
inline constexpr int OneOff = 2;      // 一次性收费
inline constexpr int Deposit = 3;     // 预收押金类
inline constexpr int SharedEnergy = 4; // 公摊能耗类
} // namespace ChargeKind

// One tier of a step-price plan (aa_stepitem), in ascending startqty.
struct StepTier {
    double startQty = 0;
    double endQty = 0;
    double price = 0;
};

// The step amount of a quantity over the plan's tiers: each tier charges its
// price for the part of the quantity it covers, from where the tier before
// it ended; a quantity below a tier's start ends the walk there, and a
// quantity above the last tier's end is charged only up to that end.
// 0 without tiers.
double StepAmount(double qty, const QList<StepTier> &tiers);

// The line's inputs (columns of the receipt line view).
struct LineAmountInput {
    QString startDate;                  // "yyyy-mm-dd" or empty
    QString endDate;                    // kept unless computed
    std::optional<double> startQty;     // empty reading: nullopt
    std::optional<double> endQty;
    double qty = 0;
    double price = 0;
    int chargeFlag = 0;                 // by_chargeflag
    int cycleFlag = 0;                  // by_cycleflag: 0 天, 1 月, 2 季, 3 年, 4-11 others
    double dfRate = 0;                  // by_dfrate, the meter multiplier
    qint64 stepId = 0;                  // by_stepid; 0 or less: no plan
    QString formula;                    // by_calcformula; empty: qty × price
};

// The house's texts a formula may name, as the receipt header shows them.
struct LineHeaderTexts {
    QString area;   // 面积
    QString units;  // 单元
    QString floors; // 楼层
};

struct LineAmountResult {
    double startQty = 0;
    double endQty = 0;
    QString endDate;
    double qty = 0;
    double stepAmount = 0;
    double amt = 0;
    AmountDigitRow digits;
};

// The formula with its variables replaced, in this order: 面积, 单元, 楼层 by
// the header texts as they stand, 数量, 单价 and 阶梯金额 by their general
// number texts (plain decimal, never an exponent).
QString SubstituteFormula(const QString &formula, const LineHeaderTexts &header, double qty, double price,
                          double stepAmount);

// The whole computation. `tiers` are the tiers of input.stepId (used only
// when it is above 0). A periodic line of a calendar cycle (天, 月, 季, 年)
// with a start date ends where its quantity of periods ends (CycleEndDate);
// a quantity that would end it before its start (0 or less) leaves it
// without an end date, so no line computed here ends before it starts.
LineAmountResult ComputeLineAmount(const LineAmountInput &input, const LineHeaderTexts &header,
                                   const PeriodOffsets &offsets, const AmountFormat &fmt,
                                   const QList<StepTier> &tiers);
