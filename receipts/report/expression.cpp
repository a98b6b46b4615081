/*
 * Parses report expressions (numbers, quoted strings, dataset field references, function calls,
 * variables, unary minus, arithmetic and comparisons) into immutable Expr trees shared through
 * ExprPtr, and evaluates them against an EvalContext. Template text is cut into bracketed spans by
 * scanExpressions, and compileText turns each closed span into an expression part of a
 * CompiledText; evaluateText later renders those parts with formatValue. tokenizeExpression lexes
 * the same syntax through the same helpers, but it never fails and it marks unterminated tokens,
 * so it can handle unfinished input. Evaluation never throws: unknown names, non-numeric operands
 * and division by zero yield a null Value and, when ctx.warnings is set, a warning.
 */
#include "receipts/report/expression.h"

#include "core/util/datetext.h"
#include "core/util/formatfloat.h"
#include "receipts/report/valuetext.h"

#include <QDate>
#include <cmath>

namespace report {

// One node type for every kind, and the kind decides which members are read: Number uses number;
// String, Variable and Call use text; Field uses text for the dataset and field for the name;
// Negate has one arg; Binary has two args and op; Call holds its arguments in args.
struct Expr {
    enum Kind { Number, String, Field, Call, Variable, Negate, Binary } kind = Number;
    double number = 0;
    QString text;      // string literal, dataset name, function or variable name
    QString field;     // Field: field name
    QString op;        // Binary
    QList<ExprPtr> args;
};

namespace {

// The lexical rules the parser and the tokenizer share.
bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// '#' may follow the first character but cannot begin a name, so "Page#" and "Line#" lex as single
// identifiers.
bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#'); }

// Returns pos unchanged when no identifier starts there, so callers detect "no name" by an end
// equal to the start.
qsizetype identEnd(const QString &s, qsizetype pos)
{
    if (pos < s.size() && identStart(s[pos]))
        while (pos < s.size() && identChar(s[pos]))
            ++pos;
    return pos;
}

qsizetype spaceEnd(const QString &s, qsizetype pos)
{
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
    return pos;
}

// A leading point counts only before a digit: ".5" starts a number, a lone "." does not.
bool numberStart(const QString &s, qsizetype pos)
{
    return pos < s.size()
           && (s[pos].isDigit() || (s[pos] == QLatin1Char('.') && pos + 1 < s.size() && s[pos + 1].isDigit()));
}

// The end of the number at `pos`: digits and points, then an exponent when
// digits follow its "e".
qsizetype numberEnd(const QString &s, qsizetype pos)
{
    while (pos < s.size() && (s[pos].isDigit() || s[pos] == QLatin1Char('.')))
        ++pos;
    // In "2e" or "2e+" no digit follows, so the end stays after "2" and the "e" is lexed next as
    // the start of an identifier.
    if (pos < s.size() && (s[pos] == QLatin1Char('e') || s[pos] == QLatin1Char('E'))) {
        qsizetype p = pos + 1;
        if (p < s.size() && (s[p] == QLatin1Char('+') || s[p] == QLatin1Char('-')))
            ++p;
        if (p < s.size() && s[p].isDigit()) {
            pos = p;
            while (pos < s.size() && s[pos].isDigit())
                ++pos;
        }
    }
    return pos;
}

// The end of the quoted string whose opening quote is at `pos`, past its
// closing quote ('' stands for one quote inside); -1 when it is not closed.
// `content` gets the text it stands for.
qsizetype quotedStringEnd(const QString &s, qsizetype pos, QString *content)
{
    // Precondition: s[pos] is the opening quote, either ' or ". For 'it''s' the content is it's
    // and the end lies just past the last quote.
    const QChar quote = s[pos++];
    for (;;) {
        if (pos >= s.size())
            return -1;
        if (s[pos] == quote) {
            if (pos + 1 < s.size() && s[pos + 1] == quote) {
                if (content)
                    content->append(quote);
                pos += 2;
                continue;
            }
            return pos + 1;
        }
        if (content)
            content->append(s[pos]);
        ++pos;
    }
}

// Recursive descent over a borrowed string. From lowest to highest precedence: a single
// comparison, then + and -, then * and /, then unary minus, then primaries. Failures return null
// up the call chain, and err keeps the message of the first failure.
class Parser {
public:
    explicit Parser(const QString &src) : s(src) {}

    // After a complete expression only spaces may remain, so "1 2" reports the leftover "2" as
    // extra content. error is written only on failure.
    ExprPtr parseAll(QString *error)
    {
        ExprPtr e = expr(0);
        skipSpace();
        if (e && pos < s.size())
            fail(QStringLiteral("多余的内容“%1”").arg(s.mid(pos, 20)));
        if (!err.isEmpty()) {
            *error = err;
            return nullptr;
        }
        return e;
    }

private:
    // A reference: the source string must outlive the parser, which parseExpression ensures by
    // keeping the parser local.
    const QString &s;
    qsizetype pos = 0;
    QString err;

    // Only the first message is kept, so a deeper failure is not overwritten when outer levels
    // fail in turn as the null propagates.
    void fail(const QString &m)
    {
        if (err.isEmpty())
            err = m;
    }
    void skipSpace()
    {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
    }
    // Matches the literal text at the position without checking what follows it, so "<" would also
    // match the start of "<=". For that reason expr tries the two-character operators first.
    bool eat(QLatin1String tok)
    {
        skipSpace();
        if (s.mid(pos, tok.size()) == tok) {
            pos += tok.size();
            return true;
        }
        return false;
    }
    QString ident()
    {
        skipSpace();
        const qsizetype start = pos;
        pos = identEnd(s, pos);
        return s.mid(start, pos - start);
    }

    static ExprPtr make(Expr e) { return std::make_shared<const Expr>(std::move(e)); }

    // depth grows only at parentheses, call arguments and unary minus. This check and the one in
    // unary bound the recursion. A comparison does not chain: in "1<2<3" the trailing "<3" is left
    // over and becomes a parse error.
    ExprPtr expr(int depth)
    {
        if (depth > kMaxExpressionDepth) {
            fail(QStringLiteral("表达式嵌套过深"));
            return nullptr;
        }
        ExprPtr left = additive(depth);
        if (!left)
            return nullptr;
        skipSpace();
        // Two-character operators come first so "<=" is not read as "<" followed by "=".
        static const char *const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char *op : ops) {
            if (eat(QLatin1String(op))) {
                ExprPtr right = additive(depth);
                if (!right)
                    return nullptr;
                Expr e;
                e.kind = Expr::Binary;
                e.op = QLatin1String(op);
                e.args = {left, right};
                return make(std::move(e));
            }
        }
        return left;
    }

    // left-associative chain of one precedence level: next (op next)*
    ExprPtr chain(int depth, QLatin1String ops, ExprPtr (Parser::*next)(int))
    {
        ExprPtr left = (this->*next)(depth);
        while (left) {
            skipSpace();
            if (pos >= s.size() || !ops.contains(s[pos]))
                break;
            Expr e;
            e.kind = Expr::Binary;
            e.op = s[pos++];
            ExprPtr right = (this->*next)(depth);
            if (!right)
                return nullptr;
            e.args = {left, right};
            left = make(std::move(e));
        }
        return left;
    }

    ExprPtr additive(int depth) { return chain(depth, QLatin1String("+-"), &Parser::term); }
    ExprPtr term(int depth) { return chain(depth, QLatin1String("*/"), &Parser::unary); }

    // Each minus adds a Negate node and one level of depth, so "--3" is two nested negations and a
    // long run of minus signs reaches the depth limit.
    ExprPtr unary(int depth)
    {
        if (depth > kMaxExpressionDepth) {
            fail(QStringLiteral("表达式嵌套过深"));
            return nullptr;
        }
        skipSpace();
        if (pos < s.size() && s[pos] == QLatin1Char('-')) {
            ++pos;
            ExprPtr inner = unary(depth + 1);
            if (!inner)
                return nullptr;
            Expr e;
            e.kind = Expr::Negate;
            e.args = {inner};
            return make(std::move(e));
        }
        return primary(depth);
    }

    // A quoted name runs to the next double quote with no escaping, so it may hold spaces or
    // points. A bare name must be an identifier.
    bool fieldName(QString *out)
    {
        skipSpace();
        if (pos < s.size() && s[pos] == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), pos + 1);
            if (end < 0) {
                fail(QStringLiteral("字段名缺少结束引号"));
                return false;
            }
            *out = s.mid(pos + 1, end - pos - 1);
            pos = end + 1;
            return true;
        }
        *out = ident();
        if (out->isEmpty()) {
            fail(QStringLiteral("缺少字段名"));
            return false;
        }
        return true;
    }

    // The checks run in order: number, single-quoted string, parenthesis, angle-bracket field,
    // then the forms led by an identifier.
    ExprPtr primary(int depth)
    {
        skipSpace();
        if (pos >= s.size()) {
            fail(QStringLiteral("表达式不完整"));
            return nullptr;
        }
        const QChar c = s[pos];
        if (numberStart(s, pos)) {
            const qsizetype start = pos;
            pos = numberEnd(s, pos);
            bool ok = false;
            Expr e;
            e.kind = Expr::Number;
            e.number = s.mid(start, pos - start).toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("数值“%1”无法识别").arg(s.mid(start, pos - start)));
                return nullptr;
            }
            return make(std::move(e));
        }
        if (c == QLatin1Char('\'')) {
            QString out;
            const qsizetype end = quotedStringEnd(s, pos, &out);
            if (end < 0) {
                fail(QStringLiteral("字符串缺少结束引号"));
                return nullptr;
            }
            pos = end;
            Expr e;
            e.kind = Expr::String;
            e.text = out;
            return make(std::move(e));
        }
        // Parentheses add no node; the inner tree is returned itself.
        if (c == QLatin1Char('(')) {
            ++pos;
            ExprPtr inner = expr(depth + 1);
            if (!inner)
                return nullptr;
            if (!eat(QLatin1String(")"))) {
                fail(QStringLiteral("缺少右括号"));
                return nullptr;
            }
            return inner;
        }
        // '<' only reaches here in operand position, so it opens the <dataset.field> form rather
        // than a comparison.
        if (c == QLatin1Char('<')) {
            ++pos;
            const QString ds = ident();
            if (ds.isEmpty() || !eat(QLatin1String("."))) {
                fail(QStringLiteral("字段引用格式错误"));
                return nullptr;
            }
            Expr e;
            e.kind = Expr::Field;
            e.text = ds;
            if (!fieldName(&e.field))
                return nullptr;
            if (!eat(QLatin1String(">"))) {
                fail(QStringLiteral("字段引用缺少“>”"));
                return nullptr;
            }
            return make(std::move(e));
        }
        const QString name = ident();
        if (name.isEmpty()) {
            fail(QStringLiteral("无法识别的字符“%1”").arg(c));
            return nullptr;
        }
        skipSpace();
        // An identifier followed by a point is a field reference, as in Sales."Total Amount" or
        // Sales.Total.
        if (pos < s.size() && s[pos] == QLatin1Char('.')) {
            ++pos;
            Expr e;
            e.kind = Expr::Field;
            e.text = name;
            if (!fieldName(&e.field))
                return nullptr;
            return make(std::move(e));
        }
        // "f()" gives a Call with no arguments. The 17th argument fails the limit check.
        if (pos < s.size() && s[pos] == QLatin1Char('(')) {
            ++pos;
            Expr e;
            e.kind = Expr::Call;
            e.text = name;
            if (!eat(QLatin1String(")"))) {
                for (;;) {
                    ExprPtr a = expr(depth + 1);
                    if (!a)
                        return nullptr;
                    e.args.append(a);
                    if (e.args.size() > 16) {
                        fail(QStringLiteral("参数过多"));
                        return nullptr;
                    }
                    if (eat(QLatin1String(",")))
                        continue;
                    if (eat(QLatin1String(")")))
                        break;
                    fail(QStringLiteral("函数参数缺少右括号"));
                    return nullptr;
                }
            }
            return make(std::move(e));
        }
        // Every other identifier, True, False and Date among them, becomes a Variable that is
        // resolved only at evaluation.
        Expr e;
        e.kind = Expr::Variable;
        e.text = name;
        return make(std::move(e));
    }
};

// Warnings stop at 500 entries, which bounds the list when one template is evaluated for many
// rows.
void warn(const EvalContext &ctx, const QString &w)
{
    if (ctx.warnings && ctx.warnings->size() < 500)
        ctx.warnings->append(w);
}

// Null and blank text count as 0. Any other value has its s member parsed after trimming, so " 12
// " gives 12 and "abc" gives false.
bool toNumber(const Value &v, double *out)
{
    if (v.isNumber()) {
        *out = v.number();
        return true;
    }
    if (v.isNull()) {
        *out = 0;
        return true;
    }
    const QString t = v.s.trimmed();
    if (t.isEmpty()) {
        *out = 0;
        return true;
    }
    bool ok = false;
    *out = t.toDouble(&ok);
    return ok;
}

// Only nonzero numbers and the text "true", in any case, are true; null and every other value are
// false.
bool truthy(const Value &v)
{
    if (v.isNumber())
        return v.number() != 0;
    if (v.type == Value::Text)
        return v.s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return false;
}

// Whole finite values under 9e15 in magnitude become integers, so 2.5*2 yields integer 5.
// Fractions, NaN and infinities stay real.
Value numeric(double d)
{
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
        return Value::integer(qint64(d));
    return Value::real(d);
}

// Both operands are evaluated first, so there is no short-circuit and warnings from both sides are
// collected.
Value binary(const Expr &e, const EvalContext &ctx)
{
    const Value a = evaluate(*e.args[0], ctx);
    const Value b = evaluate(*e.args[1], ctx);
    const QString &op = e.op;
    double x = 0, y = 0;
    const bool nx = toNumber(a, &x), ny = toNumber(b, &y);
    // Two texts always concatenate, even numeric ones, so '1'+'2' is "12". Otherwise, if both
    // sides convert, they add: null+2 is 2 and text "3"+2 is 5. Failing that, their display texts
    // are joined.
    if (op == QLatin1String("+")) {
        const bool aText = a.type == Value::Text, bText = b.type == Value::Text;
        if (aText && bText)
            return Value::text(a.s + b.s);
        if (nx && ny)
            return numeric(x + y);
        return Value::text(defaultValueText(a) + defaultValueText(b));
    }
    if (op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/")) {
        if (!nx || !ny) {
            warn(ctx, QStringLiteral("“%1”运算的操作数不是数值").arg(op));
            return Value::null();
        }
        if (op == QLatin1String("-"))
            return numeric(x - y);
        if (op == QLatin1String("*"))
            return numeric(x * y);
        // Division by zero warns and gives null. Other quotients stay real without numeric(), so
        // 4/2 is the real 2.
        if (y == 0) {
            warn(ctx, QStringLiteral("除数为零"));
            return Value::null();
        }
        return Value::real(x / y);
    }
    // comparison: numbers when both sides are numbers, else texts
    int cmp;
    // The comparison is numeric only if at least one side is an actual number and both convert.
    // Two numeric texts compare as text, so '10' < '9' is true.
    const bool bothNumeric = (a.isNumber() || b.isNumber()) && nx && ny;
    if (bothNumeric)
        cmp = x < y ? -1 : x > y ? 1 : 0;
    else
        cmp = QString::compare(defaultValueText(a), defaultValueText(b));
    bool r = false;
    if (op == QLatin1String("=")) r = cmp == 0;
    else if (op == QLatin1String("<>")) r = cmp != 0;
    else if (op == QLatin1String("<")) r = cmp < 0;
    else if (op == QLatin1String(">")) r = cmp > 0;
    else if (op == QLatin1String("<=")) r = cmp <= 0;
    else if (op == QLatin1String(">=")) r = cmp >= 0;
    return Value::boolean(r);
}

// Without data the result is silently null. An unknown dataset or field warns.
Value field(const Expr &e, const EvalContext &ctx)
{
    if (!ctx.data)
        return Value::null();
    const int di = ctx.data->indexOf(e.text);
    if (di < 0) {
        warn(ctx, QStringLiteral("未知的数据集“%1”").arg(e.text));
        return Value::null();
    }
    const ReportDataset &ds = ctx.data->datasets[di];
    const int fi = ds.fieldIndex(e.field);
    if (fi < 0) {
        warn(ctx, QStringLiteral("未知的字段 %1.\"%2\"").arg(e.text, e.field));
        return Value::null();
    }
    // The row comes from currentRows at the dataset's index. A missing or negative entry means row
    // 0, and a row past the end or a short row gives null.
    int row = 0;
    if (ctx.currentRows && di < ctx.currentRows->size() && (*ctx.currentRows)[di] >= 0)
        row = (*ctx.currentRows)[di];
    if (row >= ds.rows.size())
        return Value::null();
    const QList<Value> &r = ds.rows[row];
    return fi < r.size() ? r[fi] : Value::null();
}

// IIF evaluates only the branch it picks, so the other branch cannot warn. For other calls all
// arguments are evaluated first. Functions found in ctx.functions win over the built-in
// FORMATFLOAT, and an entry without a call yields null.
Value call(const Expr &e, const EvalContext &ctx)
{
    const QString upper = e.text.toUpper();
    if (upper == QLatin1String("IIF")) {
        if (e.args.size() != 3) {
            warn(ctx, QStringLiteral("IIF 需要三个参数"));
            return Value::null();
        }
        return truthy(evaluate(*e.args[0], ctx)) ? evaluate(*e.args[1], ctx) : evaluate(*e.args[2], ctx);
    }
    QList<Value> args;
    args.reserve(e.args.size());
    for (const ExprPtr &a : e.args)
        args.append(evaluate(*a, ctx));
    QStringList scratch;
    // Without a warnings list in the context, function warnings go to a local list and are
    // dropped.
    QStringList &warnings = ctx.warnings ? *ctx.warnings : scratch;
    if (ctx.functions)
        if (const ReportFunction *f = ctx.functions->find(e.text))
            return f->call ? f->call(args, warnings) : Value::null();
    // FORMATFLOAT with any count other than two falls through to the unknown-function warning.
    if (upper == QLatin1String("FORMATFLOAT") && args.size() == 2)
        return Value::text(FormatFloat(textArgument(args[0]), numberArgument(args[1], warnings)));
    warn(ctx, QStringLiteral("未知的函数“%1”").arg(e.text));
    return Value::null();
}

enum class Variable { Unknown, Line, Page, TotalPages, Date, True, False };

// Templates of other programs write the page variables also without "#".
Variable variableNamed(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("LINE#")) return Variable::Line;
    if (upper == QLatin1String("PAGE#") || upper == QLatin1String("PAGE")) return Variable::Page;
    if (upper == QLatin1String("TOTALPAGES#") || upper == QLatin1String("TOTALPAGES")) return Variable::TotalPages;
    if (upper == QLatin1String("DATE")) return Variable::Date;
    if (upper == QLatin1String("TRUE")) return Variable::True;
    if (upper == QLatin1String("FALSE")) return Variable::False;
    return Variable::Unknown;
}

Value variable(const Expr &e, const EvalContext &ctx)
{
    switch (variableNamed(e.text)) {
    case Variable::Line: return Value::integer(ctx.line);
    case Variable::Page: return Value::integer(ctx.page);
    case Variable::TotalPages: return Value::integer(ctx.totalPages);
    // The date is taken at each evaluation, not at parse time.
    case Variable::Date: return Value::text(TodayText());
    case Variable::True: return Value::boolean(true);
    case Variable::False: return Value::boolean(false);
    case Variable::Unknown: break;
    }
    warn(ctx, QStringLiteral("未知的变量“%1”").arg(e.text));
    return Value::null();
}

// A Page or TotalPages variable anywhere in the tree counts, even inside an IIF branch that may
// never be taken.
bool refersToPages(const Expr &e)
{
    if (e.kind == Expr::Variable) {
        const Variable v = variableNamed(e.text);
        return v == Variable::Page || v == Variable::TotalPages;
    }
    for (const ExprPtr &a : e.args)
        if (refersToPages(*a))
            return true;
    return false;
}

} // namespace

// The length limit is checked before any parsing. On failure error must be non-null, since it is
// written.
ExprPtr parseExpression(const QString &source, QString *error)
{
    if (source.size() > kMaxExpressionLength) {
        *error = QStringLiteral("表达式过长");
        return nullptr;
    }
    Parser p(source);
    return p.parseAll(error);
}

// Never fails. Tokens carry start and end offsets, and closed is false for a string or field cut
// off by the end of the text. The operand flag tells a field-opening '<' from less-than: in "a <
// <ds.f>" the first '<' is an operator and the second opens a field.
QList<ExpressionToken> tokenizeExpression(const QString &source)
{
    const QString &s = source;
    QList<ExpressionToken> out;
    bool operand = true; // an operand may begin here
    qsizetype pos = spaceEnd(s, 0);
    // Moves pos past trailing spaces, so no token includes the whitespace after it.
    auto add = [&](ExpressionToken::Kind kind, qsizetype start, qsizetype end, bool closed = true) {
        out.append({kind, start, end, closed, false});
        pos = spaceEnd(s, end);
    };
    // the field name after "ds." (quoted or bare); its end, -1 when none
    auto fieldNameEnd = [&s](qsizetype p) -> qsizetype {
        p = spaceEnd(s, p);
        if (p < s.size() && s[p] == QLatin1Char('"')) {
            const qsizetype close = s.indexOf(QLatin1Char('"'), p + 1);
            return close < 0 ? -1 : close + 1;
        }
        const qsizetype end = identEnd(s, p);
        return end > p ? end : -1;
    };
    while (pos < s.size()) {
        const qsizetype start = pos;
        const QChar c = s[pos];
        if (c == QLatin1Char('<') && operand) { // <ds."field">
            qsizetype p = spaceEnd(s, pos + 1);
            const qsizetype ds = identEnd(s, p);
            p = spaceEnd(s, ds);
            // A field needs a non-empty dataset identifier followed by a point. Otherwise the rest
            // of the text becomes one unclosed Field token.
            qsizetype end = ds > spaceEnd(s, pos + 1) && p < s.size() && s[p] == QLatin1Char('.') ? fieldNameEnd(p + 1) : -1;
            bool closed = false;
            // When the name ends but no '>' follows, the token stops after the name and stays
            // unclosed.
            if (end >= 0) {
                const qsizetype gt = spaceEnd(s, end);
                if (gt < s.size() && s[gt] == QLatin1Char('>')) {
                    end = gt + 1;
                    closed = true;
                }
            } else {
                end = s.size(); // what follows cannot end it
            }
            add(ExpressionToken::Field, start, end, closed);
            operand = false;
        } else if (numberStart(s, pos)) {
            add(ExpressionToken::Number, start, numberEnd(s, pos));
            operand = false;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = quotedStringEnd(s, pos, nullptr);
            add(ExpressionToken::String, start, end < 0 ? s.size() : end, end >= 0);
            operand = false;
        } else if (identStart(c)) {
            const qsizetype end = identEnd(s, pos);
            const qsizetype next = spaceEnd(s, end);
            if (next < s.size() && s[next] == QLatin1Char('.')) { // ds."field"
                const qsizetype fieldEnd = fieldNameEnd(next + 1);
                add(ExpressionToken::Field, start, fieldEnd < 0 ? s.size() : fieldEnd, fieldEnd >= 0);
            } else {
                add(ExpressionToken::Name, start, end);
                // call is set when '(' follows after optional spaces, which is the same rule the
                // parser uses for calls.
                out.last().call = next < s.size() && s[next] == QLatin1Char('(');
            }
            operand = false;
        } else if (c == QLatin1Char('(')) {
            add(ExpressionToken::Open, start, pos + 1);
            operand = true;
        } else if (c == QLatin1Char(')')) {
            add(ExpressionToken::Close, start, pos + 1);
            operand = false;
        } else if (c == QLatin1Char(',')) {
            add(ExpressionToken::Comma, start, pos + 1);
            operand = true;
        } else if (QStringLiteral("+-*/=<>").contains(c)) {
            const QString two = s.mid(pos, 2);
            const bool pair = two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=");
            add(ExpressionToken::Operator, start, pos + (pair ? 2 : 1));
            operand = true;
        } else {
            // An unknown character leaves the operand flag as it was.
            add(ExpressionToken::Unknown, start, pos + 1);
        }
    }
    return out;
}

// Each '[' starts a span that ends at its matching ']'. Brackets inside either kind of quote are
// ignored, so "[IIF(x, ']', 'y')]" is one span, and nested brackets are counted. An unclosed span
// or quote makes the rest of the text one final unclosed span, and scanning stops there.
QList<ExpressionSpan> scanExpressions(const QString &text)
{
    QList<ExpressionSpan> out;
    const qsizetype n = text.size();
    for (qsizetype i = text.indexOf(QLatin1Char('[')); i >= 0 && i < n; i = text.indexOf(QLatin1Char('['), i)) {
        // find the matching ']' outside quotes, counting nested brackets
        qsizetype j = i + 1;
        int depth = 1;
        QChar quote;
        while (j < n && depth > 0) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                quote = d;
            } else if (d == QLatin1Char('[')) {
                ++depth;
            } else if (d == QLatin1Char(']')) {
                --depth;
            }
            if (depth > 0)
                ++j;
        }
        if (depth > 0) { // no closing bracket: the rest is literal
            out.append({i, n, false});
            break;
        }
        out.append({i, j + 1, true});
        i = j + 1;
    }
    return out;
}

// If expressions are off or no '[' occurs, the text becomes a single literal part, or no part when
// it is empty. Otherwise literals and expressions alternate: "Total: [a.b]" gives the literal
// "Total: " and the expression "a.b".
CompiledText compileText(const QString &text, bool allowExpressions, QStringList &warnings)
{
    CompiledText out;
    if (!allowExpressions || !text.contains(QLatin1Char('['))) {
        if (!text.isEmpty())
            out.parts.append({text, nullptr, {}});
        return out;
    }
    qsizetype at = 0;
    for (const ExpressionSpan &span : scanExpressions(text)) {
        // At an unclosed span the loop stops, and the tail, its '[' included, is kept as a literal
        // by the last step.
        if (!span.closed)
            break;
        if (span.start > at)
            out.parts.append({text.mid(at, span.start - at), nullptr, {}});
        const QString src = text.mid(span.start + 1, span.end - span.start - 2);
        QString error;
        ExprPtr e = parseExpression(src, &error);
        if (!e) {
            warnings.append(QStringLiteral("表达式 [%1] 有误：%2").arg(src.left(60), error));
            // A bad expression warns and becomes a String node built from default members, so the
            // part still evaluates without further warnings.
            e = std::make_shared<const Expr>(Expr{Expr::String, 0, {}, {}, {}, {}});
        } else if (refersToPages(*e)) {
            out.usesPageNumbers = true;
        }
        // The part keeps its bracket-free source next to the parsed tree.
        out.parts.append({{}, e, src});
        at = span.end;
    }
    if (at < text.size())
        out.parts.append({text.mid(at), nullptr, {}});
    return out;
}

Value evaluate(const Expr &e, const EvalContext &ctx)
{
    switch (e.kind) {
    // numeric makes whole literals integers, so "3.0" evaluates to integer 3.
    case Expr::Number: return numeric(e.number);
    case Expr::String: return Value::text(e.text);
    case Expr::Field: return field(e, ctx);
    case Expr::Call: return call(e, ctx);
    case Expr::Variable: return variable(e, ctx);
    case Expr::Negate: {
        double x = 0;
        // Negation goes through toNumber, so null or blank text negates to 0.
        if (!toNumber(evaluate(*e.args[0], ctx), &x)) {
            warn(ctx, QStringLiteral("负号后不是数值"));
            return Value::null();
        }
        return numeric(-x);
    }
    case Expr::Binary: return binary(e, ctx);
    }
    // Reached only for a kind value outside the enumeration.
    return Value::null();
}

QString evaluateText(const CompiledText &t, const EvalContext &ctx, const DisplayFormat &fmt, bool hideZeros)
{
    // A single literal part is returned as it is. Literal parts are never formatted; only
    // expression results go through formatValue.
    if (t.parts.size() == 1 && !t.parts[0].expr)
        return t.parts[0].literal;
    QString out;
    for (const TextPart &p : t.parts) {
        if (!p.expr)
            out += p.literal;
        else
            out += formatValue(evaluate(*p.expr, ctx), fmt, hideZeros);
    }
    return out;
}

// Uses the same name table as evaluation, so the two always agree.
bool isKnownVariable(const QString &name)
{
    return variableNamed(name) != Variable::Unknown;
}

// Walks the tree in pre-order and appends duplicates as they appear. argumentCounts runs in step
// with functions, one entry per call, and IIF is recorded like any other function.
void collectRefs(const Expr &e, ExprRefs &out)
{
    if (e.kind == Expr::Field)
        out.fields.append({e.text, e.field});
    else if (e.kind == Expr::Call) {
        out.functions.append(e.text);
        out.argumentCounts.append(int(e.args.size()));
    }
    else if (e.kind == Expr::Variable)
        out.variables.append(e.text);
    for (const ExprPtr &a : e.args)
        collectRefs(*a, out);
}

} // namespace report
