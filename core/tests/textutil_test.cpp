/*
 * Pins the behaviour of the shared text, pinyin and personal-number helpers with fixed input and
 * output pairs. No test shares state with another. The table-driven tests run every case through
 * the helper and stream the input into the failure message, so a failing row names itself.
 */
#include "core/util/personalnumbers.h"
#include "core/util/pinyin.h"
#include "core/util/textutil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(TextUtil, EscapeSqlQuotes)
{
    // Each single quote is doubled, and quotes that are already doubled are doubled again: two
    // quotes become four, so the helper never treats input as already escaped.
    EXPECT_EQ(EscapeSqlQuotes("O'Neil's"), "O''Neil''s");
    EXPECT_EQ(EscapeSqlQuotes("plain"), "plain");
    EXPECT_EQ(EscapeSqlQuotes("''"), "''''");
}

TEST(TextUtil, TrimBlanksCutsControlsAndBlanksOnlyAtTheEnds)
{
    // Only control characters and ASCII blanks at the two ends are cut. The ideographic space
    // U+3000 and the no-break space U+00A0 survive, so that case expects its input back unchanged.
    // Blank-only input and null input both give a null QString.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("  面积*单价 "), QStringLiteral("面积*单价")},
        {QStringLiteral("\t\r\n面积 * 单价\r\n"), QStringLiteral("面积 * 单价")}, // inner blanks stay
        {QString(QChar(0x01)) + QStringLiteral("a") + QChar(0x1F), QStringLiteral("a")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QString(QChar(0x3000)) + QStringLiteral("名") + QChar(0x00A0), QString(QChar(0x3000)) + QStringLiteral("名") + QChar(0x00A0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrimBlanks(c.in), c.out) << c.in.toStdString();
}

TEST(TextUtil, DropLastChar)
{
    EXPECT_EQ(DropLastChar("1,2,3,"), "1,2,3");
    EXPECT_EQ(DropLastChar(""), "");
    EXPECT_EQ(DropLastChar("a"), "");
    // The surrogate pair of 𠀀 is removed as one character, so two UTF-16 units go, not one.
    EXPECT_EQ(DropLastChar(QStringLiteral("房𠀀")), QStringLiteral("房")); // a character outside the BMP goes whole
}

TEST(TextUtil, SubTextIsOneBased)
{
    // Positions start at 1. A length running past the end is cut, so (7, 10) on the eight
    // characters gives "18". A start past the end gives empty text, and start 0 gives the same
    // result as start 1.
    EXPECT_EQ(SubText("20230818", 1, 4), "2023");
    EXPECT_EQ(SubText("20230818", 5, 2), "08");
    EXPECT_EQ(SubText("20230818", 7, 10), "18");
    EXPECT_EQ(SubText("20230818", 9, 1), "");
    EXPECT_EQ(SubText("20230818", 0, 2), "20");
    EXPECT_EQ(SubText("20230818", 3, 0), "");
    EXPECT_EQ(SubText("", 1, 3), "");
}

TEST(TextUtil, NewGuidTextHasRegistryForm)
{
    static const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    const QString a = NewGuidText();
    // 38 is 32 uppercase hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(NewGuidText(), a);
}

TEST(TextUtil, FormatOneDecimalAndMime)
{
    EXPECT_EQ(FormatOneDecimal(22.1), "22.1");
    EXPECT_EQ(FormatOneDecimal(3), "3.0");
    // -0.25 becomes "-0.3", so the half rounds away from zero.
    EXPECT_EQ(FormatOneDecimal(-0.25), "-0.3");
    EXPECT_EQ(MimeEncodedWord(QStringLiteral("备份")), "=?UTF-8?B?5aSH5Lu9?=");
    EXPECT_EQ(MimeEncodedWord(""), "=?UTF-8?B?" "?=");
    EXPECT_EQ(CopyText("x"), "x");
}

TEST(Pinyin, Level1Level2AndSingleBytes)
{
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("物业A1")), "WYA1");
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("张三丰 abc")), "ZSF abc");
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("啊")), "A"); // first level-1 character (B0A1)
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("座")), "Z"); // last level-1 character (D7F9)
    // Some characters give "[" instead of a letter, one "[" for each character.
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("氵")), "[");
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("艹扌")), "[[");
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("，")), QStringLiteral("，")); // punctuation keeps its bytes
    EXPECT_EQ(PinyinInitialsOf(QStringLiteral("镕")), QStringLiteral("镕")); // GBK extension keeps its bytes
    EXPECT_EQ(PinyinInitialsOf(""), "");
}

TEST(Pinyin, Level2TableSamples)
{
    struct Sample {
        uchar lead, trail;
        const char *initial;
    } samples[] = {
        {0xD8, 0xA1, "C"}, {0xD8, 0xA2, "J"}, {0xD8, 0xA3, "W"}, {0xD8, 0xA4, "G"},
        {0xD8, 0xA5, "N"}, {0xD8, 0xA6, "S"}, {0xD9, 0xA7, "Y"}, {0xF7, 0xFE, "Z"},
    };
    for (const Sample &s : samples) {
        // The two bytes are built directly, without a Unicode conversion, so each table entry is
        // checked at its own code position.
        const char bytes[] = {char(s.lead), char(s.trail)};
        EXPECT_EQ(PinyinInitials(QByteArray(bytes, 2)), s.initial) << std::hex << int(s.lead) << int(s.trail);
    }
}

TEST(Pinyin, BytesOutsideGb2312)
{
    // a lead byte at the end, and a byte pair below the character area
    EXPECT_EQ(PinyinInitials(QByteArray("a\xCE", 2)), "a?");
    // A byte pair below the character area is decoded back to its character (U+3000) instead of an
    // initial, and the "x" after it is kept.
    EXPECT_EQ(PinyinInitials(QByteArray("\xA1\xA1x", 3)), QStringLiteral("\u3000x"));
}

TEST(MobileNumber, Normalize)
{
    // Only the first 11 characters count, and anything after them is dropped. Those 11 must be
    // ASCII digits, and some prefixes are refused even with the right length.
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"13812345678", "13812345678"},
        {"12812345678", ""},              // prefix 12
        {"19512345678", ""},              // 195 refused
        {"19312345678", ""},
        {"16212345678", ""},
        {"16312345678", "16312345678"},
        {"1381234567", ""},               // 10 characters
        {"138-1234-5678", ""},            // characters 3-11 not digits
        {"138 1234 5678 (home)", "13812345678"},
        {"13812345678999", "13812345678"},
        {"13+12345678", ""},              // no sign
        {"13-12345678", ""},
        {"13$1234567A", ""},              // no hexadecimal form
        {"１３８12345678", ""},           // full-width digits
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeMobileNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(IdCard, BirthDate)
{
    // Both 18- and 15-character numbers are accepted; in the 15-character form, 900515 gives
    // 1990-05-15. The date must exist in the calendar, so 30 February and month 13 are refused.
    struct Case {
        const char *number;
        const char *expected;
    } cases[] = {
        {"110105199003071234", "1990-03-07"},
        {"11010519900307123X", "1990-03-07"},
        {"110105199002301234", ""},  // 30 February
        {"110105900515123", "1990-05-15"},
        {"110105901315123", ""},     // month 13
        {"1101051990030712", ""},    // 16 characters
        {"110105ABCD0307123X", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BirthDateFromIdCard(c.number), c.expected) << c.number;
}

TEST(TextUtil, OutsideNamesAreQuotedCutAndEscaped)
{
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("Print/收据.fr3"), QStringLiteral("Print/收据.fr3")},
        {QString(100, u'a'), QString(100, u'a')},
        {QString(101, u'a'), QString(100, u'a') + QStringLiteral("…")},
        {QString(5000, u'名'), QString(100, u'名') + QStringLiteral("…")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QStringLiteral("x") + QChar(0x1B) + QStringLiteral("[31m") + QChar(0) + QChar(0x7F), QStringLiteral("x\\x1b[31m\\x00\\x7f")},
        {QStringLiteral("gpj.") + QChar(0x202E) + QStringLiteral("exe") + QChar(0x200E), QStringLiteral("gpj.\\u202eexe\\u200e")},
        // a character outside the BMP counts once and is never split
        {QString(99, u'a') + QStringLiteral("😀😀"), QString(99, u'a') + QStringLiteral("😀…")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        // Only the first 20 characters go into the trace, which keeps the 5000-character case
        // readable.
        SCOPED_TRACE(c.name.left(20).toStdString());
        EXPECT_EQ(QuotedOutsideName(c.name), c.shown);
    }
}
