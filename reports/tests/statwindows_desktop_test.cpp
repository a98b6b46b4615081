// The three statistics windows on a real 1366×768 desktop under a window
// manager, opened from the maximised main window: each fits the main
// window's client area, so that its title, 导出 and 退出 at the top, 全勾,
// 全清 and 统计 under the conditions and the grid's 合计 row and scroll bar
// at the bottom are all whole on the screen, above the tab strip, and take
// a click there.
#include "core/auth/operator.h"
#include "reports/ui/frm_ss_saledetail1.h"
#include "reports/ui/frm_ss_saledetail2.h"
#include "reports/ui/frm_ss_saletotal1.h"
#include "reports/ui/reportwindows.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridfooterbar.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowplacement.h"
#include "shell/main/windowregistry.h"
#include "statfixture.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

QString Describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a widget really is on the screen.
QRect RealRect(const QWidget *w)
{
    // Adds the widget's offset inside its top-level window to the on-screen top-left that
    // RealScreenRect gives for that window, and keeps the widget's own size. For example, a part
    // at 10,40 in a window whose rect starts at 0,24 lands at 10,64.
    return QRect(RealScreenRect(w->window()).topLeft() + w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// One case per statistics window: the main-window command that opens it, the caption its MDI
// subwindow must carry, and the file name of the screenshot saved for it.
struct StatWindowCase {
    const char *command;
    const char *caption;
    const char *screenshot;
};

TEST(StatWindowsOnADesktop, EachFitsTheMainWindowWithItsButtonsTotalsAndScrollBarInView)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    // Placement is installed and the fixture, operator and window registry are set up before any
    // window exists, so the main window and every command it runs see them.
    InstallWindowPlacement();
    FixtureDb fx;
    StatFixture::fillToday(fx);
    PublishTestOperator(1, QStringLiteral("管理员"), true);
    ResetWindowRegistry();
    // The registry is emptied before the report windows are registered, so the three commands
    // below resolve to these registrations only.
    RegisterReportWindows();
    const StatWindowCase cases[] = {
        {"B_Y_BillMxTj", "单据明细统计", "statistics-receipt-details-fit-the-main-window-openbox.png"},
        {"B_Y_BillHzTj", "单据汇总统计", "statistics-receipt-totals-fit-the-main-window-openbox.png"},
        {"B_Y_Yzqfmxtj", "业主欠费明细统计", "statistics-owner-arrears-fit-the-main-window-openbox.png"},
    };
    {
        TFrm_Main main;
        // The settings loader is stubbed to report success, and the receipt-defaults loader is
        // cleared to an empty function, so start-up needs nothing beyond the fixture.
        main.services().loadSystemSettings = [] { return true; };
        main.services().loadReceiptDefaults = {};
        main.showMaximized();
        ASSERT_TRUE(WaitUntilFramed(&main));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Maximising is asynchronous under a window manager, so this waits until the real frame is
        // nearly as tall as the available area. On a 768-high screen with a 30-pixel panel, the
        // available height is 738 and the frame must pass 698.
        ASSERT_TRUE(WaitFor([&] { return RealFrameRect(&main).height() > screen.height() - 40; }, kDesktopWaitMs))
            << "state " << int(main.windowState()) << ", frame " << Describe(RealFrameRect(&main)).toStdString();
        // Each placement check below is made in the coordinates of the MDI viewport, the area a
        // maximised subwindow has to fill.
        QWidget *viewport = main.mdiArea()->viewport();
        for (const StatWindowCase &c : cases) {
            SCOPED_TRACE(c.caption);
            main.RunCommand(QString::fromLatin1(c.command));
            QMdiSubWindow *sub = nullptr;
            // The subwindow is found by its caption rather than as the current one, so the test
            // does not depend on which window has focus.
            for (QMdiSubWindow *open : main.mdiArea()->subWindowList())
                if (open->windowTitle() == QString::fromUtf8(c.caption))
                    sub = open;
            ASSERT_NE(sub, nullptr);
            auto *w = qobject_cast<StatListWindow *>(sub->widget());
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
            // Measuring waits until the window is idle and its master dataset is active, so the
            // grid, footer and scroll bar are laid out from loaded rows. The processEvents call
            // then flushes the layout that is still pending.
            ASSERT_TRUE(WaitFor([w] { return !w->isBusy() && w->FDM_Master1.isActive(); }, kDesktopWaitMs));
            QApplication::processEvents();

            const QRect area = viewport->rect();
            EXPECT_TRUE(sub->isMaximized());
            EXPECT_TRUE(area.contains(sub->geometry()))
                << Describe(sub->geometry()).toStdString() << " in " << Describe(area).toStdString()
                << ", the window needs " << w->minimumSizeHint().width() << "x" << w->minimumSizeHint().height();
            // A visible vertical scroll bar on the MDI area would mean a subwindow reaches past
            // the viewport, even when its geometry looks inside.
            EXPECT_FALSE(main.mdiArea()->verticalScrollBar()->isVisible());

            QList<QWidget *> parts;
            for (const char *name : {"LB_Msg", "SpeedButton2", "SpBtClose", "SpeedButton26", "SpeedButton27", "SpeedButton3"})
                parts << w->findChild<QWidget *>(QString::fromLatin1(name));
            // The grid's footer bar carries the 合计 row. The horizontal scroll bar is added only
            // when it is shown, because a hidden bar has no place on the screen to check.
            parts << w->grid()->findChild<GridFooterBar *>();
            if (w->grid()->horizontalScrollBar()->isVisible())
                parts << w->grid()->horizontalScrollBar();
            const QRect tabs = RealRect(main.tabStrip());
            for (QWidget *part : parts) {
                ASSERT_NE(part, nullptr);
                EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
                // Each part is checked twice: by its position mapped into the viewport, and by its
                // real screen rect against the available screen and the tab strip.
                const QRect inArea(part->mapTo(viewport, QPoint(0, 0)), part->size());
                const QRect real = RealRect(part);
                EXPECT_TRUE(area.contains(inArea) && screen.contains(real) && !real.intersects(tabs))
                    << part->metaObject()->className() << " " << part->objectName().toStdString() << " at "
                    << Describe(real).toStdString() << ", tab strip at " << Describe(tabs).toStdString();
                // what is really on top there is the part itself
                for (const QPoint at : {real.center(), QPoint(real.center().x(), real.bottom() - 1),
                                        QPoint(real.center().x(), real.top() + 1)}) {
                    const QWidget *top = QApplication::widgetAt(at);
                    // widgetAt returns the deepest widget under the point, so a child of the part,
                    // such as a label inside a button, also counts as the part being on top.
                    EXPECT_TRUE(top && (top == part || part->isAncestorOf(top)))
                        << part->objectName().toStdString() << " covered at " << at.y() << " by "
                        << (top ? top->metaObject()->className() : "nothing");
                }
            }
            const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
            // mkpath creates the screenshots folder if it is missing and succeeds if it already
            // exists; the path joins the build-directory macro at compile time.
            QDir().mkpath(out);
            EXPECT_TRUE(SaveScreen(out + u'/' + QString::fromLatin1(c.screenshot)));
            // Each window is closed before the next case, so only one maximised statistics window
            // is on screen when the next one is measured.
            sub->close();
            QApplication::processEvents();
        }
    }
    // The main window's block has ended by this point, so it is destroyed before the registry is
    // emptied and the operator is replaced with a default OperatorInfo.
    ResetWindowRegistry();
    PublishOperator(OperatorInfo{});
}

} // namespace
