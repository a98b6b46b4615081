// The amount computation of a receipt line: end dates, metered quantities,
// step amounts, formula and plain amounts, rounding and digit columns, and
// the factory formulas of a new program folder.
#include "receipts/lineamount.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

LineAmountInput Periodic(int cycle, const char *start, double qty)
{
    LineAmountInput in;
    in.chargeFlag = ChargeKind::Periodic;
    in.cycleFlag = cycle;
    in.startDate = QString::fromLatin1(start);
    in.endDate = QStringLiteral("2000-01-01");
    in.qty = qty;
    in.price = 1;
    return in;
}

LineAmountResult Compute(const LineAmountInput &in, const QList<StepTier> &tiers = {},
                         const LineHeaderTexts &header = {}, int endDays = -1, const QString &unit = {})
{
    return ComputeLineAmount(in, header, PeriodOffsets{endDays, 0}, AmountFormat{2, unit}, tiers);
}

} // namespace

TEST(LineAmount, EndDateOfPeriodicLinesByCycle)
{
    struct Case {
        int cycle;
        const char *start;
        double qty;
        const char *endMinusOne; // autoadd_enddays -1
        const char *endZero;     // autoadd_enddays 0
    };
    const Case cases[] = {
        {1, "2023-01-01", 1, "2023-01-31", "2023-02-01"},  {1, "2023-01-01", 1.5, "2023-02-15", "2023-02-16"},
        {2, "2023-01-01", 1, "2023-03-31", "2023-04-01"},  {3, "2023-03-01", 1, "2024-02-29", "2024-03-01"},
        {0, "2023-01-01", 30, "2023-01-30", "2023-01-31"}, {0, "2023-01-01", 30.5, "2023-01-30", "2023-01-31"},
        // no periods end no period: never an end before the start
        {1, "2023-01-01", 0, "", "2023-01-01"},            {1, "2023-01-01", -1, "", ""},
        {0, "2023-01-01", 0.5, "", "2023-01-01"},          {3, "2023-03-01", -2, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Compute(Periodic(c.cycle, c.start, c.qty), {}, {}, -1).endDate, QString::fromLatin1(c.endMinusOne))
            << c.cycle << " " << c.qty;
        EXPECT_EQ(Compute(Periodic(c.cycle, c.start, c.qty), {}, {}, 0).endDate, QString::fromLatin1(c.endZero))
            << c.cycle << " " << c.qty;
    }
}

TEST(LineAmount, OtherCyclesKindsAndLinesWithoutStartKeepTheirEndDate)
{
    for (int cycle = 4; cycle <= 11; ++cycle)
        EXPECT_EQ(Compute(Periodic(cycle, "2023-01-01", 1)).endDate, QStringLiteral("2000-01-01")) << cycle;
    for (int kind : {ChargeKind::OneOff, ChargeKind::Deposit, ChargeKind::SharedEnergy}) {
        LineAmountInput in = Periodic(1, "2023-01-01", 1);
        in.chargeFlag = kind;
        EXPECT_EQ(Compute(in).endDate, QStringLiteral("2000-01-01")) << kind;
    }
    EXPECT_EQ(Compute(Periodic(1, "", 1)).endDate, QStringLiteral("2000-01-01"));
    // A start that is no date gives no end date: the old one stays.
    EXPECT_EQ(Compute(Periodic(1, "2023-13-45", 1)).endDate, QStringLiteral("2000-01-01"));
}

TEST(LineAmount, MeteredQuantityFromTheReadingsAndTheMultiplier)
{
    LineAmountInput in;
    in.chargeFlag = ChargeKind::Metered;
    in.startQty = 100;
    in.endQty = 150;
    in.dfRate = 2;
    in.qty = 7; // replaced
    in.price = 0.5;
    LineAmountResult r = Compute(in);
    EXPECT_EQ(r.qty, 100);
    EXPECT_EQ(r.amt, 50);

    in.endQty.reset(); // an empty end reading is 0
    r = Compute(in);
    EXPECT_EQ(r.endQty, 0);
    EXPECT_EQ(r.startQty, 100);
    EXPECT_EQ(r.qty, -200);
    EXPECT_EQ(r.amt, -100);

    in.startQty.reset();
    r = Compute(in);
    EXPECT_EQ(r.startQty, 0);
    EXPECT_EQ(r.qty, 0);
}

TEST(LineAmount, StepAmountOverThePlansTiers)
{
    struct Case {
        QList<StepTier> tiers;
        double qty;
        double amount;
    };
    const Case cases[] = {
        {{{0, 100, 1}, {100, 200, 2}}, 150, 200},
        {{{0, 100, 1}, {101, 200, 2}, {201, 300, 3}}, 100.5, 101}, // below the next start: charged at its price
        {{{0, 100, 1}, {100, 200, 2}, {200, 300, 3}}, 350, 600},   // above the last end: not charged
        {{{0, 100, 1}, {100, 200, 2}}, 100, 100},
        {{{0, 100, 1}}, 0, 0},
        {{}, 150, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(StepAmount(c.qty, c.tiers), c.amount) << c.qty;
}

TEST(LineAmount, AStepPlanReachesTheAmountOnlyThroughItsFormula)
{
    const QList<StepTier> tiers{{0, 100, 1}, {100, 200, 2}};
    LineAmountInput in;
    in.chargeFlag = ChargeKind::OneOff;
    in.stepId = 4;
    in.qty = 150;
    in.price = 3;
    LineAmountResult r = Compute(in, tiers);
    EXPECT_EQ(r.stepAmount, 200);
    EXPECT_EQ(r.amt, 450); // qty × price

    in.formula = QStringLiteral("阶梯金额");
    EXPECT_EQ(Compute(in, tiers).amt, 200);
    EXPECT_EQ(Compute(in, {}).amt, 0); // a plan without tiers

    in.stepId = 0; // no plan: the tiers are not walked
    EXPECT_EQ(Compute(in, tiers).amt, 0);
}

TEST(LineAmount, AmountsByFormulaOrQuantityTimesPrice)
{
    struct Case {
        const char *formula;
        const char *area;
        double qty;
        double price;
        double amt;
    };
    const Case cases[] = {
        {"面积*单价", "88.5", 1, 2, 177},
        {"面积*单价+", "88.5", 1, 2, 0},  // rejected by the evaluator
        {"面积*单价", "", 1, 2, 0},        // no area: the formula is malformed
        {"面积*单价", "八十", 1, 2, 0},     // not a number
        {"数量*单价", "", 1000000, 0.000001, 1}, // plain decimals, never an exponent
        {"(面积+楼层)*单元", "80", 1, 1, 249}, // 楼层 3, 单元 3
        {"", "", 3, 2.5, 7.5},
        {"", "", 1, 0.125, 0.13},
        {"", "", 1, -0.125, -0.13},
        {"数量*单价", "", 1, 0.125, 0.13},
    };
    for (const Case &c : cases) {
        LineAmountInput in;
        in.chargeFlag = ChargeKind::OneOff;
        in.formula = QString::fromUtf8(c.formula);
        in.qty = c.qty;
        in.price = c.price;
        const LineHeaderTexts header{QString::fromUtf8(c.area), QStringLiteral("3"), QStringLiteral("3")};
        EXPECT_DOUBLE_EQ(Compute(in, {}, header).amt, c.amt) << c.formula << " " << c.area;
    }
    EXPECT_EQ(SubstituteFormula(QStringLiteral("数量*单价+阶梯金额"), {}, 1e-7, 1e20, 0),
              QStringLiteral("0.0000001*100000000000000000000+0"));
}

TEST(LineAmount, DigitColumnsOfTheRoundedAmount)
{
    LineAmountInput in;
    in.chargeFlag = ChargeKind::OneOff;
    in.qty = 1;
    in.price = 123.454;
    const LineAmountResult r = Compute(in, {}, {}, -1, QStringLiteral("¥"));
    EXPECT_EQ(r.amt, 123.45);
    const QStringList expected{"5", "4", "3", "2", "1", "¥", "", "", "", "", "", "", "", ""};
    for (int p = 0; p < kAmountDigitCount; ++p)
        EXPECT_EQ(r.digits[size_t(p)], expected[p]) << p;
}

TEST(LineAmount, AmountDecimalsFollowTheSetting)
{
    LineAmountInput in;
    in.chargeFlag = ChargeKind::OneOff;
    in.qty = 1;
    in.price = 10.56;
    EXPECT_EQ(ComputeLineAmount(in, {}, {}, AmountFormat{0, {}}, {}).amt, 11);
    EXPECT_EQ(ComputeLineAmount(in, {}, {}, AmountFormat{1, {}}, {}).amt, 10.6);
}

// A new program folder offers three charge formulas; with them an item per
// area paid for three months charges three months, an item by quantity its
// quantity times the price, a step-price item its step amount.
TEST(LineAmount, TheFormulasOfANewProgramFolderChargeWhatTheySay)
{
    QTemporaryDir dir;
    ASSERT_EQ(CreateMissingDatabases(dir.path()).size(), 3);
    QStringList formulas;
    {
        SqlConnection db = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, dir.path()));
        SqlQuery q = db.query(QStringLiteral("select name from aa_calcformula where useflag=0 order by calcformulaid"));
        while (q.next())
            formulas << q.textValue(0);
    }
    ASSERT_EQ(formulas.size(), 3);
    const LineHeaderTexts house{QStringLiteral("88.5"), QStringLiteral("2"), QStringLiteral("3")};

    LineAmountInput perArea = Periodic(1, "2026-01-01", 3); // monthly, three months
    perArea.price = 2;
    perArea.formula = formulas[0];
    const LineAmountResult r = Compute(perArea, {}, house);
    EXPECT_DOUBLE_EQ(r.amt, 88.5 * 2 * 3);
    EXPECT_EQ(r.endDate, QStringLiteral("2026-03-31"));

    LineAmountInput byQuantity = perArea;
    byQuantity.chargeFlag = ChargeKind::OneOff;
    byQuantity.qty = 4;
    byQuantity.price = 12.5;
    byQuantity.formula = formulas[1];
    EXPECT_DOUBLE_EQ(Compute(byQuantity, {}, house).amt, 50);

    LineAmountInput stepped = perArea;
    stepped.chargeFlag = ChargeKind::Metered;
    stepped.startQty = 100;
    stepped.endQty = 130;
    stepped.dfRate = 1;
    stepped.stepId = 1;
    stepped.formula = formulas[2];
    // 20 at 3, the other 10 at 5
    EXPECT_DOUBLE_EQ(Compute(stepped, {{0, 20, 3}, {20, 50, 5}}, house).amt, 110);
}
