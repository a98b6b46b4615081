#include "core/util/datetext.h"

#include <QRegularExpression>
#include <ctime>
#include <gtest/gtest.h>

TEST(DateText, DelphiFormatsGiveTheSameText)
{
    const QDateTime at(QDate(2023, 8, 5), QTime(7, 4, 9, 30));
    struct Case {
        const char *delphi;
        const char *expected;
    } cases[] = {
        {"yyyy-mm-dd", "2023-08-05"},
        {"yyyy-mm-dd hh:mm:ss", "2023-08-05 07:04:09"},
        {"yyyy-mm-dd hh:nn:ss", "2023-08-05 07:04:09"},
        {"hh:mm", "07:04"},
        {"yyyy-mm", "2023-08"},
        {"mm-dd", "08-05"},
        {"yyyymmdd", "20230805"},
        {"yy.m.d", "23.8.5"},
        {"yyyy年mm月dd日", "2023年08月05日"},
        {"hh:mm:ss.zzz", "07:04:09.030"},
        {"yyyy'年'm'月'", "2023年8月"},
        {"hh\"h\"nn", "07h04"},
        {"dd\"'s\"", "05's"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at.toString(DelphiToQtDateFormat(QString::fromUtf8(c.delphi))), QString::fromUtf8(c.expected))
            << c.delphi;
}

TEST(DateText, FixedForms)
{
    EXPECT_EQ(DateText(QDate(2023, 8, 18)), "2023-08-18");
    EXPECT_EQ(DateTimeText(QDateTime(QDate(2023, 8, 18), QTime(14, 5, 9))), "2023-08-18 14:05:09");
    EXPECT_EQ(TimeText(QTime(21, 30)), "21:30:00");
    EXPECT_EQ(DateText(QDate()), "");
    EXPECT_EQ(DateTimeText(QDateTime()), "");
}

TEST(DateText, Parse)
{
    struct Case {
        const char *text;
        const char *expected; // "" = invalid
    } cases[] = {
        {"2023-08-18", "2023-08-18 00:00:00"},
        {"2023-08-18 21:30:00", "2023-08-18 21:30:00"},
        {"2023-08-18 21:30", "2023-08-18 21:30:00"},
        {"2023/8/5 7:04:09", "2023-08-05 07:04:09"},
        {"2023.08.05", "2023-08-05 00:00:00"},
        {" 2023-08-18T08:00:00 ", "2023-08-18 08:00:00"},
        {"2023-02-30", ""},
        {"2023-08-18 24:00:00", ""},
        {"18-08-2023", ""},
        {"2023-08-18x", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateTimeText(ParseDateTimeText(c.text)), c.expected) << c.text;
    EXPECT_EQ(ParseDateText("2024-02-29 10:00:00"), QDate(2024, 2, 29));
}

TEST(DateText, NormalizeDateText)
{
    EXPECT_EQ(NormalizeDateText(2, ""), DateText(QDate::currentDate()));
    EXPECT_EQ(NormalizeDateText(0, ""), "");
    EXPECT_EQ(NormalizeDateText(3, ""), "");
    EXPECT_EQ(NormalizeDateText(0, "2023-08-05 10:00:00"), "2023-08-05");
    EXPECT_EQ(NormalizeDateText(3, "2023/8/5"), "2023-08-05");
    EXPECT_EQ(NormalizeDateText(0, QStringLiteral("2023年8月5日")), "2023-08-05");
    EXPECT_EQ(NormalizeDateText(0, "not a date"), "");
    EXPECT_EQ(NormalizeDateText(2, "2023-02-30"), DateText(QDate::currentDate()));
}

namespace {

// The reading the date texts had before they were scanned by hand: one
// pattern, the date and time put together as a local date-time.
QDateTime PatternDateTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:\\.\\d+)?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return {};
    QTime t(0, 0, 0);
    if (!m.captured(4).isEmpty()) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!t.isValid())
            return {};
    }
    return QDateTime(d, t);
}

const char *const kDateTexts[] = {
    // stored forms
    "2023-08-18", "2023-08-18 21:30:00", "1900-01-01", "9999-12-31 23:59:59", "0001-01-01", "2000-01-01 00:00:00",
    // leap days
    "2024-02-29", "2023-02-29", "2000-02-29", "1900-02-29", "2100-02-29", "2400-02-29 12:00:00",
    // month and day limits
    "2023-04-31", "2023-04-30", "2023-12-32", "2023-13-01", "2023-00-10", "2023-01-00", "0000-01-01",
    // other separators, short numbers, times
    "2023/8/5", "2023.8.5 7:04", "2023-8-05 07:04:09", "2023/08-05", "2023-08-18T08:00:00", "2023-08-18 T 08:00",
    "2023-08-18  08:00", "2023-08-18 08:00:00.123", "2023-08-18 08:00.5", "2023-08-18 8:5:9",
    // spaces around
    " 2023-08-18 ", "\t2023-08-18\r\n", "2023-08-18 ", "\v2023-08-18 08:00\f",
    // time limits
    "2023-08-18 24:00:00", "2023-08-18 23:60", "2023-08-18 23:59:60", "2023-08-18 00:00:00",
    // not dates
    "", " ", "2023", "2023-08", "2023-08-", "18-08-2023", "23-08-18", "02023-08-18", "2023-008-18", "2023-08-018",
    "2023-08-18x", "2023-08-18 x", "2023-08-18T", "2023-08-18 08", "2023-08-18 08:", "2023-08-18 08:00:",
    "2023-08-18 08:00:00.", "2023-08-18 08:00:000", "2023-08-18 008:00", "2023-08-18 08:000", "2023-08-18\t08:00",
    "2023--08-18", "2023-08-18 08:00 x", "2023 08 18", "2023_08_18", "+2023-08-18", "-2023-08-18", "2023-08-18t08:00",
    // digits and spaces outside ASCII
    "２０２３-08-18", "2023-08-１８", "\u00a02023-08-18", "2023-08-18\u3000", "2023-08-18\u00a008:00",
};

} // namespace

// The hand-written scanner gives what the pattern gave, text for text.
TEST(DateText, ScannerReadsAsThePatternDid)
{
    for (const char *utf8 : kDateTexts) {
        const QString text = QString::fromUtf8(utf8);
        const QDateTime before = PatternDateTime(text);
        EXPECT_EQ(ParseDateTimeText(text), before) << utf8;
        EXPECT_EQ(DateTimeText(ParseDateTimeText(text)), DateTimeText(before)) << utf8;
        EXPECT_EQ(ParseDateText(text), before.isValid() ? before.date() : QDate()) << utf8;
        EXPECT_EQ(DateText(ParseDateText(text)), before.isValid() ? DateText(before.date()) : QString()) << utf8;
        EXPECT_EQ(IsCanonicalDateText(text), before.isValid() && DateText(before.date()) == text) << utf8;
    }
}

// The fixed forms are spelled by hand for the years 1..9999: the same texts
// as Qt's formatter.
TEST(DateText, FixedFormsAsQtFormats)
{
    const QDate dates[] = {QDate(1, 1, 1), QDate(999, 12, 31), QDate(1000, 1, 1), QDate(2024, 2, 29),
                           QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(-5, 3, 4)};
    for (const QDate &d : dates) {
        EXPECT_EQ(DateText(d), d.toString(QStringLiteral("yyyy-MM-dd"))) << d.year();
        const QDateTime dt(d, QTime(7, 8, 9, 999));
        EXPECT_EQ(DateTimeText(dt), dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) << d.year();
    }
}

namespace {

// Sets the process's time zone for a scope.
class LocalZone {
public:
    explicit LocalZone(const char *zone) : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray previous_;
    bool had_;
};

} // namespace

// A date is a calendar day wherever the program runs. Read as a local
// date-time first, a date whose time fell in the hour skipped at the change
// to summer time (or a day a zone skipped) was no date at all — a stored
// "2018-11-04" in São Paulo, whose clocks skipped that midnight, read as
// empty. The date-time reading itself stays as it was.
TEST(DateText, DatesAtClockChangesAreTheirCalendarDays)
{
    const struct {
        const char *zone;
        const char *text;
        QDate date;
    } cases[] = {
        {"Europe/Berlin", "2024-03-31 02:30:00", QDate(2024, 3, 31)}, // skipped hour
        {"Europe/Berlin", "2024-03-31", QDate(2024, 3, 31)},
        {"Europe/Berlin", "2024-10-27 02:30", QDate(2024, 10, 27)}, // repeated hour
        {"America/Sao_Paulo", "2018-11-04", QDate(2018, 11, 4)},    // skipped midnight
        {"America/Sao_Paulo", "2018-11-04 00:30", QDate(2018, 11, 4)},
        {"Asia/Shanghai", "1991-04-14 02:30", QDate(1991, 4, 14)},
        {"Asia/Shanghai", "2024-01-01", QDate(2024, 1, 1)},
        {"Pacific/Apia", "2011-12-30", QDate(2011, 12, 30)}, // a skipped day
    };
    for (const auto &c : cases) {
        LocalZone zone(c.zone);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ParseDateText(text), c.date) << c.zone << " " << c.text;
        EXPECT_EQ(ParseDateTimeText(text), PatternDateTime(text)) << c.zone << " " << c.text;
    }
}
