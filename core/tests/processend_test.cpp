// The end of the process at the exit's bound, in a process of its own.
#include "core/paths.h"
#include "core/startup/processend.h"
#include "core/startup/startupchecks.h"
#include "core/util/durablewriter.h"
#include "testsupport/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

const char kFolderVariable[] = "PROPFEE_TEST_END_FOLDER";

QString ErrorLogText(const QString &home)
{
    QString text;
    for (const QFileInfo &f : QDir(QDir(home).filePath(QStringLiteral("ErrorLog"))).entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll().mid(2);
            text += QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        }
    }
    return text;
}

} // namespace

// A process that ends at once while a worker writes (an export half
// written, a file of libzip beside it, a QSaveFile's named temporary file)
// leaves none of those files, keeps a file it merely has open, removes the
// Tmp folder, lets go of its single-instance lock and its ending mark, and
// says why in the error log.
TEST(ProcessEnd, LeavesNoUnfinishedFileLetsGoOfTheLockAndSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // one folder for this process and for the one that ends (which runs
    // this test again up to the end)
    std::optional<QTemporaryDir> made;
    QString home = qEnvironmentVariable(kFolderVariable);
    if (home.isEmpty()) {
        made.emplace();
        home = made->path();
        qputenv(kFolderVariable, home.toLocal8Bit());
    }
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = QDir(home).filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    const QString exports = QDir(home).filePath(QStringLiteral("导出"));
    ASSERT_TRUE(QDir().mkpath(exports));

    EXPECT_EXIT(
        {
            gExeDir = home;
            SingleInstanceLock lock;
            if (!lock.CheckSingleInstance())
                std::_Exit(3);
            SingleInstanceLock::MarkEnding();
            QDir().mkpath(QDir(home).filePath(QStringLiteral("Tmp")));
            QFile inTmp(QDir(home).filePath(QStringLiteral("Tmp/预览.pdf")));
            inTmp.open(QIODevice::WriteOnly);
            inTmp.write("%PDF");
            FileBesideTarget workbook(QDir(exports).filePath(QStringLiteral("业主目录.xlsx")));
            QFile zipTemp(workbook.tempPath() + QStringLiteral(".Ab12Cd")); // libzip's, beside it
            zipTemp.open(QIODevice::WriteOnly);
            QFile saveTemp(QDir(exports).filePath(QStringLiteral("业主目录.csv.Zx81Qa"))); // a QSaveFile's
            saveTemp.open(QIODevice::WriteOnly);
            saveTemp.write("房号,业主\n");
            saveTemp.flush();
            QFile kept(QDir(exports).filePath(QStringLiteral("说明.txt"))); // open, no temporary file
            kept.open(QIODevice::WriteOnly);
            kept.write("x");
            kept.flush();
            std::thread worker([] { std::this_thread::sleep_for(std::chrono::seconds(60)); });
            worker.detach();
            EndProcessNow(ProcessEndLogText(1, 30));
        },
        ::testing::ExitedWithCode(kTestProgramEndedCode), "");

    EXPECT_EQ(QDir(exports).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("说明.txt")});
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath(QStringLiteral("Tmp"))));
    EXPECT_FALSE(QFile::exists(SingleInstanceLock::EndingMarkPath()));
    EXPECT_FALSE(QFile::exists(SingleInstanceLock::LockPath())); // let go, not merely left by a dead process
    const QString log = ErrorLogText(home);
    EXPECT_TRUE(log.contains(QStringLiteral("[P_10001]"))) << log.toStdString();
    EXPECT_TRUE(log.contains(ProcessEndLogText(1, 30))) << log.toStdString();
    qunsetenv(kFolderVariable);
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
}
