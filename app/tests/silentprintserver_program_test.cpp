// The program started from a folder the setup tool made, on a real desktop,
// with a print server that accepts and never answers as its own: the
// preview of a print style opens, its 打印 tells the clerk the print server
// does not answer, and the window thread turns all the while.
#include "app/startup.h"
#include "startupdriver.h"

#include "core/auth/operator.h"
#include "core/globals.h"
#include "receipts/printsystem.h"
#include "receipts/ui/reportpreview.h"
#include "receipts/ui/styles/frm_pr_printcfglist.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"
#include "testsupport/stalledprintserver.h"
#include "testsupport/turningthread.h"

#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

namespace {

// The folder the program starts from is made by the setup tool into a fresh home folder.
const QString kSetupTool = QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup");

TEST(ProgramWithASilentPrintServer, APreviewOpensAndItsPrintIsToldTheServerDoesNotAnswer)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    QProcess setup;
    setup.start(kSetupTool, {home.path()});
    // The setup tool gets 60 s at most; a non-zero exit code fails the test and shows its standard
    // error.
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    StalledPrintServer server;
    ASSERT_TRUE(server.ok());

    // The runtime folder, which holds the single-instance lock, is owner-only before
    // XDG_RUNTIME_DIR points at it.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PROPFEE_HOME", home.path().toLocal8Bit());
    MessageBoxAnswerer boxes;
    // printed starts true, so the check that it is false passes only if the preview's handler ran
    // and read it.
    bool listShown = false, previewShown = false, printed = true;
    int pages = 0;
    qint64 held = -1;
    // The main-window callback registers both modal handlers before RunCommand, so it catches the
    // style list and then the preview that the list's button opens.
    StartupDriver driver(QStringLiteral("管理员"), QString(), [&](TFrm_Main *main) {
        TurningThreadWatch watch(QStringLiteral("a style's preview and its 打印 with a print server that never answers"),
                                 std::chrono::milliseconds(kPrintSystemBoundMs));
        HoldMeter meter;
        auto preview = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            previewShown = true;
            pages = d->pageCount();
            EXPECT_TRUE(ClickToolBarAction(d, QStringLiteral("print")));
            printed = d->printed();
            // Rejecting the preview lets the list's wait for it end.
            d->reject();
        });
        auto list = WhenModalOpens<TFrm_PR_PrintCfgList>([&](TFrm_PR_PrintCfgList *styles) {
            // The preview button is clicked only once the list is idle and its master data is
            // active, 60 s at most.
            listShown = WaitFor([&] { return !styles->isBusy() && styles->FDM_Master1.isActive(); }, 60000);
            QTest::mouseClick(styles->findChild<QPushButton *>(QStringLiteral("BitBtn5")), Qt::LeftButton); // 预览样式
            WaitFor([&] { return previewShown && !styles->isBusy(); }, 120000);
            styles->reject();
        });
        // The watch and the meter span the whole command, so their results are read after it
        // returns.
        main->RunCommand(QStringLiteral("B_T_Dypz"));
        EXPECT_TRUE(watch.turns());
        held = meter.longestMs();
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(RunProgram(*qApp), 0);
    // The home variable, the published operator and the login flag are cleared so later tests in
    // this process start logged out.
    qunsetenv("PROPFEE_HOME");
    PublishOperator({});
    gLoggedIn = false;

    EXPECT_TRUE(listShown);
    EXPECT_TRUE(previewShown);
    EXPECT_GE(pages, 1);
    EXPECT_FALSE(printed);
    EXPECT_EQ(boxes.infoTexts(), QStringList{kPrintServiceSilentText});
    std::cout << "the window thread's longest hold (the program's style preview and its 打印): " << held << " ms\n";
    RecordProperty("longest_hold_ms", int(held));
    // The longest hold must stay under the print system's bound, so the window thread never waited
    // the print server out.
    EXPECT_LT(held, kPrintSystemBoundMs) << "the window thread waited for the print server";
    // Once the server stops, every question still put to it is given up to 120 s to end.
    server.stop();
    EXPECT_TRUE(WaitFor([] { return PrintSystemCallsLeftRunning() == 0; }, 120000))
        << PrintSystemCallsLeftRunning() << " questions to the print server still run";
}

} // namespace
