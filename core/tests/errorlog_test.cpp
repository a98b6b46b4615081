#include "core/util/errorlog.h"
#include "testsupport/tempprogramdir.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray ReadTodayLog(const TempProgramDir &dir)
{
    QFile f(dir.file(QStringLiteral("ErrorLog/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Splits the file at each FF FE mark and decodes each entry.
QStringList Entries(const QByteArray &bytes)
{
    QStringList out;
    int i = 0;
    while (i + 1 < bytes.size()) {
        EXPECT_EQ(uchar(bytes[i]), 0xFF);
        EXPECT_EQ(uchar(bytes[i + 1]), 0xFE);
        i += 2;
        QString s;
        while (i + 1 < bytes.size() && !(uchar(bytes[i]) == 0xFF && uchar(bytes[i + 1]) == 0xFE)) {
            s.append(QChar(ushort(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
            i += 2;
        }
        out << s;
    }
    return out;
}

} // namespace

TEST(ErrorLog, EntryFormatKeepsSignsAndMessage)
{
    EXPECT_EQ(FormatErrorLogEntry("2023-08-18 14:05:09", 0, -1, -1, "W_10000", "a\r\nb"),
              QStringLiteral("[2023-08-18 14:05:09] [W_10000] [0_-1_-1] a\r\nb\r\n"));
}

TEST(ErrorLog, EachEntryCarriesItsOwnByteOrderMark)
{
    TempProgramDir dir;
    WriteErrorLog(0, -1, 0, "A_10000", QStringLiteral("第一条"));
    WriteErrorLog(0, 5, -1, "U_10000", QStringLiteral("second"));
    const QStringList entries = Entries(ReadTodayLog(dir));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].contains("] [A_10000] [0_-1_0] 第一条\r\n"));
    EXPECT_TRUE(entries[1].endsWith("] [U_10000] [0_5_-1] second\r\n"));
}

TEST(ErrorLog, MarkerIsNeverWritten)
{
    TempProgramDir dir;
    WriteErrorLog(0, -1, 0, "B_10000", kCustomFailureMarker);
    EXPECT_TRUE(ReadTodayLog(dir).isEmpty());
}
