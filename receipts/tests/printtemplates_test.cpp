// Style template files: bare names only, the two refusal texts, the factory
// samples installed into a new program folder.
#include "receipts/printtemplates.h"
#include "testsupport/fifowatchdog.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(PrintTemplates, OnlyBareFr3NamesAreAccepted)
{
    struct Case {
        const char *name;
        bool ok;
    };
    // Accepted: names ending in .fr3 in any case, including non-ASCII ones; refused: either path
    // separator, a drive prefix, an absolute path, another extension, a bare extension, the empty
    // name, a line break and a double dot anywhere in the name.
    const Case cases[] = {{"ss_receipt1.fr3", true}, {"月结收据.FR3", true}, {"../x.fr3", false}, {"..\\x.fr3", false},
                          {"a/b.fr3", false}, {"C:x.fr3", false}, {"/etc/x.fr3", false}, {"x.txt", false},
                          {".fr3", false}, {"", false}, {"a\nb.fr3", false}, {"a..b.fr3", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsBarePrintFileName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

TEST(PrintTemplates, MissingUnknownAndMalformedFilesRefuseWithTheirTexts)
{
    TempProgramDir dir;
    QString error;
    ASSERT_TRUE(InstallFactoryPrintTemplates(dir.path(), &error)) << error.toStdString();
    EXPECT_TRUE(LoadPrintTemplate(QStringLiteral("ss_receipt1.fr3")).ok);
    // A missing file, the empty name and a path leading out of Print all give the same
    // missing-template text.
    EXPECT_EQ(LoadPrintTemplate(QStringLiteral("ss_receipt9.fr3")).message, kTemplateMissingText);
    EXPECT_EQ(LoadPrintTemplate(QString()).message, kTemplateMissingText);
    EXPECT_EQ(LoadPrintTemplate(QStringLiteral("../Print_bak/Sample_Receipt.fr3")).message, kTemplateMissingText);
    QFile bad(dir.file(QStringLiteral("Print/bad.fr3")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<html>not a template</html>");
    bad.close();
    const PrintTemplateLoad r = LoadPrintTemplate(QStringLiteral("bad.fr3"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kTemplateMalformedText);
    // The malformed-file detail points at a line of the file, marked by the character 行.
    EXPECT_TRUE(r.detail.contains(QStringLiteral("行"))) << r.detail.toStdString();
}

// A print style to import that is a FIFO or a folder is refused in the
// words of every chosen file that is none, without waiting.
TEST(PrintTemplates, AStyleFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    TempProgramDir dir;
    ASSERT_TRUE(MakeFifo(dir.file("pipe.fr3")));
    ASSERT_TRUE(QDir().mkpath(dir.file("folder.fr3")));
    const std::pair<const char *, const char *> cases[] = {{"pipe.fr3", "设备、管道等特殊文件"}, {"folder.fr3", "文件夹"}};
    for (const auto &[name, what] : cases) {
        SCOPED_TRACE(name);
        PrintTemplateLoad load;
        {
            // The watchdog watches the FIFO in both cases and fires if the load blocks opening it,
            // so a load that waited fails the check instead of hanging the test.
            FifoWatchdog watchdog(dir.file("pipe.fr3"));
            load = LoadTemplateFile(dir.file(QString::fromUtf8(name)));
            EXPECT_FALSE(watchdog.fired()) << "the load waited on the FIFO";
        }
        EXPECT_FALSE(load.ok);
        // The refusal names the chosen file and what kind of non-regular file it is.
        EXPECT_EQ(load.message, QStringLiteral("不能读取“%1”：它是%2，不是普通文件，请另选文件！")
                                    .arg(QString::fromUtf8(name), QString::fromUtf8(what)));
    }
}

TEST(PrintTemplates, FactoryInstallWritesSamplesAndKeepsExistingStyles)
{
    TempProgramDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Print"));
    // An office-designed template already in Print must not be overwritten by the install.
    QFile mine(dir.file(QStringLiteral("Print/ss_receipt1.fr3")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("office design");
    mine.close();
    QString error;
    ASSERT_TRUE(InstallFactoryPrintTemplates(dir.path(), &error));
    for (const FactorySample &s : FactorySamples()) {
        QFile f(dir.file(QStringLiteral("Print_bak/") + s.sampleFile));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s.sampleFile.toStdString();
        // Each sample in Print_bak holds exactly the bytes built into the program, and each kind's
        // number 1 template exists in Print.
        EXPECT_EQ(f.readAll(), FactorySampleBytes(s.sampleFile));
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("Print/") + s.prefix + QStringLiteral("1.fr3"))));
    }
    QFile again(dir.file(QStringLiteral("Print/ss_receipt1.fr3")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("office design"));
}
