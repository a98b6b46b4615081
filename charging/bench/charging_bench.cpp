/*
 * Times four charging routines with Google Benchmark: formula evaluation, capital numerals, digit
 * columns and rounding, each on fixed input.
 */
#include "charging/capitals.h"
#include "charging/formula.h"
#include "charging/rounding.h"

#include <benchmark/benchmark.h>

// A typical charge formula after the variables were replaced: area times
// unit price plus a share, less a discount.
static void BM_EvaluateFormula(benchmark::State &state)
{
    const QString formula = QStringLiteral("(120.56*1.85+35)*[1-0.05]+{3*-2.5}/2");
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateFormula(formula));
}
BENCHMARK(BM_EvaluateFormula);

static void BM_AmountToChineseCapitals(benchmark::State &state)
{
    // Cycles through amounts with a minus sign, a zero integer part, zeros inside and across
    // four-digit groups, and jiao and fen digits.
    const double amounts[] = {1234567.89, 105.07, 0.5, 100010000, -12.5, 88.8};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AmountToChineseCapitals(amounts[i]));
        i = (i + 1) % std::size(amounts);
    }
}
BENCHMARK(BM_AmountToChineseCapitals);

static void BM_DigitColumnsOfAnAmount(benchmark::State &state)
{
    AmountFormat fmt;
    fmt.amtUnit = QStringLiteral("¥");
    for (auto _ : state)
        for (int p = 0; p <= 13; ++p)
            benchmark::DoNotOptimize(AmountDigitAt(p, 1234567.89, fmt));
}
BENCHMARK(BM_DigitColumnsOfAnAmount);

static void BM_RoundAmountText(benchmark::State &state)
{
    AmountFormat fmt;
    fmt.pointAmt = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(RoundAmountText(2.675, fmt));
}
BENCHMARK(BM_RoundAmountText);

BENCHMARK_MAIN();
