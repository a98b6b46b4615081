#include "receipts/report/expressioninsert.h"

#include "receipts/report/expression.h"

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

bool wholeExpression(const QString &source)
{
    QString error;
    return !source.trimmed().isEmpty() && parseExpression(source, &error) != nullptr;
}

// `inserted` put into `text` at `at` in place of `removed` characters, the
// operand starting at `operandAt` within it; `partEnd`: where the "]" of the
// operand's own part is, counted from the operand's end (-1: none).
TextInsertion put(QString text, qsizetype at, qsizetype removed, const QString &inserted, qsizetype operandAt,
                  qsizetype operandSize, const InsertedOperand &operand, qsizetype partEnd = -1)
{
    text.replace(at, removed, inserted);
    qsizetype cursor = at + operandAt + operand.cursor;
    if (operand.cursor >= operand.text.size()) // left after it
        cursor = at + operandAt + operandSize + (partEnd >= 0 ? partEnd + 1 : 0);
    return {text, cursor, {}};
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

TextInsertion insertOperand(const QString &original, qsizetype position, const InsertedOperand &operand)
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
                return {original, position, insideTokenRefusal(source.mid(t.start, t.end - t.start))};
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
                        return {original, position,
                                QStringLiteral("引号中的“%1”在“+”运算中按数值相加，不会与插入的内容接在一起："
                                               "请把光标移到引号之外再插入。")
                                    .arg(shown(QString(piece).replace(QStringLiteral("''"), QStringLiteral("'"))))};
            if (!whole) { // an empty piece left out: the operand meets what is beyond the string
                QString refusal;
                if (before.isEmpty())
                    refusal = joinedStringRefusal(source, tokens, i - 1, -1, false);
                if (refusal.isEmpty() && after.isEmpty())
                    refusal = joinedStringRefusal(source, tokens, i + 1, 1, false);
                if (!refusal.isEmpty())
                    return {original, position, refusal};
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
        return {original, position,
                insideTokenRefusal(source.mid(prev->start, next->end - prev->start))};

    const bool afterOperand = prev && prev->endsOperand();
    const bool operandNext = next && next->beginsOperand();
    const bool spaceBefore = at > 0 && source[at - 1].isSpace();
    const bool spaceAfter = at < source.size() && source[at].isSpace();
    if (!prev && !next) // an empty part
        return put(text, position, 0, alone, 0, alone.size(), operand, source.size() - at);
    const bool partBefore = !afterOperand && !prev && operandNext && wholeExpression(source.mid(at));
    const bool partAfter = afterOperand && !next && wholeExpression(source.left(at));
    if (!partBefore && !partAfter) {
        // joined by "+" on either side: never to a string "+" would add
        QString refusal = joinedStringRefusal(source, tokens, prevIndex, -1, afterOperand);
        if (refusal.isEmpty())
            refusal = joinedStringRefusal(source, tokens, nextIndex, 1, operandNext);
        if (!refusal.isEmpty())
            return {original, position, refusal};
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

} // namespace report
