#include "admin/restorednames.h"

#include <QSet>
#include <QStringView>

#include <utility>

namespace {

constexpr qsizetype kMaxNameChars = 120;
constexpr qsizetype kMaxNameBytes = 200;

// Whether a character (a whole code point) may stand in a style's name: a
// visible one that a file name may hold on every system the offices use.
bool Allowed(char32_t c)
{
    if (c < 0x20 || c == 0x7F || (c < 0x80 && QStringView(u"\\/:*?\"<>|").contains(QChar(char16_t(c)))))
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // zero-width spaces, direction marks and overrides
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// The stem with every character that may not stand in a name, and every run
// of dots, made "_"; blanks and dots at either end removed.
QString CleanStem(QStringView stem)
{
    QString out;
    out.reserve(stem.size());
    for (qsizetype i = 0; i < stem.size();) {
        const QChar c = stem[i];
        if (c == u'.' && i + 1 < stem.size() && stem[i + 1] == u'.') {
            while (i < stem.size() && stem[i] == u'.')
                ++i;
            out += u'_';
            continue;
        }
        const bool pair = c.isHighSurrogate() && i + 1 < stem.size() && stem[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, stem[i + 1]) : c.unicode();
        if (Allowed(code))
            out += stem.mid(i, pair ? 2 : 1);
        else
            out += u'_';
        i += pair ? 2 : 1;
    }
    while (!out.isEmpty() && (out.front().isSpace() || out.front() == u'.'))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == u'.'))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

// stem + tail + suffix, the stem cut (never inside a character) until the
// whole fits the limits of a name.
QString Fitted(QString stem, const QString &tail, const QString &suffix)
{
    const auto fits = [&](const QString &s) {
        const QString name = s + tail + suffix;
        return name.size() <= kMaxNameChars && name.toUtf8().size() <= kMaxNameBytes;
    };
    while (!stem.isEmpty() && !fits(stem)) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    while (!stem.isEmpty() && (stem.back().isSpace() || stem.back() == u'.'))
        stem.chop(1);
    return (stem.isEmpty() ? QStringLiteral("_") : stem) + tail + suffix;
}

// The entry's file name split at its ".fr3" (the suffix as written).
std::pair<QString, QString> StemAndSuffix(const QString &entry)
{
    const QString file = EntryFileName(entry);
    const bool styled = file.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive);
    return {styled ? file.chopped(4) : file, styled ? file.right(4) : QStringLiteral(".fr3")};
}

} // namespace

QString EntryFileName(const QString &entry)
{
    return entry.mid(entry.lastIndexOf(u'/') + 1);
}

QStringList RestoredStyleNames(const QStringList &entries)
{
    QStringList names(entries.size());
    QSet<QString> taken;
    // first the names that need no change, so that none of them is moved
    // aside for another entry's cleaned name
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto [stem, suffix] = StemAndSuffix(entries[i]);
        const QString clean = Fitted(CleanStem(stem), {}, suffix);
        if (clean == EntryFileName(entries[i]) && !taken.contains(clean)) {
            names[i] = clean;
            taken.insert(clean);
        }
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!names[i].isEmpty())
            continue;
        const auto [stem, suffix] = StemAndSuffix(entries[i]);
        const QString clean = CleanStem(stem);
        QString name = Fitted(clean, {}, suffix);
        for (int n = 2; taken.contains(name); ++n)
            name = Fitted(clean, QStringLiteral("_%1").arg(n), suffix);
        names[i] = name;
        taken.insert(name);
    }
    return names;
}
