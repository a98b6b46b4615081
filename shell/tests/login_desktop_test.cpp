// The login window on a real desktop: where the window manager puts it, its
// operator list drops under the box and its messages come up centred on it.
#include "core/auth/login.h"
#include "core/globals.h"
#include "shell/dialogs/infobox.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/main/windowplacement.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Where a widget really is on the screen: its window's real place (read
// from the X server) plus its offset in the window.
QRect RealRect(const QWidget *w)
{
    const QRect window = RealScreenRect(w->window());
    return QRect(window.topLeft() + w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

void CheckLoginPlacement(const QPoint &moveTo)
{
    FixtureDb fx;
    InstallInfoBox();
    InstallWindowPlacement();
    gLoginOwnerless = true;
    TFrm_Clt_LoginUser w;
    w.Mode = kLoginStartup;
    w.show();
    ASSERT_TRUE(WaitUntilFramed(&w));
    ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    if (!moveTo.isNull()) {
        w.move(moveTo);
        ASSERT_TRUE(WaitFor([&] { return RealScreenRect(&w).topLeft() == moveTo; }, kDesktopWaitMs));
    }
    const QRect real = RealScreenRect(&w);
    ASSERT_FALSE(real.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return w.mapToGlobal(QPoint(0, 0)) == real.topLeft(); }, 2000))
        << "the window knows where it is";

    // The operator list, opened by a real click on the box, drops under it.
    auto *box = w.findChild<QComboBox *>(QStringLiteral("Box_LoginUser"));
    ASSERT_TRUE(box);
    const QRect boxReal = RealRect(box);
    ASSERT_TRUE(RealClick(boxReal.center()));
    QWidget *popup = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        popup = QApplication::activePopupWidget();
        return popup && popup->isVisible() && !RealScreenRect(popup).isEmpty();
    }, kDesktopWaitMs));
    const QRect listReal = RealScreenRect(popup);
    EXPECT_NEAR(listReal.top(), boxReal.bottom(), 4) << "the list drops under its box";
    EXPECT_NEAR(listReal.left(), boxReal.left(), 4);
    popup->hide();
    // Gone for the X server too (until then the list's pointer grab would
    // take the click below), and the drop-down's reading of the list
    // returned: the window ignores 登陆 while its work runs.
    ASSERT_TRUE(WaitFor([&] { return !QApplication::activePopupWidget() && !RealIsViewable(popup) && !w.isBusy(); },
                        10000));

    // 登陆 without an operator: the message is centred on the login window.
    QRect messageReal;
    QString messageText;
    bool opened = false, framed = false;
    auto watch = WhenModalOpens<QMessageBox>([&](QMessageBox *m) {
        opened = true;
        framed = bool(WaitUntilFramed(m));
        if (framed) {
            messageReal = RealFrameRect(m);
            messageText = m->text();
        }
        m->accept();
    });
    auto *login = w.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
    ASSERT_TRUE(RealClick(RealRect(login).center()));
    ASSERT_TRUE(WaitFor([&] { return opened; }, 20000)) << "no message came";
    ASSERT_TRUE(framed) << "the message was never shown on the screen";
    EXPECT_EQ(messageText, kLoginEmptyOperator);
    EXPECT_LE((messageReal.center() - real.center()).manhattanLength(), 6)
        << "message at " << messageReal.x() << "," << messageReal.y() << " " << messageReal.width() << "x"
        << messageReal.height() << ", login at " << real.x() << "," << real.y();
    w.done(0);
}

TEST(LoginOnADesktop, UnderAWindowManagerTheListAndTheMessagesFollowTheWindow)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    CheckLoginPlacement(QPoint());
    if (HasFailure())
        return;
    CheckLoginPlacement(QPoint(60, 40)); // moved before the list opens
}

TEST(LoginOnADesktop, WithoutAWindowManagerTheListAndTheMessagesFollowTheWindow)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::None);
    CheckLoginPlacement(QPoint(60, 40));
}

} // namespace
