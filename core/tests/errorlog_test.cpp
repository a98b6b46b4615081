/*
 * Tests the daily error log. Entries hold the time, a code, three signed numbers joined by
 * underscores, and the message. They go to ErrorLog/<day>.txt under the program folder as UTF-16
 * text behind a single FF FE mark. The file is read back through SplitErrorLogEntries. Other tests
 * cover masking of registered secrets and password fields, quiet failure, whole entries under
 * eight writing threads, and suppression of repeated failures inside an ErrorLogRepeatFilter
 * scope. The helpers decode a day's file and check the mark rules as they read.
 */
#include "core/paths.h"
#include "core/util/errorlog.h"
#include "testsupport/tempprogramdir.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace {

QByteArray ReadTodayLog(const TempProgramDir &dir)
{
    // Names the file after today's date in yyyy-MM-dd form; a missing or unopenable file gives an
    // empty array.
    QFile f(dir.file(QStringLiteral("ErrorLog/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The entries of a file that starts with one FF FE mark and has no other.
QStringList Entries(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Skips the two mark bytes and reads the rest as 16-bit units; the halving drops an odd
    // trailing byte, e.g. 2 + 9 bytes give 4 units.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // Any later mark fails here, so a mark written once per entry would be caught even though
    // splitting would hide it.
    EXPECT_FALSE(text.contains(QChar(0xFEFF))) << "a byte-order mark inside the file";
    return SplitErrorLogEntries(text);
}

} // namespace

TEST(ErrorLog, EntryFormatKeepsSignsAndMessage)
{
    // Minus signs stay in the number triple, and the message's own CRLF is kept unchanged ahead of
    // the closing CRLF.
    EXPECT_EQ(FormatErrorLogEntry("2023-08-18 14:05:09", 0, -1, -1, "W_10000", "a\r\nb"),
              QStringLiteral("[2023-08-18 14:05:09] [W_10000] [0_-1_-1] a\r\nb\r\n"));
}

TEST(ErrorLog, ByteOrderMarkHeadsTheFileOnce)
{
    TempProgramDir dir;
    WriteErrorLog(0, -1, 0, "A_10000", QStringLiteral("第一条"));
    WriteErrorLog(0, 5, -1, "U_10000", QStringLiteral("second"));
    const QByteArray bytes = ReadTodayLog(dir);
    // Two writes to one day's file must share one mark; a mark per write would count 2.
    EXPECT_EQ(bytes.count("\xFF\xFE"), 1);
    const QStringList entries = Entries(bytes);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].contains("] [A_10000] [0_-1_0] 第一条\r\n"));
    EXPECT_TRUE(entries[1].endsWith("] [U_10000] [0_5_-1] second\r\n"));
}

TEST(ErrorLog, MarkerIsNeverWritten)
{
    TempProgramDir dir;
    // Writing kCustomFailureMarker must not even create the file, so the whole read is empty.
    WriteErrorLog(0, -1, 0, "B_10000", kCustomFailureMarker);
    EXPECT_TRUE(ReadTodayLog(dir).isEmpty());
}

namespace {

QByteArray ReadLog(const TempProgramDir &dir, const QString &day)
{
    QFile f(dir.file(QStringLiteral("ErrorLog/") + day + ".txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ErrorLog, EntriesAroundMidnightGoToTheirOwnDaysFiles)
{
    TempProgramDir dir;
    // One second apart across midnight: each entry lands in the file named by its own time, not by
    // the moment of writing.
    const QDateTime late(QDate(2023, 8, 18), QTime(23, 59, 59));
    const QDateTime early(QDate(2023, 8, 19), QTime(0, 0, 0));
    WriteErrorLogAt(late, 0, -1, -1, "E_10000", "late");
    WriteErrorLogAt(early, 0, -1, -1, "E_10000", "early");
    const QStringList first = Entries(ReadLog(dir, "2023-08-18"));
    const QStringList second = Entries(ReadLog(dir, "2023-08-19"));
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(first[0], "[2023-08-18 23:59:59] [E_10000] [0_-1_-1] late\r\n");
    EXPECT_EQ(second[0], "[2023-08-19 00:00:00] [E_10000] [0_-1_-1] early\r\n");
}

TEST(ErrorLog, MissingFoldersAreCreatedAndMessagesKeptWhole)
{
    TempProgramDir dir;
    const QString previous = gExeDir;
    // Points gExeDir three folders deep into nothing; it is restored before any assertion so a
    // failure here leaves later tests unaffected.
    gExeDir = dir.file("not/yet/there");
    const QDateTime at(QDate(2023, 8, 18), QTime(14, 5, 9));
    // Line breaks, percent placeholders, a quote, a semicolon and brackets must pass through
    // unexpanded, and they must not split the entry.
    const QString message = QStringLiteral("第一行\r\n第二行 %1 %2 '; [x]");
    WriteErrorLogAt(at, 0, 17, -1, "U_10000", message);
    gExeDir = previous;
    const QByteArray bytes = [&] {
        QFile f(dir.file("not/yet/there/ErrorLog/2023-08-18.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QStringList entries = Entries(bytes);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0], "[2023-08-18 14:05:09] [U_10000] [0_17_-1] " + message + "\r\n");
}

TEST(ErrorLog, AFailingWriteLosesTheEntryQuietly)
{
    TempProgramDir dir;
    {
        // A plain file named ErrorLog stops the folder from being created; the write must not
        // throw and must leave that file as it is.
        QFile blocker(dir.file("ErrorLog")); // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_NO_THROW(WriteErrorLog(0, -1, 0, "A_10000", "lost"));
    EXPECT_TRUE(QFileInfo(dir.file("ErrorLog")).isFile());
}

TEST(ErrorLog, ThreadsDoNotInterleave)
{
    TempProgramDir dir;
    const QDateTime at(QDate(2023, 8, 18), QTime(10, 0, 0));
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    // 3 characters × 2000 = 6000 UTF-16 units, 12000 bytes per message, so a write that is not
    // done whole would show as mixed entries.
    const QString payload = QString(QStringLiteral("长消息")).repeated(2000); // larger than any write buffer
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                WriteErrorLogAt(at, t, i, -1, "S_10001", payload);
        });
    }
    for (auto &th : threads)
        th.join();
    const QStringList entries = Entries(ReadLog(dir, "2023-08-18"));
    // 8 threads × 40 writes = 320 entries, each starting with its own header and ending with the
    // whole payload.
    ASSERT_EQ(entries.size(), kThreads * kEach);
    for (const QString &e : entries) {
        ASSERT_TRUE(e.startsWith("[2023-08-18 10:00:00] [S_10001] ["));
        ASSERT_TRUE(e.endsWith("] " + payload + "\r\n"));
    }
}

TEST(ErrorLog, PasswordsNeverReachTheLog)
{
    TempProgramDir dir;
    RegisterLogSecret(QStringLiteral("hunter2!"));
    const QDateTime at(QDate(2023, 8, 18), QTime(9, 0, 0));
    // The secret appears both plainly and percent-encoded, and also as a pwd= field value; none of
    // them may survive.
    WriteErrorLogAt(at, 0, -1, -1, "W_10000", "POST http://gw/sms?uid=a&pwd=hunter2%21 failed: login hunter2! refused");
    const QStringList entries = Entries(ReadLog(dir, "2023-08-18"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries[0].contains("hunter2"));
    EXPECT_TRUE(entries[0].contains("pwd=******"));
}

// Only secret fields and registered secrets of six characters or more are
// masked; an ordinary message stays readable whatever short passwords exist.
TEST(ErrorLog, OnlySecretFieldsAndLongSecretsAreMasked)
{
    // The first four secrets are under six characters, so free text that contains them stays
    // readable; the six-character Chinese one and the longer one are masked wherever they appear.
    for (const char *secret : {"1", "x1", "ss", "abcde", "Gw#密码9", "hunter2!"})
        RegisterLogSecret(QString::fromUtf8(secret));
    const struct {
        const char *message;
        const char *logged;
    } cases[] = {
        {"no such column: x1 in ss_sale", "no such column: x1 in ss_sale"},
        {"UNIQUE constraint failed: aa_staff.name (1 row, abcde)", "UNIQUE constraint failed: aa_staff.name (1 row, abcde)"},
        {"update aa_staff set loginpwd=? where staffid=?", "update aa_staff set loginpwd=? where staffid=?"},
        {"POST http://gw/send?name=a&pwd=abcde&dst=1", "POST http://gw/send?name=a&pwd=******&dst=1"},
        {"login with Password=1 refused", "login with Password=****** refused"},
        {"mail login Gw#密码9 refused", "mail login ****** refused"},
        {"ftp hunter2%21 refused", "ftp ****** refused"},
    };
    // The field name decides masking for pwd= and Password=, whatever the value's length; the
    // free-text cases replace only the registered secret.
    for (const auto &c : cases)
        EXPECT_EQ(MaskLogSecrets(QString::fromUtf8(c.message)), QString::fromUtf8(c.logged)) << c.message;
}

TEST(ErrorLog, EntriesOfOlderFilesWithAMarkPerEntryAreStillSplit)
{
    // Older files put a mark before each entry; splitting drops the marks, keeps a continuation
    // line with its entry, and does not start an entry at a bracket inside a message.
    const QString text = QStringLiteral("\uFEFF[2023-08-18 09:00:00] [A_10000] [0_-1_0] one\r\ntwo lines\r\n"
                                        "\uFEFF[2023-08-18 09:00:03] [A_10000] [0_-1_0] [x] three\r\n");
    EXPECT_EQ(SplitErrorLogEntries(text),
              QStringList({"[2023-08-18 09:00:00] [A_10000] [0_-1_0] one\r\ntwo lines\r\n",
                           "[2023-08-18 09:00:03] [A_10000] [0_-1_0] [x] three\r\n"}));
}

// A failure met again and again is written once, again when it changes and
// again after the interval while it lasts; other threads are not filtered.
TEST(ErrorLog, RepeatFilterWritesARepeatingFailureOnce)
{
    TempProgramDir dir;
    const QDateTime at(QDate(2023, 8, 18), QTime(9, 0, 0));
    qint64 clock = 0;
    const struct {
        qint64 advanceMs;
        const char *message;
        bool written;
    } steps[] = {
        {0, "no such table: sm_sms", true},
        {3000, "no such table: sm_sms", false},
        {3000, "no such table: sm_sms", false},
        {3000, "database disk image is malformed", true},
        {3000, "database disk image is malformed", false},
        {3000, "no such table: sm_sms", true},
        {3'600'000 - 1, "no such table: sm_sms", false},
        {1, "no such table: sm_sms", true},
    };
    QStringList expected;
    {
        // The interval is in milliseconds and the clock is a function, so the test moves time by
        // hand. The sixth step writes at 15000 ms; 3599999 ms later the message is still inside
        // the hour, and 1 ms more reaches it.
        ErrorLogRepeatFilter filter(3'600'000, [&clock] { return clock; });
        for (const auto &step : steps) {
            clock += step.advanceMs;
            WriteErrorLogAt(at, 0, -1, 0, "A_10000", QString::fromLatin1(step.message));
            if (step.written)
                expected << "[2023-08-18 09:00:00] [A_10000] [0_-1_0] " + QString::fromLatin1(step.message) + "\r\n";
        }
        // Another thread's identical message, inside the interval, is still written: the filter
        // does not suppress that thread's writes.
        std::thread([&] { WriteErrorLogAt(at, 0, -1, 0, "A_10000", "no such table: sm_sms"); }).join();
        expected << "[2023-08-18 09:00:00] [A_10000] [0_-1_0] no such table: sm_sms\r\n";
    }
    // Once the filter is destroyed, the same message is written again without suppression.
    WriteErrorLogAt(at, 0, -1, 0, "A_10000", "no such table: sm_sms"); // the scope has ended
    expected << "[2023-08-18 09:00:00] [A_10000] [0_-1_0] no such table: sm_sms\r\n";
    EXPECT_EQ(Entries(ReadLog(dir, "2023-08-18")), expected);
}
