#include "shell/main/maintabstrip.h"

#include "shell/main/commandtable.h"
#include "shell/main/windowsizing.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

#include <functional>

namespace {

// The window flags a child window takes when it leaves the maximized state
// (int); without it the frame gets the usual title bar.
const char *const kRestoredFlagsProperty = "restoredWindowFlags";

// Refuses every close of the window it watches: the welcome page stays for as
// long as the program runs, whatever state 层叠 or 平铺 leave it in (the
// main window's end deletes it without closing it).
class CloseRefuser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    }
};

// Keeps a child window's frame and its page one window. Closing the page
// (its 退出, Esc, any close() of it) closes the frame with it, so that no
// empty frame and no dead tab stay behind; a frame that closes (the tab's ×,
// 全部关闭, the page's own close) reports it at once, before its deletion,
// so that its tab goes and its command opens it afresh. The page decides
// first: a close it refuses leaves both as they are.
class ChildCloseLink : public QObject {
public:
    ChildCloseLink(QMdiSubWindow *frame, QWidget *page, std::function<void()> closed)
        : QObject(frame), frame_(frame), page_(page), closed_(std::move(closed))
    {
        frame->installEventFilter(this);
        if (page)
            page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || delivering_ || (watched != frame_ && watched != page_))
            return QObject::eventFilter(watched, event);
        // the window itself (and whatever watches it behind this link) first
        delivering_ = true;
        QCoreApplication::sendEvent(watched, event);
        delivering_ = false;
        if (event->isAccepted()) {
            if (watched == page_) {
                if (frame_)
                    frame_->close(); // nothing more while the frame is closing already
            } else {
                closed_();
            }
        }
        return true;
    }

private:
    QPointer<QMdiSubWindow> frame_;
    QPointer<QWidget> page_;
    std::function<void()> closed_;
    bool delivering_ = false;
};

} // namespace

MainTabStrip::MainTabStrip(QMdiArea *area, QTabBar *tabs, QObject *parent)
    : QObject(parent), area_(area), tabs_(tabs)
{
    area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        if (sub)
            activateOrClose(1, sub->windowTitle());
    });

    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setDrawBase(true);
    tabs->setExpanding(false);
    tabs->setElideMode(Qt::ElideRight);
    tabs->setStyleSheet(QStringLiteral(
        "QTabBar { background: #dfe9f5; }"
        "QTabBar::tab { padding: 3px 14px; min-width: 60px; border: 1px solid #a9bfd6; border-top: none;"
        "  background: #eaf1f9; color: #1e3a5f; margin-right: 1px; }"
        "QTabBar::tab:selected { background: white; font-weight: bold; }"));
    connect(tabs, &QTabBar::currentChanged, this, &MainTabStrip::onTabChanged);
    // a click on the tab that is current already brings its window forward too
    connect(tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == tabs_->currentIndex())
            onTabChanged(index);
    });
}

MainTabStrip::~MainTabStrip() = default;

void MainTabStrip::detach()
{
    // every child window, also one closed and waiting for its deletion (no
    // longer listed by the area)
    for (QMdiSubWindow *sub : area_->findChildren<QMdiSubWindow *>())
        disconnect(sub, nullptr, this, nullptr);
    disconnect(area_, nullptr, this, nullptr);
    disconnect(tabs_, nullptr, this, nullptr);
}

QMdiSubWindow *MainTabStrip::childByCaption(const QString &caption) const
{
    for (QMdiSubWindow *sub : area_->subWindowList()) {
        if (sub->windowTitle() == caption)
            return sub;
    }
    return nullptr;
}

bool MainTabStrip::activate(const QString &caption)
{
    bool found = false;
    if (caption != kWelcomeCaption) {
        for (int i = 0; i < tabs_->count(); ++i) {
            if (tabs_->tabText(i) == caption) {
                tabs_->setCurrentIndex(i);
                found = true;
                break;
            }
        }
    }
    if (QMdiSubWindow *sub = childByCaption(caption)) {
        bringForward(sub);
        found = true;
    }
    return found;
}

QMdiSubWindow *MainTabStrip::addWindow(QWidget *window, const QIcon &icon)
{
    QMdiSubWindow *sub = area_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(window->windowTitle());
    sub->setWindowIcon(icon);
    new ChildCloseLink(sub, window, [this, sub] { removeTabOf(sub); });
    connect(sub, &QObject::destroyed, this, [this, sub] { removeTabOf(sub); });
    // Maximized, a child is a page of the tab strip: no frame, no title bar
    // of its own. Restored or minimized it is an ordinary window again.
    // A window may name the flags of its title bar when restored.
    connect(sub, &QMdiSubWindow::windowStateChanged, sub, [sub](Qt::WindowStates, Qt::WindowStates now) {
        const bool frameless = now.testFlag(Qt::WindowMaximized) && !now.testFlag(Qt::WindowMinimized);
        if (sub->windowFlags().testFlag(Qt::FramelessWindowHint) == frameless)
            return;
        const QVariant restored = sub->property(kRestoredFlagsProperty);
        if (frameless || !restored.isValid())
            sub->setWindowFlags(sub->windowFlags() ^ Qt::FramelessWindowHint);
        else
            sub->setWindowFlags(Qt::WindowFlags::fromInt(restored.toInt()));
    });
    sub->resize(gMainClientWidth > 0 ? gMainClientWidth : area_->viewport()->width(),
                gMainClientHeight > 0 ? gMainClientHeight : area_->viewport()->height());
    sub->showMaximized();
    area_->setActiveSubWindow(sub);
    addTabFor(sub);
    return sub;
}

void MainTabStrip::keepOpen(QMdiSubWindow *sub)
{
    // No close of the frame or of the page inside it is taken, and
    // restored (层叠, 平铺, minimized) its title bar has no close button
    // (the style draws that with the system menu).
    auto *refuser = new CloseRefuser(sub);
    sub->installEventFilter(refuser);
    if (sub->widget())
        sub->widget()->installEventFilter(refuser);
    const Qt::WindowFlags restored = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowMinMaxButtonsHint;
    sub->setProperty(kRestoredFlagsProperty, int(restored));
}

void MainTabStrip::addTabFor(QMdiSubWindow *sub)
{
    if (!sub)
        sub = area_->currentSubWindow();
    if (!sub)
        return;
    syncing_ = true;
    const int i = tabs_->addTab(sub->windowTitle());
    tabs_->setTabData(i, QVariant::fromValue(reinterpret_cast<quintptr>(sub)));
    tabs_->setCurrentIndex(i);
    syncing_ = false;
    syncTabButtons();
}

void MainTabStrip::activateOrClose(int flag, const QString &caption)
{
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabText(i) != caption)
            continue;
        syncing_ = true;
        if (flag)
            tabs_->setCurrentIndex(i);
        else
            tabs_->removeTab(i);
        syncing_ = false;
        syncTabButtons();
        return;
    }
}

// The tab of that child window (found by the window, not by its caption: a
// window of the same caption may have been opened since).
void MainTabStrip::removeTabOf(const QMdiSubWindow *sub)
{
    const QVariant key = QVariant::fromValue(reinterpret_cast<quintptr>(sub));
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabData(i) != key)
            continue;
        syncing_ = true;
        tabs_->removeTab(i);
        syncing_ = false;
        syncTabButtons();
        return;
    }
}

// The close button sits on the active tab only, and never on the tab of
// the welcome page, which stays open.
void MainTabStrip::syncTabButtons()
{
    for (int i = 0; i < tabs_->count(); ++i) {
        QWidget *old = tabs_->tabButton(i, QTabBar::RightSide);
        const bool wanted = i == tabs_->currentIndex() && tabs_->tabText(i) != kWelcomeCaption;
        if (wanted && !old) {
            auto *b = new QToolButton(tabs_);
            b->setObjectName(QStringLiteral("TabCloseButton"));
            b->setText(QStringLiteral("×"));
            b->setAutoRaise(true);
            b->setFixedSize(16, 16);
            b->setToolTip(QStringLiteral("关闭"));
            connect(b, &QToolButton::clicked, this, &MainTabStrip::closeActiveChild);
            tabs_->setTabButton(i, QTabBar::RightSide, b);
        } else if (!wanted && old) {
            tabs_->setTabButton(i, QTabBar::RightSide, nullptr);
            old->deleteLater();
        }
    }
}

void MainTabStrip::closeActiveChild()
{
    QMdiSubWindow *sub = area_->currentSubWindow();
    if (sub && sub->windowTitle() != kWelcomeCaption)
        sub->close();
}

void MainTabStrip::onTabChanged(int index)
{
    if (syncing_)
        return;
    syncTabButtons();
    if (index < 0)
        return;
    if (QMdiSubWindow *sub = childByCaption(tabs_->tabText(index)))
        bringForward(sub);
}

// A minimized window comes back maximized, and so does one that lies
// partly outside the area (a tile or a cascade larger than the area) or the
// last one left; any other is shown as it is. It is activated first: the
// area restores the window it leaves, which must not be this one. Drawing
// waits until it is in front.
void MainTabStrip::bringForward(QMdiSubWindow *sub, bool maximize)
{
    const bool whole = area_->viewport()->rect().contains(sub->geometry());
    maximize = maximize || sub->isMinimized() || sub->isMaximized() || !whole || area_->subWindowList().size() == 1;
    area_->setUpdatesEnabled(false);
    area_->setActiveSubWindow(sub);
    if (maximize)
        sub->showMaximized();
    else
        sub->show();
    area_->setUpdatesEnabled(true);
}

void MainTabStrip::closeAll()
{
    for (QMdiSubWindow *sub : area_->subWindowList()) {
        if (sub->windowTitle() != kWelcomeCaption)
            sub->close();
    }
    // what is left (the welcome page) is the page of the area again
    if (childByCaption(kWelcomeCaption) && area_->subWindowList().size() == 1)
        activate(kWelcomeCaption);
}

// The welcome page stays as it was: the area restores a maximized window
// whenever the maximized one in front of it is minimized, which would leave
// the page a framed window as tall as the area, its bottom under the tab
// strip; a page that was maximized is maximized again.
void MainTabStrip::minimizeAll()
{
    QMdiSubWindow *welcome = childByCaption(kWelcomeCaption);
    const bool docked = welcome && welcome->isMaximized();
    for (QMdiSubWindow *sub : area_->subWindowList()) {
        if (sub != welcome)
            sub->showMinimized();
    }
    syncing_ = true;
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabText(i) == kWelcomeCaption) {
            tabs_->setCurrentIndex(i);
            break;
        }
    }
    syncing_ = false;
    syncTabButtons();
    if (!welcome)
        return;
    bringForward(welcome, docked);
}

// 平铺: the area's tiles, each window then kept whole inside the area: one
// that cannot be as small as its tile (its page's smallest size) is moved
// up and left until it ends inside the area, above the tab strip, rather
// than running under it.
void MainTabStrip::tile()
{
    area_->tileSubWindows();
    const QRect inside = area_->viewport()->rect();
    for (QMdiSubWindow *sub : area_->subWindowList()) {
        if (sub->isMinimized() || sub->isMaximized() || !sub->isVisible())
            continue;
        QRect g = sub->geometry();
        g.setSize(g.size().boundedTo(inside.size()));
        g.moveRight(std::min(g.right(), inside.right()));
        g.moveBottom(std::min(g.bottom(), inside.bottom()));
        g.moveTopLeft(QPoint(std::max(g.left(), inside.left()), std::max(g.top(), inside.top())));
        sub->setGeometry(g);
    }
}

void MainTabStrip::arrangeIcons()
{
    // Minimized windows in a row along the bottom edge of the MDI area.
    int x = 0;
    const int bottom = area_->viewport()->height();
    for (QMdiSubWindow *sub : area_->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        sub->move(x, bottom - sub->height());
        x += sub->width();
    }
}
