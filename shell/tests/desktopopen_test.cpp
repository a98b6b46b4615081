// 安装目录 and 错误日志 hand their folder to the desktop's xdg-open and say
// "无法打开：" when its exit status tells that nothing opened it (a desktop
// where no program handles a folder), and nothing when it opened.
#include "core/settings/systemsettings.h"
#include "shell/dialogs/desktopopen.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/guisupport.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A stand-in xdg-open first on the PATH: it notes each address it is given
// and ends with `exitCode` (3: no program for it, 4: the program failed),
// after `seconds` (a program run in the opener's foreground).
class FakeXdgOpen {
public:
    explicit FakeXdgOpen(int exitCode, int seconds = 0) : oldPath_(qgetenv("PATH"))
    {
        QFile script(bin_.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nsleep %3\nexit %2\n")
                         .arg(log(), QString::number(exitCode), QString::number(seconds))
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin_.path()) + ':' + oldPath_);
        InstallDesktopOpener();
    }
    ~FakeXdgOpen()
    {
        UninstallDesktopOpener();
        qputenv("PATH", oldPath_);
    }
    QString log() const { return bin_.filePath(QStringLiteral("given.txt")); }
    QStringList given() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }

private:
    QTemporaryDir bin_;
    QByteArray oldPath_;
};

TEST(DesktopHandOff, TheOpenersExitStatusTellsWhetherTheFolderOpened)
{
    TempProgramDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("ErrorLog")));
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    TFrm_Main main;
    const struct {
        const char *command;
        QString folder;
    } commands[] = {
        {"B_T_Azml", dir.path()},
        {"B_T_Cwrz", dir.file(QStringLiteral("ErrorLog"))},
    };
    for (const int exitCode : {3, 4, 0}) {
        FakeXdgOpen opener(exitCode);
        for (const auto &c : commands) {
            MessageBoxAnswerer boxes;
            const QStringList said = boxes.run([&] {
                main.RunCommand(QString::fromLatin1(c.command));
                EXPECT_TRUE(boxes.waitUntil([] { return DesktopHandOffsAwaitingAnswer() == 0; }));
            });
            const QStringList expected =
                exitCode == 0 ? QStringList() : QStringList{QStringLiteral("无法打开：") + QDir::toNativeSeparators(c.folder)};
            EXPECT_EQ(said, expected) << c.command << " with exit status " << exitCode;
        }
        QStringList urls;
        for (const auto &c : commands)
            urls << QUrl::fromLocalFile(c.folder).toString(QUrl::FullyEncoded);
        EXPECT_EQ(opener.given(), urls) << "exit status " << exitCode;
    }
    ResetWindowRegistry();
}

// An opener that keeps the program it chose in its foreground holds up no
// window: the command returns at once and nothing is said.
TEST(DesktopHandOff, AnOpenerThatRunsOnDoesNotHoldUpTheWindows)
{
    TempProgramDir dir;
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    TFrm_Main main;
    {
        FakeXdgOpen opener(0, 30);
        MessageBoxAnswerer boxes;
        const QStringList said = boxes.run([&] { main.RunCommand(QStringLiteral("B_T_Azml")); });
        EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
        EXPECT_EQ(DesktopHandOffsAwaitingAnswer(), 1); // a wait of its 5 s would have ended it
        EXPECT_TRUE(boxes.waitUntil([&] { return opener.given().size() == 1; }));
    } // the opener ends with the program's hand-off handler
    ResetWindowRegistry();
}

} // namespace
