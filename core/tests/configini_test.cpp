/*
 * Tests the config.ini layer through a temporary program folder. Reads of a missing file give the
 * caller's defaults, and only a write creates the file. A write keeps other lines, comments and
 * the file's own key spelling, and a refused write throws ConfigWriteError. The tests also check
 * that unparsable integers fall back, that a code page 936 file is decoded, and that the file is
 * read from disk again only after it changes or is saved. A FIFO, an oversized file, or a link to
 * either is neither read nor written, and it is logged once.
 */
#include "core/config/configini.h"
#include "core/util/codepage.h"
#include "testsupport/localserver.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

// Plants bytes directly, bypassing the config layer, so a test can set up any content. If the open
// fails, ASSERT_TRUE marks the test failed and returns from this helper without writing.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing or unopenable file gives an empty array, so a comparison with expected content fails
// instead of stopping the test.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ConfigIni, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    TempProgramDir dir;
    // Reads with no file present must give the defaults and, as the check below shows, must not
    // create config.ini.
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 0);
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path", "none"), "none");
    EXPECT_FALSE(QFile::exists(dir.file("config.ini")));
    WriteConfigInt("Other", "MoreSoft", 1);
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 1);
    EXPECT_TRUE(ReadFile(dir.file("config.ini")).contains("MoreSoft=1"));
}

TEST(ConfigIni, SectionsAndKeysAreCaseInsensitive)
{
    TempProgramDir dir;
    // The file spells sections and keys in other cases, so lookups must match them regardless of
    // case.
    WriteFile(dir.file("config.ini"), "[bak_cfg]\r\nb_FLAG0=0\r\n[OTHER]\r\nmoresoft=2\r\n");
    EXPECT_EQ(ReadConfigInt("Bak_Cfg", "B_flag0", 1), 0);
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 2);
    // The write must change the existing lowercase line in place, not add a second MoreSoft line.
    WriteConfigInt("Other", "MoreSoft", 0);
    const QByteArray text = ReadFile(dir.file("config.ini"));
    EXPECT_TRUE(text.contains("moresoft=0")) << text.constData(); // the file's own spelling stays
    EXPECT_FALSE(text.contains("MoreSoft"));
}

TEST(ConfigIni, IntegersThatDoNotParseGiveTheDefault)
{
    TempProgramDir dir;
    // The values cover every fallback. "abc" and an empty value give the default, and " 2121 " is
    // trimmed. 99999999999 does not fit an int and gives the default, -7 is accepted, and "12x"
    // gives its leading 12.
    WriteFile(dir.file("config.ini"), "[Email_Cfg]\nE_port=abc\nE_flag=\nF_port= 2121 \nB=99999999999\nC=-7\nD=12x\n");
    const ConfigIni ini;
    EXPECT_EQ(ini.readInt("Email_Cfg", "E_port", 25), 25);
    EXPECT_EQ(ini.readInt("Email_Cfg", "E_flag", 0), 0);
    EXPECT_EQ(ini.readInt("Email_Cfg", "F_port", 21), 2121);
    EXPECT_EQ(ini.readInt("Email_Cfg", "B", 3), 3);
    EXPECT_EQ(ini.readInt("Email_Cfg", "C", 3), -7);
    EXPECT_EQ(ini.readInt("Email_Cfg", "D", 3), 12); // its leading number
    EXPECT_TRUE(ini.contains("email_cfg", "e_port"));
    EXPECT_FALSE(ini.contains("Email_Cfg", "nothing"));
}

TEST(ConfigIni, WritingKeepsOtherLinesAndComments)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"),
              "; settings of this computer\n[Other]\nMoreSoft=0\n; gateway kind\nSM_WebType=3\n\n[Custom]\nmine=keep me\n");
    // B_path goes into a section the file lacks and MoreSoft into one it has; the checks below
    // confirm that both writes leave the comments, the blank line and the unknown [Custom] section
    // in place.
    WriteConfigText("Bak_Cfg", "B_path", QStringLiteral("/srv/备份"));
    WriteConfigInt("Other", "MoreSoft", 1);
    const QString text = QString::fromUtf8(ReadFile(dir.file("config.ini")));
    EXPECT_TRUE(text.contains("; settings of this computer")) << text.toStdString();
    EXPECT_TRUE(text.contains("; gateway kind"));
    EXPECT_TRUE(text.contains("SM_WebType=3"));
    EXPECT_TRUE(text.contains("mine=keep me"));
    EXPECT_TRUE(text.contains("MoreSoft=1"));
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path"), QStringLiteral("/srv/备份"));
}

TEST(ConfigIni, FileInCodePage936IsRead)
{
    TempProgramDir dir;
    // The value is stored as code page 936 bytes with CRLF line ends, and the read must decode it
    // back to the same text.
    WriteFile(dir.file("config.ini"), "[Bak_Cfg]\r\nB_path=" + ToCp936(QStringLiteral("D:\\自动备份数据")) + "\r\n");
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path"), QStringLiteral("D:\\自动备份数据"));
}

// A file with the UTF-8 signature and a byte that is no UTF-8 (an editor's
// slip) is read line by line as UTF-8 and never written over: a write would
// lose the line it could not read.
TEST(ConfigIni, SignedFileWithAStrayByteIsReadAsUtf8AndNeverWritten)
{
    TempProgramDir dir;
    const QByteArray file = "\xEF\xBB\xBF[Bak_Cfg]\r\nB_path=" + QStringLiteral("D:\\备份").toUtf8() + "\r\nB_note=a\xFF\r\n";
    WriteFile(dir.file("config.ini"), file);
    EXPECT_THROW(WriteConfigText("Other", "TimeServer", QStringLiteral("时间服务器")), ConfigWriteError);
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path"), QStringLiteral("D:\\备份"));
    // The line that could not be decoded counts as absent, so its key gives the caller's default
    // while the other lines still read.
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_note", "default"), "default");
    EXPECT_EQ(ReadFile(dir.file("config.ini")), file);
}

TEST(ConfigIni, LineBreaksInAValueCannotAddKeys)
{
    TempProgramDir dir;
    // The embedded line break is stored as a space, per the read below, so the value cannot start
    // a line of its own.
    WriteConfigText("Email_Cfg", "E_host", "smtp.example.org\nE_flag=1");
    EXPECT_EQ(ReadConfigInt("Email_Cfg", "E_flag", 0), 0);
    EXPECT_EQ(ReadConfigText("Email_Cfg", "E_host"), "smtp.example.org E_flag=1");
}

TEST(ConfigIni, FailingWriteRaises)
{
    TempProgramDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("config.ini")); // a folder where the file should be
    EXPECT_THROW(WriteConfigInt("Other", "MoreSoft", 1), ConfigWriteError);
    // The failed write leaves no value behind, so the read still gives the caller's default of 5.
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 5), 5);
}

TEST(ConfigIni, UpdateConfigWritesSeveralKeysAtOnce)
{
    TempProgramDir dir;
    // Both keys are set through the ConfigIni handed to the lambda in a single call; a fresh
    // ConfigIni then reads them back.
    UpdateConfig([](ConfigIni &ini) {
        ini.setInt("Ftp_Cfg", "F_port", 990);
        ini.setText("Ftp_Cfg", "F_folder", "/backups");
    });
    const ConfigIni ini;
    EXPECT_EQ(ini.readInt("Ftp_Cfg", "F_port", 21), 990);
    EXPECT_EQ(ini.readText("Ftp_Cfg", "F_folder"), "/backups");
}

namespace {

// Keeps only today's error log entries that carry the config.ini log code.
QStringList ConfigLogEntries()
{
    QStringList out;
    for (const QString &e : TodaysErrorLogEntries())
        if (e.contains(kConfigIniLogCode))
            out << e;
    return out;
}

} // namespace

TEST(ConfigIni, IsReadOnceUntilItChangesOrIsSaved)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"), "[Other]\nMoreSoft=1\nSM_WebType=3\n[Bak_Cfg]\nB_path=/x\n");
    // Disk reads are measured as differences from this snapshot, so reads made before this test do
    // not count.
    const int before = ConfigIniFileReads();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 1);
        EXPECT_EQ(ReadConfigInt("Other", "SM_WebType", 0), 3);
        EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path"), "/x");
    }
    // read again while the file is fresh (its time could hide a change), then kept
    const int fresh = ConfigIniFileReads() - before;
    EXPECT_GE(fresh, 1);
    // Sets the access and modification times to a moment long past, so the file is no longer
    // fresh. After that, only one of the next 50 reads may go to disk.
    struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.file("config.ini")).constData(), old, 0), 0);
    const int settled = ConfigIniFileReads();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 1);
    EXPECT_EQ(ConfigIniFileReads() - settled, 1);
    WriteConfigInt("Other", "MoreSoft", 0); // a save: read again
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 1), 0);
    // Rewriting the file outside the config layer changes both its contents and its size, and the
    // next read must see the 7.
    WriteFile(dir.file("config.ini"), "[Other]\nMoreSoft=7\n"); // changed by another hand
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 7);
}

// A config.ini that is no regular file or is too large is neither read nor
// written: every key gives its default, the error log says so once, and the
// file stays as it is. Never under /dev: the FIFO and the large file, and
// links to them, are made in the program folder.
TEST(ConfigIni, AFifoALargeFileOrALinkToThemGivesTheDefaultsAndStaysUntouched)
{
    TempProgramDir dir;
    // The real FIFO and large file live in this separate folder, so the link cases point outside
    // the program folder.
    QTemporaryDir elsewhere;
    const QString fifo = QDir(elsewhere.path()).filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The file is kConfigIniMaxBytes of '#' plus the 19-byte header, so it exceeds the limit by 19
    // bytes.
    const QByteArray large = "[Other]\nMoreSoft=1\n" + QByteArray(kConfigIniMaxBytes, '#');
    const QString largeFile = QDir(elsewhere.path()).filePath("large.ini");
    WriteFile(largeFile, large);
    // Each case plants config.ini in one bad form, and names the word the single log entry must
    // contain.
    const struct {
        const char *what;
        std::function<void()> make;
        const char *reason;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("config.ini")).constData(), 0600), 0); }, "不是普通文件"},
        {"a large file", [&] { WriteFile(dir.file("config.ini"), large); }, "大于"},
        {"a link to a FIFO", [&] { ASSERT_TRUE(QFile::link(fifo, dir.file("config.ini"))); }, "不是普通文件"},
        {"a link to a large file", [&] { ASSERT_TRUE(QFile::link(largeFile, dir.file("config.ini"))); }, "大于"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's config.ini (for a link, the link itself) and today's error
        // log, so each case's log count starts from zero.
        QFile::remove(dir.file("config.ini"));
        QFile::remove(dir.file("ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt"));
        c.make();
        const QFileInfo before(dir.file("config.ini"));
        // Three rounds of reads must each return at once with the defaults, and together they must
        // still leave only one log entry.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 0); // the default, at once
            EXPECT_EQ(ReadConfigText("Other", "SM_GatewayUrl", "none"), "none");
        }
        EXPECT_THROW(WriteConfigInt("Other", "MoreSoft", 0), ConfigWriteError);
        const QStringList log = ConfigLogEntries();
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log[0].contains(QString::fromUtf8(c.reason))) << log[0].toStdString();
        const QFileInfo after(dir.file("config.ini"));
        // The file must keep its kind (link or not) and its size: neither the reads nor the failed
        // write may replace it.
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
    }
    // The link targets outside the folder are unchanged as well: the large file keeps its bytes
    // and the pipe is still a FIFO.
    EXPECT_EQ(ReadFile(largeFile), large);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
