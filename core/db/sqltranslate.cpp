/*
 * Rewrites the application's SQL dialect into SQLite in one left-to-right scan, and turns
 * exceptions into message text. TranslateSql copies quoted runs unchanged and binds each "?" and
 * #…# date to a value in order. It turns Right( and Left( into the acc_ functions and moves a "top
 * N" to a LIMIT at the end of its own parenthesis level. SplitSqlStatements lets SQLite's
 * completeness test decide which semicolons end a statement, and drops pieces that IsBlankSql
 * finds empty.
 */
#include "core/db/sqltranslate.h"

#include "core/db/sqlerror.h"
#include "core/util/datetext.h"
#include "core/util/systemerror.h"

#include <exception>
#include <sqlite3.h>

QString ExceptionText(const std::exception &e)
{
    // A SqlError already holds its message as a QString, so it is returned as is; any other
    // exception's what() is read as UTF-8.
    if (const auto *s = dynamic_cast<const SqlError *>(&e))
        return s->message();
    return QString::fromUtf8(e.what());
}

QString StorageFailureText(const std::exception &e)
{
    const auto *s = dynamic_cast<const SqlError *>(&e);
    // Only a SqlError carries an engine code, so every other exception gives an empty text.
    return s && IsStorageFailure(s->code()) ? DatabaseErrorText(s->code()) : QString();
}

bool HeldByAnotherWriter(const std::exception &e)
{
    const auto *s = dynamic_cast<const SqlError *>(&e);
    // SQLite's extended result codes keep the primary code in the low byte, so masking maps an
    // extended busy or locked code to SQLITE_BUSY or SQLITE_LOCKED; a non-SqlError gives 0, which
    // is neither.
    const int primary = s ? s->code() & 0xff : 0;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Does the word at i (case-insensitive) stand alone?
bool WordAt(const QString &s, qsizetype i, QLatin1StringView word)
{
    // A letter, digit or underscore just before i means the word is the tail of a longer name,
    // such as "myselect".
    if (i > 0 && IsWordChar(s[i - 1]))
        return false;
    if (s.size() - i < word.size())
        return false;
    if (QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = i + word.size();
    return end >= s.size() || !IsWordChar(s[end]);
}

qsizetype SkipSpaces(const QString &s, qsizetype i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

// Copies a quoted run starting at i (opening quote q) and returns the index
// after its closing quote. A doubled quote stays inside.
qsizetype CopyQuoted(const QString &s, qsizetype i, QChar close, QString &out)
{
    // The opening quote is copied first. Inside ', " and ` runs a doubled closing character is an
    // escape and stays in the text; inside [ ] it is not. An unclosed run is copied to the end,
    // and s.size() is returned.
    out += s[i++];
    while (i < s.size()) {
        out += s[i];
        if (s[i] == close) {
            if (close != u']' && i + 1 < s.size() && s[i + 1] == close) {
                out += s[i + 1];
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

} // namespace

TranslatedSql TranslateSql(const QString &sql, const QList<QVariant> &params)
{
    TranslatedSql r;
    QString &out = r.sql;
    out.reserve(sql.size() + 16);
    qsizetype nextParam = 0;
    QList<qsizetype> limitAtDepth; // pending LIMIT per open parenthesis level (-1: none)
    // The bottom entry stands for the top-level statement; each "(" pushes a level, so a
    // sub-select's LIMIT lands before its own ")".
    limitAtDepth.append(-1);

    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            i = CopyQuoted(sql, i, c, out);
            continue;
        }
        if (c == u'[') {
            i = CopyQuoted(sql, i, u']', out);
            continue;
        }
        if (c == u'?') {
            if (nextParam >= params.size())
                throw SqlError(QStringLiteral("more placeholders than values"), sql);
            // Values are taken strictly in placeholder order. Quoted text is skipped before this
            // point, so a "?" inside a string takes no value.
            r.params.append(params[nextParam++]);
            out += u'?';
            ++i;
            continue;
        }
        if (c == u'#') {
            // The literal ends at the next "#", with no nesting or escape. An unclosed one throws
            // rather than copying the rest of the statement.
            const qsizetype close = sql.indexOf(u'#', i + 1);
            if (close < 0)
                throw SqlError(QStringLiteral("unclosed date literal"), sql);
            const QString inner = sql.mid(i + 1, close - i - 1).trimmed();
            const QDateTime dt = ParseDateTimeText(inner);
            if (!dt.isValid())
                throw SqlError(QStringLiteral("not a date: #%1#").arg(inner), sql);
            // An inner text longer than 10 characters carries a time and is bound as date-time
            // text; otherwise only the date part is bound.
            r.params.append(inner.size() > 10 ? DateTimeText(dt) : DateText(dt.date()));
            out += u'?';
            i = close + 1;
            continue;
        }
        if (c == u'(') {
            limitAtDepth.append(-1);
            out += c;
            ++i;
            continue;
        }
        if (c == u')') {
            // An unmatched ")" never pops the bottom level, so a top-level "top N" still gets its
            // LIMIT.
            if (limitAtDepth.size() > 1) {
                const qsizetype n = limitAtDepth.takeLast();
                if (n >= 0)
                    out += QStringLiteral(" LIMIT %1").arg(n);
            }
            out += c;
            ++i;
            continue;
        }
        // Only a "right" followed by optional blanks and "(" is renamed. "Right (name, 2)" becomes
        // "acc_right (name, 2)", while "right join" stays as written.
        if ((c == u'r' || c == u'R') && WordAt(sql, i, QLatin1StringView("right"))
            && SkipSpaces(sql, i + 5) < sql.size() && sql[SkipSpaces(sql, i + 5)] == u'(') {
            out += QStringLiteral("acc_right");
            i += 5;
            continue;
        }
        if ((c == u'l' || c == u'L') && WordAt(sql, i, QLatin1StringView("left"))
            && SkipSpaces(sql, i + 4) < sql.size() && sql[SkipSpaces(sql, i + 4)] == u'(') {
            out += QStringLiteral("acc_left");
            i += 4;
            continue;
        }
        if ((c == u's' || c == u'S') && WordAt(sql, i, QLatin1StringView("select"))) {
            // "select top 5 name from t" comes out as "select name from t LIMIT 5", and "(select
            // top 1 x from t)" as "(select x from t LIMIT 1)".
            out += sql.mid(i, 6);
            qsizetype j = SkipSpaces(sql, i + 6);
            qsizetype afterDistinct = j;
            if (WordAt(sql, j, QLatin1StringView("distinct")))
                afterDistinct = SkipSpaces(sql, j + 8);
            if (WordAt(sql, afterDistinct, QLatin1StringView("top"))) {
                qsizetype k = SkipSpaces(sql, afterDistinct + 3);
                const qsizetype digits = k;
                while (k < sql.size() && sql[k].isDigit())
                    ++k;
                // "top" must be followed by digits and then a non-word character. Otherwise only
                // "select" is copied here and the rest passes through character by character.
                if (k > digits && (k >= sql.size() || !IsWordChar(sql[k]))) {
                    limitAtDepth.last() = sql.mid(digits, k - digits).toLongLong();
                    out += u' ';
                    // "select distinct top 3 a" keeps its distinct and becomes "select distinct a
                    // … LIMIT 3".
                    if (afterDistinct != j)
                        out += sql.mid(j, 8) + u' '; // "distinct"
                    i = SkipSpaces(sql, k);
                    continue;
                }
            }
            i += 6;
            continue;
        }
        out += c;
        ++i;
    }
    // This catches the opposite case to the one checked inside the loop: fewer placeholders than
    // values.
    if (nextParam != params.size())
        throw SqlError(QStringLiteral("%1 values for %2 placeholders").arg(params.size()).arg(nextParam), sql);
    if (limitAtDepth.first() >= 0) {
        // before a closing semicolon, so that it stays in the statement
        qsizetype at = out.size();
        // With "select top 2 * from t; " the scan backs over the blank and ";", giving "select *
        // from t LIMIT 2; ".
        while (at > 0 && (out[at - 1] == u';' || out[at - 1].isSpace()))
            --at;
        out.insert(at, QStringLiteral(" LIMIT %1").arg(limitAtDepth.first()));
    }
    return r;
}

QString LikeContains(const QString &text)
{
    // "50%" becomes "%50\%%", so the caller's "%" and "_" match only themselves.
    QString e;
    e.reserve(text.size() + 4);
    e += u'%';
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            e += u'\\';
        e += c;
    }
    e += u'%';
    return e;
}

bool IsBlankSql(const char *p, const char *end)
{
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/'))
                ++p;
            // An unclosed block comment takes in the rest of the text, which then counts as blank.
            p = p < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

QStringList SplitSqlStatements(const QString &sql)
{
    // Offsets below are UTF-8 byte positions, because sqlite3_complete reads a NUL-terminated byte
    // string.
    const QByteArray utf8 = sql.toUtf8();
    QStringList out;
    auto add = [&](qsizetype from, qsizetype to) {
        const char *p = utf8.constData();
        if (!IsBlankSql(p + from, p + to))
            out << QString::fromUtf8(p + from, to - from).trimmed();
    };
    qsizetype start = 0;
    for (qsizetype i = utf8.indexOf(';'); i >= 0; i = utf8.indexOf(';', i + 1)) {
        // SQLite's own reading: the text up to here ends a whole statement
        // (not a semicolon inside quotes, a comment or a trigger body)
        const QByteArray piece = utf8.mid(start, i + 1 - start);
        // When the text so far is not a whole statement, start stays put and the next semicolon is
        // tested with the longer piece.
        if (!sqlite3_complete(piece.constData()))
            continue;
        add(start, i);
        start = i + 1;
    }
    // Whatever follows the last semicolon is a statement too, unless it is only blanks and
    // comments.
    add(start, utf8.size());
    return out;
}
