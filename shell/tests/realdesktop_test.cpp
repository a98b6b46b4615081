/*
 * Checks the desktop the placement tests assume: the xcb platform and a primary screen of 1366×768
 * at the origin. The window manager must frame a 400×300 dialog with a title bar above its client
 * area.
 */
#include "testsupport/realdesktop.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// The desktop the placement tests run on: a 1366×768 screen whose windows
// openbox frames.
TEST(RealDesktop, OpenboxFramesWindowsOnA1366By768Screen)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
    QDialog d;
    d.resize(400, 300);
    d.show();
    // The frame is read only after the window manager has framed the dialog.
    ASSERT_TRUE(WaitUntilFramed(&d));
    const QRect client = RealScreenRect(&d);
    const QRect frame = RealFrameRect(&d);
    EXPECT_EQ(client.size(), QSize(400, 300));
    EXPECT_LT(frame.top(), client.top()) << "a title bar above the client area";
    EXPECT_TRUE(frame.contains(client));
}

} // namespace
