// config.ini as another tool or a damaged disk may leave it. A start that
// has something to write (a next backup date that has passed, a password
// typed in clear) either writes back every byte it does not own unchanged,
// or, when the file could not be read faithfully, writes nothing at all and
// says which lines it left out.
#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/config/initext.h"
#include "core/util/codepage.h"
#include "core/util/errorlog.h"
#include "core/util/secretstore.h"
#include "testsupport/localserver.h"
#include "testsupport/tempprogramdir.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void WriteConfig(const TempProgramDir &dir, const QByteArray &bytes)
{
    QFile::remove(dir.file("config.ini"));
    QFile f(dir.file("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ConfigBytes(const TempProgramDir &dir)
{
    QFile f(dir.file("config.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList ConfigLogEntries(const TempProgramDir &dir)
{
    QStringList out;
    for (const QString &e : TodaysErrorLogEntries())
        if (e.contains(kConfigIniLogCode) && e.contains(QStringLiteral("行")))
            out << e;
    QFile::remove(dir.file("ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt"));
    return out;
}

// The start's load, at a time when the stored next backup has passed.
BackupSettings Start()
{
    BackupSettings s;
    LoadBackupSettings(s, QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
    return s;
}

const QByteArray kPastNext = "B_nextdate1=2020-01-01 08:00:00";
const QByteArray kNewNext = "B_nextdate1=2024-05-11 08:00:00";

QByteArray U8(const char *text) { return QByteArray(text); }

} // namespace

// A NUL byte in the middle: the reader used to stop there and the start
// wrote back the part before it (224 bytes became 82).
TEST(ConfigIniFaithful, ANulByteLeavesTheFileAsItIsAndTheRestIsStillRead)
{
    TempProgramDir dir;
    QByteArray file = "; this computer\n[Bak_Cfg]\nB_flag0=1\nB_cfgdate=2020-01-01 08:00:00\n" + kPastNext +
                      "\nB_note=half-written\n"
                      "[Email_Cfg]\nE_flag=1\nE_host=smtp.example.org\nE_port=465\n"
                      "[Ftp_Cfg]\nF_flag=1\nF_host=ftp.example.org\nF_folder=/backups\n";
    file.replace("half-written", QByteArray("half\0written", 12));
    ASSERT_EQ(file.count('\0'), 1);
    WriteConfig(dir, file);
    const BackupSettings s = Start();
    EXPECT_EQ(ConfigBytes(dir), file);
    EXPECT_EQ(s.B_nextdate1, "2024-05-11 08:00:00"); // in memory only
    EXPECT_EQ(s.E_host, "smtp.example.org");
    EXPECT_EQ(s.E_port, 465);
    EXPECT_EQ(s.F_folder, "/backups");
    const QStringList log = ConfigLogEntries(dir);
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("第 6 行含 NUL 字节"))) << log[0].toStdString();
    EXPECT_THROW(WriteConfigInt("Other", "MoreSoft", 0), ConfigWriteError);
    EXPECT_EQ(ConfigBytes(dir), file);
}

// One byte that is no UTF-8 in a comment made the whole file be read in
// code page 936 and written back garbled (备份 became 澶囦唤).
TEST(ConfigIniFaithful, AStrayByteInAUtf8FileNeverMakesItCodePage936)
{
    TempProgramDir dir;
    const QByteArray file = U8("[Bak_Cfg]\n; edited by hand \xff\nB_cfgdate=2020-01-01 08:00:00\n") + kPastNext +
                            U8("\nB_path=/srv/备份/\n[Email_Cfg]\nE_username=张三\nE_password=typed in clear\n");
    WriteConfig(dir, file);
    const BackupSettings s = Start();
    EXPECT_EQ(ConfigBytes(dir), file);
    EXPECT_EQ(s.B_path, QStringLiteral("/srv/备份/"));
    EXPECT_EQ(s.E_username, QStringLiteral("张三"));
    EXPECT_EQ(s.E_password, "typed in clear");
    const QStringList log = ConfigLogEntries(dir);
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("第 2 行有不是 UTF-8 的字节"))) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("仍以明文保存"))) << log[1].toStdString();
}

// Hostile files through a start that has something to write: a file read
// faithfully gets only its B_nextdate1 line changed, every other byte kept;
// any other file keeps every byte.
TEST(ConfigIniFaithful, AStartWritesOnlyItsOwnLineOrNothing)
{
    TempProgramDir dir;
    const QByteArray head = "[Bak_Cfg]\nB_cfgdate=2020-01-01 08:00:00\n";
    const QByteArray gbkPath = ToCp936(QStringLiteral("B_path=D:\\自动备份数据\\"));
    const QByteArray gbkComment = ToCp936(QStringLiteral("; 备份设置（张三改）"));
    const struct {
        const char *what;
        QByteArray file;
        bool written;
        const char *lineInLog; // for a file left alone
        QString path;          // B_path as read
    } cases[] = {
        {"NUL as the first byte", QByteArray(1, '\0') + "\n" + head + kPastNext + "\n", false, "第 1 行含 NUL", {}},
        {"NUL in a value", head + kPastNext + "\nB_path=/srv/a" + QByteArray(1, '\0') + "b\n", false, "第 4 行含 NUL", {}},
        {"NUL in a section line", "[Email_Cfg]\nE_password=clear\n[Bak" + QByteArray(1, '\0') + "_Cfg]\n" + head.mid(10) +
             kPastNext, false, "第 3 行含 NUL", {}},
        {"NUL in a last line without its end", head + kPastNext + "\n;" + QByteArray(1, '\0'), false, "第 4 行含 NUL", {}},
        {"a stray byte in a value", head + kPastNext + "\nB_path=/srv/caf\xe9\n", false, "第 4 行有不是 UTF-8", {}},
        {"a signature and a stray byte", "\xEF\xBB\xBF" + head + kPastNext + "\n;\x80\n", false, "第 4 行有不是 UTF-8", {}},
        {"UTF-8 in CRLF lines with comments, blank lines, other keys and no last end",
         "; kept\r\n\r\n[Other]\r\nMoreSoft=0\r\nMine = my own  \r\n\r\n[Bak_Cfg]\r\n  B_cfgdate = 2020-01-01 08:00:00\r\n" +
             kPastNext + U8("\r\nB_path=/srv/备份/\r\n# last words"),
         true, nullptr, QStringLiteral("/srv/备份/")},
        {"UTF-8 with a signature", "\xEF\xBB\xBF" + head + kPastNext + U8("\nB_path=/srv/备份/\n"), true, nullptr,
         QStringLiteral("/srv/备份/")},
        {"code page 936 throughout", gbkComment + "\r\n" + head + gbkPath + "\r\n" + kPastNext + "\r\n", true, nullptr,
         QStringLiteral("D:\\自动备份数据\\")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(dir, c.file);
        const BackupSettings s = Start();
        const QStringList log = ConfigLogEntries(dir);
        if (c.written) {
            QByteArray expected = c.file;
            expected.replace(kPastNext, kNewNext);
            EXPECT_EQ(ConfigBytes(dir), expected);
            EXPECT_EQ(s.B_path, c.path);
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
            EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_nextdate1"), "2024-05-11 08:00:00");
        } else {
            EXPECT_EQ(ConfigBytes(dir), c.file);
            QStringList damage; // the entry of the file itself; a password left in clear has its own
            for (const QString &e : log)
                if (!e.contains(QStringLiteral("明文")))
                    damage << e;
            ASSERT_EQ(damage.size(), 1) << log.join('\n').toStdString();
            EXPECT_TRUE(damage[0].contains(QString::fromUtf8(c.lineInLog))) << damage[0].toStdString();
        }
    }
}

// A password typed in clear is sealed on its own line; a key the file lacks
// goes after the last key of its section, a section it lacks at the end.
TEST(ConfigIniFaithful, SealingAndNewKeysKeepTheOtherLines)
{
    TempProgramDir dir;
    const QByteArray file = "[Email_Cfg]\r\nE_host=smtp\r\nE_password = typed in clear\r\n; after\r\n\r\n[Custom]\r\nx=1";
    WriteConfig(dir, file);
    Start();
    const QByteArray after = ConfigBytes(dir);
    ASSERT_TRUE(after.startsWith("[Email_Cfg]\r\nE_host=smtp\r\nE_password = enc1:")) << after.constData();
    EXPECT_TRUE(after.endsWith("\r\n; after\r\n\r\n[Custom]\r\nx=1")) << after.constData();
    EXPECT_EQ(after.count('\n'), file.count('\n'));
    EXPECT_EQ(DecryptSecret(ReadConfigText("Email_Cfg", "E_password")), "typed in clear");

    UpdateConfig([](ConfigIni &ini) {
        ini.setText("email_cfg", "E_port", "465");
        ini.setText("Other", "MoreSoft", "0");
    });
    const QByteArray added = ConfigBytes(dir);
    EXPECT_TRUE(added.contains("\r\nE_password = enc1:")) << added.constData();
    EXPECT_TRUE(added.contains("\r\nE_port=465\r\n; after\r\n\r\n[Custom]\r\nx=1\r\n\r\n[Other]\r\nMoreSoft=0\r\n"))
        << added.constData();
}

// A file in code page 936 stays in it; a value the code page cannot hold
// turns the whole file into UTF-8, every text unchanged.
TEST(ConfigIniFaithful, CodePage936StaysUntilAValueNeedsUtf8)
{
    const QByteArray gbk = ToCp936(QStringLiteral("; 张三的设置\n[Bak_Cfg]\nB_path=D:\\备份\n"));
    IniText text(gbk);
    ASSERT_TRUE(text.readAsCodePage936());
    EXPECT_EQ(text.value("bak_cfg", "b_path").value_or("missing"), QStringLiteral("D:\\备份"));
    text.set("Bak_Cfg", "B_path", QStringLiteral("E:\\新备份"));
    EXPECT_EQ(text.bytes(), ToCp936(QStringLiteral("; 张三的设置\n[Bak_Cfg]\nB_path=E:\\新备份\n")));
    text.set("Email_Cfg", "E_username", QStringLiteral("Zoë 😀"));
    EXPECT_EQ(QString::fromUtf8(text.bytes()),
              QStringLiteral("; 张三的设置\n[Bak_Cfg]\nB_path=E:\\新备份\n\n[Email_Cfg]\nE_username=Zoë 😀\n"));
    EXPECT_FALSE(text.readAsCodePage936());
    EXPECT_EQ(IniText(text.bytes()).value("Email_Cfg", "E_username").value_or("missing"), QStringLiteral("Zoë 😀"));

    // 值 in code page 936 is D6 B5, which is valid UTF-8 too: a file whose
    // only code-page bytes it replaces would read back as UTF-8 ("ֵ").
    IniText lone(ToCp936(QStringLiteral("[x]\nk=张\n")));
    ASSERT_TRUE(lone.readAsCodePage936());
    lone.set("x", "k", QStringLiteral("值"));
    EXPECT_EQ(IniText(lone.bytes()).value("x", "k").value_or("missing"), QStringLiteral("值"));
    EXPECT_EQ(lone.bytes(), QStringLiteral("[x]\nk=值\n").toUtf8());
}
