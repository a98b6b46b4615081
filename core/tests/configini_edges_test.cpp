// config.ini as the offices' files and their two instances meet it: numbers
// with words after them, lines ended by a lone CR, a code-page file that a
// new section turns UTF-8, two processes writing at once, and a write killed
// half-way.
#include "core/config/configini.h"
#include "core/config/initext.h"
#include "core/paths.h"
#include "core/util/codepage.h"
#include "testsupport/tempprogramdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether every byte is UTF-8 (a file in one encoding after a write that
// turned it UTF-8).
bool WholeUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

const char *kChildFolder = "PROPFEE_CONFIG_CHILD_FOLDER";
const char *kChildName = "PROPFEE_CONFIG_CHILD_NAME";
const char *kChildWrites = "PROPFEE_CONFIG_CHILD_WRITES";
const char *kChildHold = "PROPFEE_CONFIG_CHILD_HOLD";

// This test program run again as one writer of config.ini.
// With `hold`, it takes the writers' lock of config.ini and keeps it.
std::unique_ptr<QProcess> StartWriter(const QString &folder, const QString &name, int writes, bool hold = false)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildFolder), folder);
    env.insert(QString::fromLatin1(kChildName), name);
    env.insert(QString::fromLatin1(kChildWrites), QString::number(writes));
    if (hold)
        env.insert(QString::fromLatin1(kChildHold), QStringLiteral("1"));
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ConfigIniWriterChild.Run")});
    return child;
}

// Waits for the child's "ready" (after the test program's own banner).
bool WaitForReady(QProcess &child)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("ready\n") && clock.elapsed() < 30000) {
        if (!child.waitForReadyRead(1000) && child.state() == QProcess::NotRunning)
            return false;
        out += child.readAllStandardOutput();
    }
    return out.contains("ready\n");
}

} // namespace

// What another tool leaves after a number (a comment, a unit) is not part of
// it: the number is read as the INI readers of Windows read it.
TEST(ConfigIniNumbers, ANumberIsReadAsItsLeadingNumber)
{
    TempProgramDir dir;
    const struct {
        const char *value;
        int expected;
    } cases[] = {
        {"10 ; days", 10}, {"10;days", 10}, {" 7 天", 7}, {"12x", 12}, {"-3 days", -3}, {"+4", 4},
        {"2121", 2121},   {"abc", 99},     {"", 99},       {"- 3", 99}, {"99999999999", 99}, {"x12", 99},
    };
    QByteArray file = "[Bak_Cfg]\r\n";
    for (int i = 0; i < int(std::size(cases)); ++i)
        file += "K" + QByteArray::number(i) + "=" + cases[i].value + "\r\n";
    WriteFile(dir.file("config.ini"), file);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(ReadConfigInt("Bak_Cfg", QStringLiteral("K%1").arg(i), 99), cases[i].expected) << cases[i].value;
}

// A file whose lines end with a lone CR (an old Mac editor's) is read line
// by line, and a write keeps its line ends.
TEST(ConfigIniLines, ALoneCrEndsALine)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"), "; office\r[Bak_Cfg]\rB_retentiondays=10 ; days\rB_path=/srv/备份\r[Other]\rMoreSoft=0\r");
    EXPECT_EQ(ReadConfigInt("Bak_Cfg", "B_retentiondays", 30), 10);
    EXPECT_EQ(ReadConfigText("Bak_Cfg", "B_path"), QStringLiteral("/srv/备份"));
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 5), 0);
    WriteConfigInt("Other", "MoreSoft", 1);
    WriteConfigText("Bak_Cfg", "B_flag0", "1");
    EXPECT_EQ(QString::fromUtf8(ReadFile(dir.file("config.ini"))),
              QStringLiteral("; office\r[Bak_Cfg]\rB_retentiondays=10 ; days\rB_path=/srv/备份\rB_flag0=1\r[Other]\rMoreSoft=1\r"));
    // a CR before a LF still ends one line, not two
    IniText mixed("[a]\r\nk=1\r\r\nj=2\n");
    EXPECT_EQ(mixed.value("a", "k").value_or("missing"), "1");
    EXPECT_EQ(mixed.value("a", "j").value_or("missing"), "2");
    EXPECT_EQ(mixed.bytes(), QByteArray("[a]\r\nk=1\r\r\nj=2\n"));
}

// A file in code page 936 that a new section name turns UTF-8: the key line
// of that write is made after the turn, so the file is in one encoding and
// reads whole. The input is the fuzz round's (reliability/fuzz/corpus).
TEST(ConfigIniEncoding, AWriteNeverLeavesTwoEncodings)
{
    const QByteArray fuzzed = QByteArray::fromHex("c08bbce85b4f74686865725d0acd6f3d310a5b42616b4366673d320a425f7161742"
                                                  "0efefbbbf5b4f740a");
    IniText text(fuzzed);
    ASSERT_TRUE(text.readAsCodePage936());
    ASSERT_TRUE(text.damage().isEmpty());
    const QString before = FromCp936(fuzzed);
    text.set(QStringLiteral("😀节"), QStringLiteral("单位名称"), QStringLiteral("甲"));
    const QByteArray written = text.bytes();
    EXPECT_TRUE(WholeUtf8(written)) << written.toHex().constData();
    const IniText back(written);
    EXPECT_TRUE(back.damage().isEmpty()) << back.damage().toStdString();
    EXPECT_FALSE(back.readAsCodePage936());
    EXPECT_EQ(back.value(QStringLiteral("😀节"), QStringLiteral("单位名称")).value_or("missing"), QStringLiteral("甲"));
    EXPECT_EQ(back.value(QStringLiteral("Bak_Cfg"), QStringLiteral("B_qat")), std::nullopt);
    EXPECT_TRUE(QString::fromUtf8(written).startsWith(before)) << QString::fromUtf8(written).toStdString();

    // the same through the program's writer
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"), fuzzed);
    WriteConfigText(QStringLiteral("😀节"), QStringLiteral("单位名称"), QStringLiteral("甲"));
    const ConfigIni ini;
    EXPECT_TRUE(ini.refusal().isEmpty()) << ini.refusal().toStdString();
    EXPECT_EQ(ini.readText(QStringLiteral("😀节"), QStringLiteral("单位名称")), QStringLiteral("甲"));
    EXPECT_TRUE(WholeUtf8(ReadFile(dir.file("config.ini"))));

    // a new key whose name code page 936 cannot hold, in a section it can
    IniText gbk(ToCp936(QStringLiteral("[设置]\n名称=张三\n")));
    ASSERT_TRUE(gbk.readAsCodePage936());
    gbk.set(QStringLiteral("设置"), QStringLiteral("名称😀"), QStringLiteral("乙"));
    EXPECT_EQ(gbk.bytes(), QStringLiteral("[设置]\n名称=张三\n名称😀=乙\n").toUtf8());
}

// The body of a writer process: sets its own keys one by one.
TEST(ConfigIniWriterChild, Run)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as a child of the config.ini tests";
    gExeDir = folder;
    const QString name = qEnvironmentVariable(kChildName);
    const int writes = qEnvironmentVariableIntValue(kChildWrites);
    if (qEnvironmentVariableIsSet(kChildHold)) {
        const int fd = ::open(QFile::encodeName(ConfigIniPath()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        QThread::sleep(60); // until killed
        return;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (int i = 0; writes <= 0 || i < writes; ++i) {
        WriteConfigInt(QStringLiteral("Writers"), QStringLiteral("%1_%2").arg(name).arg(i % 100000), i);
        // saves of an office come apart, never back to back: the other
        // writer gets its turn, also on a loaded machine where its waiting
        // thread is scheduled late (a pause shorter than that let one
        // writer take the lock again and again until the other's bound ran
        // out)
        QThread::msleep(20 + QRandomGenerator::global()->bounded(30));
    }
}

// Two instances of the program (MoreSoft) saving at once: every key each of
// them wrote is in the file afterwards.
TEST(ConfigIniAcrossProcesses, TwoInstancesWritingAtOnceLoseNothing)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"), "; kept\n[Other]\nMoreSoft=1\n");
    constexpr int kWrites = 250;
    const QStringList names{QStringLiteral("a"), QStringLiteral("b")};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString &name : names)
        writers.push_back(StartWriter(dir.path(), name, kWrites));
    for (auto &w : writers) {
        ASSERT_TRUE(w->waitForFinished(120000));
        EXPECT_EQ(w->exitCode(), 0) << w->readAllStandardOutput().right(2000).toStdString();
    }
    const ConfigIni ini(dir.file("config.ini"));
    ASSERT_TRUE(ini.refusal().isEmpty());
    int missing = 0;
    for (const QString &name : names)
        for (int i = 0; i < kWrites; ++i)
            missing += ini.readInt(QStringLiteral("Writers"), QStringLiteral("%1_%2").arg(name).arg(i), -1) != i;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(ini.readInt("Other", "MoreSoft", 0), 1);
    EXPECT_TRUE(ReadFile(dir.file("config.ini")).startsWith("; kept\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
}

// Writers killed at random moments of their writes (of a file large enough
// that a write takes a while): the file is whole every time, and the next
// write leaves no copy of a killed one beside it. Files of the office's own
// that merely look alike stay.
TEST(ConfigIniAcrossProcesses, ACopyLeftByAKilledWriteIsRemovedByTheNextWrite)
{
    TempProgramDir dir;
    QByteArray big = "[Other]\nMoreSoft=0\n[Notes]\n";
    for (int i = 0; big.size() < 600 * 1024; ++i)
        big += "note" + QByteArray::number(i) + "=" + QByteArray(60, 'n') + "\n";
    WriteFile(dir.file("config.ini"), big);
    const QStringList officeFiles{QStringLiteral("config.ini.backup"), QStringLiteral("config.ini.AbC123"),
                                  QStringLiteral(".config.ini-old.tmp"), QStringLiteral("config.ini-AbC123.tmp")};
    for (const QString &name : officeFiles)
        WriteFile(dir.file(name), "mine");
    const auto othersEntries = [&] {
        QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : officeFiles)
            entries.removeOne(name);
        entries.removeOne(QStringLiteral("config.ini"));
        entries.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("ErrorLog")); });
        return entries;
    };
    bool leftBehind = false;
    for (int round = 0; round < 12; ++round) {
        std::unique_ptr<QProcess> writer = StartWriter(dir.path(), QStringLiteral("k%1").arg(round), 0);
        ASSERT_TRUE(WaitForReady(*writer));
        // killed as soon as a write's copy is seen beside the file (or after 5 s)
        QElapsedTimer clock;
        clock.start();
        QThread::msleep(QRandomGenerator::global()->bounded(100));
        while (othersEntries().isEmpty() && clock.elapsed() < 5000)
            QThread::usleep(200);
        writer->kill();
        ASSERT_TRUE(writer->waitForFinished(10000));
        leftBehind = leftBehind || !othersEntries().isEmpty();
        const ConfigIni ini(dir.file("config.ini"));
        ASSERT_TRUE(ini.refusal().isEmpty()) << round;
        EXPECT_EQ(ini.readText("Notes", "note0"), QString(60, u'n')) << round;
    }
    WriteConfigInt("Other", "MoreSoft", 1);
    QStringList expected = officeFiles + QStringList{QStringLiteral("config.ini")};
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_TRUE(leftBehind) << "no kill fell inside a write: the case tests nothing";
    for (const QString &name : officeFiles)
        EXPECT_EQ(ReadFile(dir.file(name)), "mine") << name.toStdString();
}

// Another process holding the writers' lock: a write waits for it, at most
// kConfigIniLockWaitMs, and then fails saying so; the file stays as it was.
TEST(ConfigIniAcrossProcesses, AWriteWaitsForTheLockOnlySoLong)
{
    TempProgramDir dir;
    WriteFile(dir.file("config.ini"), "[Other]\nMoreSoft=0\n");
    std::unique_ptr<QProcess> holder = StartWriter(dir.path(), QStringLiteral("holder"), 0, true);
    ASSERT_TRUE(WaitForReady(*holder));
    QElapsedTimer clock;
    clock.start();
    try {
        WriteConfigInt("Other", "MoreSoft", 1);
        ADD_FAILURE() << "written under another's lock";
    } catch (const ConfigWriteError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("等待 %1 秒").arg(kConfigIniLockWaitMs / 1000)))
            << e.what();
    }
    EXPECT_GE(clock.elapsed(), kConfigIniLockWaitMs - 200);
    EXPECT_LT(clock.elapsed(), kConfigIniLockWaitMs + 2000);
    EXPECT_EQ(ReadFile(dir.file("config.ini")), QByteArray("[Other]\nMoreSoft=0\n"));
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(10000));
    WriteConfigInt("Other", "MoreSoft", 1); // the lock let go: written at once
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 1);
}
