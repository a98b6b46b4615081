#include "core/config/configini.h"
#include "core/util/codepage.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ConfigIni, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    TempProgramDir dir;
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
    WriteFile(dir.file("config.ini"), "[bak_cfg]\r\nb_FLAG0=0\r\n[OTHER]\r\nmoresoft=2\r\n");
    EXPECT_EQ(ReadConfigInt("Bak_Cfg", "B_flag0", 1), 0);
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 2);
    WriteConfigInt("Other", "MoreSoft", 0);
    const QByteArray text = ReadFile(dir.file("config.ini"));
    EXPECT_TRUE(text.contains("moresoft=0")) << text.constData(); // the file's own spelling stays
    EXPECT_FALSE(text.contains("MoreSoft"));
}

TEST(ConfigIni, IntegersThatDoNotParseGiveTheDefault)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"), "[Email_Cfg]\nE_port=abc\nE_flag=\nF_port= 2121 \nB=99999999999\nC=-7\nD=12x\n");
    const ConfigIni ini;
    EXPECT_EQ(ini.readInt("Email_Cfg", "E_port", 25), 25);
    EXPECT_EQ(ini.readInt("Email_Cfg", "E_flag", 0), 0);
    EXPECT_EQ(ini.readInt("Email_Cfg", "F_port", 21), 2121);
    EXPECT_EQ(ini.readInt("Email_Cfg", "B", 3), 3);
    EXPECT_EQ(ini.readInt("Email_Cfg", "C", 3), -7);
    EXPECT_EQ(ini.readInt("Email_Cfg", "D", 3), 3);
    EXPECT_TRUE(ini.contains("email_cfg", "e_port"));
    EXPECT_FALSE(ini.contains("Email_Cfg", "nothing"));
}

TEST(ConfigIni, WritingKeepsOtherLinesAndComments)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"),
              "; settings of this computer\n[Other]\nMoreSoft=0\n; gateway kind\nSM_WebType=3\n\n[Custom]\nmine=keep me\n");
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
    WriteFile(dir.file("config.ini"), "[Bak_Cfg]\r\nB_path=" + ToCp936(QStringLiteral("D:\\自动备份数据")) + "\r\n");
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path"), QStringLiteral("D:\\自动备份数据"));
}

// A file with the UTF-8 signature and a byte that is no UTF-8 (an editor's
// slip): a write keeps every Chinese value readable afterwards.
TEST(ConfigIni, SignedFileWithAStrayByteStaysUtf8AfterAWrite)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"), "\xEF\xBB\xBF[Bak_Cfg]\r\nB_path=" + QStringLiteral("D:\\备份").toUtf8() +
                                          "\r\nB_note=a\xFF\r\n");
    WriteConfigText("Other", "TimeServer", QStringLiteral("时间服务器"));
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path"), QStringLiteral("D:\\备份"));
    EXPECT_EQ(ReadConfigText("Other", "TimeServer"), QStringLiteral("时间服务器"));
}

TEST(ConfigIni, LineBreaksInAValueCannotAddKeys)
{
    TempProgramDir dir;
    WriteConfigText("Email_Cfg", "E_host", "smtp.example.org\nE_flag=1");
    EXPECT_EQ(ReadConfigInt("Email_Cfg", "E_flag", 0), 0);
    EXPECT_EQ(ReadConfigText("Email_Cfg", "E_host"), "smtp.example.org E_flag=1");
}

TEST(ConfigIni, FailingWriteRaises)
{
    TempProgramDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("config.ini")); // a folder where the file should be
    EXPECT_THROW(WriteConfigInt("Other", "MoreSoft", 1), ConfigWriteError);
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 5), 5);
}

TEST(ConfigIni, UpdateConfigWritesSeveralKeysAtOnce)
{
    TempProgramDir dir;
    UpdateConfig([](ConfigIni &ini) {
        ini.setInt("Ftp_Cfg", "F_port", 990);
        ini.setText("Ftp_Cfg", "F_folder", "/backups");
    });
    const ConfigIni ini;
    EXPECT_EQ(ini.readInt("Ftp_Cfg", "F_port", 21), 990);
    EXPECT_EQ(ini.readText("Ftp_Cfg", "F_folder"), "/backups");
}
