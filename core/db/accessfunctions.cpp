/*
 * Implements the old engine's date and text functions, both as SQLite scalar callbacks and as
 * plain functions. Dates are read from text by ParseDateParts into DateParts, worked on by
 * AccessDateDiff, AccessDateAdd and AccessFormatDate, and written back as text by DatePartsText.
 * The text functions count characters by UTF-8 lead bytes, and code_serial pulls the trailing
 * number out of a stored bill code. RegisterAccessFunctions binds each callback to a name and an
 * argument count on a connection. Every function except date and now is flagged deterministic.
 */
#include "core/db/accessfunctions.h"

#include <QDateTime>
#include <QStringList>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads 1..maxDigits digits at p; advances p.
bool ReadNumber(const char *&p, const char *end, int maxDigits, int &out)
{
    // Stops after maxDigits, so "20240-1-1" reads year 2024 and then fails at the '0' where a
    // separator must be. With no digit it returns false and leaves p where it was.
    int n = 0, digits = 0;
    while (p < end && digits < maxDigits && *p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    out = n;
    return digits > 0;
}

bool IsDateSep(char c) { return c == '-' || c == '/' || c == '.'; }

QString Text(sqlite3_value *v)
{
    // The text is fetched before its byte count, so the count is that of the UTF-8 form.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

std::optional<DateParts> ValueDate(sqlite3_value *v)
{
    // A number is read through its text: 20240101 has no separator and is no date.
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return std::nullopt;
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return ParseDateParts(t, sqlite3_value_bytes(v));
}

void ResultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before b is destroyed on return.
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday. Taking it modulo 7 turns Sunday into 0, so the
// result is the Julian day of the Sunday on or before d.
qint64 WeekStartJd(const QDate &d) { return d.toJulianDay() - (d.dayOfWeek() % 7); } // Sunday first

// Seconds counted from Julian day zero, used for "s" differences and for adding hours, minutes and
// seconds.
qint64 Seconds(const DateParts &p) { return p.date().toJulianDay() * 86400 + p.hh * 3600 + p.mi * 60 + p.ss; }

void FnDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    ResultText(ctx, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void FnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    ResultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void FnFormat(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto d = ValueDate(argv[0]);
    // A number or free text that is no date passes through unchanged.
    if (!d) { // not a date: the value's own text
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    ResultText(ctx, AccessFormatDate(*d, Text(argv[1])));
}

void FnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto a = ValueDate(argv[1]);
    const auto b = ValueDate(argv[2]);
    if (!a || !b) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto r = AccessDateDiff(Text(argv[0]), *a, *b);
    if (!r) {
        // An unknown unit is an SQL error rather than null, so a mistyped unit stops the statement
        // instead of reading as missing data.
        sqlite3_result_error(ctx, "datediff: unknown interval", -1);
        return;
    }
    sqlite3_result_int64(ctx, *r);
}

void FnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto d = ValueDate(argv[2]);
    if (!d || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString unit = Text(argv[0]);
    if (!IsAccessDateAddUnit(unit)) {
        sqlite3_result_error(ctx, "dateadd: unknown interval", -1);
        return;
    }
    // a count outside the 64-bit range (or not finite) is out of range
    qint64 n = 0;
    if (sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
        n = sqlite3_value_int64(argv[1]);
    } else {
        const double x = sqlite3_value_double(argv[1]);
        // The negated comparison also catches NaN, since any comparison with NaN is false. 9.2e18
        // lies below 2^63, so llround cannot overflow. llround rounds halves away from zero: 1.5
        // gives 2 and -1.5 gives -2.
        if (!(std::fabs(x) < 9.2e18)) {
            sqlite3_result_null(ctx);
            return;
        }
        n = std::llround(x);
    }
    const auto r = AccessDateAdd(unit, n, *d);
    if (!r) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, DatePartsText(*r));
}

bool Truthy(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: return sqlite3_value_int64(v) != 0;
    // Text and reals go through SQLite's conversion to double: '1' and 0.5 are true, and 'abc'
    // gives 0 and is false.
    default: return sqlite3_value_double(v) != 0;
    }
}

void FnIif2(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (Truthy(argv[0]))
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_null(ctx);
}

// Length of UTF-8 text in characters.
int Utf8Chars(const unsigned char *s, int bytes)
{
    // Counts bytes that are not continuation bytes (10xxxxxx): "aé" (61 C3 A9) is 2 characters.
    int n = 0;
    for (int i = 0; i < bytes; ++i)
        if ((s[i] & 0xC0) != 0x80)
            ++n;
    return n;
}

// Byte offset of the character with index ch.
int Utf8Offset(const unsigned char *s, int bytes, int ch)
{
    // Returns the byte index of the ch-th lead byte, or the total byte count when ch is past the
    // end. Example: in "aé", character 1 starts at byte 1.
    int i = 0, n = 0;
    while (i < bytes) {
        if ((s[i] & 0xC0) != 0x80) {
            if (n == ch)
                return i;
            ++n;
        }
        ++i;
    }
    return bytes;
}

void FnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *s = sqlite3_value_text(argv[0]);
    // A number is measured through its text, so 123 gives 3.
    sqlite3_result_int(ctx, Utf8Chars(s, sqlite3_value_bytes(argv[0])));
}

void Substring(sqlite3_context *ctx, sqlite3_value **argv, bool right)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *s = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    const int chars = Utf8Chars(s, bytes);
    // The count is clamped to 0..chars, which also makes the int casts below fit. Example: "abcde"
    // with n = 2 gives "de" from the right, starting at character 3, and "ab" from the left,
    // ending at character 2. A negative n gives an empty text.
    long long n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        n = 0;
    if (n > chars)
        n = chars;
    int from = 0, to = bytes;
    if (right)
        from = Utf8Offset(s, bytes, int(chars - n));
    else
        to = Utf8Offset(s, bytes, int(n));
    sqlite3_result_text(ctx, reinterpret_cast<const char *>(s) + from, to - from, SQLITE_TRANSIENT);
}

void FnRight(sqlite3_context *ctx, int, sqlite3_value **argv) { Substring(ctx, argv, true); }
void FnLeft(sqlite3_context *ctx, int, sqlite3_value **argv) { Substring(ctx, argv, false); }

// True when the UTF-8 text begins with the prefix; ASCII letters compare
// without case.
bool StartsWithNoCase(const unsigned char *s, int bytes, const unsigned char *prefix, int prefixBytes)
{
    // Bytes are compared, and only ASCII letters are folded. A prefix of zero bytes always
    // matches.
    if (prefixBytes > bytes)
        return false;
    for (int i = 0; i < prefixBytes; ++i) {
        unsigned char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// code_serial(code, width, prefix): the serial a stored code holds for the
// bill numbering. A code that begins with the prefix (ASCII letters without
// case, as LIKE compares) contributes everything after it, so a serial that
// outgrew its width keeps counting; any other code its last `width`
// characters. The number formed by the digits at the end of that part;
// null when it ends in no digit or holds more than 18 of them, and for a
// width below 1. Prefix and code are compared as texts, so both count in
// the same unit.
void FnCodeSerial(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const long long width = sqlite3_value_int64(argv[1]); // SQLite clamps a real to the integer range
    if (width < 1) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *s = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    const unsigned char *p = sqlite3_value_text(argv[2]);
    const int prefixBytes = p ? sqlite3_value_bytes(argv[2]) : 0;
    if (!s) {
        sqlite3_result_null(ctx);
        return;
    }
    int from;
    // A null or empty prefix matches every code, so the digits are taken from the whole code and
    // width plays no part. Example: prefix "A", width 3, code "a1000" keeps "1000" and gives 1000,
    // where the last three characters would give 0.
    if (StartsWithNoCase(s, bytes, p, prefixBytes)) {
        from = prefixBytes;
    } else {
        const int chars = Utf8Chars(s, bytes);
        // The width is clamped to the character count, so the offset is never negative. Example:
        // code "INV-00042" with prefix "XY" and width 5 starts at character 4 and keeps "00042",
        // which gives 42.
        from = Utf8Offset(s, bytes, chars - int(std::min<long long>(width, chars)));
    }
    int i = bytes;
    // The scan runs back over trailing digits but never before from: "AB12X" ends in no digit and
    // gives null.
    while (i > from && s[i - 1] >= '0' && s[i - 1] <= '9')
        --i;
    // Eighteen digits always fit in a long long, whose largest value has 19 digits, so the sum
    // below cannot overflow. Leading zeros count toward the 18.
    if (i == bytes || bytes - i > 18) {
        sqlite3_result_null(ctx);
        return;
    }
    long long n = 0;
    for (int k = i; k < bytes; ++k)
        n = n * 10 + (s[k] - '0');
    sqlite3_result_int64(ctx, n);
}

void Pad2(QString &out, int n)
{
    // Only the last two digits are written: 2024 % 100 = 24 gives "24", and 7 gives "07".
    out += QChar(u'0' + (n / 10) % 10);
    out += QChar(u'0' + n % 10);
}

} // namespace

std::optional<DateParts> ParseDateParts(const char *text, int len)
{
    // Accepts y-m-d with any mix of '-', '/' and '.' between the parts, spaces around it, and an
    // optional time after spaces or 'T' as h:m or h:m:s with fractions skipped. Example:
    // "2024/2/29 7:05" gives 2024-02-29 07:05:00 with hasTime. Trailing text of any other kind
    // gives nullopt. A trailing space or 'T' with no time after it leaves hasTime false.
    if (!text)
        return std::nullopt;
    const char *p = text, *end = text + len;
    while (p < end && *p == ' ')
        ++p;
    DateParts r;
    if (!ReadNumber(p, end, 4, r.y) || p >= end || !IsDateSep(*p))
        return std::nullopt;
    ++p;
    if (!ReadNumber(p, end, 2, r.m) || p >= end || !IsDateSep(*p))
        return std::nullopt;
    ++p;
    if (!ReadNumber(p, end, 2, r.d))
        return std::nullopt;
    if (!QDate::isValid(r.y, r.m, r.d))
        return std::nullopt;
    if (p < end && (*p == ' ' || *p == 'T')) {
        while (p < end && (*p == ' ' || *p == 'T'))
            ++p;
        if (p < end) {
            if (!ReadNumber(p, end, 2, r.hh) || p >= end || *p != ':')
                return std::nullopt;
            ++p;
            if (!ReadNumber(p, end, 2, r.mi))
                return std::nullopt;
            if (p < end && *p == ':') {
                ++p;
                if (!ReadNumber(p, end, 2, r.ss))
                    return std::nullopt;
            }
            if (r.hh > 23 || r.mi > 59 || r.ss > 59)
                return std::nullopt;
            r.hasTime = true;
            while (p < end && (*p == '.' || (*p >= '0' && *p <= '9')))
                ++p; // fractions of a second
        }
    }
    while (p < end && *p == ' ')
        ++p;
    if (p != end)
        return std::nullopt;
    return r;
}

std::optional<qint64> AccessDateDiff(QStringView unit, const DateParts &a, const DateParts &b)
{
    // Counts boundaries crossed, not whole units elapsed. Example: from Saturday 2024-01-06 to
    // Sunday 2024-01-07, "ww" gives 1 while "w", which is whole seven-day spans truncated toward
    // zero, gives 0. In the same way "m" from 31 Jan to 1 Feb gives 1, and "h" from 10:59 to 11:00
    // gives 1. "d" and "y" both count days. Units are trimmed and lower-cased.
    const QString u = unit.trimmed().toString().toLower();
    const QDate da = a.date(), db = b.date();
    if (u == u"d" || u == u"y")
        return db.toJulianDay() - da.toJulianDay();
    if (u == u"ww")
        return (WeekStartJd(db) - WeekStartJd(da)) / 7;
    if (u == u"w")
        return (db.toJulianDay() - da.toJulianDay()) / 7;
    if (u == u"m")
        return qint64(b.y - a.y) * 12 + (b.m - a.m);
    if (u == u"q")
        return qint64(b.y - a.y) * 4 + ((b.m - 1) / 3 - (a.m - 1) / 3);
    if (u == u"yyyy")
        return qint64(b.y - a.y);
    if (u == u"h")
        return (db.toJulianDay() * 24 + b.hh) - (da.toJulianDay() * 24 + a.hh);
    if (u == u"n")
        return (db.toJulianDay() * 1440 + b.hh * 60 + b.mi) - (da.toJulianDay() * 1440 + a.hh * 60 + a.mi);
    if (u == u"s")
        return Seconds(b) - Seconds(a);
    return std::nullopt;
}

bool IsAccessDateAddUnit(QStringView unit)
{
    static const QStringList units = {QStringLiteral("yyyy"), QStringLiteral("q"), QStringLiteral("m"),
                                      QStringLiteral("ww"),   QStringLiteral("d"), QStringLiteral("y"),
                                      QStringLiteral("w"),    QStringLiteral("h"), QStringLiteral("n"),
                                      QStringLiteral("s")};
    // The same units that AccessDateAdd handles, checked before the count is converted.
    return units.contains(unit.trimmed().toString().toLower());
}

std::optional<DateParts> AccessDateAdd(QStringView unit, qint64 n, const DateParts &d)
{
    // Any count beyond these moves every date of the years 1 to 9999 out of
    // them; below them no step overflows.
    constexpr qint64 kYears = 10000, kDays = kYears * 366, kSeconds = kDays * 86400;
    const QString u = unit.trimmed().toString().toLower();
    QDate date = d.date();
    DateParts r = d;
    // Each limit is checked before the count is cast to int or multiplied. The largest, 120000
    // months, fits an int.
    auto within = [n](qint64 limit) { return n >= -limit && n <= limit; };
    if (u == u"yyyy") {
        if (!within(kYears))
            return std::nullopt;
        // addMonths clamps the day to the month's end, so 31 Jan plus one month gives 29 Feb 2024.
        // Date units keep the original time and hasTime.
        date = date.addYears(int(n)); // 29 Feb → 28 Feb
    } else if (u == u"q") {
        if (!within(kYears * 4))
            return std::nullopt;
        date = date.addMonths(int(n * 3));
    } else if (u == u"m") {
        if (!within(kYears * 12))
            return std::nullopt;
        date = date.addMonths(int(n));
    } else if (u == u"ww") {
        if (!within(kDays / 7 + 1))
            return std::nullopt;
        date = date.addDays(n * 7);
    } else if (u == u"d" || u == u"y" || u == u"w") {
        if (!within(kDays))
            return std::nullopt;
        date = date.addDays(n);
    } else if (u == u"h" || u == u"n" || u == u"s") {
        const qint64 step = u == u"h" ? 3600 : u == u"n" ? 60 : 1;
        if (!within(kSeconds / step))
            return std::nullopt;
        const qint64 total = Seconds(d) + n * step;
        // Floor division for negative totals: total = -1 gives jd = -1 and rest = 86399, which is
        // 23:59:59 of the day before.
        const qint64 jd = total >= 0 ? total / 86400 : (total - 86399) / 86400;
        const qint64 rest = total - jd * 86400;
        date = QDate::fromJulianDay(jd);
        r.hh = int(rest / 3600);
        r.mi = int(rest / 60 % 60);
        r.ss = int(rest % 60);
        // Adding a time unit to a bare date gives it a time: "2024-01-01" plus one hour gives
        // "2024-01-01 01:00:00".
        r.hasTime = true;
    } else
        return std::nullopt;
    // Dates before year 1 or after 9999 are dropped here; the date units can reach them.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    r.y = date.year();
    r.m = date.month();
    r.d = date.day();
    return r;
}

QString AccessFormatDate(const DateParts &d, QStringView pattern)
{
    QString out;
    out.reserve(pattern.size() + 4);
    // An 'm' run means minutes right after an hour run, or after an hour and colons. Example:
    // 2024-03-05 07:09:04 with "yyyy-mm-dd hh:mm" gives "2024-03-05 07:09".
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toLower();
        qsizetype run = 1;
        // Runs are taken without case, so "Mm" is one run of two.
        while (i + run < pattern.size() && pattern[i + run].toLower() == c)
            ++run;
        switch (c.unicode()) {
        case u'y':
            // Three or more y give a four-digit year; one or two give its last two digits. Runs
            // longer than two of the other letters also give two digits, never names.
            if (run >= 3)
                out += QString::number(d.y).rightJustified(4, u'0');
            else
                Pad2(out, d.y % 100);
            afterHour = false;
            break;
        case u'm':
            if (afterHour) {
                run == 1 ? void(out += QString::number(d.mi)) : Pad2(out, d.mi);
            } else {
                run == 1 ? void(out += QString::number(d.m)) : Pad2(out, d.m);
            }
            afterHour = false;
            break;
        case u'd':
            run == 1 ? void(out += QString::number(d.d)) : Pad2(out, d.d);
            afterHour = false;
            break;
        case u'h':
            run == 1 ? void(out += QString::number(d.hh)) : Pad2(out, d.hh);
            afterHour = true;
            break;
        case u'n':
            run == 1 ? void(out += QString::number(d.mi)) : Pad2(out, d.mi);
            afterHour = false;
            break;
        case u's':
            run == 1 ? void(out += QString::number(d.ss)) : Pad2(out, d.ss);
            afterHour = false;
            break;
        default:
            // Other characters are copied as they stand, and any of them except ':' ends the
            // minutes meaning of m.
            out += pattern.mid(i, run);
            if (c != u':')
                afterHour = false;
        }
        i += run;
    }
    return out;
}

QString DatePartsText(const DateParts &d)
{
    QString out = AccessFormatDate(d, u"yyyy-mm-dd");
    // Text without a time stays date-only, so adding days to a bare date keeps it bare.
    if (d.hasTime)
        out += AccessFormatDate(d, u" hh:nn:ss");
    return out;
}

void RegisterAccessFunctions(sqlite3 *db)
{
    // date and now depend on the clock, so they are not marked deterministic. The deterministic
    // flag lets SQLite treat repeated calls with the same arguments as giving the same result.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct Fn {
        const char *name;
        int args;
        int flags;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    } fns[] = {
        {"date", 0, SQLITE_UTF8, FnDate},      {"now", 0, SQLITE_UTF8, FnNow},
        {"format", 2, det, FnFormat},          {"datediff", 3, det, FnDateDiff},
        {"dateadd", 3, det, FnDateAdd},        {"iif", 2, det, FnIif2},
        {"len", 1, det, FnLen},                {"acc_right", 2, det, FnRight},
        {"acc_left", 2, det, FnLeft},          {"code_serial", 3, det, FnCodeSerial},
    };
    for (const Fn &f : fns)
        sqlite3_create_function_v2(db, f.name, f.args, f.flags, nullptr, f.fn, nullptr, nullptr, nullptr);
}
