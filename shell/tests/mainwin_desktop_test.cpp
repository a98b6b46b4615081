// The main window on a real 1366×768 desktop, with and without a window
// manager: opened maximised as the program opens it, the whole window, its
// status bar included, is on the screen.
#include "core/settings/systemsettings.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowplacement.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

void CheckMaximisedMainWindowFits()
{
    FixtureDb fx;
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    InstallWindowPlacement();
    TFrm_Main main;
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    main.showMaximized();
    ASSERT_TRUE(WaitUntilFramed(&main));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame;
    // a window manager maximises the window after it has shown
    EXPECT_TRUE(WaitFor([&] {
        frame = RealFrameRect(&main);
        return area.contains(frame) && frame.height() > area.height() - 40;
    }, 5000)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    const QRect client = RealScreenRect(&main);
    const QRect status(client.topLeft() + main.statusBar()->mapTo(&main, QPoint(0, 0)), main.statusBar()->size());
    EXPECT_TRUE(area.contains(status)) << "status bar at y " << status.y() << "+" << status.height();
    ResetWindowRegistry();
}

TEST(MainWindowOnADesktop, MaximisedUnderAWindowManagerItFitsTheScreen)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    CheckMaximisedMainWindowFits();
}

TEST(MainWindowOnADesktop, WithoutAWindowManagerItFitsTheScreenAsIfMaximised)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::None);
    CheckMaximisedMainWindowFits();
}

} // namespace
