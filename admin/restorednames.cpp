#include "admin/restorednames.h"

#include "core/util/fileutil.h"

#include <QSet>
#include <QStringView>

#include <utility>

namespace {

constexpr qsizetype kMaxNameChars = 120;
constexpr qsizetype kMaxNameBytes = 200;

// The stem cleaned of every character that may not stand in a style's name
// (core's rule for file names made of data, invisible characters too), with
// no dot at its end.
QString CleanStem(QStringView stem)
{
    QString out = CleanFileStem(stem, true);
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

QStringList RestoredStyleNames(const QStringList &entries, const QStringList &existing)
{
    QStringList names(entries.size());
    QSet<QString> taken;
    const QSet<QString> inFolder(existing.begin(), existing.end());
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
        // a changed name meets neither another entry's nor a file in Print
        for (int n = 2; taken.contains(name) || inFolder.contains(name); ++n)
            name = Fitted(clean, QStringLiteral("_%1").arg(n), suffix);
        names[i] = name;
        taken.insert(name);
    }
    return names;
}

QString StyleSwapStagedName(const QString &name) { return u'.' + name + QStringLiteral(".restoring"); }

QString StyleSwapAsideName(const QString &name) { return u'.' + name + QStringLiteral(".restore-old"); }

bool IsStyleSwapTemporary(const QString &fileName)
{
    return fileName.startsWith(u'.')
           && (fileName.endsWith(QStringLiteral(".restoring")) || fileName.endsWith(QStringLiteral(".restore-old")));
}
