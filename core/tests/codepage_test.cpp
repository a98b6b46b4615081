/*
 * Tests conversion between QString and code page 936 bytes. It covers round trips, including a
 * character from the GBK extension, lenient conversion that puts '?' for what cannot map, and text
 * long enough to cross the conversion buffer. DecodeCodePage returns false instead of
 * substituting.
 */
#include "core/util/codepage.h"

#include <gtest/gtest.h>

TEST(CodePage936, ConvertsBothWays)
{
    EXPECT_EQ(ToCp936(QStringLiteral("物业")), QByteArray("\xCE\xEF\xD2\xB5"));
    EXPECT_EQ(ToCp936("abc 123"), QByteArray("abc 123"));
    EXPECT_EQ(FromCp936(QByteArray("\xCE\xEF\xD2\xB5")), QStringLiteral("物业"));
    const QString gbkOnly = QStringLiteral("朱镕基"); // 镕 is a GBK extension
    EXPECT_EQ(FromCp936(ToCp936(gbkOnly)), gbkOnly);
    EXPECT_EQ(ToCp936(""), QByteArray());
    EXPECT_EQ(FromCp936(QByteArray()), QString());
}

TEST(CodePage936, UnmappableCharactersBecomeQuestionMarks)
{
    // A character outside the BMP is two UTF-16 units but gives one '?'.
    EXPECT_EQ(ToCp936(QStringLiteral("a😀b")), QByteArray("a?b")); // outside the BMP: one mark
    EXPECT_EQ(ToCp936(QStringLiteral("ก物")), QByteArray("?\xCE\xEF"));
    EXPECT_EQ(FromCp936(QByteArray("a\xFF" "b")), "a?b");
    // A lead byte with nothing after it becomes one '?' here, while strict decoding refuses it.
    EXPECT_EQ(FromCp936(QByteArray("x\xCE", 2)), "x?"); // cut inside a character
}

TEST(CodePage936, LongTextsCrossTheConversionBuffer)
{
    const QString text = QString(QStringLiteral("收据开单")).repeated(3000);
    const QByteArray bytes = ToCp936(text);
    // 4 characters × 3000 = 12000 characters of two bytes each, giving 24000 bytes.
    EXPECT_EQ(bytes.size(), 24000);
    EXPECT_EQ(FromCp936(bytes), text);
}

TEST(CodePage936, StrictDecodingRefusesWhatTheCodePageCannotHold)
{
    QString out;
    EXPECT_TRUE(DecodeCodePage("CP936", QByteArray("\xD5\xEF\xB6\xCF"), &out));
    EXPECT_EQ(out, QStringLiteral("诊断"));
    EXPECT_FALSE(DecodeCodePage("CP936", QByteArray("x\xCE", 2), &out)); // cut inside a character
    EXPECT_FALSE(DecodeCodePage("CP936", QByteArray("\x81 "), &out));
    EXPECT_TRUE(DecodeCodePage("CP1251", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), &out));
    EXPECT_EQ(out, QStringLiteral("Привет"));
    // An unknown code page name gives false.
    EXPECT_FALSE(DecodeCodePage("NO-SUCH-CODE-PAGE", QByteArray("a"), &out));
}
