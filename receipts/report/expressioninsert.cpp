#include "receipts/report/expressioninsert.h"

#include "receipts/report/expression.h"

#include <QRegularExpression>

#include <algorithm>

namespace report {

namespace {

const QString kJoin = QStringLiteral(" + ");

QString quoted(const QString &raw) { return QLatin1Char('\'') + raw + QLatin1Char('\''); }

// A token's text as a message shows it.
QString shown(const QString &s)
{
    return s.size() > 30 ? s.left(30) + QStringLiteral("…") : s;
}

QString insideTokenRefusal(const QString &token)
{
    return QStringLiteral("光标在“%1”中间：请把光标移到它的前面或后面再插入。").arg(shown(token));
}

// Whether a piece of a string, joined by "+", would be added as a number
// (the engine adds a text that reads as one, a blank one as 0).
bool readsAsNumber(const QString &raw)
{
    const QString text = QString(raw).replace(QStringLiteral("''"), QStringLiteral("'")).trimmed();
    bool ok = text.isEmpty();
    if (!ok)
        text.toDouble(&ok);
    return ok;
}

// The message refusing an operand that a "+" would add to the string `token`
// (as written, quotes included) instead of joining it; empty when the
// string is none that "+" adds: blank or reading as a number.
QString addedStringRefusal(const QString &source, const ExpressionToken &token)
{
    if (token.kind != ExpressionToken::String)
        return {};
    const qsizetype innerEnd = token.closed ? token.end - 1 : token.end;
    if (!readsAsNumber(source.mid(token.start + 1, innerEnd - token.start - 1)))
        return {};
    return QStringLiteral("插入的内容将与“%1”用“+”相连：引号中的文字是空白或读作数值，“+”会按数值相加（空白算 0），"
                          "不会把两者接在一起。请把光标移到别处再插入。")
        .arg(shown(source.mid(token.start, token.end - token.start)));
}

// The refusal for the string a "+" joins the operand to on one side (step
// -1 before it, +1 after it), `beside` being the index of the token next to
// the operand on that side: that token itself when a "+" is written between
// them (`newJoin`), else the one beyond it when it is a "+".
QString joinedStringRefusal(const QString &source, const QList<ExpressionToken> &tokens, qsizetype beside, int step,
                            bool newJoin)
{
    const auto at = [&](qsizetype i) { return i >= 0 && i < tokens.size() ? &tokens[i] : nullptr; };
    const ExpressionToken *t = at(beside);
    if (t && !newJoin)
        t = t->kind == ExpressionToken::Operator && source.mid(t->start, t->end - t->start) == QLatin1String("+")
                ? at(beside + step)
                : nullptr;
    return t ? addedStringRefusal(source, *t) : QString();
}

// The refusal when a "+" written by the insertion would hand the operand to
// the arithmetic operator `t` on its other side ("*", "/", "-", a sign),
// which binds more closely than "+": [2 * 6] with the operand put before 6
// reads 2 * <…> + 6, the operand taking the place of 6. Empty for any other
// token (none, "+", a bracket, a comma, a comparison, which takes the whole
// joined text).
QString takenOperandRefusal(const QString &source, const ExpressionToken *t)
{
    if (!t || t->kind != ExpressionToken::Operator)
        return {};
    const QString op = source.mid(t->start, t->end - t->start);
    if (op != QLatin1String("*") && op != QLatin1String("/") && op != QLatin1String("-"))
        return {};
    return QStringLiteral("插入的内容将成为“%1”运算的对象，代替它原来的运算对象，算出的值会改变：请把光标移到别处再插入。").arg(op);
}

bool wholeExpression(const QString &source)
{
    QString error;
    return !source.trimmed().isEmpty() && parseExpression(source, &error) != nullptr;
}

// An insertion with where the operand stands in the text afterwards
// (a refusal: nowhere).
struct Placed {
    TextInsertion done;
    qsizetype operandStart = -1;
    qsizetype operandEnd = -1;
};

Placed refused(const QString &original, qsizetype position, const QString &why)
{
    return {{original, position, why}};
}

// `inserted` put into `text` at `at` in place of `removed` characters, the
// operand starting at `operandAt` within it; `partEnd`: where the "]" of the
// operand's own part is, counted from the operand's end (-1: none).
Placed put(QString text, qsizetype at, qsizetype removed, const QString &inserted, qsizetype operandAt,
           qsizetype operandSize, const InsertedOperand &operand, qsizetype partEnd = -1)
{
    text.replace(at, removed, inserted);
    qsizetype cursor = at + operandAt + operand.cursor;
    if (operand.cursor >= operand.text.size()) // left after it
        cursor = at + operandAt + operandSize + (partEnd >= 0 ? partEnd + 1 : 0);
    return {{text, cursor, {}}, at + operandAt, at + operandAt + operandSize};
}

// The part holding `position`, when one does.
bool partAt(const QString &text, qsizetype position, ExpressionSpan *part)
{
    for (const ExpressionSpan &s : scanExpressions(text))
        if (position > s.start && (position < s.end || !s.closed)) {
            *part = s;
            return true;
        }
    return false;
}

} // namespace

bool insideExpression(const QString &text, qsizetype position)
{
    ExpressionSpan part;
    return partAt(text, position, &part);
}

namespace {

// The operand put in where the clerk's cursor is, before the check of what
// "+" does with it.
Placed place(const QString &original, qsizetype position, const InsertedOperand &operand)
{
    QString text = original;
    position = qBound(qsizetype(0), position, text.size());
    const QString &x = operand.text;
    const QString &alone = operand.alone.isEmpty() ? operand.text : operand.alone;
    ExpressionSpan span;
    if (!partAt(text, position, &span))
        return put(text, position, 0, QLatin1Char('[') + alone + QLatin1Char(']'), 1, alone.size(), operand, 0);
    if (!span.closed) { // the part the clerk is writing gets its "]"
        text.append(QLatin1Char(']'));
        span.end = text.size();
    }
    const qsizetype from = span.start + 1;
    const QString source = text.mid(from, span.end - 1 - from);
    const qsizetype at = position - from; // the cursor in the source
    const QList<ExpressionToken> tokens = tokenizeExpression(source);

    const ExpressionToken *prev = nullptr;
    const ExpressionToken *next = nullptr;
    qsizetype prevIndex = -1, nextIndex = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const ExpressionToken &t = tokens[i];
        if (t.start < at && (at < t.end || (!t.closed && at <= t.end))) {
            if (t.kind != ExpressionToken::String)
                return refused(original, position, insideTokenRefusal(source.mid(t.start, t.end - t.start)));
            // inside a string: split it around the operand ('' is one quote)
            const qsizetype innerEnd = t.closed ? t.end - 1 : t.end;
            qsizetype split = t.start + 1;
            while (split < at && split < innerEnd)
                split += source[split] == QLatin1Char('\'') ? 2 : 1;
            const QString before = source.mid(t.start + 1, split - t.start - 1);
            const QString after = source.mid(split, innerEnd - split);
            const bool whole = source.left(t.start).trimmed().isEmpty() && source.mid(t.end).trimmed().isEmpty();
            const QString join = whole ? QStringLiteral("][") : kJoin;
            if (!whole)
                for (const QString &piece : {before, after})
                    if (!piece.isEmpty() && readsAsNumber(piece))
                        return refused(original, position,
                                       QStringLiteral("引号中的“%1”在“+”运算中按数值相加，不会与插入的内容接在一起："
                                                      "请把光标移到引号之外再插入。")
                                           .arg(shown(QString(piece).replace(QStringLiteral("''"), QStringLiteral("'")))));
            if (!whole) { // an empty piece left out: the operand meets what is beyond the string
                QString refusal = takenOperandRefusal(source, i > 0 ? &tokens[i - 1] : nullptr);
                if (refusal.isEmpty())
                    refusal = takenOperandRefusal(source, i + 1 < tokens.size() ? &tokens[i + 1] : nullptr);
                if (refusal.isEmpty() && before.isEmpty())
                    refusal = joinedStringRefusal(source, tokens, i - 1, -1, false);
                if (refusal.isEmpty() && after.isEmpty())
                    refusal = joinedStringRefusal(source, tokens, i + 1, 1, false);
                if (!refusal.isEmpty())
                    return refused(original, position, refusal);
            }
            const QString head = before.isEmpty() ? QString() : quoted(before) + join;
            const QString tail = after.isEmpty() ? QString() : join + quoted(after);
            const QString &written = whole ? alone : x;
            // the "]" of the operand's own part: the next one written, or the part's
            const qsizetype close = whole ? (after.isEmpty() ? source.size() - t.end : 0) : -1;
            return put(text, from + t.start, t.end - t.start, head + written + tail, head.size(), written.size(),
                       operand, close);
        }
        if (t.end <= at) {
            prev = &t;
            prevIndex = i;
        } else if (!next) {
            next = &t;
            nextIndex = i;
        }
    }
    if (prev && prev->kind == ExpressionToken::Name && prev->call && next && next->kind == ExpressionToken::Open)
        return refused(original, position, insideTokenRefusal(source.mid(prev->start, next->end - prev->start)));

    const bool afterOperand = prev && prev->endsOperand();
    // where no operand ends before the cursor, a "-" after it is a sign: its
    // operand begins there (written right before it, the operand would make
    // the "-" subtract)
    const bool signNext = !afterOperand && next && next->kind == ExpressionToken::Operator
                          && source.mid(next->start, next->end - next->start) == QLatin1String("-");
    const bool operandNext = next && (next->beginsOperand() || signNext);
    const bool spaceBefore = at > 0 && source[at - 1].isSpace();
    const bool spaceAfter = at < source.size() && source[at].isSpace();
    if (!prev && !next) // an empty part
        return put(text, position, 0, alone, 0, alone.size(), operand, source.size() - at);
    const bool partBefore = !afterOperand && !prev && operandNext && wholeExpression(source.mid(at));
    const bool partAfter = afterOperand && !next && wholeExpression(source.left(at));
    if (!partBefore && !partAfter) {
        // a "+" written on one side never hands the operand to the operator
        // on the other
        QString refusal;
        if (afterOperand)
            refusal = takenOperandRefusal(source, next);
        else if (operandNext)
            refusal = takenOperandRefusal(source, prev);
        // joined by "+" on either side: never to a string "+" would add
        if (refusal.isEmpty())
            refusal = joinedStringRefusal(source, tokens, prevIndex, -1, afterOperand);
        if (refusal.isEmpty())
            refusal = joinedStringRefusal(source, tokens, nextIndex, 1, operandNext);
        if (!refusal.isEmpty())
            return refused(original, position, refusal);
    }
    if (!afterOperand) {
        // next to a whole expression at the part's start: a part before it
        if (partBefore)
            return put(text, position, 0, alone + QStringLiteral("]["), 0, alone.size(), operand, 0);
        const QString lead = prev && prev->kind == ExpressionToken::Operator && !spaceBefore ? QStringLiteral(" ") : QString();
        QString trail;
        if (operandNext)
            trail = spaceAfter ? kJoin.chopped(1) : kJoin;
        else if (next && next->kind == ExpressionToken::Operator && !spaceAfter)
            trail = QStringLiteral(" ");
        return put(text, position, 0, lead + x + trail, lead.size(), x.size(), operand);
    }
    // after an operand at the part's end: a part after it
    if (partAfter)
        return put(text, position, 0, QStringLiteral("][") + alone, 2, alone.size(), operand, source.size() - at);
    const QString lead = spaceBefore ? kJoin.mid(1) : kJoin;
    const QString trail = operandNext ? (spaceAfter ? kJoin.chopped(1) : kJoin) : QString();
    return put(text, position, 0, lead + x + trail, lead.size(), x.size(), operand);
}

// --- what "+" does with the operand ------------------------------------------
//
// The engine's "+" joins two texts, and adds two values that both read as
// numbers (a number, an empty value, a text that reads as one or is blank).
// The value of a field, a function or a variable may be either, whatever its
// name says (a house number is a text of digits), so an operand put in is
// taken for a number. A value is a sure text when no "+" can add it: a
// quoted string that can stand nowhere in a text read as a number, or a "+"
// with such a string on one side (what it joins holds that string). A text
// start is a value whose text begins with a string that no number text
// begins with ('a', though "nan" holds it): it reads as no number, and
// nothing joined after it makes it one.

enum class PlusKind { SureText, TextStart, MayBeNumber };

// A string's content, its doubled quotes undone.
QString stringContent(const QString &source, const ExpressionToken &t)
{
    const qsizetype innerEnd = t.closed ? t.end - 1 : t.end;
    return source.mid(t.start + 1, innerEnd - t.start - 1).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// The pieces of "inf", "infinity" and "nan" (with a sign) a number text may
// hold.
bool withinInfOrNan(const QString &core, bool atStart)
{
    for (const QLatin1String word : {QLatin1String("+infinity"), QLatin1String("-infinity"), QLatin1String("+nan"),
                                     QLatin1String("-nan")}) {
        const QString w(word);
        if (atStart ? (w.startsWith(core, Qt::CaseInsensitive) || w.mid(1).startsWith(core, Qt::CaseInsensitive))
                    : w.contains(core, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The kind of a quoted string's content: a sure text when it can stand
// nowhere in a text read as a number (between blanks at its ends, anything
// but digits, point, sign and exponent, or a piece of "inf", "infinity",
// "nan"); a text start when no such text begins with it (blanks aside);
// else (blank, a number, a piece a number begins with) it may be a number.
PlusKind stringKind(const QString &content)
{
    const QString core = content.trimmed();
    if (core.isEmpty())
        return PlusKind::MayBeNumber;
    static const QString numberChars = QStringLiteral("0123456789.+-eE");
    const bool numberPiece = std::all_of(core.begin(), core.end(), [](QChar c) { return numberChars.contains(c); });
    if (!numberPiece && !withinInfOrNan(core, false))
        return PlusKind::SureText;
    static const QRegularExpression numberStart(QStringLiteral("^[+-]?[0-9]*\\.?[0-9]*([eE][+-]?[0-9]*)?$"));
    if (numberStart.match(core).hasMatch() || withinInfOrNan(core, true))
        return PlusKind::MayBeNumber;
    return PlusKind::TextStart;
}

bool isOperator(const QString &source, const ExpressionToken &t, QLatin1String op)
{
    return t.kind == ExpressionToken::Operator && QStringView(source).mid(t.start, t.end - t.start) == op;
}

bool isComparison(const QString &source, const ExpressionToken &t)
{
    return t.kind == ExpressionToken::Operator && !isOperator(source, t, QLatin1String("+"))
           && !isOperator(source, t, QLatin1String("-")) && !isOperator(source, t, QLatin1String("*"))
           && !isOperator(source, t, QLatin1String("/"));
}

// The "+" and "-" chain (an operand of a comparison, of a call or of
// brackets, or the whole expression) as terms joined by operators.
class PlusChain {
public:
    PlusChain(const QString &source, const QList<ExpressionToken> &tokens, qsizetype begin, qsizetype end)
        : source_(source), tokens_(tokens), begin_(begin), end_(end)
    {
        qsizetype termStart = begin, depth = 0;
        for (qsizetype i = begin; i < end; ++i) {
            const ExpressionToken &t = tokens[i];
            if (t.kind == ExpressionToken::Open)
                ++depth;
            else if (t.kind == ExpressionToken::Close)
                --depth;
            const bool binary = depth == 0 && i > termStart && tokens[i - 1].endsOperand()
                                && (isOperator(source, t, QLatin1String("+")) || isOperator(source, t, QLatin1String("-")));
            if (!binary)
                continue;
            terms_.append({termStart, i, plus_});
            plus_ = isOperator(source, t, QLatin1String("+"));
            termStart = i + 1;
        }
        terms_.append({termStart, end, plus_});
    }

    // The chain holding the tokens [first, last], which are balanced: it
    // runs to the "(" , "," or comparison before them and the ")" , "," or
    // comparison after them at their level.
    static PlusChain around(const QString &source, const QList<ExpressionToken> &tokens, qsizetype first, qsizetype last)
    {
        // whether `t`, met walking away from the tokens, ends their chain:
        // `nested` opens a level within it in that direction, `outer`
        // leaves the chain's own level
        const auto ends = [&source](const ExpressionToken &t, ExpressionToken::Kind nested, ExpressionToken::Kind outer,
                                    qsizetype &depth) {
            if (t.kind == nested)
                ++depth;
            else if (t.kind == outer)
                return depth-- == 0;
            else
                return depth == 0 && (t.kind == ExpressionToken::Comma || isComparison(source, t));
            return false;
        };
        qsizetype begin = first, end = last + 1;
        for (qsizetype depth = 0; begin > 0 && !ends(tokens[begin - 1], ExpressionToken::Close, ExpressionToken::Open, depth);)
            --begin;
        for (qsizetype depth = 0; end < tokens.size() && !ends(tokens[end], ExpressionToken::Open, ExpressionToken::Close, depth);)
            ++end;
        return PlusChain(source, tokens, begin, end);
    }

    qsizetype begin() const { return begin_; }
    qsizetype end() const { return end_; }
    qsizetype termCount() const { return terms_.size(); }
    // Index of the term holding token `i`.
    qsizetype termOf(qsizetype i) const
    {
        for (qsizetype k = 0; k < terms_.size(); ++k)
            if (i < terms_[k].end)
                return k;
        return terms_.size() - 1;
    }
    // Whether term `k` is joined to the one before it by "+" (an empty one,
    // a "+" with nothing after it yet, is joined to nothing).
    bool joinedByPlus(qsizetype k) const { return k > 0 && terms_[k].plus && terms_[k].end > terms_[k].begin; }

    // The kind of terms [0, count) joined as written ("-" gives a number).
    PlusKind kindUpTo(qsizetype count) const
    {
        PlusKind kind = PlusKind::MayBeNumber;
        for (qsizetype k = 0; k < count; ++k) {
            const PlusKind term = termKind(k);
            if (k == 0)
                kind = term;
            else if (!terms_[k].plus)
                kind = PlusKind::MayBeNumber;
            else if (term == PlusKind::SureText)
                kind = PlusKind::SureText;
            // else a text start stays one, and a text start joined later
            // proves nothing (what comes before it may end a number's start)
        }
        return kind;
    }
    PlusKind kind() const { return kindUpTo(terms_.size()); }

    PlusKind termKind(qsizetype k) const
    {
        const Term &term = terms_[k];
        if (term.end - term.begin == 1 && tokens_[term.begin].kind == ExpressionToken::String)
            return stringKind(stringContent(source_, tokens_[term.begin]));
        if (term.end - term.begin >= 2 && tokens_[term.begin].kind == ExpressionToken::Open
            && tokens_[term.end - 1].kind == ExpressionToken::Close) {
            const PlusChain inner(source_, tokens_, term.begin + 1, term.end - 1);
            // the brackets hold one chain (no comparison, no comma): its kind
            if (inner.whole())
                return inner.kind();
        }
        return PlusKind::MayBeNumber; // a number, field, call, variable, sign, product …
    }

    // The source of terms [from, to), as written.
    QString text(qsizetype from, qsizetype to) const
    {
        const qsizetype start = tokens_[terms_[from].begin].start;
        const qsizetype stop = tokens_[terms_[to - 1].end - 1].end;
        return source_.mid(start, stop - start).trimmed();
    }

private:
    struct Term {
        qsizetype begin;
        qsizetype end;
        bool plus; // joined to the term before by "+" (else "-"; none for the first)
    };
    // Spans the range given and nothing else bounds it within.
    bool whole() const
    {
        if (begin_ >= end_)
            return false;
        const PlusChain span = around(source_, tokens_, begin_, begin_);
        return span.begin_ == begin_ && span.end_ == end_;
    }

    const QString &source_;
    const QList<ExpressionToken> &tokens_;
    qsizetype begin_, end_;
    QList<Term> terms_;
    bool plus_ = false;
};

QString addedOperandRefusal(const QString &neighbour)
{
    return QStringLiteral("插入的内容将与“%1”用“+”相连：两者都可能是数值（数字、字段、函数或变量的值、读作数值的文字），"
                          "“+”会按数值相加，不会把两者接在一起。请把光标移到“[…]”之外，作为单独的部分插入。")
        .arg(shown(neighbour));
}

// Why the operand at [operandStart, operandEnd) of `source` (an expression
// without its brackets) would be added by a "+" rather than joined: the
// "+" before the operand's term (or the brackets holding it) when what
// stands before may be a number, the "+" after it when what it makes there
// and the next term may both be. Empty when every "+" joins it.
QString addedOperand(const QString &source, qsizetype operandStart, qsizetype operandEnd)
{
    const QList<ExpressionToken> tokens = tokenizeExpression(source);
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (tokens[i].start >= operandStart && tokens[i].end <= operandEnd) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return {};
    for (;;) {
        const PlusChain chain = PlusChain::around(source, tokens, first, last);
        const qsizetype k = chain.termOf(first);
        const PlusKind term = chain.termKind(k);
        const PlusKind before = k > 0 ? chain.kindUpTo(k) : PlusKind::MayBeNumber;
        if (chain.joinedByPlus(k) && before == PlusKind::MayBeNumber && term == PlusKind::MayBeNumber)
            return addedOperandRefusal(chain.text(0, k));
        if (k + 1 < chain.termCount() && chain.joinedByPlus(k + 1) && chain.kindUpTo(k + 1) == PlusKind::MayBeNumber
            && chain.termKind(k + 1) == PlusKind::MayBeNumber)
            return addedOperandRefusal(chain.text(k + 1, k + 2));
        if (chain.kind() != PlusKind::MayBeNumber)
            return {}; // the operand's value is joined into a text no "+" adds
        // brackets (not a call's) around the chain make a term of the chain
        // outside them, which the operand's value goes on into
        const qsizetype open = chain.begin() - 1, close = chain.end();
        if (open < 0 || close >= tokens.size() || tokens[open].kind != ExpressionToken::Open
            || tokens[close].kind != ExpressionToken::Close || (open > 0 && tokens[open - 1].kind == ExpressionToken::Name
                                                                 && tokens[open - 1].call))
            return {};
        first = open;
        last = close;
    }
}

} // namespace

TextInsertion insertOperand(const QString &original, qsizetype position, const InsertedOperand &operand)
{
    const Placed placed = place(original, position, operand);
    if (!placed.done.refusal.isEmpty() || placed.operandStart < 0)
        return placed.done;
    // the part that holds the operand now
    for (const ExpressionSpan &part : scanExpressions(placed.done.text)) {
        if (placed.operandStart <= part.start || placed.operandStart >= part.end)
            continue;
        const qsizetype from = part.start + 1;
        const qsizetype to = part.closed ? part.end - 1 : part.end;
        const QString refusal =
            addedOperand(placed.done.text.mid(from, to - from), placed.operandStart - from, placed.operandEnd - from);
        if (!refusal.isEmpty())
            return {original, position, refusal};
        break;
    }
    return placed.done;
}

} // namespace report
