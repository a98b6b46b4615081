/*
 * Checks that InitExeDir takes the program folder from PROPFEE_HOME, with ".." parts cleaned away,
 * and otherwise from the executable's folder.
 */
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Paths, ProgramFolderFromTheEnvironmentOrTheExecutable)
{
    const QString saved = gExeDir;
    const QByteArray savedEnv = qgetenv("PROPFEE_HOME");
    QTemporaryDir home;
    qputenv("PROPFEE_HOME", (home.path() + "/sub/../").toLocal8Bit());
    InitExeDir();
    EXPECT_EQ(gExeDir, QDir::cleanPath(home.path()));
    EXPECT_EQ(ExePath("ErrorLog/2023-08-18.txt"), home.path() + "/ErrorLog/2023-08-18.txt");

    qunsetenv("PROPFEE_HOME");
    InitExeDir();
    EXPECT_EQ(gExeDir, QCoreApplication::applicationDirPath());

    // Restores the variable only if it was set before, so an unset variable stays unset.
    if (!savedEnv.isEmpty())
        qputenv("PROPFEE_HOME", savedEnv);
    gExeDir = saved;
}
