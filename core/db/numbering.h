#pragma once
#include "core/db/sqlconnection.h"

#include <QDate>
#include <QString>

// Table keys and user-visible codes.

// The next key of a table from its counter row in xt_tablekey (created with
// 1 when missing), on the caller's connection and so inside its
// transaction: a rollback gives the key back. One statement reads and
// advances the counter, so two transactions never get the same key. Throws
// SqlError when the counter cannot be read or advanced (never a key 0).
qint64 NextTableKey(SqlConnection &conn, const QString &table);

// The next code of numbering scheme `scheme` (xt_billconfig.billconfigid):
// department prefix, billmark, separator, date part, separator, serial. The
// serial continues the highest serial already in the scheme's table, taken
// numerically: a stored code that begins with today's prefix gives
// everything after it (so a serial that outgrew its width keeps counting
// and never repeats), any other code its last W characters (W the length of
// the start number); codes ending in no digit are skipped. With `notype`
// only the codes that begin with the current prefix count.
// `department` is the operator's (OperatorSnapshot::department): with the
// scheme's department limit its mark comes first.
// The empty text on any failure (no scheme, empty start number, an unknown
// table); a caller that needs a code treats that as a failure.
QString NextBillCode(SqlConnection &conn, int scheme, const QString &department,
                     const QDate &today = QDate::currentDate());
// The same on a connection of its own (the next receipt number shown before
// saving).
QString FetchNextBillCode(int scheme, const QString &department);

// The date part of a code of this code type ("年", "年月", "月年", "年月日",
// "月日年"; any other gives none), the components joined by `separator`:
// year four digits, month and day two.
QString BillCodeDatePart(const QString &codetype, const QString &separator, const QDate &date);

// The number formed by the digits at the end of the last `width` characters
// of the code; 0 when the code is shorter than that or they end in no digit.
qint64 TrailingCodeNumber(const QString &code, int width);
// The pattern with its last digits replaced by the number's ("0000", 12 →
// "0012"); the number whole when it is longer than the pattern.
QString PadNumberToPattern(const QString &pattern, qint64 number);
