#include "core/util/datetext.h"

#include <QRegularExpression>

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

QString DateText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }
QString DateTimeText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}
QString TimeText(const QTime &t) { return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString(); }
QString NowText() { return DateTimeText(QDateTime::currentDateTime()); }
QString TodayText() { return DateText(QDate::currentDate()); }

QDateTime ParseDateTimeText(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:\\.\\d+)?)?\\s*$"));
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

QDate ParseDateText(const QString &text)
{
    const QDateTime dt = ParseDateTimeText(text);
    return dt.isValid() ? dt.date() : QDate();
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
