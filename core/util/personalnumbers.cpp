/*
 * Checks and reshapes two kinds of personal numbers by position and digit tests. AllDecimalDigits
 * is the shared test; it is false for an empty view, so an empty year, month or day is refused.
 */
#include "core/util/personalnumbers.h"

#include "core/util/datetext.h"

#include <QDate>

namespace {

bool AllDecimalDigits(QStringView s)
{
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !s.isEmpty();
}

} // namespace

QString NormalizeMobileNumber(const QString &text)
{
    QString number = text;
    number.remove(QLatin1Char(' '));
    // Length is checked after blanks are removed, so "138 0000 0000" counts as 11.
    if (number.size() < 11)
        return {};
    static const QStringList prefixes = {"13", "15", "16", "17", "18", "19"};
    static const QStringList refused = {"195", "193", "162"};
    if (!prefixes.contains(number.left(2)) || refused.contains(number.left(3)))
        return {};
    number.truncate(11);
    // The first two characters are already known digits from the prefix list, so only the rest is
    // tested.
    if (!AllDecimalDigits(QStringView(number).mid(2)))
        return {};
    return number;
}

QString BirthDateFromIdCard(const QString &number)
{
    QString year, month, day;
    if (number.size() == 15) {
        // A 15-character number carries a two-digit year, read as 19xx.
        year = QStringLiteral("19") + number.mid(6, 2);
        month = number.mid(8, 2);
        day = number.mid(10, 2);
    } else if (number.size() == 18) {
        year = number.mid(6, 4);
        month = number.mid(10, 2);
        day = number.mid(12, 2);
    } else {
        return {};
    }
    if (!AllDecimalDigits(year) || !AllDecimalDigits(month) || !AllDecimalDigits(day))
        return {};
    return DateText(QDate(year.toInt(), month.toInt(), day.toInt()));
}
