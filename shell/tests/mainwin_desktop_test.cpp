// The main window on a real 1366×768 desktop, with and without a window
// manager: opened maximised as the program opens it, the whole window, its
// status bar included, is on the screen; restored by a double click on its
// title it stays whole on the screen; 全部最小化 leaves the welcome page
// filling the area above the tab strip.
#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "shell/main/commandtable.h"
#include "shell/main/ribbon.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowplacement.h"
#include "shell/main/windowregistry.h"
#include "shell/welcome/frm_xt_welcome.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString Describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where a widget really is on the screen.
QRect RealRect(const QWidget *w)
{
    return QRect(RealScreenRect(w->window()).topLeft() + w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

void SaveScreenshot(const QString &name)
{
    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    EXPECT_TRUE(SaveScreen(out + u'/' + name));
}

// The main window shown maximised as the program shows it, once the window
// manager has maximised it.
bool ShowMaximised(TFrm_Main &main)
{
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    QSignalSpy loaded(&main, &TFrm_Main::startupLoadFinished);
    main.showMaximized();
    if (const auto framed = WaitUntilFramed(&main); !framed) {
        ADD_FAILURE() << framed.message();
        return false;
    }
    if (loaded.isEmpty() && !loaded.wait(kDesktopWaitMs)) {
        ADD_FAILURE() << "the main window's start did not finish within " << kDesktopWaitMs << " ms";
        return false;
    }
    QApplication::processEvents();
    const bool done = WaitFor([&] {
        const QRect frame = RealFrameRect(&main);
        return ScreenArea().contains(frame) && frame.height() > ScreenArea().height() - 40;
    }, kDesktopWaitMs);
    if (!done)
        ADD_FAILURE() << "state " << int(main.windowState()) << ", frame " << Describe(RealFrameRect(&main)).toStdString();
    return done;
}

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
    }, kDesktopWaitMs)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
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

// The window manager restores the size the window had before it was
// maximised: the program gave it before the frame was known, and the window
// is put whole on the screen by the frame it really has.
TEST(MainWindowOnADesktop, RestoredByADoubleClickOnItsTitleItStaysWholeOnTheScreen)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    FixtureDb fx;
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    InstallWindowPlacement();
    TFrm_Main main;
    ASSERT_TRUE(ShowMaximised(main));
    // the first double click restores it, the second maximises it again
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        const QRect before = RealFrameRect(&main);
        const QRect client = RealScreenRect(&main);
        ASSERT_TRUE(RealDoubleClick(QPoint(before.center().x(), (before.top() + client.top()) / 2)));
        // the window manager gives it the other size
        ASSERT_TRUE(WaitFor([&] { return RealScreenRect(&main).size() != client.size(); }, kDesktopWaitMs))
            << "client " << Describe(client).toStdString();
        QRect frame;
        EXPECT_TRUE(WaitFor([&] {
            frame = RealFrameRect(&main);
            return !frame.isEmpty() && ScreenArea().contains(frame);
        }, kDesktopWaitMs)) << "state " << int(main.windowState()) << ", frame " << Describe(frame).toStdString() << " in "
                  << Describe(ScreenArea()).toStdString();
        const QRect status = RealRect(main.statusBar());
        EXPECT_TRUE(ScreenArea().contains(status)) << "status bar " << Describe(status).toStdString();
        if (click == 0)
            SaveScreenshot(QStringLiteral("main-window-restored-by-its-title-openbox.png"));
    }
    ResetWindowRegistry();
}

// 全部最小化 with the welcome page and two lists open: the lists go to the
// bottom of the area, the welcome page stays maximised in it, whole above
// the tab strip, as it was.
TEST(MainWindowOnADesktop, MinimiseAllLeavesTheWelcomePageFillingTheArea)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    FixtureDb fx;
    ReplaceSettings(SystemSettings{});
    ResetWindowRegistry();
    InstallWindowPlacement();
    OperatorInfo op;
    op.id = 1;
    op.name = QStringLiteral("管理员");
    op.administrator = true;
    PublishOperator(op);
    const auto page = [](QWidget *parent) {
        auto *w = new QLabel(QStringLiteral("页面"), parent);
        w->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
        w->setStyleSheet(QStringLiteral("background: #fff6d5; border: 3px solid #c06000;"));
        w->setMinimumSize(600, 420);
        return w;
    };
    RegisterWelcomePage(); // the program's own page
    // a list taller than the area, as a statistics window was at 1366×768
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [page](QWidget *parent) {
        QWidget *w = page(parent);
        w->setMinimumHeight(720);
        return w;
    });
    RegisterChildWindow(QStringLiteral("B_Y_BillCx"), page);
    {
        TFrm_Main main;
        ASSERT_TRUE(ShowMaximised(main));
        ASSERT_TRUE(WaitFor([&] { return main.mdiArea()->subWindowList().size() == 1; }, kDesktopWaitMs));
        QMdiSubWindow *welcome = main.mdiArea()->subWindowList().constFirst();
        main.RunCommand(QStringLiteral("B_B_HouseList"));
        main.RunCommand(QStringLiteral("B_Y_BillCx"));
        ASSERT_EQ(main.mdiArea()->subWindowList().size(), 3);

        // 全部最小化 clicked on the ribbon's 窗口 page
        main.ribbon()->setCurrentPage(int(RibbonPages().indexOf(FindCommand(QStringLiteral("B_C_Qbzxh"))->page)));
        QToolButton *button = main.ribbon()->button(QStringLiteral("B_C_Qbzxh"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(WaitFor([&] { return button->isVisible(); }, kDesktopWaitMs));
        ASSERT_TRUE(RealClick(RealRect(button).center()));
        ASSERT_TRUE(WaitFor([&] {
            for (QMdiSubWindow *sub : main.mdiArea()->subWindowList())
                if (sub != welcome && !sub->isMinimized())
                    return false;
            return true;
        }, kDesktopWaitMs));
        QApplication::processEvents();
        const QRect area = main.mdiArea()->viewport()->rect();
        EXPECT_TRUE(welcome->isMaximized());
        EXPECT_EQ(welcome->geometry(), area) << Describe(welcome->geometry()).toStdString() << " in "
                                             << Describe(area).toStdString();
        EXPECT_EQ(main.tabStrip()->tabText(main.tabStrip()->currentIndex()), QStringLiteral("导航窗口"));
        // the bottom of the page is on the screen and not under the tab strip
        const QRect bottom = RealRect(welcome->widget());
        const QPoint lastLine(bottom.center().x(), bottom.bottom() - 1);
        EXPECT_TRUE(ScreenArea().contains(bottom)) << Describe(bottom).toStdString();
        const QWidget *top = QApplication::widgetAt(lastLine);
        EXPECT_TRUE(top && (top == welcome->widget() || welcome->widget()->isAncestorOf(top)))
            << (top ? top->metaObject()->className() : "nothing") << " at " << lastLine.y();
        SaveScreenshot(QStringLiteral("minimise-all-welcome-page-stays-docked-openbox.png"));
    }
    Extensions().createWelcomePage = {};
    ResetWindowRegistry();
    PublishOperator({});
}

} // namespace
