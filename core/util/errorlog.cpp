#include "core/util/errorlog.h"

#include "core/paths.h"
#include "core/util/codepage.h"
#include "core/util/datetext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <chrono>
#include <mutex>

namespace {

std::mutex gSecretsMutex;
QSet<QString> gSecrets; // every form to mask

const QString kMask = QStringLiteral("******");

// Shorter secrets are not looked for in free text: a password of "1" or
// "abc" would otherwise blot out ordinary words, numbers and names.
constexpr qsizetype kMinMaskedSecretLength = 6;

qsizetype CodePointCount(const QString &text)
{
    qsizetype n = 0;
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        if (!it->isLowSurrogate())
            ++n;
    }
    return n;
}

// The filter of the calling thread, when one is in force.
thread_local ErrorLogRepeatFilter *tRepeatFilter = nullptr;

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Opens the day's file for appending; `created` tells whether this call made
// it (the one writer that then puts the byte-order mark in front).
bool OpenLogFile(QFile &f, bool &created)
{
    created = f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    return created || f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

} // namespace

ErrorLogRepeatFilter::ErrorLogRepeatFilter(qint64 intervalMs, std::function<qint64()> clockMs)
    : intervalMs_(intervalMs), clockMs_(clockMs ? std::move(clockMs) : std::function<qint64()>(SteadyMs)),
      outer_(tRepeatFilter)
{
    tRepeatFilter = this;
}

ErrorLogRepeatFilter::~ErrorLogRepeatFilter()
{
    tRepeatFilter = outer_;
}

bool ErrorLogRepeatFilter::admit(const QString &entry)
{
    const qint64 now = clockMs_();
    if (written_ && entry == last_ && now - lastAt_ < intervalMs_)
        return false;
    written_ = true;
    last_ = entry;
    lastAt_ = now;
    return true;
}

QStringList SplitErrorLogEntries(QString text)
{
    // Files written before the mark went only at the head carry one per entry.
    text.remove(QChar(0xFEFF));
    static const QRegularExpression head(
        QStringLiteral("(?:^|(?<=\r\n))\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\["));
    QStringList out;
    qsizetype start = -1;
    for (auto it = head.globalMatch(text); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        if (start >= 0)
            out.append(text.mid(start, at - start));
        start = at;
    }
    if (start >= 0)
        out.append(text.mid(start));
    return out;
}

QString FormatErrorLogEntry(const QString &stamp, int n1, int n2, int n3, const QString &code,
                            const QString &message)
{
    return QLatin1Char('[') + stamp + QStringLiteral("] [") + code + QStringLiteral("] [") + QString::number(n1) +
           QLatin1Char('_') + QString::number(n2) + QLatin1Char('_') + QString::number(n3) + QStringLiteral("] ") +
           message + QStringLiteral("\r\n");
}

void RegisterLogSecret(const QString &secret)
{
    if (CodePointCount(secret) < kMinMaskedSecretLength)
        return;
    const QString forms[] = {
        secret,
        QString::fromLatin1(secret.toUtf8().toPercentEncoding()),
        QString::fromLatin1(ToCp936(secret).toPercentEncoding()),
    };
    std::lock_guard lock(gSecretsMutex);
    for (const QString &f : forms)
        gSecrets.insert(f);
}

QString MaskLogSecrets(const QString &message)
{
    static const QRegularExpression passwordParam(
        QStringLiteral("\\b(password|pwd)=[^&\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = message;
    out.replace(passwordParam, QStringLiteral("\\1=") + kMask);
    QList<QString> secrets;
    {
        std::lock_guard lock(gSecretsMutex);
        secrets = gSecrets.values();
    }
    // longest first, so a secret containing another is masked whole
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &s : secrets)
        out.replace(s, kMask);
    return out;
}

void WriteErrorLog(int n1, int n2, int n3, const QString &code, const QString &message)
{
    WriteErrorLogAt({}, n1, n2, n3, code, message);
}

void WriteErrorLogAt(const QDateTime &when, int n1, int n2, int n3, const QString &code, const QString &message)
{
    if (message == kCustomFailureMarker)
        return;
    try {
        const QString text = MaskLogSecrets(message);
        if (tRepeatFilter
            && !tRepeatFilter->admit(FormatErrorLogEntry(QString(), n1, n2, n3, code, text)))
            return;
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        // One moment for both the stamp and the file name, so an entry
        // written at midnight never lands in the other day's file.
        const QDateTime now = when.isValid() ? when : QDateTime::currentDateTime();
        const QString dir = ExePath(QStringLiteral("ErrorLog"));
        if (!QDir().mkpath(dir))
            return;
        QFile f(QDir(dir).filePath(DateText(now.date()) + QStringLiteral(".txt")));
        bool created = false;
        if (!OpenLogFile(f, created))
            return;
        const QString entry = FormatErrorLogEntry(DateTimeText(now), n1, n2, n3, code, text);
        QByteArray bytes;
        bytes.reserve(2 + entry.size() * 2);
        if (created) // the mark heads the file once
            bytes.append("\xFF\xFE", 2);
        for (QChar ch : entry) {
            const char16_t u = ch.unicode();
            bytes.append(char(u & 0xFF));
            bytes.append(char(u >> 8));
        }
        // one write call per entry: the file is opened for appending, so
        // another process appending at the same time cannot split it
        if (f.write(bytes) != bytes.size() && created && f.size() <= bytes.size()) {
            // the disk took nothing or part of it: no day's file stays empty
            // or with a cut first entry (the next writer starts it anew)
            f.close();
            QFile::remove(f.fileName());
        }
    } catch (...) {
        // the entry is lost
    }
}
