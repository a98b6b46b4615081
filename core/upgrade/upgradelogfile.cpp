/*
 * Finds, reads, decodes and extends the upgrade log file beside the program, and pulls the dated
 * upgrade headings out of its text. Every read goes through DecodeLogText, which follows a
 * byte-order mark and otherwise falls back to code page 936. AddUpgradeLogEntry reads the whole
 * file, splices the entry in, and writes it back through WriteFileDurably. One heading pattern
 * serves both a matcher for a single line and a scan over the whole text.
 */
#include "core/upgrade/upgradelogfile.h"

#include "core/globals.h"
#include "core/paths.h"
#include "core/util/codepage.h"
#include "core/util/durablewriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

QString UpgradeLogPath()
{
    return ExePath(QStringLiteral("TP_updatelog") + VersionText() + QStringLiteral(".txt"));
}

QString DecodeLogText(const QByteArray &bytes)
{
    // Qt picks the encoding from the data's start; data without a recognised mark is read as code
    // page 936.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decode(*encoding);
        return decode(bytes); // the mark is dropped
    }
    return FromCp936(bytes);
}

bool AddUpgradeLogEntry(const QString &entry, QString *error)
{
    const QString path = UpgradeLogPath();
    QString text;
    {
        QFile old(path);
        // A missing or unreadable file leaves the text empty, so the entry alone is written.
        if (old.open(QIODevice::ReadOnly))
            text = DecodeLogText(old.readAll());
    }
    // For example, "notes\n\nold\n" has its first empty line at 5. The entry goes in at 7,
    // followed by "\n", so an empty line still separates it from the older entries.
    const qsizetype paragraphEnd = text.indexOf(QStringLiteral("\n\n"));
    if (paragraphEnd >= 0)
        text.insert(paragraphEnd + 2, entry + QStringLiteral("\n"));
    else
        text += (text.isEmpty() || text.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + entry;
    // The mark is written every time, so an old file in code page 936 comes back as UTF-8 and
    // later reads take the mark path.
    if (const QString why = WriteFileDurably(path, "\xEF\xBB\xBF" + text.toUtf8()); !why.isEmpty()) {
        if (error)
            *error = WriteFileFailureText(path, why);
        return false;
    }
    return true;
}

namespace {

// "2024-05-15 数据升级到第 13 版：" at the start of a line.
const QString kHeading = QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) 数据升级到第 (\\d+) 版：");

// The pattern does not check ranges: "2024-13-40" matches but gives an invalid QDate.
UpgradeLogHeading HeadingOf(const QRegularExpressionMatch &m)
{
    return {QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")), m.captured(2).toInt()};
}

} // namespace

std::optional<UpgradeLogHeading> UpgradeLogHeadingOf(const QString &line)
{
    // Without the multiline option, ^ matches only at the start of the given line.
    static const QRegularExpression heading(kHeading);
    if (const QRegularExpressionMatch m = heading.match(line); m.hasMatch())
        return HeadingOf(m);
    return std::nullopt;
}

QList<UpgradeLogHeading> UpgradeLogHeadings(const QString &logText)
{
    // The multiline option lets ^ match after each newline, so a heading at the start of any line
    // of the text is found.
    static const QRegularExpression heading(kHeading, QRegularExpression::MultilineOption);
    QList<UpgradeLogHeading> out;
    for (auto it = heading.globalMatch(logText); it.hasNext();)
        out.append(HeadingOf(it.next()));
    return out;
}

QString UpgradeLogText()
{
    QFile f(UpgradeLogPath());
    return f.open(QIODevice::ReadOnly) ? DecodeLogText(f.readAll()) : QString();
}

QList<UpgradeLogHeading> UpgradeLogHeadings() { return UpgradeLogHeadings(UpgradeLogText()); }
