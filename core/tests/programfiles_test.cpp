#include "core/heldworkfolder.h"
#include "core/programfiles.h"
#include "testsupport/tempprogramdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// One rule for every dialog that writes a file the user chooses: the files
// the program lives on and its work folder are refused, by any spelling.
TEST(ProgramFiles, TargetsTheProgramLivesOnAreRefusedOthersAccepted)
{
    TempProgramDir dir;
    QTemporaryDir elsewhere;
    for (const char *name : {"TP_datacfg22.1.db", "TP_gridcfg22.1.db", "TP_updatecfg22.1.db", "config.ini",
                             "secret.key", "自动备份数据/旧.zip"})
        Touch(dir.file(QString::fromUtf8(name)));
    QDir().mkpath(dir.file("T_Zip"));
    ASSERT_TRUE(QFile::link(dir.file("TP_datacfg22.1.db"), elsewhere.filePath("link.db")));
    ASSERT_TRUE(QFile::link(dir.file("T_Zip"), elsewhere.filePath("work")));
    const struct {
        QString target;
        bool refused;
    } cases[] = {
        {dir.file("TP_datacfg22.1.db"), true},
        {dir.file("TP_datacfg22.1.db-wal"), true}, // also before it exists
        {dir.file("TP_datacfg22.1.db-shm"), true},
        {dir.file("TP_gridcfg22.1.db"), true},
        {dir.file("TP_updatecfg22.1.db-wal"), true},
        {dir.file("config.ini"), true},
        {dir.file("secret.key"), true},
        {dir.file("login.token"), true},
        {QCoreApplication::applicationFilePath(), true},
        {dir.file("T_Zip/备份.zip"), true},
        {dir.file("T_Zip/sub/备份.zip"), true},
        {dir.file("T_Zip"), true},
        {dir.file("自动备份数据/../TP_datacfg22.1.db"), true},
        {dir.file("./config.ini"), true},
        {elsewhere.filePath("link.db"), true},      // a link to the database
        {elsewhere.filePath("work/备份.zip"), true}, // a link to the work folder
        {dir.file("自动备份数据/旧.zip"), false},
        {dir.file("备份.zip"), false},
        {dir.file("T_Zip2/备份.zip"), false},
        {dir.file("config.ini.zip"), false},
        {elsewhere.filePath("TP_datacfg22.1.db"), false}, // the same name in another folder
        {QString(), false},
    };
    for (const auto &c : cases) {
        const QString refusal = ProgramFileTargetRefusal(c.target);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.target.toStdString() << " " << refusal.toStdString();
    }
    EXPECT_TRUE(ProgramFileTargetRefusal(dir.file("config.ini")).contains(QStringLiteral("config.ini")));
    EXPECT_TRUE(ProgramFileTargetRefusal(dir.file("T_Zip/a.zip")).contains(QStringLiteral("T_Zip")));
}

// A backup's own folder in T_Zip outlives every emptying of T_Zip while its
// backup holds it (another instance emptying T_Zip at its start, its
// restore, its own backup), and goes with the next emptying once its holder
// is gone (a killed backup); what else T_Zip holds goes as before.
TEST(ProgramFiles, EmptyingTheWorkFolderLeavesAHeldFolderAndTakesOneWhoseHolderIsGone)
{
    TempProgramDir dir;
    const QString work = dir.file("T_Zip");
    QString heldPath;
    {
        HeldWorkFolder held(work, QStringLiteral("backup"));
        heldPath = held.path();
        EXPECT_TRUE(IsHeldWorkFolderName(QFileInfo(heldPath).fileName())) << heldPath.toStdString();
        EXPECT_TRUE(QFileInfo(heldPath).fileName().startsWith(
            QStringLiteral("backup-%1-").arg(QCoreApplication::applicationPid())));
        Touch(held.filePath("22.1_张三_手动备份_20240510143005_data.bak"));
        Touch(work + "/backup-1-abcDEF/left_data.bak"); // a killed backup's: nobody holds it
        Touch(work + "/loose.bak");
        EmptyWorkFolder(work);
        EXPECT_TRUE(QFileInfo::exists(held.filePath("22.1_张三_手动备份_20240510143005_data.bak")));
        EXPECT_FALSE(QFileInfo::exists(work + "/backup-1-abcDEF"));
        EXPECT_FALSE(QFileInfo::exists(work + "/loose.bak"));
        // a second backup of this process takes a folder of its own
        HeldWorkFolder second(work, QStringLiteral("backup"));
        EXPECT_NE(second.path(), heldPath);
    }
    EXPECT_FALSE(QFileInfo::exists(heldPath)); // its holder removes it at its end
    EXPECT_TRUE(QDir(work).isEmpty());
}
