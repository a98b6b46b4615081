/*
 * Tests the formula evaluator, the reader that turns its result into a number, and the character
 * check for charging formulas. A parameterised table maps each formula text to the exact QString
 * that EvaluateFormula returns, whether a number or an error text. Separate tests check that
 * bracket errors read as zero, that FormulaValueOrZero accepts only plain numbers, that deep or
 * long formulas keep exact results, and which characters CheckFormulaCharacters rejects.
 */
#include "charging/formula.h"

#include <gtest/gtest.h>

namespace {

// One table row: the formula and its expected result, both UTF-8 C strings that the test converts
// with QString::fromUtf8 before comparing.
struct FormulaCase
{
    const char *formula;
    const char *result;
};

// Googletest uses this overload to label a failing parameter, so the label shows the formula text
// and not the struct's bytes.
void PrintTo(const FormulaCase &c, std::ostream *os)
{
    *os << c.formula;
}

class EvaluateFormulaTable : public ::testing::TestWithParam<FormulaCase>
{};

TEST_P(EvaluateFormulaTable, Gives)
{
    const FormulaCase c = GetParam();
    // Streaming the formula after the check names the failing row even when two rows expect the
    // same result.
    EXPECT_EQ(EvaluateFormula(QString::fromUtf8(c.formula)), QString::fromUtf8(c.result)) << c.formula;
}

// Results are compared as text, so formatting is pinned too: "1/3" gives 15 decimal places, "2(3)"
// joins the digits into "23" instead of multiplying, and "3/0.0" gets the general error rather
// than the division-by-zero text.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, EvaluateFormulaTable,
    ::testing::Values(
        // precedence and order
        FormulaCase{"1+2*3", "7"}, FormulaCase{"10-2*3+4", "8"}, FormulaCase{"8/4/2", "1"},
        FormulaCase{"1-2-3", "-4"}, FormulaCase{"2*3*4", "24"}, FormulaCase{"100-50/2*3", "25"},
        FormulaCase{"0.1+0.2", "0.3"}, FormulaCase{"1/3", "0.333333333333333"},
        FormulaCase{"1/3*3", "0.999999999999999"}, FormulaCase{"120.5*1.2+30", "174.6"},
        // brackets of the three kinds, nested and mixed
        FormulaCase{"2*(3+4)-5/2", "11.5"}, FormulaCase{"[1+2]*{3-1}", "6"}, FormulaCase{"[1+2)", "3"},
        FormulaCase{"((2+3)*(4-1))/5", "3"}, FormulaCase{"2*{1+[3*(1+1)]}", "14"},
        FormulaCase{"2(3)", "23"}, FormulaCase{"(2)(3)", "23"}, FormulaCase{" 1 + 2 ", "3"},
        // unary minus and plus
        FormulaCase{"-5", "-5"}, FormulaCase{"+5", "5"}, FormulaCase{"-2*3", "-6"}, FormulaCase{"-2*-3", "6"},
        FormulaCase{"4+2*-3", "-2"}, FormulaCase{"1+-2+3", "2"}, FormulaCase{"5--3", "8"},
        FormulaCase{"2*-3*-4", "24"}, FormulaCase{"2*-3*4", "-24"}, FormulaCase{"1+-7*-8", "57"},
        FormulaCase{"10-2*-3", "16"}, FormulaCase{"5--2*-3", "-1"}, FormulaCase{"5--2*3", "11"},
        FormulaCase{"100+3*-2", "94"}, FormulaCase{"3*-2+100", "94"}, FormulaCase{"+7*-8", "-56"},
        FormulaCase{"2-(-3)", "5"}, FormulaCase{"(-2)*3", "-6"}, FormulaCase{"-(2+3)*2", "-10"},
        FormulaCase{"6/-4", "-1.5"}, FormulaCase{"1-6/-4*2", "4"},
        // texts without an operator stay as they are
        FormulaCase{"05", "05"}, FormulaCase{"1.5.5", "1.5.5"}, FormulaCase{"(1+2))", "3)"},
        // tiny and huge partial results stay plain decimals
        FormulaCase{"1/3000000*3000000", "0.999999999999999"}, FormulaCase{"0.000001*0.000001+1", "1.000000000001"},
        FormulaCase{"1/100000000*2", "0.00000002"},
        FormulaCase{"10000000000*10000000000-1", "100000000000000000000"},
        FormulaCase{"99999999999999999999*10/10", "100000000000000000000"},
        // division by zero
        FormulaCase{"3/(1-1)", "公式错误，除数为零，无意义！"}, FormulaCase{"3/0", "公式错误，除数为零，无意义！"},
        FormulaCase{"3/(2-2)", "公式错误，除数为零，无意义！"}, FormulaCase{"3/-0", "公式错误，除数为零，无意义！"},
        FormulaCase{"3/0.0", "公式错误！"}, FormulaCase{"3/00", "公式错误！"},
        // malformed texts
        FormulaCase{"", "公式错误，公式为空！"}, FormulaCase{"   ", "公式错误，公式为空！"},
        FormulaCase{"()", "公式错误，公式为空！"}, FormulaCase{"2*()", "公式错误，公式为空！"},
        FormulaCase{"面积*2", "公式错误，公式含有非法运算符！"}, FormulaCase{"1,5+2", "公式错误，公式含有非法运算符！"},
        FormulaCase{"1e5", "公式错误，公式含有非法运算符！"}, FormulaCase{"2＋3", "公式错误，公式含有非法运算符！"},
        FormulaCase{"1\t+2", "公式错误，公式含有非法运算符！"},
        FormulaCase{"(1+2", "公式错误，没有配对的”)“！"}, FormulaCase{")1+2(", "公式错误，没有配对的”)“！"},
        FormulaCase{"2+3*", "公式错误，首或尾字符是*/运算符！"}, FormulaCase{"*3", "公式错误，首或尾字符是*/运算符！"},
        FormulaCase{"2*3+", "公式错误，尾字符是”+-*/”运算符！"}, FormulaCase{"2*-", "公式错误，尾字符是”+-*/”运算符！"},
        FormulaCase{"2+", "公式错误，尾字符是“+-”运算符！"}, FormulaCase{"2+3+", "公式错误，尾字符是+-运算符！"},
        FormulaCase{"3**4", "公式错误！"}, FormulaCase{"1++2", "公式错误！"}, FormulaCase{"--5", "公式错误！"},
        FormulaCase{"1.5.5+1", "公式错误！"}, FormulaCase{"(1+2))*2", "公式错误！"}, FormulaCase{"-", "公式错误！"},
        FormulaCase{"1-+7*-8", "公式错误！"}, FormulaCase{"1-+7*8", "公式错误！"},
        FormulaCase{"(1+)*2", "公式错误，尾字符是“+-”运算符！"}));

// The error text from a bracket must come back as the whole result, so it can never be read as a
// number.
TEST(EvaluateFormula, BracketErrorIsTheResult)
{
    // The error text of a failing bracket never reads as a number.
    for (const char *f : {"(3/0)+1", "2*(1+)", "[面积]", "((1+2)"}) {
        const QString r = EvaluateFormula(QString::fromUtf8(f));
        EXPECT_TRUE(r.startsWith(QStringLiteral("公式错误"))) << f << " gave " << r.toStdString();
        // Each of these error texts must read as 0.0 rather than as some partial number.
        EXPECT_EQ(FormulaValueOrZero(r), 0.0);
    }
}

// FormulaValueOrZero accepts only a whole numeric text: "05" gives 5, while "3)" and "1.5.5" give
// 0.
TEST(FormulaValueOrZero, ReadsNumbersOnly)
{
    EXPECT_EQ(FormulaValueOrZero(EvaluateFormula(QStringLiteral("120*1.5"))), 180.0);
    EXPECT_EQ(FormulaValueOrZero(QStringLiteral("05")), 5.0);
    EXPECT_EQ(FormulaValueOrZero(QStringLiteral("3)")), 0.0);
    EXPECT_EQ(FormulaValueOrZero(QStringLiteral("1.5.5")), 0.0);
    // The FormulaErrors::Other constant also reads as zero, like every other error text.
    EXPECT_EQ(FormulaValueOrZero(FormulaErrors::Other), 0.0);
}

// Deep nesting and long texts finish and stay exact.
TEST(EvaluateFormula, LongFormulas)
{
    QString nested = QStringLiteral("1");
    // Each pass wraps the text as "(...+1)", so 200 passes around "1" must give 201 and keep the
    // evaluator working at that depth.
    for (int i = 0; i < 200; ++i)
        nested = QStringLiteral("(") + nested + QStringLiteral("+1)");
    EXPECT_EQ(EvaluateFormula(nested), QStringLiteral("201"));

    // Adding 0.1 a thousand times would pick up binary rounding error, but the expected text is
    // exactly "100", so the printed result must hide that error.
    QString sum = QStringLiteral("0");
    for (int i = 0; i < 1000; ++i)
        sum += QStringLiteral("+0.1");
    EXPECT_EQ(EvaluateFormula(sum), QStringLiteral("100"));
}

} // namespace

// An empty QString means every character is allowed; otherwise the message names the first
// offending character.
TEST(CheckFormulaCharacters, AllowsTheVariablesDigitsOperatorsAndBrackets)
{
    // %1 takes the rejected character. "面*积" fails at "面" because only the whole variable names
    // are accepted, not their single characters.
    const QString illegal = QStringLiteral("您输入的收费公式含有非法运算符【%1】，请重新输入！");
    const struct {
        QString formula, answer;
    } cases[] = {
        {QStringLiteral("面积*单价+100"), QString()},
        {QStringLiteral("(面积*单价"), QString()}, // brackets are not counted here
        {QStringLiteral("[单元+楼层]*{数量-1}/2.5"), QString()},
        {QStringLiteral("阶梯金额"), QString()},
        {QStringLiteral("面积×单价"), illegal.arg(QStringLiteral("×"))},
        {QStringLiteral("面积 * 单价"), illegal.arg(QStringLiteral(" "))},
        {QStringLiteral("面积*单价,1"), illegal.arg(QStringLiteral(","))},
        {QStringLiteral("面积*x"), illegal.arg(QStringLiteral("x"))},
        {QStringLiteral("面*积"), illegal.arg(QStringLiteral("面"))},
        {QStringLiteral("面积*🀄+单价"),
         QStringLiteral("您输入的收费公式含有非法字符【") + QChar(0xD83C) + QStringLiteral("】，请重新输入！")},
        {QStringLiteral("x+𠀀"), // the character outside the BMP is found before the letter
         QStringLiteral("您输入的收费公式含有非法字符【") + QChar(0xD840) + QStringLiteral("】，请重新输入！")},
    };
    // For a character outside the BMP, the expected message holds only its first UTF-16 unit, and
    // that character is reported before an earlier ASCII letter.
    for (const auto &c : cases)
        EXPECT_EQ(CheckFormulaCharacters(c.formula), c.answer) << c.formula.toStdString();
}
