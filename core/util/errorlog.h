#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// The message of the exception a routine raises when it refuses an operation
// on its own checks. It is never written to the error log.
inline const QString kCustomFailureMarker = QStringLiteral("自定义异常处理");

// Appends one entry to ErrorLog/<yyyy-mm-dd>.txt under the program folder:
// "[date time] [code] [n1_n2_n3] message\r\n" in UTF-16 LE; the byte-order
// mark FF FE heads the file once, written by the call that creates it.
// The date of the file name and the stamp come from one reading of the
// clock. Never raises; a failure loses the entry (a day's file that this
// call made and could not write, on a full disk, is removed again). Entries of several
// threads never interleave. A message equal to the marker is not written.
// The values of the secret fields "password=…" and "pwd=…" and the secrets
// registered below are masked in the message; nothing else is.
void WriteErrorLog(int n1, int n2, int n3, const QString &code, const QString &message);

// The same at a given moment (an invalid one means now); for tests.
class QDateTime;
void WriteErrorLogAt(const QDateTime &when, int n1, int n2, int n3, const QString &code, const QString &message);

// The entry text without the byte-order mark (exposed for tests).
QString FormatErrorLogEntry(const QString &stamp, int n1, int n2, int n3, const QString &code,
                            const QString &message);

// Makes WriteErrorLog mask this secret (as it stands and percent-encoded in
// UTF-8 and code page 936) wherever it appears in a message. The secret
// store registers every secret it handles. Secrets shorter than six
// characters are ignored (masked only as the value of a secret field), so
// that an ordinary message stays readable.
void RegisterLogSecret(const QString &secret);

// The message as the log would receive it (exposed for tests).
QString MaskLogSecrets(const QString &message);

// While one lives, an entry the calling thread writes that equals (code,
// numbers and message) the last one it let through is dropped, until
// `intervalMs` have passed since that one was written; a different entry is
// written at once and becomes the one compared. A loop that meets the same
// failure every few seconds (the SMS sender on a damaged table) thus writes
// it once, again when it changes, and once an hour while it lasts. Scopes
// nest; the innermost is in force. `clockMs`: monotonic milliseconds
// (default: the steady clock).
class ErrorLogRepeatFilter {
public:
    explicit ErrorLogRepeatFilter(qint64 intervalMs = 3600 * 1000, std::function<qint64()> clockMs = {});
    ~ErrorLogRepeatFilter();
    ErrorLogRepeatFilter(const ErrorLogRepeatFilter &) = delete;
    ErrorLogRepeatFilter &operator=(const ErrorLogRepeatFilter &) = delete;

    // Whether the entry (without its stamp) is to be written; notes it if so.
    bool admit(const QString &entry);

private:
    qint64 intervalMs_;
    std::function<qint64()> clockMs_;
    ErrorLogRepeatFilter *outer_;
    bool written_ = false;
    QString last_;
    qint64 lastAt_ = 0;
};

// The entries of an error-log file's text, each with its closing line break;
// an entry's message may span lines. Byte-order marks are dropped wherever
// they stand (files of older versions carry one per entry).
QStringList SplitErrorLogEntries(QString text);
