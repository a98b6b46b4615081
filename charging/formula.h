#pragma once
#include <QString>
#include <QStringList>

// The six variable names of a charge formula, in the order a receipt line
// replaces them by its numbers.
inline const QStringList kFormulaVariableNames = {QStringLiteral("面积"), QStringLiteral("单元"),
                                                  QStringLiteral("楼层"), QStringLiteral("数量"),
                                                  QStringLiteral("单价"), QStringLiteral("阶梯金额")};

// The character check of a typed formula (the formula editor's 确定): each
// variable name stands for a number, and what is left may hold only the
// digits and ( ) * + - . / [ ] { }. Answers "" when the text passes, else
// the message: a character outside the Basic Multilingual Plane gives
// "您输入的收费公式含有非法字符【<its first UTF-16 unit>】，请重新输入！", any other
// character "您输入的收费公式含有非法运算符【<it>】，请重新输入！" (the first one
// found). The text is not computed: unbalanced brackets pass here and give
// 0 only when a receipt line computes them (EvaluateFormula).
QString CheckFormulaCharacters(const QString &formula);

// Evaluates a charge formula whose variables the caller has already replaced
// by numbers. Our own arithmetic on the text: brackets innermost first, then
// products and quotients from the left, then sums and differences from the
// left, each partial result written back as its general number text (15
// significant digits, never in exponent form). "[" "{" and "]" "}" count as
// round brackets.
//
// Returns the value as a number text, the formula's own text when it holds no
// operator ("05" stays "05"), or one of the error texts below, all beginning
// with "公式错误". When a bracket's content fails, its error text is the
// result. Nothing is raised.
QString EvaluateFormula(const QString &formula);

// The answer of EvaluateFormula read as a number, or 0 when it is not one (an
// error text or a leftover text): what receipt lines take as their amount.
double FormulaValueOrZero(const QString &result);

// The error texts, exactly as returned.
namespace FormulaErrors {
inline const QString Empty = QStringLiteral("公式错误，公式为空！");
inline const QString IllegalCharacter = QStringLiteral("公式错误，公式含有非法运算符！");
inline const QString UnpairedBracket = QStringLiteral("公式错误，没有配对的”)“！");
inline const QString MulDivAtEdge = QStringLiteral("公式错误，首或尾字符是*/运算符！");
inline const QString MulDivOperandEndsText = QStringLiteral("公式错误，尾字符是”+-*/”运算符！");
inline const QString DivisionByZero = QStringLiteral("公式错误，除数为零，无意义！");
inline const QString SignAtEnd = QStringLiteral("公式错误，尾字符是“+-”运算符！");
inline const QString SumOperandEndsText = QStringLiteral("公式错误，尾字符是+-运算符！");
inline const QString Other = QStringLiteral("公式错误！");
} // namespace FormulaErrors
