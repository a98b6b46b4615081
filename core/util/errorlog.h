#pragma once
#include <QString>

// The message of the exception a routine raises when it refuses an operation
// on its own checks. It is never written to the error log.
inline const QString kCustomFailureMarker = QStringLiteral("自定义异常处理");

// Appends one entry to ErrorLog/<yyyy-mm-dd>.txt under the program folder:
// FF FE, then "[date time] [code] [n1_n2_n3] message\r\n" in UTF-16 LE.
// Never raises; a failure loses the entry. Entries of several threads never
// interleave. A message equal to the marker is not written.
void WriteErrorLog(int n1, int n2, int n3, const QString &code, const QString &message);

// The entry text without the byte-order mark (exposed for tests).
QString FormatErrorLogEntry(const QString &stamp, int n1, int n2, int n3, const QString &code,
                            const QString &message);
