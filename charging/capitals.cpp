/*
 * Writes amounts rounded to two decimals by AmountTextTwoDecimals as receipt digit columns and as
 * Chinese capital numerals. The digit-column functions share DigitColumn, which cuts one character
 * by its place from the right of the "0.00" text. AmountToChineseCapitals walks the integer digits
 * from the left, adding unit words and handling four-digit groups.
 */
#include "charging/capitals.h"

#include "charging/rounding.h"

namespace {

const QChar kCapitalDigits[10] = {u'零', u'壹', u'贰', u'叁', u'肆', u'伍', u'陆', u'柒', u'捌', u'玖'};

// Unit word of an integer digit by its position counted from the right (1 is
// the units digit). Positions 1, 5, 9, 13 and 17 end a four-digit group.
const char16_t *const kUnitWords[18] = {u"",  u"元", u"拾", u"佰", u"仟", u"万",  u"拾", u"佰", u"仟",
                                        u"亿", u"拾", u"佰", u"仟", u"万亿", u"拾", u"佰", u"仟", u"亿亿"};

// This equals the last index of kUnitWords, so every accepted integer digit has a unit word.
constexpr int kMaxIntegerDigits = 17;

bool IsGroupPosition(int position)
{
    return position % 4 == 1;
}

// With text "¥1234.56" (length 8) and top 13, position 0 gives "6" and position 2 gives "4",
// skipping the point. Position 5 gives "1", position 6 gives "¥", and position 7 is empty because
// length 8 is below 9. The top column takes its own character and everything left of it, and needs
// a length of at least top + 2.
QString DigitColumn(int position, const QString &text, int top)
{
    const qsizetype len = text.size();
    if (position < 0 || position > top)
        return {};
    // Characters are numbered from 1 in the rules; index = number - 1.
    if (position == 0)
        return text.mid(len - 1, 1);
    if (position == 1)
        return text.mid(len - 2, 1);
    if (position == 2)
        return text.mid(len - 4, 1);
    if (position < top)
        return len >= position + 2 ? text.mid(len - position - 2, 1) : QString();
    return len >= top + 2 ? text.left(len - top - 1) : QString();
}

} // namespace

QString AmountDigitAt(int position, double amount)
{
    const QString text = AmountTextTwoDecimals(amount);
    // An empty rounded text gives the empty text for every column.
    if (text.isEmpty())
        return {};
    return DigitColumn(position, text, 9);
}

QString AmountDigitAt(int position, double amount, const AmountFormat &fmt)
{
    const QString text = AmountTextTwoDecimals(amount);
    if (text.isEmpty())
        return {};
    return DigitColumn(position, fmt.amtUnit + text, 13);
}

QList<QString> AmountDigitsAt(double amount, const AmountFormat &fmt, int count)
{
    // The list always has count entries. They stay empty when the amount has no text, and
    // positions above 13 come out empty.
    QList<QString> out(count);
    const QString text = AmountTextTwoDecimals(amount);
    if (text.isEmpty())
        return out;
    const QString withUnit = fmt.amtUnit + text;
    for (int p = 0; p < count; ++p)
        out[p] = DigitColumn(p, withUnit, 13);
    return out;
}

QString DigitToChineseCapital(const QString &digit)
{
    if (digit.size() == 1) {
        const QChar c = digit.front();
        if (c >= u'0' && c <= u'9')
            return QString(kCapitalDigits[c.unicode() - u'0']);
        if (c == u'-')
            return QStringLiteral("负");
    }
    return QStringLiteral("零");
}

QString AmountToChineseCapitals(double amount)
{
    const QString s = AmountTextTwoDecimals(amount);
    // The 30-character cap and the digit checks below refuse texts the loop could not name, such
    // as more than 17 integer digits or a leading zero.
    if (s.isEmpty() || s.size() > 30)
        return {};

    // "0.00" text: optional "-", integer digits, ".", two decimals.
    const bool negative = s.front() == u'-';
    const qsizetype point = s.indexOf(u'.');
    const QStringView integer = QStringView(s).mid(negative ? 1 : 0, point - (negative ? 1 : 0));
    const int d = static_cast<int>(integer.size());
    if (d == 0 || d > kMaxIntegerDigits || (d > 1 && integer.front() == u'0'))
        return {};
    // The two characters after the point are read as 角 and 分, which needs the text to have exactly
    // two decimals.
    const int jiao = s.at(point + 1).unicode() - u'0';
    const int fen = s.at(point + 2).unicode() - u'0';
    const bool whole = jiao == 0 && fen == 0;
    const bool zeroInteger = d == 1 && integer.front() == u'0';

    auto digitAt = [&](int position) { // position counted from the right, 1-based
        return position > d ? 0 : integer.at(d - position).unicode() - u'0';
    };

    QString out;
    out.reserve(2 * d + 8);
    if (negative)
        out += u'负';
    // A zero inside a group only marks that a 零 is owed. It is written once, just before the next
    // non-zero digit, and it is dropped at a group end, so 10005 gives 壹万零伍元整.
    bool pendingZero = false;
    for (int position = d; position >= 1; --position) {
        const int digit = digitAt(position);
        if (digit != 0) {
            if (pendingZero) {
                out += u'零';
                pendingZero = false;
            }
            out += kCapitalDigits[digit];
            out += QStringView(kUnitWords[position]);
        } else if (!IsGroupPosition(position)) {
            pendingZero = true;
        } else {
            if (zeroInteger) {
                if (whole)
                    out += QStringLiteral("零元");
            } else if (position == 1) {
                out += u'元';
            } else if (digitAt(position + 1) || digitAt(position + 2) || digitAt(position + 3)) {
                out += QStringView(kUnitWords[position]);
            }
            pendingZero = false;
        }
    }
    if (whole) {
        out += u'整';
        return out;
    }
    if (jiao != 0) {
        out += kCapitalDigits[jiao];
        out += u'角';
    } else if (!zeroInteger) {
        out += u'零';
    }
    if (fen != 0) {
        out += kCapitalDigits[fen];
        out += u'分';
    }
    return out;
}
