#pragma once
#include <QString>

// The message of the exception a routine raises when it refuses an operation
// on its own checks. It is never written to the error log.
inline const QString kCustomFailureMarker = QStringLiteral("自定义异常处理");

// Appends one entry to ErrorLog/<yyyy-mm-dd>.txt under the program folder:
// FF FE, then "[date time] [code] [n1_n2_n3] message\r\n" in UTF-16 LE.
// The date of the file name and the stamp come from one reading of the
// clock. Never raises; a failure loses the entry. Entries of several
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
