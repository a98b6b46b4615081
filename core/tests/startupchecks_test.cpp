#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/startup/startupchecks.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/qtprinters.h"

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A runtime folder of its own, so that tests do not meet the real program's lock.
class RuntimeFolder {
public:
    RuntimeFolder() : previous_(qgetenv("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", previous_); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

} // namespace

TEST(StartupChecks, TheFirstMissingFileNamesItself)
{
    using K = DatabaseKind;
    const struct {
        QList<DatabaseKind> missing;
        const char *message; // "" : all there
    } cases[] = {
        {{}, ""},
        {{K::Data}, "数据文件丢失！"},
        {{K::GridCfg}, "表格文件丢失！"},
        {{K::UpdateCfg}, "更新文件丢失！"},
        {{K::GridCfg, K::UpdateCfg}, "表格文件丢失！"},
        {{K::Data, K::GridCfg, K::UpdateCfg}, "数据文件丢失！"},
    };
    for (const auto &c : cases) {
        FixtureDb fx;
        for (DatabaseKind k : c.missing)
            QFile::remove(DatabaseFilePath(k));
        InfoBoxRecorder boxes;
        const bool all = *c.message == 0;
        EXPECT_EQ(CheckRequiredDataFiles(), all) << c.message;
        EXPECT_EQ(boxes.texts, all ? QStringList() : QStringList{QString::fromUtf8(c.message)});
    }
}

TEST(StartupChecks, AMainDatabaseThatDoesNotOpenIsReported)
{
    FixtureDb fx;
    InfoBoxRecorder boxes;
    EXPECT_TRUE(TestDatabaseEngine());
    EXPECT_TRUE(boxes.texts.isEmpty());

    QFile f(fx.dataPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'x'));
    f.close();
    EXPECT_FALSE(TestDatabaseEngine());
    EXPECT_EQ(boxes.texts, QStringList{"当前操作系统未安装数据库引擎！"});
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

TEST(StartupChecks, OneInstanceUnlessTheSwitchAllowsOneMore)
{
    FixtureDb fx;
    RuntimeFolder runtime;
    SingleInstanceLock first;
    ASSERT_TRUE(first.CheckSingleInstance());
    EXPECT_TRUE(QFile::exists(SingleInstanceLock::LockPath()));
    EXPECT_TRUE(SingleInstanceLock::LockPath().endsWith(AppTitle() + ".lock"));

    SingleInstanceLock second;
    EXPECT_FALSE(second.CheckSingleInstance());

    WriteConfigInt("Other", "MoreSoft", 1);
    SingleInstanceLock allowed;
    EXPECT_TRUE(allowed.CheckSingleInstance());
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", -1), 0);

    SingleInstanceLock third;
    EXPECT_FALSE(third.CheckSingleInstance());
}
