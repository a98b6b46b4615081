#pragma once
#include <QObject>
#include <QString>

class QIcon;
class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QWidget;

// The main window's child windows and the tab strip under them: each child
// window of the MDI area has one tab, found by the window (captions may
// repeat while a closed window awaits its deletion). Clicking a tab brings
// its window forward, activating a window selects its tab, closing a window
// in any way (its page's close, the frame, the tab's ×, 全部关闭) takes its
// tab away. The welcome page keeps its tab for as long as the program runs.
class MainTabStrip : public QObject {
    Q_OBJECT
public:
    MainTabStrip(QMdiArea *area, QTabBar *tabs, QObject *parent = nullptr);
    ~MainTabStrip() override;

    // Brings an open child window of this caption (and its tab) to the front.
    bool activate(const QString &caption);
    // Puts a new child window into the area, shows it maximized and adds its tab.
    QMdiSubWindow *addWindow(QWidget *window, const QIcon &icon);
    // A child window that cannot be closed, whose title bar has no close
    // button when it is not maximized (the welcome page).
    void keepOpen(QMdiSubWindow *sub);
    // Adds the tab of that window (the active one when null).
    void addTabFor(QMdiSubWindow *sub);
    // Activates (flag 1) or removes (flag 0) the tab of that caption.
    void activateOrClose(int flag, const QString &caption);
    QMdiSubWindow *childByCaption(const QString &caption) const;

    // The commands of the 窗口 tab.
    void closeAll(); // every child window but the welcome page (after the caller asked)
    void minimizeAll();
    void tile();
    void arrangeIcons();

    // Ends the links to the area and the tabs (the main window's end).
    void detach();

private:
    void removeTabOf(const QMdiSubWindow *sub);
    void syncTabButtons();
    void onTabChanged(int index);
    void closeActiveChild();
    // Activates the window and shows it, maximized when asked or when it
    // cannot be shown as it is.
    void bringForward(QMdiSubWindow *sub, bool maximize = false);

    QMdiArea *area_;
    QTabBar *tabs_;
    bool syncing_ = false;
};
