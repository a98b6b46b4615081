/*
 * Stand-alone text helpers; each returns a new QString built from its arguments and shares no
 * state with the others.
 */
#include "core/util/textutil.h"

#include "core/util/formatfloat.h"

#include <QUuid>

QString EscapeSqlQuotes(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString TrimBlanks(const QString &text)
{
    // Compares UTF-16 code units, so only U+0000 to U+0020 are cut; a text made only of such
    // characters ends with b == e and gives the empty text.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

QString DropLastChar(const QString &text)
{
    if (text.isEmpty())
        return text;
    qsizetype cut = 1;
    // Two units are cut only for a proper surrogate pair; a lone low surrogate at the end goes
    // alone.
    if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
        cut = 2;
    return text.left(text.size() - cut);
}

QString SubText(const QString &text, int start, int count)
{
    if (count < 1)
        return {};
    // SubText("abcdef", 0, 2) counts from 1 and gives "ab"; SubText("abcdef", 5, 10) gives "ef",
    // because mid stops at the end.
    if (start < 1)
        start = 1;
    if (start > text.size())
        return {};
    return text.mid(start - 1, count);
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString FormatOneDecimal(double value)
{
    return FormatFloat(QStringLiteral("0.0"), value);
}

QString MimeEncodedWord(const QString &text)
{
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(text.toUtf8().toBase64()) + QStringLiteral("?=");
}

QString CopyText(const QString &text)
{
    return text;
}

QString QuotedOutsideName(const QString &name, int shownCharacters)
{
    QString shown;
    int characters = 0;
    qsizetype i = 0;
    // characters counts what is shown, so a surrogate pair or an escape such as "\x1b" counts as
    // one toward shownCharacters.
    for (; i < name.size() && characters < shownCharacters; ++i, ++characters) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            shown += name[i];
            shown += name[++i];
            continue;
        }
        const QChar::Category category = QChar::category(c);
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (category == QChar::Other_Format || category == QChar::Other_Surrogate
                 || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            shown += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            shown += QChar(c);
    }
    // i stops short of the end only when the limit cut the loop, so a name of exactly
    // shownCharacters characters gets no "…".
    if (i < name.size())
        shown += QStringLiteral("…");
    return shown;
}
