// On a folder made by propfee-setup the program ships its guide: 帮助 →
// 使用说明 and the login window's manual link 使用说明 hand the folder's
// 使用说明.html to the desktop's opener (caught here as the suite catches web
// addresses), and the file is the guide with its pictures inside.
#include "app/startup.h"
#include "startupdriver.h"

#include "admin/userguide.h"
#include "core/auth/operator.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "core/paths.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/main/frm_main.h"
#include "testsupport/guisupport.h"
#include "testsupport/urlcatcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kGuideSetupTool = QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup");

TEST(UserGuideOfANewFolder, HelpAndTheLoginLinkOpenTheGuideTheSetupWrote)
{
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    QProcess setup;
    setup.start(kGuideSetupTool, {home.path()});
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    const QString guide = QDir(home.path()).filePath(QStringLiteral("使用说明.html"));
    EXPECT_TRUE(QString::fromUtf8(setup.readAllStandardOutput()).contains(QStringLiteral("wrote the guide ") + guide));
    {
        QFile file(guide);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        EXPECT_EQ(file.readAll(), UserGuideHtml(&error)) << error.toStdString();
    }

    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PROPFEE_HOME", home.path().toLocal8Bit());
    MessageBoxAnswerer boxes;
    QList<QUrl> fromHelp, fromLogin;
    bool loginLinkShown = false;
    StartupDriver driver(QStringLiteral("管理员"), QString(), [&](TFrm_Main *main) {
        // after the start-up, which set up the desktop's opener of its own
        UrlCatcher opener;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        main->RunCommand(QStringLiteral("B_M_Zswj"));
        fromHelp = opener.urls;
        opener.urls.clear();
        {
            TFrm_Clt_LoginUser login(main);
            login.Mode = kLoginChangeOperator;
            login.show();
            WaitFor([&] { return !login.isBusy(); }, 10000);
            auto *link = login.findChild<QLabel *>(QStringLiteral("LB_UseDoc"));
            loginLinkShown = link && link->isVisible();
            if (link)
                QTest::mouseClick(link, Qt::LeftButton);
            fromLogin = opener.urls;
            login.hide();
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(RunProgram(*qApp), 0);
    qunsetenv("PROPFEE_HOME");
    PublishOperator({});
    gLoggedIn = false;

    EXPECT_EQ(boxes.infoTexts(), QStringList()); // no "使用说明文件不存在！"
    ASSERT_EQ(fromHelp.size(), 1);
    EXPECT_EQ(fromHelp[0], QUrl::fromLocalFile(guide));
    EXPECT_TRUE(loginLinkShown);
    ASSERT_EQ(fromLogin.size(), 1);
    EXPECT_EQ(fromLogin[0], QUrl::fromLocalFile(guide));
}

} // namespace
