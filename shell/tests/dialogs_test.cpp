/*
 * Builds real Qt widgets for the shell's small dialogs and helpers, shows them, drives them with
 * QTest key and mouse events, then checks focus, visibility, text or grabbed pixels. The Enter
 * tests attach MoveFocusOnEnter or RunOnEnter to a window and then wait for focus to settle,
 * because focus changes arrive through the event loop. Some tests save grabs of the shown dialogs
 * into PROPFEE_BINARY_DIR as pictures. The about box test sends http and https to a UrlCatcher, so
 * clicking the address launches nothing, and it removes those handlers before closing the box.
 */
#include "shell/dialogs/aboutbox.h"
#include "core/globals.h"
#include "shell/dialogs/controlhelpers.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/dialogs/fullcolourpixmap.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/dialogs/waitloading.h"
#include "testsupport/guisupport.h"
#include "testsupport/urlcatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The one Enter filter: Enter in a field goes to the first candidate that
// is enabled and shown within its window; a button on a hidden panel, a
// disabled one, a hidden one and a deleted one are passed over; with none
// left the key goes on to the field.
TEST(EnterMovesFocus, GoesToTheFirstCandidateAPersonCouldReach)
{
    // Both cases build the same window, and the only difference is whether the last candidate
    // stays enabled. The second case therefore checks that Enter falls back to the field once
    // every candidate has been passed over.
    struct Case {
        const char *what;
        bool usableLast; // the last candidate is usable
        // This is the object name of the widget that must hold the focus after Enter.
        const char *focused;
    };
    for (const Case &c : {Case{"a usable one last", true, "usable"}, Case{"none usable", false, "field"}}) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        field->setObjectName(QStringLiteral("field"));
        auto *panel = new QWidget(&window);
        // This button is a child of panel, not of the window, so hiding panel makes it unreachable
        // even though the button itself was never hidden.
        auto *onPanel = new QPushButton(QStringLiteral("保存新增(&S)"), panel);
        auto *disabled = new QPushButton(QStringLiteral("保存退出(&A)"), &window);
        auto *hidden = new QPushButton(QStringLiteral("隐藏"), &window);
        auto *deleted = new QPushButton(QStringLiteral("已删除"), &window);
        auto *usable = new QPushButton(QStringLiteral("取消退出(&C)"), &window);
        usable->setObjectName(QStringLiteral("usable"));
        for (QWidget *w : std::initializer_list<QWidget *>{field, panel, disabled, hidden, deleted, usable})
            layout->addWidget(w);
        // The list starts with a null entry, and it registers deleted before that button is
        // destroyed. The test passes only if the filter skips the null and notices the deletion.
        MoveFocusOnEnter(field, QList<QWidget *>{nullptr, onPanel, disabled, hidden, deleted, usable});
        // These states are set after registration, so the filter has to judge each candidate when
        // Enter arrives, not when MoveFocusOnEnter is called.
        panel->hide();
        disabled->setEnabled(false);
        hidden->hide();
        delete deleted;
        usable->setEnabled(c.usableLast);
        window.show();
        // Focus is only granted inside the active window, so the window is activated first, and
        // qWaitFor lets the focus-in event be processed before the key is sent.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        QTest::keyClick(field, Qt::Key_Return);
        QWidget *now = nullptr;
        // HasFocusIn reports the focused widget through now, and NameOf prints that widget if the
        // wait fails.
        EXPECT_TRUE(WaitFor([&] { return HasFocusIn(&window, &now) && now->objectName() == QString::fromLatin1(c.focused); }, 10000))
            << NameOf(now);
    }
}

// A target on a tab page that is not shown: its page comes up and the
// focus lands on it (联系电话 → 基本信息 of the house and staff editors).
TEST(EnterMovesFocus, BringsUpTheTabPageOfItsTarget)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *tabs = new QTabWidget(&window);
    auto *first = new QWidget;
    auto *target = new QLineEdit(first);
    target->setText(QStringLiteral("13800138000"));
    tabs->addTab(first, QStringLiteral("基本信息"));
    tabs->addTab(new QWidget, QStringLiteral("收费项目"));
    layout->addWidget(field);
    layout->addWidget(tabs);
    MoveFocusOnEnter(field, target);
    // Index 1 hides the page that holds target, so Enter has to switch the tab back to index 0
    // before the focus can land there.
    tabs->setCurrentIndex(1);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }));
    // The focus move puts the cursor after the text, here at position 11 of the eleven-digit
    // number.
    EXPECT_EQ(target->cursorPosition(), target->text().size());
}

// The action variant: Enter in a field runs the action and goes no
// further; on a window it takes the Enter its fields leave, a focused push
// button being clicked instead (a check box is no such button).
TEST(EnterRunsAction, RunsTheActionOrClicksTheFocusedButton)
{
    // When the focus is on own, actions is compared with own's counter; in every other case it is
    // compared with the window's counter. clicks is the expected number of clicks on the push
    // button.
    struct Case {
        const char *what;
        const char *focused;
        int actions;
        int clicks;
    };
    for (const Case &c : {Case{"a field of its own", "own", 1, 0}, Case{"a field of the window", "field", 1, 0},
                          Case{"a check box", "check", 1, 0}, Case{"a push button", "button", 0, 1}}) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *own = new QLineEdit(&window);
        own->setObjectName(QStringLiteral("own"));
        auto *field = new QLineEdit(&window);
        field->setObjectName(QStringLiteral("field"));
        auto *check = new QCheckBox(QStringLiteral("记住密码"), &window);
        check->setObjectName(QStringLiteral("check"));
        auto *button = new QPushButton(QStringLiteral("取消"), &window);
        button->setObjectName(QStringLiteral("button"));
        // With auto-default off, a QPushButton ignores Return by itself, so a click counted here
        // can only come from the filter clicking the focused button.
        button->setAutoDefault(false);
        for (QWidget *w : std::initializer_list<QWidget *>{own, field, check, button})
            layout->addWidget(w);
        int actions = 0, ownActions = 0, clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        // own has its own action as well as the window's, so Enter in own has to run only its own
        // action and must not also reach the window's.
        RunOnEnter(own, [&] { ++ownActions; });
        RunOnEnter(&window, [&] { ++actions; });
        window.show();
        QApplication::setActiveWindow(&window);
        QWidget *focused = window.findChild<QWidget *>(QString::fromLatin1(c.focused));
        focused->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }));
        QTest::keyClick(focused, Qt::Key_Return);
        // For own the two counters swap roles: ownActions must match c.actions and the window's
        // counter must stay 0. For every other widget it is the other way round.
        EXPECT_EQ(focused == own ? ownActions : actions, c.actions);
        EXPECT_EQ(focused == own ? actions : ownActions, 0);
        EXPECT_EQ(clicks, c.clicks);
        // Enter on the focused check box runs the window's action without toggling the box.
        EXPECT_FALSE(check->isChecked());
    }
}

TEST(WaitLoading, BusyStepsShowHideAndGuardTheWindow)
{
    TFrm_WaitLoading1 busy;
    EXPECT_TRUE(busy.isAnimating()); // started on creation
    EXPECT_EQ(busy.text(), QStringLiteral("正在加载数据，请稍候......"));
    // The busy window is created partly transparent; this check only requires an opacity of 0.95
    // or less.
    EXPECT_FALSE(busy.windowOpacity() > 0.95);
    EXPECT_EQ(busy.size(), QSize(450, 180));

    QWidget window;
    window.show();
    // Passing true shows busy with the new text and disables the window behind it.
    ShowBusy(&window, true, QStringLiteral("正在保存数据，请稍候......"), &busy);
    EXPECT_TRUE(busy.isVisible());
    EXPECT_TRUE(busy.isAnimating());
    EXPECT_EQ(busy.text(), QStringLiteral("正在保存数据，请稍候......"));
    EXPECT_FALSE(window.isEnabled());
    busy.grab().save(QDir(PROPFEE_BINARY_DIR).filePath("waitloading.png"));

    // Passing false reverses all three: the window hides, its animation stops and the window is
    // enabled again.
    ShowBusy(&window, false, {}, &busy);
    EXPECT_FALSE(busy.isVisible());
    EXPECT_FALSE(busy.isAnimating());
    EXPECT_TRUE(window.isEnabled());
    // Shown again without a text: none is left from before.
    busy.show();
    EXPECT_EQ(busy.text(), QString());
}

TEST(ShowBillInfo, ListsTheFailedRowsAndCloses)
{
    QWidget owner;
    TFrm_Clt_ShowBillInfo dialog(&owner);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("提示"));
    QString lines;
    for (int i = 1; i <= 3; ++i)
        lines += FailedRecordLine(i, QStringLiteral("该资料已被引用，不能删除！"));
    dialog.addText(lines);
    const QStringList shown = dialog.text().split(QLatin1Char('\n'));
    // Splitting gives exactly three pieces, so the shown text has no empty piece after the third
    // record.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0), QStringLiteral("序号1：该资料已被引用，不能删除！"));
    EXPECT_TRUE(shown.at(2).startsWith(QStringLiteral("序号3：")));
    // With true as the third argument the form changes: a colon follows 序号, and the line ends with
    // CRLF.
    EXPECT_EQ(FailedRecordLine(4, QStringLiteral("x"), true), QStringLiteral("序号：4：x\r\n"));

    dialog.show();
    auto *exit = dialog.findChild<QPushButton *>(QStringLiteral("BitBtn3"));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), QStringLiteral("退出(&C)"));
    // The exit button has to be focused once the dialog is shown; the three checks accept
    // whichever focus report the platform gives before the window becomes active.
    EXPECT_TRUE(exit->hasFocus() || QApplication::focusWidget() == exit || exit == dialog.focusWidget());
    EXPECT_TRUE(dialog.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->isReadOnly());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // The dialog is shown again so that closing by clicking 退出 is tested on its own, apart from
    // Escape.
    dialog.show();
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AboutBox, VersionLineAndWebAddress)
{
    // The expected label puts gDbSchemaVersion after the A, so this check follows that value
    // whenever it changes.
    EXPECT_EQ(VersionLabelText(), QStringLiteral("V22.1(Build2023081801)[A%1-S1]").arg(gDbSchemaVersion));
    UrlCatcher catcher;
    // The catcher's open slot receives the URLs in place of the desktop, so the click is counted
    // instead of launching a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    TFrm_About about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于我们"));
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("LB_Ver"))->text(), VersionLabelText());
    auto *url = about.findChild<QLabel *>(QStringLiteral("LB_OfficialURL"));
    ASSERT_NE(url, nullptr);
    QTest::mouseClick(url, Qt::LeftButton);
    // A single click both copies the shown address to the clipboard and opens it exactly once.
    EXPECT_EQ(QApplication::clipboard()->text(), url->text());
    EXPECT_EQ(catcher.urls.size(), 1);
    about.grab().save(QDir(PROPFEE_BINARY_DIR).filePath("aboutbox.png"));
    // The handlers are removed so that later tests use the normal desktop handling of these
    // schemes again.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

// This subclass adds nothing. It shows that the helpers match exactly QCheckBox and not every
// class derived from it.
class DerivedCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
};

TEST(CheckBoxHelpers, DirectPlainCheckBoxesOnly)
{
    QWidget panel;
    auto *plain = new QCheckBox(&panel);
    auto *disabled = new QCheckBox(&panel);
    disabled->setEnabled(false);
    auto *derived = new DerivedCheckBox(&panel);
    auto *inner = new QWidget(&panel);
    // This box is a grandchild of panel, out of reach of helpers that look only at direct
    // children.
    auto *nested = new QCheckBox(inner);

    // SetEnabledCheckBoxes changes only the enabled, plain, direct children.
    SetEnabledCheckBoxes(&panel, true);
    EXPECT_TRUE(plain->isChecked());
    EXPECT_FALSE(disabled->isChecked()); // left as it was
    EXPECT_FALSE(derived->isChecked());
    EXPECT_FALSE(nested->isChecked());

    // SetPanelCheckBoxes also changes disabled boxes, but it still skips the derived box and the
    // nested one.
    SetPanelCheckBoxes(&panel, true);
    EXPECT_TRUE(disabled->isChecked()); // changed, enabled or not
    EXPECT_FALSE(derived->isChecked());
    EXPECT_FALSE(nested->isChecked());
    SetPanelCheckBoxes(&panel, false);
    EXPECT_FALSE(plain->isChecked());
    EXPECT_FALSE(disabled->isChecked());
}

TEST(RightsGrid, CellsByPosition)
{
    QImage image(300, 20, QImage::Format_RGB32);
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
    pal.setColor(QPalette::Base, Qt::white);
    QPainter p(&image);
    // The last two numbers are the cell's position; the colours checked below depend on them and
    // not on the text.
    DrawRightsGridCell(&p, QRect(0, 0, 100, 20), QStringLiteral("收费项目"), 1, 3, pal);
    DrawRightsGridCell(&p, QRect(100, 0, 100, 20), QStringLiteral("√"), 2, 3, pal);
    DrawRightsGridCell(&p, QRect(200, 0, 100, 20), QStringLiteral("浏览"), 2, 0, pal);
    p.end();
    // The point (98,1) sits in the first cell, near its right edge and away from its text.
    EXPECT_EQ(QColor(image.pixel(98, 1)), QColor(0xF0, 0xF0, 0xF0)); // module names on the button colour
    EXPECT_EQ(QColor(image.pixel(101, 1)), QColor(Qt::white));     // rights on white
    bool red = false;
    // The whole second cell is scanned for any strongly red pixel, so the check does not depend on
    // where the mark is drawn.
    for (int x = 100; x < 200 && !red; ++x)
        for (int y = 0; y < 20 && !red; ++y)
            red = QColor(image.pixel(x, y)).red() > 200 && QColor(image.pixel(x, y)).green() < 80;
    EXPECT_TRUE(red); // the right's mark in red
}

// A window disabled while it prepares greys its labels' pictures; artwork
// marked to keep its colours is drawn as it is, where the label puts it.
TEST(FullColourPixmap, ArtworkKeepsItsColoursInADisabledWindow)
{
    QPixmap art(40, 20);
    art.fill(QColor(0x1e, 0x6f, 0xd9));
    for (const bool kept : {false, true}) {
        QWidget window;
        auto *label = new QLabel(&window);
        label->setPixmap(art);
        label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        // The label is 60×30 and the art is 40×20, so bottom-right alignment puts the art at x
        // 20–59, y 10–29. That places (55,25) inside the art and (5,5) outside it.
        label->resize(60, 30);
        if (kept)
            new FullColourPixmap(label);
        window.setEnabled(false);
        const QImage shot = label->grab().toImage();
        const QColor inside = shot.pixelColor(55, 25), outside = shot.pixelColor(5, 5);
        if (kept) {
            EXPECT_EQ(inside, QColor(0x1e, 0x6f, 0xd9));
            EXPECT_NE(outside, inside); // placed at the bottom right, as the label aligns it
        } else {
            // The art's red is 30 and its blue is 217, a gap of 187. A gap under 40 therefore
            // means the picture was drawn greyed.
            EXPECT_LT(qAbs(inside.red() - inside.blue()), 40) << "greyed: " << inside.name().toStdString();
        }
        window.setEnabled(true);
        // Once the window is enabled again, both labels show the original colour, whether or not
        // the art was marked to keep it.
        EXPECT_EQ(label->grab().toImage().pixelColor(55, 25), QColor(0x1e, 0x6f, 0xd9)) << kept;
    }
}

} // namespace
