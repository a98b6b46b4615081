#include "core/upgrade/upgradelogfile.h"

#include "core/globals.h"
#include "core/paths.h"
#include "core/util/codepage.h"
#include "core/util/fileutil.h"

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
        if (old.open(QIODevice::ReadOnly))
            text = DecodeLogText(old.readAll());
    }
    const qsizetype paragraphEnd = text.indexOf(QStringLiteral("\n\n"));
    if (paragraphEnd >= 0)
        text.insert(paragraphEnd + 2, entry + QStringLiteral("\n"));
    else
        text += (text.isEmpty() || text.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + entry;
    if (const QString why = WriteFileDurably(path, "\xEF\xBB\xBF" + text.toUtf8()); !why.isEmpty()) {
        if (error)
            *error = WriteFileFailureText(path, why);
        return false;
    }
    return true;
}

QList<UpgradeLogHeading> UpgradeLogHeadings(const QString &logText)
{
    static const QRegularExpression heading(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) 数据升级到第 (\\d+) 版："),
                                            QRegularExpression::MultilineOption);
    QList<UpgradeLogHeading> out;
    for (auto it = heading.globalMatch(logText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")), m.captured(2).toInt()});
    }
    return out;
}

QList<UpgradeLogHeading> UpgradeLogHeadings()
{
    QFile f(UpgradeLogPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return UpgradeLogHeadings(DecodeLogText(f.readAll()));
}
