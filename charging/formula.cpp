#include "charging/formula.h"

#include "charging/numbertext.h"

#include <cmath>
#include <string>

namespace {

enum class Fault { None, Empty, IllegalCharacter, UnpairedBracket, MulDivAtEdge, MulDivOperandEndsText,
                   DivisionByZero, SignAtEnd, SumOperandEndsText, Other };

const QString &FaultText(Fault f)
{
    switch (f) {
    case Fault::Empty: return FormulaErrors::Empty;
    case Fault::IllegalCharacter: return FormulaErrors::IllegalCharacter;
    case Fault::UnpairedBracket: return FormulaErrors::UnpairedBracket;
    case Fault::MulDivAtEdge: return FormulaErrors::MulDivAtEdge;
    case Fault::MulDivOperandEndsText: return FormulaErrors::MulDivOperandEndsText;
    case Fault::DivisionByZero: return FormulaErrors::DivisionByZero;
    case Fault::SignAtEnd: return FormulaErrors::SignAtEnd;
    case Fault::SumOperandEndsText: return FormulaErrors::SumOperandEndsText;
    case Fault::None:
    case Fault::Other: break;
    }
    return FormulaErrors::Other;
}

bool IsSign(char c)
{
    return c == '+' || c == '-';
}

bool Read(const std::string &s, size_t from, size_t to, double *value)
{
    return ReadNumberText(std::string_view(s).substr(from, to - from), value);
}

// The end (exclusive) of the operand that starts at `from`: the next of
// `stops` or the end of the text. Fails with `endFault` when that stopping
// operator is the last character.
Fault OperandEnd(const std::string &s, size_t from, const char *stops, Fault endFault, size_t *end)
{
    const size_t next = s.find_first_of(stops, from);
    if (next != std::string::npos && next == s.size() - 1)
        return endFault;
    *end = next == std::string::npos ? s.size() : next;
    return Fault::None;
}

// The right operand of the operator at b. A "-" right after the operator is
// removed and negates this operand (`negate`), and the operand is found again.
Fault RightOperand(std::string &s, size_t b, const char *stops, Fault endFault, size_t *end, bool *negate)
{
    *negate = false;
    if (Fault f = OperandEnd(s, b + 1, stops, endFault, end); f != Fault::None)
        return f;
    if (s[b + 1] != '-')
        return Fault::None;
    s.erase(b + 1, 1);
    *negate = true;
    return OperandEnd(s, b + 1, stops, endFault, end);
}

// Products and quotients, the first "*" or "/" each time. The left operand
// runs back to the nearest sign, so it is unsigned; the sign in front of it
// belongs to its term. A negative product is written back by turning that
// sign round, so that the text keeps the value of the arithmetic expression.
Fault ReduceProducts(std::string &s)
{
    for (;;) {
        const size_t b = s.find_first_of("*/");
        if (b == std::string::npos)
            return Fault::None;
        if (b == 0 || b == s.size() - 1)
            return Fault::MulDivAtEdge;
        const size_t sign = s.find_last_of("+-", b - 1);
        const size_t ls = sign == std::string::npos ? 0 : sign + 1;

        size_t re = 0;
        bool negate = false;
        if (Fault f = RightOperand(s, b, "+-*/", Fault::MulDivOperandEndsText, &re, &negate); f != Fault::None)
            return f;
        const bool divide = s[b] == '/';
        if (divide && re - b - 1 == 1 && s[b + 1] == '0')
            return Fault::DivisionByZero;
        double l = 0, r = 0;
        if (!Read(s, ls, b, &l) || !Read(s, b + 1, re, &r))
            return Fault::Other;
        if (divide && r == 0)
            return Fault::Other;
        double v = divide ? l / r : l * r;
        if (negate)
            v = -v;
        if (!std::isfinite(v))
            return Fault::Other;

        const std::string magnitude = GeneralNumberTextAscii(std::fabs(v));
        size_t from = ls;
        std::string put;
        if (!(v < 0)) {
            put = magnitude;
        } else if (ls == 0) {
            put = "-" + magnitude;
        } else {
            const bool signAfterSign = ls >= 2 && IsSign(s[ls - 2]);
            if (s[ls - 1] == '+') {
                // "a+x" -> "a-x"; after another sign ("a-+x") the text is left
                // as malformed as it was.
                from = signAfterSign ? ls : ls - 1;
                put = "-" + magnitude;
            } else {
                // A leading minus or one after another sign is dropped; a
                // binary minus becomes a plus.
                from = ls - 1;
                put = (ls == 1 || signAfterSign) ? magnitude : "+" + magnitude;
            }
        }
        s.replace(from, re - from, put);
    }
}

// Sums and differences from the left; a sign at the first character belongs
// to the first number.
Fault ReduceSums(std::string &s)
{
    while (s.find_first_of("+-") != std::string::npos) {
        const size_t b = s.find_first_of("+-", 1);
        if (b == std::string::npos) {
            double v = 0;
            if (!Read(s, 0, s.size(), &v))
                return Fault::Other;
            s = GeneralNumberTextAscii(v);
            return Fault::None;
        }
        if (b == s.size() - 1)
            return Fault::SignAtEnd;
        size_t re = 0;
        bool negate = false;
        if (Fault f = RightOperand(s, b, "+-", Fault::SumOperandEndsText, &re, &negate); f != Fault::None)
            return f;
        double l = 0, r = 0;
        if (!Read(s, 0, b, &l) || !Read(s, b + 1, re, &r))
            return Fault::Other;
        if (negate)
            r = -r;
        const double v = s[b] == '+' ? l + r : l - r;
        if (!std::isfinite(v))
            return Fault::Other;
        s.replace(0, re, GeneralNumberTextAscii(v));
    }
    return Fault::None;
}

// Evaluates a text of digits, ".", "+-*/" and round brackets in place.
Fault Evaluate(std::string &s)
{
    if (s.empty())
        return Fault::Empty;
    for (size_t open = s.rfind('('); open != std::string::npos; open = s.rfind('(')) {
        const size_t close = s.find(')', open + 1);
        if (close == std::string::npos)
            return Fault::UnpairedBracket;
        std::string inner = s.substr(open + 1, close - open - 1);
        if (Fault f = Evaluate(inner); f != Fault::None)
            return f;
        s.replace(open, close - open + 1, inner);
    }
    if (Fault f = ReduceProducts(s); f != Fault::None)
        return f;
    return ReduceSums(s);
}

} // namespace

QString EvaluateFormula(const QString &formula)
{
    std::string s;
    s.reserve(static_cast<size_t>(formula.size()));
    for (QChar qc : formula) {
        const char16_t c = qc.unicode();
        if (c == u' ')
            continue;
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'*' || c == u'/'
            || c == u'(' || c == u')')
            s.push_back(static_cast<char>(c));
        else if (c == u'[' || c == u'{')
            s.push_back('(');
        else if (c == u']' || c == u'}')
            s.push_back(')');
        else
            s.push_back('\0'); // marks an illegal character; reported after the emptiness check
    }
    if (s.empty())
        return FormulaErrors::Empty;
    if (s.find('\0') != std::string::npos)
        return FormulaErrors::IllegalCharacter;
    if (Fault f = Evaluate(s); f != Fault::None)
        return FaultText(f);
    return QString::fromLatin1(s);
}

double FormulaValueOrZero(const QString &result)
{
    double v = 0;
    return ReadNumberText(result, &v) ? v : 0.0;
}

QString CheckFormulaCharacters(const QString &formula)
{
    QString text = formula;
    for (const QString &name : kFormulaVariableNames)
        text.replace(name, QStringLiteral("0.1"));
    for (const QChar c : std::as_const(text)) {
        if (c.isSurrogate())
            return QStringLiteral("您输入的收费公式含有非法字符【") + c + QStringLiteral("】，请重新输入！");
    }
    static const QString allowed = QStringLiteral("0123456789()*+-./[]{}");
    for (const QChar c : std::as_const(text)) {
        if (!allowed.contains(c))
            return QStringLiteral("您输入的收费公式含有非法运算符【") + c + QStringLiteral("】，请重新输入！");
    }
    return QString();
}
