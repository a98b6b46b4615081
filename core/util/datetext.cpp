#include "core/util/datetext.h"

#include <QRegularExpression>

#include <limits>

QString DelphiToQtDateFormat(const QString &delphi)
{
    // Delphi: yyyy yy mm dd hh nn ss zzz; "mm" right after "hh" means minutes.
    QString out;
    bool lastWasHour = false;
    for (int i = 0; i < delphi.size();) {
        if (delphi[i] == '"' || delphi[i] == '\'') {
            // quoted literal text
            const qsizetype close = delphi.indexOf(delphi[i], i + 1);
            const qsizetype end = close < 0 ? delphi.size() : close;
            QString literal = delphi.mid(i + 1, end - i - 1);
            out += '\'' + literal.replace(QLatin1Char('\''), QLatin1String("''")) + '\'';
            i = int(end) + 1;
            continue;
        }
        const QChar c = delphi[i].toLower();
        int run = 1;
        while (i + run < delphi.size() && delphi[i + run].toLower() == c)
            ++run;
        QString piece = delphi.mid(i, run);
        if (c == 'y') {
            out += QString(run, 'y');
            lastWasHour = false;
        } else if (c == 'm') {
            out += QString(run, lastWasHour ? 'm' : 'M');
            lastWasHour = false;
        } else if (c == 'd') {
            out += QString(run, 'd');
            lastWasHour = false;
        } else if (c == 'h') {
            out += QString(run, 'H');
            lastWasHour = true;
        } else if (c == 'n') {
            out += QString(run, 'm');
            lastWasHour = false;
        } else if (c == 's') {
            out += QString(run, 's');
        } else if (c == 'z') {
            out += QString(run, 'z');
        } else if (c == ':' || c == '-' || c == ' ' || c == '/' || c == '.') {
            out += piece;
            // a separator between hours and minutes keeps the hour context
        } else {
            out += '\'' + piece + '\'';
            lastWasHour = false;
        }
        i += run;
    }
    return out;
}

namespace {

// Two or four digits of a number, '0'-padded, appended as Latin-1.
void AppendDigits(char *&out, int n, int width)
{
    for (int i = width - 1; i >= 0; --i, n /= 10)
        out[i] = char('0' + n % 10);
    out += width;
}

// The fixed forms of years 1..9999 spelled without QLocale's formatter (the
// same text as Qt's "yyyy-MM-dd HH:mm:ss" for those years). The date's
// parts are taken once (each of year(), month() and day() works them out
// from the day number again). Empty for a year outside 1..9999.
QString FixedText(const QDate &d, const QTime *t)
{
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return QString();
    char buf[20];
    char *out = buf;
    AppendDigits(out, year, 4);
    *out++ = '-';
    AppendDigits(out, month, 2);
    *out++ = '-';
    AppendDigits(out, day, 2);
    if (t) {
        *out++ = ' ';
        AppendDigits(out, t->hour(), 2);
        *out++ = ':';
        AppendDigits(out, t->minute(), 2);
        *out++ = ':';
        AppendDigits(out, t->second(), 2);
    }
    return QString::fromLatin1(buf, out - buf);
}

// The numbers of "yyyy-m-d[ h:m[:s][.fff]]" (separators '-', '/' or '.',
// 'T' or spaces before the time, spaces around). Only ASCII digits and
// spaces count, as in the pattern the texts were matched with before.
struct DateTimeNumbers {
    int year = 0, month = 0, day = 0;
    bool hasTime = false;
    int hour = 0, minute = 0, second = 0;
};

class DateTimeScanner {
public:
    explicit DateTimeScanner(QStringView text) : s_(text) {}

    bool scan(DateTimeNumbers &n)
    {
        skipSpaces();
        if (!number(4, 4, n.year) || !dateSeparator() || !number(1, 2, n.month) || !dateSeparator()
            || !number(1, 2, n.day))
            return false;
        const qsizetype afterDate = i_;
        skipSpaces();
        if (i_ == s_.size())
            return true;
        i_ = afterDate;
        if (!timeSeparators() || !number(1, 2, n.hour) || !take(u':') || !number(1, 2, n.minute))
            return false;
        if (take(u':') && !number(1, 2, n.second))
            return false;
        if (take(u'.') && !digits())
            return false;
        skipSpaces();
        n.hasTime = true;
        return i_ == s_.size();
    }

private:
    static bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
    static bool isSpace(QChar c) { return c.unicode() == u' ' || (c.unicode() >= u'\t' && c.unicode() <= u'\r'); }
    bool at(char16_t c) const { return i_ < s_.size() && s_[i_].unicode() == c; }
    bool take(char16_t c) { return at(c) ? (++i_, true) : false; }
    void skipSpaces()
    {
        while (i_ < s_.size() && isSpace(s_[i_]))
            ++i_;
    }
    bool dateSeparator() { return take(u'-') || take(u'/') || take(u'.'); }
    bool timeSeparators()
    {
        const qsizetype from = i_;
        while (at(u' ') || at(u'T'))
            ++i_;
        return i_ > from;
    }
    // A run of digits of minLen..maxLen; a longer run never matches, since
    // what follows a number is never a digit.
    bool number(int minLen, int maxLen, int &out)
    {
        const qsizetype from = i_;
        int value = 0;
        while (i_ < s_.size() && isDigit(s_[i_])) {
            if (i_ - from == maxLen)
                return false;
            value = value * 10 + (s_[i_].unicode() - u'0');
            ++i_;
        }
        out = value;
        return i_ - from >= minLen;
    }
    bool digits()
    {
        const qsizetype from = i_;
        while (i_ < s_.size() && isDigit(s_[i_]))
            ++i_;
        return i_ > from;
    }

    QStringView s_;
    qsizetype i_ = 0;
};

// The date and time of `text`, both valid, or false.
bool ReadDateTime(QStringView text, QDate &date, QTime &time)
{
    DateTimeNumbers n;
    if (!DateTimeScanner(text).scan(n))
        return false;
    date = QDate(n.year, n.month, n.day);
    if (!date.isValid())
        return false;
    time = n.hasTime ? QTime(n.hour, n.minute, n.second) : QTime(0, 0, 0);
    return time.isValid();
}

} // namespace

QString DateText(const QDate &d)
{
    if (!d.isValid())
        return QString();
    const QString fixed = FixedText(d, nullptr);
    return !fixed.isEmpty() ? fixed : d.toString(QStringLiteral("yyyy-MM-dd"));
}
QString DateTimeText(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    const QTime t = dt.time();
    const QString fixed = FixedText(dt.date(), &t);
    return !fixed.isEmpty() ? fixed : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
QString TimeText(const QTime &t) { return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString(); }
namespace {

// The texts of the current second of local time, made once per second and
// thread: the local time asks the C library for the zone, which looks at
// the zone's file again on every call, and a run that stamps thousands of
// rows stays within a few seconds.
struct SecondTexts {
    qint64 second = std::numeric_limits<qint64>::min();
    QString now, today;
};

const SecondTexts &CurrentSecondTexts()
{
    thread_local SecondTexts texts;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != texts.second) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
        texts.now = DateTimeText(local);
        texts.today = DateText(local.date());
        texts.second = second;
    }
    return texts;
}

} // namespace

QString NowText() { return CurrentSecondTexts().now; }
QString TodayText() { return CurrentSecondTexts().today; }

QDateTime ParseDateTimeText(const QString &text)
{
    QDate date;
    QTime time;
    if (!ReadDateTime(text, date, time))
        return {};
    return QDateTime(date, time);
}

QDate ParseDateText(const QString &text)
{
    // a calendar date: no time zone is asked about it
    QDate date;
    QTime time;
    return ReadDateTime(text, date, time) ? date : QDate();
}

bool IsCanonicalDateText(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    const auto number = [text](qsizetype from, qsizetype to, int &out) {
        out = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || !number(5, 7, month) || !number(8, 10, day))
        return false;
    return QDate::isValid(year, month, day); // the calendar's own check, without making a date
}

QString NormalizeDateText(int mode, const QString &text)
{
    QDate date = ParseDateText(text);
    if (!date.isValid()) {
        static const QRegularExpression chinese(
            QStringLiteral("^\\s*(\\d{4})年(\\d{1,2})月(\\d{1,2})日(?:\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
        const auto m = chinese.match(text);
        if (m.hasMatch()) {
            date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!m.captured(4).isEmpty() &&
                !QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()).isValid())
                date = QDate();
        }
    }
    if (date.isValid())
        return DateText(date);
    return mode == 2 ? TodayText() : QString();
}
