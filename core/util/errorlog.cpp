#include "core/util/errorlog.h"

#include "core/paths.h"
#include "core/util/datetext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <mutex>

QString FormatErrorLogEntry(const QString &stamp, int n1, int n2, int n3, const QString &code,
                            const QString &message)
{
    return QStringLiteral("[%1] [%2] [%3_%4_%5] %6\r\n")
        .arg(stamp, code)
        .arg(n1)
        .arg(n2)
        .arg(n3)
        .arg(message);
}

void WriteErrorLog(int n1, int n2, int n3, const QString &code, const QString &message)
{
    if (message == kCustomFailureMarker)
        return;
    try {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        // One moment for both the stamp and the file name, so an entry
        // written at midnight never lands in the other day's file.
        const QDateTime now = QDateTime::currentDateTime();
        const QString dir = ExePath(QStringLiteral("ErrorLog"));
        if (!QDir().mkpath(dir))
            return;
        QFile f(QDir(dir).filePath(DateText(now.date()) + QStringLiteral(".txt")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QString entry = FormatErrorLogEntry(DateTimeText(now), n1, n2, n3, code, message);
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar ch : entry) {
            const ushort u = ch.unicode();
            bytes.append(char(u & 0xFF));
            bytes.append(char(u >> 8));
        }
        f.write(bytes);
    } catch (...) {
        // the entry is lost
    }
}
